// The texture and font cache and its handles: sharing by name, freeing on the last
// release, kept references, fonts that stay, the built-in font, and two threads.
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <thread>

#include "Tarrock/Resources/ResourceManager.h"
#include "font_fixture.h"

namespace fonttest {
namespace {

using Tarrock::CResourceManager;
typedef CResourceManager::TextureHandle TextureHandle;
typedef CResourceManager::FontHandle FontHandle;

std::string Backslashed(std::string path) {
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}

class CacheTest : public LoggedCoreTest {
protected:
    void SetUp() override {
        LoggedCoreTest::SetUp();
        if (HasFatalFailure()) return;
        cache = CResourceManager::GetInstance();
    }

    // A 3x3 picture (a 4x4 texture) in the test folder.
    std::string Picture(const std::string& name) {
        std::filesystem::create_directories(std::filesystem::path(dir.file(name)).parent_path());
        testing_support::WriteImage(dir.file(name), testing_support::FileKind::Png, 3, 3,
                                    [](int, int) { return 0xFF336699u; });
        return dir.file(name);
    }

    // Whether the core still has the texture.
    bool Loaded(HTEXTURE texture) { return texture && oak->Texture_GetWidth(texture, true) > 0; }

    CResourceManager* cache = nullptr;
};

TEST_F(CacheTest, OneTexturePerNameInAnyCaseAndWithEitherSeparator) {
    const std::string path = Picture("Tex/Hall.png");
    TextureHandle mixed = cache->GetTexture(dir.path() + "TEX/hall.PNG");
    TextureHandle native = cache->GetTexture(Backslashed(dir.path() + "tex/hall.png"));
    ASSERT_TRUE(Loaded(mixed.GetValue()));
    EXPECT_EQ(mixed.GetHolder(), native.GetHolder());
    EXPECT_EQ(mixed.GetValue(), native.GetValue());
    EXPECT_EQ(native.GetRefCount(), 2);
}

TEST_F(CacheTest, TheLastReleaseFreesTheTexture) {
    const std::string a = Picture("a.png"), b = Picture("b.png");
    HTEXTURE first = 0;
    {
        TextureHandle handle = cache->GetTexture(a);
        first = handle.GetValue();
        {
            TextureHandle copy = handle;
            EXPECT_EQ(copy.GetRefCount(), 2);
        }
        EXPECT_TRUE(Loaded(first));
    }
    EXPECT_FALSE(Loaded(first));
    // The name left the cache: the next request loads the file again.
    TextureHandle again = cache->GetTexture(a);
    EXPECT_TRUE(Loaded(again.GetValue()));
    EXPECT_NE(again.GetValue(), first);

    // Assigning releases the texture held before and shares the other one.
    TextureHandle other = cache->GetTexture(b);
    const HTEXTURE aTexture = again.GetValue();
    again = other;
    EXPECT_FALSE(Loaded(aTexture));
    EXPECT_EQ(again.GetValue(), other.GetValue());
    EXPECT_EQ(other.GetRefCount(), 2);
    // Assigning a handle to itself, or a second handle of the same holder, changes nothing.
    again = again;
    again = other;
    EXPECT_EQ(other.GetRefCount(), 2);

    // Empty handles copy, assign and go without effect.
    TextureHandle empty;
    TextureHandle emptyCopy = empty;
    emptyCopy = empty;
    EXPECT_TRUE(emptyCopy.IsEmpty());
    EXPECT_EQ(emptyCopy.GetValue(), 0u);
    other = empty;
    again = empty;
    EXPECT_TRUE(other.IsEmpty());
}

TEST_F(CacheTest, KeptReferences) {
    const std::string name = Picture("kept.png");
    HTEXTURE texture = 0;
    {
        TextureHandle handle = cache->GetTexture(name, true);
        texture = handle.GetValue();
        EXPECT_EQ(handle.GetRefCount(), 2);
    }
    EXPECT_TRUE(Loaded(texture));
    {
        TextureHandle one = cache->GetTexture(name), two = cache->GetTexture(name);
        EXPECT_EQ(cache->ReleaseTexture(name), 2);
        EXPECT_TRUE(Loaded(texture));
    }
    EXPECT_FALSE(Loaded(texture));

    // A keep request for a cached texture takes no reference for the cache, so there
    // is none to give back: the handles' references stay theirs.
    TextureHandle held = cache->GetTexture(name);
    TextureHandle alsoKept = cache->GetTexture(Backslashed(name), true);
    EXPECT_EQ(held.GetRefCount(), 2);
    EXPECT_EQ(cache->ReleaseTexture(name), 2);
    EXPECT_TRUE(Loaded(held.GetValue()));

    // Kept with no handle left: giving the reference back frees it.
    const std::string lone = Picture("lone.png");
    HTEXTURE loneTexture = cache->GetTexture(lone, true).GetValue();
    EXPECT_TRUE(Loaded(loneTexture));
    EXPECT_EQ(cache->ReleaseTexture(lone), 0);
    EXPECT_FALSE(Loaded(loneTexture));
    EXPECT_EQ(cache->ReleaseTexture(lone), 0);
    EXPECT_EQ(cache->ReleaseTexture(dir.file("never.png")), 0);
}

TEST_F(CacheTest, AFailedLoadIsCachedAsTextureZeroUntilItsLastHandleGoes) {
    const std::string name = dir.file("late.png");
    {
        TextureHandle first = cache->GetTexture(name);
        EXPECT_FALSE(first.IsEmpty());
        EXPECT_EQ(first.GetValue(), 0u);
        Picture("late.png");
        TextureHandle second = cache->GetTexture(name);
        EXPECT_EQ(second.GetHolder(), first.GetHolder());
        EXPECT_EQ(second.GetValue(), 0u);
    }
    EXPECT_TRUE(Loaded(cache->GetTexture(name).GetValue()));
}

TEST_F(CacheTest, CreatedTexturesHaveNoNameAndGoWithTheirLastHandle) {
    TextureHandle made = cache->CreateTexture(20, 10);
    const HTEXTURE texture = made.GetValue();
    ASSERT_TRUE(Loaded(texture));
    EXPECT_EQ(oak->Texture_GetWidth(texture, true), 20);
    made = TextureHandle();
    EXPECT_FALSE(Loaded(texture));
}

TEST_F(CacheTest, FontsStayCached) {
    const std::string path = WriteTestFont(dir.path(), "Cached.fnt");
    oakFont* font = nullptr;
    {
        FontHandle handle = cache->GetFont(path);
        font = handle.GetValue();
        ASSERT_NE(font, nullptr);
        EXPECT_NE(font->GetChar('a'), nullptr);
    }
    FontHandle again = cache->GetFont(path);
    EXPECT_EQ(again.GetValue(), font);
    EXPECT_EQ(again.GetRefCount(), 1);
    // A font is cached under its name as given: another spelling loads it again.
    FontHandle other = cache->GetFont(Backslashed(path));
    EXPECT_NE(other.GetValue(), nullptr);
    EXPECT_NE(other.GetValue(), font);

    FontHandle missing = cache->GetFont(dir.file("missing.fnt"));
    EXPECT_TRUE(missing.IsEmpty());
    EXPECT_EQ(missing.GetValue(), nullptr);

    FontHandle system = cache->GetFont("SystemFont");
    ASSERT_NE(system.GetValue(), nullptr);
    EXPECT_EQ(system.GetValue()->GetName(), "SystemFont");
    EXPECT_EQ(cache->GetFont("SystemFont").GetValue(), system.GetValue());
}

// Every glyph rectangle of the built-in font lies where its text says, and the
// picture has ink inside the rectangles only.
TEST_F(CacheTest, TheBuiltInFontsPictureMatchesItsGlyphs) {
    oakFont* font = cache->GetFont("SystemFont").GetValue();
    ASSERT_NE(font, nullptr);
    EXPECT_FALSE(font->IsBMFont());
    EXPECT_FLOAT_EQ(font->GetHeight(), 32.0f);
    const HTEXTURE page = font->GetPageTexture(0);
    ASSERT_EQ(oak->Texture_GetWidth(page, true), 512);
    ASSERT_EQ(oak->Texture_GetHeight(page, true), 512);

    std::vector<bool> inside(512 * 512, false);
    int rowTop = 1, nextX = 1, rows = 1;
    for (unsigned code = 0x20; code <= 0xFF; ++code) {
        SCOPED_TRACE(code);
        oakFont::CharData* glyph = font->GetChar(code);
        ASSERT_NE(glyph, nullptr);
        EXPECT_FLOAT_EQ(glyph->pre, -1.0f);
        EXPECT_FLOAT_EQ(glyph->post, -1.0f);
        float x, y, w, h;
        glyph->sprite->GetTextureRect(&x, &y, &w, &h);
        EXPECT_EQ(h, 32.0f);
        // Code order, rows 33 pixels apart, one pixel between glyphs.
        if (y != rowTop) {
            rowTop += 33;
            nextX = 1;
            ++rows;
        }
        EXPECT_EQ(y, rowTop);
        EXPECT_EQ(x, nextX);
        nextX = static_cast<int>(x + w) + 1;
        for (int py = static_cast<int>(y); py < y + h; ++py)
            for (int px = static_cast<int>(x); px < x + w; ++px) inside[static_cast<size_t>(py) * 512 + px] = true;
    }
    EXPECT_EQ(rows, 9);
    float x, y, w, h;
    font->GetChar(' ')->sprite->GetTextureRect(&x, &y, &w, &h);
    EXPECT_EQ(x, 1.0f);
    EXPECT_EQ(y, 1.0f);

    const std::uint32_t* pixels = oak->Texture_Lock(page, true);
    ASSERT_NE(pixels, nullptr);
    const int pitch = oak->Texture_GetWidth(page);
    for (int py = 0; py < 512; ++py)
        for (int px = 0; px < 512; ++px)
            if (!inside[static_cast<size_t>(py) * 512 + px]) {
                ASSERT_EQ(pixels[py * pitch + px] >> 24, 0u) << "ink outside the glyphs at " << px << ", " << py;
            }
    auto inked = [&](unsigned code) {
        float gx, gy, gw, gh;
        font->GetChar(code)->sprite->GetTextureRect(&gx, &gy, &gw, &gh);
        for (int py = static_cast<int>(gy); py < gy + gh; ++py)
            for (int px = static_cast<int>(gx); px < gx + gw; ++px)
                if (pixels[py * pitch + px] >> 24) return true;
        return false;
    };
    for (unsigned code = 0x21; code <= 0x7E; ++code) EXPECT_TRUE(inked(code)) << code;
    for (unsigned code = 0xC0; code <= 0xFF; ++code) EXPECT_TRUE(inked(code)) << code;
    EXPECT_FALSE(inked(' '));
    oak->Texture_Unlock(page);
}

// A process that ends its core ends the cache first: the cache frees what it kept and
// gives back every reference to the core that it and its fonts held, so the core can
// end; the next use makes a cache on the core running then, with a built-in font of
// its own.
TEST_F(CacheTest, AnEndedCacheGivesBackItsCoreAndTheNextIsMadeOnTheCoreRunningThen) {
    const std::string kept = Picture("kept.png");
    const HTEXTURE keptTexture = cache->GetTexture(kept, true).GetValue();
    ASSERT_TRUE(Loaded(keptTexture));
    ASSERT_NE(cache->GetFont(WriteTestFont(dir.path(), "Ended.fnt")).GetValue(), nullptr);
    const HTEXTURE firstPage = cache->GetFont("SystemFont").GetValue()->GetPageTexture(0);
    ASSERT_TRUE(Loaded(firstPage));
    EXPECT_GT(OAK_Impl::RefCount(), 1);

    CResourceManager::DestroyInstance();
    EXPECT_EQ(OAK_Impl::RefCount(), 1) << "the test's own reference alone";
    EXPECT_FALSE(Loaded(keptTexture));
    EXPECT_FALSE(Loaded(firstPage));

    cache = CResourceManager::GetInstance();
    oakFont* system = cache->GetFont("SystemFont").GetValue();
    ASSERT_NE(system, nullptr);
    EXPECT_EQ(oak->Texture_GetWidth(system->GetPageTexture(0), true), 512);
    EXPECT_EQ(cache->ReleaseTexture(kept), 0) << "nothing of the ended cache is kept";
}

// One thread keeps acquiring and dropping handles while the other loads the same
// textures with kept references and gives them back, as the preloader does: no
// texture is ever freed under a live handle, and everything is freed at the end.
TEST_F(CacheTest, TwoThreadsShareTexturesSafely) {
    std::vector<std::string> names;
    for (int i = 0; i < 4; ++i) names.push_back(Picture("stress/t" + std::to_string(i) + ".png"));
    const int kRounds = 2000;
    std::atomic<int> freedUnderHandle{0};
    auto check = [&](const TextureHandle& h) {
        if (oak->Texture_GetWidth(h.GetValue(), true) != 3) ++freedUnderHandle;
    };
    std::thread loader([&] {
        for (int i = 0; i < kRounds; ++i) {
            const std::string& name = names[static_cast<size_t>(i) % names.size()];
            {
                TextureHandle h = cache->GetTexture(name, true);
                check(h);
            }
            cache->ReleaseTexture(i % 2 ? Backslashed(name) : name);
        }
    });
    for (int i = 0; i < kRounds; ++i) {
        TextureHandle h = cache->GetTexture(names[static_cast<size_t>(i + 1) % names.size()]);
        TextureHandle copy = h;
        check(copy);
        TextureHandle other = cache->GetTexture(names[static_cast<size_t>(i) % names.size()]);
        copy = other;
        check(copy);
        check(h);
    }
    loader.join();
    EXPECT_EQ(freedUnderHandle.load(), 0);
    EXPECT_EQ(cache->GetTextureMemory(), 0);
    for (const std::string& name : names) EXPECT_EQ(cache->ReleaseTexture(name), 0);
}

}  // namespace
}  // namespace fonttest
