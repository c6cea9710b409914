// The resource-script manager making, sharing, precaching and freeing resources.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "audio/sound_files.h"
#include "platform/fonts/oakFont.h"
#include "platform/helpers/oakAnimation.h"
#include "platform/helpers/oakDistortionMesh.h"
#include "platform/helpers/oakParticleSystem.h"
#include "platform/helpers/oakSprite.h"
#include "platform/resource/oakResourceManager.h"
#include "platform/strings/oakStringTable.h"
#include "rescript_fixture.h"

namespace {

// A frame callback that does no work and returns true; SetUp installs it as OAK_FRAMEFUNC before
// System_Initiate, and the tests never run the frame loop.
bool NoFrame() { return true; }

// A core with a window, a device and its sound layer on the silent driver; the
// files of the resource script lie in the test's folder.
class ResourceManager : public rescript_tests::CoreFixture {
protected:
    // Every state setting is made before System_Initiate. The files written afterwards are the
    // ones the scripts below name by bare file name.
    void SetUp() override {
        CoreFixture::SetUp();
        oak->System_SetStateBool(OAK_WINDOWED, true);
        oak->System_SetStateBool(OAK_USESOUND, true);
        oak->System_SetStateInt(OAK_SCREENWIDTH, 64);
        oak->System_SetStateInt(OAK_SCREENHEIGHT, 48);
        oak->System_SetStateFunc(OAK_FRAMEFUNC, &NoFrame);
        // An ASSERT here ends SetUp, so no test body runs on a core that failed to start; the
        // core's own error message is attached to the failure.
        ASSERT_TRUE(oak->System_Initiate()) << oak->System_GetErrorMessage();

        // snd.wav and str.wav hold the same sound, so the same content is loaded once as an effect
        // and once as a stream.
        ASSERT_TRUE(audio_test::WriteSound(dir.file("snd.wav"), audio_test::Constant(400, 0.25f), 1, 22050));
        ASSERT_TRUE(audio_test::WriteSound(dir.file("str.wav"), audio_test::Constant(400, 0.25f), 1, 22050));
        std::vector<unsigned char> mod = audio_test::TinyModule();
        Write("mus.mod", std::string(mod.begin(), mod.end()));
        // These nine characters are what the every-kind test reads back through
        // GetResource("raw").
        Write("raw.bin", "raw bytes");
        // The tests expect GetString("Hello") on this table to give "World".
        Write("strings.txt", "[OAKSTRINGTABLE]\nHello = \"World\"\nEND_OF_STRINGS = \"\"\n");
        Write("tex.png", Png());
        // Value-initialised, so every field but nEmission is zero; the every-kind test reads
        // nEmission 5 back through the Particle entry.
        oakParticleSystemInfo info{};
        info.nEmission = 5;
        // oakWriteParticleInfo fills a buffer of exactly PARTICLE_INFO_FILE_SIZE bytes, and the
        // whole buffer becomes fx.psi.
        std::uint8_t psi[PARTICLE_INFO_FILE_SIZE];
        oakWriteParticleInfo(info, psi);
        Write("fx.psi", std::string(reinterpret_cast<char*>(psi), sizeof psi));
    }
    // rm is destroyed before CoreFixture::TearDown, while the core is still up. The manager's
    // textures and sounds are core handles, as the Texture_GetWidth checks on them show.
    void TearDown() override {
        rm.reset();
        CoreFixture::TearDown();
    }

    // A solid 16 x 8 image. Its width 16 is checked on textures, font pages and the distortion
    // mesh, and every rect in the scripts fits inside it.
    static std::string Png() { return rescript_tests::SolidPng(16, 8, 0xFFFF8040u); }

    // A second Load in one test builds the new manager from the new script before the assignment
    // destroys the old one.
    void Load(const std::string& script) {
        Write("main.res", script);
        rm = std::make_unique<oakResourceManager>("main.res");
    }
    // Gives 0 both for a name the script lacks and for a defined resource not yet made. The tests
    // use it to see whether an object exists without asking for it, since asking would make it.
    std::uintptr_t Handle(int kind, const char* name) {
        ResDesc* d = rm->FindRes(kind, name);
        return d ? d->handle : 0;
    }

    // Null until Load; reset first in TearDown.
    std::unique_ptr<oakResourceManager> rm;
};

// One entry of each kind but Font. The sprite, animation and distortion name the texture "tex",
// and the particle system names the sprite "spr", so asking for them reaches those entries. The
// sprite's entry runs over two lines.
const char* kEveryKind =
    "Resource raw { filename = raw.bin }\n"
    "Texture tex { filename = tex.png }\n"
    "Sound snd { filename = snd.wav }\n"
    "Music mus { filename = mus.mod amplify = 30 }\n"
    "Stream str { filename = str.wav }\n"
    "Target tgt { size = 32,16 zbuffer = true }\n"
    "Sprite spr { texture = tex rect = 4,0,8,8 hotspot = 2,3 color = C0112233 zorder = 0.25 blendmode = COLORADD\n"
    "             flip = true,false }\n"
    "Animation ani { texture = tex rect = 0,0,4,4 frames = 8 fps = 5 mode = REVERSE }\n"
    "Particle par { filename = fx.psi sprite = spr }\n"
    "Distortion dis { texture = tex rect = 0,0,16,8 mesh = 3,2 color = 80FFFFFF zorder = 0.75 }\n"
    "StringTable stb { filename = strings.txt }\n";

// For each kind the loop checks four things: nothing is made before the first request; the handle
// the getter returns is the one stored in the descriptor; a second request returns that same
// value; and the kind still has a single descriptor.
TEST_F(ResourceManager, MakesEachKindOnItsFirstRequestOnly) {
    Load(kEveryKind);
    struct Case {
        int kind;
        const char* name;
        // Object pointers are cast to uintptr_t so handles and pointers compare in one column.
        std::function<std::uintptr_t()> get;
    } cases[] = {
        {RES_RESOURCE, "raw", [&] { return reinterpret_cast<std::uintptr_t>(rm->GetResource("raw")); }},
        {RES_TEXTURE, "tex", [&] { return rm->GetTexture("tex"); }},
        {RES_EFFECT, "snd", [&] { return rm->GetEffect("snd"); }},
        {RES_MUSIC, "mus", [&] { return rm->GetMusic("mus"); }},
        {RES_STREAM, "str", [&] { return rm->GetStream("str"); }},
        {RES_TARGET, "tgt", [&] { return rm->GetTarget("tgt"); }},
        {RES_SPRITE, "spr", [&] { return reinterpret_cast<std::uintptr_t>(rm->GetSprite("spr")); }},
        {RES_ANIMATION, "ani", [&] { return reinterpret_cast<std::uintptr_t>(rm->GetAnimation("ani")); }},
        {RES_PARTICLE, "par", [&] { return reinterpret_cast<std::uintptr_t>(rm->GetParticleSystem("par")); }},
        {RES_DISTORT, "dis", [&] { return reinterpret_cast<std::uintptr_t>(rm->GetDistortionMesh("dis")); }},
        {RES_STRTABLE, "stb", [&] { return reinterpret_cast<std::uintptr_t>(rm->GetStringTable("stb")); }},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Handle(c.kind, c.name), 0u) << c.name << " is not made before it is asked for";
        std::uintptr_t first = c.get();
        EXPECT_NE(first, 0u) << c.name;
        EXPECT_EQ(Handle(c.kind, c.name), first) << c.name;
        EXPECT_EQ(c.get(), first) << c.name << " is made once";
        // List counts descriptors whether or not their object was made, so a size of 1 shows the
        // request added no second entry.
        EXPECT_EQ(rm->List(c.kind).size(), 1u) << c.name;
    }

    // What each kind was made with.
    EXPECT_EQ(std::string(static_cast<const char*>(rm->GetResource("raw")), 9), "raw bytes");
    // The PNG is 16 pixels wide.
    EXPECT_EQ(oak->Texture_GetWidth(rm->GetTexture("tex"), true), 16);
    EXPECT_EQ(oak->Music_GetAmplification(rm->GetMusic("mus")), 30);
    // The target's size = 32,16 gives its texture a width of 32.
    EXPECT_EQ(oak->Texture_GetWidth(oak->Target_GetTexture(rm->GetTarget("tgt"))), 32);
    EXPECT_STREQ(rm->GetStringTable("stb")->GetString("Hello"), "World");

    oakSprite* spr = rm->GetSprite("spr");
    EXPECT_EQ(spr->GetTexture(), rm->GetTexture("tex"));
    // The script's colour is checked on one corner of the sprite, index 3, and the z order on
    // index 2.
    EXPECT_EQ(spr->GetColor(3), 0xC0112233u);
    EXPECT_FLOAT_EQ(spr->GetZ(2), 0.25f);
    // blendmode = COLORADD ends up as COLORADD combined with BLEND_ALPHABLEND, not COLORADD alone.
    EXPECT_EQ(spr->GetBlendMode(), BLEND_COLORADD | BLEND_ALPHABLEND);
    float hx, hy;
    spr->GetHotSpot(&hx, &hy);
    EXPECT_FLOAT_EQ(hx, 2);  // the hot spot is not flipped
    EXPECT_FLOAT_EQ(hy, 3);
    bool fx, fy;
    // flip = true,false flips on x only.
    spr->GetFlip(&fx, &fy);
    EXPECT_TRUE(fx);
    EXPECT_FALSE(fy);
    // rect = 4,0,8,8 gives a width of 8, so the third value is a width rather than a right edge
    // (which would give 8 - 4 = 4).
    EXPECT_FLOAT_EQ(spr->GetWidth(), 8);

    // frames = 8 cut from a 4 x 4 rect; under REVERSE the current frame is index 7.
    oakAnimation* ani = rm->GetAnimation("ani");
    EXPECT_EQ(ani->GetFrames(), 8);
    EXPECT_EQ(ani->GetFrame(), 7) << "REVERSE starts on the last frame";

    // The particle system holds the same sprite pointer the manager hands out for "spr". nEmission
    // 5 comes from fx.psi as written in SetUp.
    EXPECT_EQ(rm->GetParticleSystem("par")->info.sprite, spr);
    EXPECT_EQ(rm->GetParticleSystem("par")->info.nEmission, 5);

    oakDistortionMesh* dis = rm->GetDistortionMesh("dis");
    // mesh = 3,2 gives 3 columns and 2 rows over rect 0,0,16,8. Node (2,1) is the last column, at
    // x = 2 x 16 / (3 - 1) = 16, the rect's right edge.
    EXPECT_EQ(dis->GetCols(), 3);
    EXPECT_EQ(dis->GetRows(), 2);
    EXPECT_EQ(dis->GetTexture(), rm->GetTexture("tex"));
    // The colour and z order of the script reach each checked node, here (2,1) and (1,1).
    EXPECT_EQ(dis->GetColor(2, 1), 0x80FFFFFFu);
    EXPECT_FLOAT_EQ(dis->GetZ(1, 1), 0.75f);
    EXPECT_FLOAT_EQ(dis->GetNode(2, 1)->x, 16.0f);
}

TEST_F(ResourceManager, AFontIsMadeFromItsFileWithTheScriptsSettings) {
    // Line height 12, one glyph with id 65, and one page drawn from tex.png.
    Write("f.fnt",
          "common lineHeight=12 base=10 scaleW=16 scaleH=8 pages=1 packed=0\n"
          "page id=0 file=\"tex.png\"\n"
          "char id=65 x=0 y=0 width=6 height=8 xoffset=0 yoffset=1 xadvance=7 page=0 chnl=15\n");
    // Font files are plain files named in full.
    Load("Font fnt { filename = \"" + dir.file("f.fnt") +
         "\" mipmap = true blendmode = COLORADD color = FF00FF00 zorder = 0.1 scale = 2 proportion = 0.5\n"
         "           rotation = 1.5 tracking = 3 spacing = 1.25 }\n"
         "Font none { filename = \"" + dir.file("no.fnt") + "\" }");
    // Like the other kinds, the font is not made until it is asked for.
    EXPECT_EQ(Handle(RES_FONT, "fnt"), 0u);
    oakFont* font = rm->GetFont("fnt");
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(rm->GetFont("fnt"), font);
    EXPECT_FLOAT_EQ(font->GetHeight(), 12);
    EXPECT_NE(font->GetChar(65), nullptr);
    EXPECT_EQ(font->GetColor(), 0xFF00FF00u);
    EXPECT_FLOAT_EQ(font->GetZ(), 0.1f);
    // The same COLORADD plus BLEND_ALPHABLEND result as for the sprite.
    EXPECT_EQ(font->GetBlendMode(), BLEND_COLORADD | BLEND_ALPHABLEND);
    EXPECT_FLOAT_EQ(font->GetScale(), 2);
    EXPECT_FLOAT_EQ(font->GetProportion(), 0.5f);
    EXPECT_FLOAT_EQ(font->GetRotation(), 1.5f);
    EXPECT_FLOAT_EQ(font->GetTracking(), 3);
    EXPECT_FLOAT_EQ(font->GetSpacing(), 1.25f);
    // Page 0 is a texture loaded from tex.png, hence its width of 16.
    HTEXTURE page = font->GetPageTexture(0);
    ASSERT_NE(page, 0u);
    EXPECT_EQ(oak->Texture_GetWidth(page, true), 16);
    // A font whose file is missing is made without glyphs.
    ASSERT_NE(rm->GetFont("none"), nullptr);
    EXPECT_EQ(rm->GetFont("none")->GetChar(65), nullptr);
    // "none" is defined and yields a glyphless font; "unknown" is not defined and yields null.
    EXPECT_EQ(rm->GetFont("unknown"), nullptr);
    // Freed, the font gives its page textures back.
    rm->PurgeAll();
    // A width of 0 is how the freed page handle shows here.
    EXPECT_EQ(oak->Texture_GetWidth(page), 0);
}

TEST_F(ResourceManager, NamesTheScriptDoesNotDefine) {
    // An empty sprite entry, so the script defines one name; no case below asks for "known" as its
    // own kind.
    Load("Sprite known { }");
    // Kinds made from a file name register what they made, under that name and group.
    struct Case {
        // Each case gives the kind, a file in the test folder, and a getter that passes group 4.
        int kind;
        const char* file;
        std::function<std::uintptr_t(const char*)> get;
    } cases[] = {
        {RES_RESOURCE, "raw.bin", [&](const char* n) { return reinterpret_cast<std::uintptr_t>(rm->GetResource(n, 4)); }},
        {RES_TEXTURE, "tex.png", [&](const char* n) { return rm->GetTexture(n, 4); }},
        {RES_EFFECT, "snd.wav", [&](const char* n) { return rm->GetEffect(n, 4); }},
        {RES_MUSIC, "mus.mod", [&](const char* n) { return rm->GetMusic(n, 4); }},
        {RES_STREAM, "str.wav", [&](const char* n) { return rm->GetStream(n, 4); }},
    };
    for (const Case& c : cases) {
        std::uintptr_t h = c.get(c.file);
        ASSERT_NE(h, 0u) << c.file;
        ResDesc* d = rm->FindRes(c.kind, c.file);
        ASSERT_NE(d, nullptr) << c.file;
        EXPECT_EQ(d->handle, h);
        EXPECT_EQ(d->resgroup, 4);
        // Asking by file name a second time finds the registered descriptor rather than loading
        // again.
        EXPECT_EQ(c.get(c.file), h) << c.file << " is not loaded again";
        // A file that is not there is neither made nor registered.
        EXPECT_EQ(c.get("missing.file"), 0u);
        EXPECT_EQ(rm->FindRes(c.kind, "missing.file"), nullptr) << c.file;
    }
    // A string table is registered even when its file is missing: it is then empty.
    oakStringTable* none = rm->GetStringTable("missing.txt", 2);
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->GetString("Hello"), nullptr);
    EXPECT_EQ(rm->FindRes(RES_STRTABLE, "missing.txt")->resgroup, 2);
    // strings.txt is not in the script, yet it is loaded by its file name like the kinds above.
    EXPECT_STREQ(rm->GetStringTable("strings.txt")->GetString("Hello"), "World");

    // The other kinds come from the script only.
    EXPECT_EQ(rm->GetSprite("unknown"), nullptr);
    // Lookups are per kind: "known" is a sprite, so there is no animation by that name.
    EXPECT_EQ(rm->GetAnimation("known"), nullptr);
    // A target is never made from a file name, even when that file exists.
    EXPECT_EQ(rm->GetTarget("tex.png"), 0u);
    EXPECT_EQ(rm->GetParticleSystem("fx.psi"), nullptr);
    EXPECT_EQ(rm->GetDistortionMesh("x"), nullptr);
    // The failed requests above registered nothing: only the script's own sprite is listed.
    EXPECT_EQ(rm->List(RES_SPRITE).size(), 1u);
    EXPECT_TRUE(rm->List(RES_ANIMATION).empty());
    EXPECT_TRUE(rm->List(RES_PARTICLE).empty());
}

TEST_F(ResourceManager, SpritesNamingOneTextureShareIt) {
    // The texture is named by file, not by a Texture entry. The first request loads and registers
    // it; the other two find that entry, so exactly one texture descriptor exists.
    Load("Sprite a { texture = tex.png rect = 0,0,4,4 }\nSprite b { texture = tex.png rect = 4,0,4,4 }\n"
         "Distortion d { texture = tex.png }");
    EXPECT_EQ(rm->GetSprite("a")->GetTexture(), rm->GetSprite("b")->GetTexture());
    EXPECT_EQ(rm->GetDistortionMesh("d")->GetTexture(), rm->GetSprite("a")->GetTexture());
    EXPECT_EQ(rm->List(RES_TEXTURE).size(), 1u);
}

TEST_F(ResourceManager, MissingFilesGiveNothingAndAreTriedAgain) {
    Load("Texture t { filename = later.png }\nSprite s { texture = t rect = 0,0,8,8 }\n"
         "Particle p { filename = fx.psi sprite = nosuch }\nResource r { filename = later.bin }");
    // later.png and later.bin are not written yet.
    EXPECT_EQ(rm->GetTexture("t"), 0u);
    EXPECT_EQ(rm->GetResource("r"), nullptr);
    // A sprite whose texture is missing is made untextured.
    ASSERT_NE(rm->GetSprite("s"), nullptr);
    EXPECT_EQ(rm->GetSprite("s")->GetTexture(), 0u);
    // A particle system whose sprite is not defined has none.
    ASSERT_NE(rm->GetParticleSystem("p"), nullptr);
    EXPECT_EQ(rm->GetParticleSystem("p")->info.sprite, nullptr);

    // Once the files exist, the same names load. A failed attempt is not remembered, so every
    // request tries the file again.
    Write("later.png", Png());
    Write("later.bin", "now");
    EXPECT_NE(rm->GetTexture("t"), 0u);
    EXPECT_NE(rm->GetResource("r"), nullptr);
}

TEST_F(ResourceManager, PrecachingStopsAtTheFirstFailure) {
    // Four entries in group 1, including gone.png, which is never written, and one in group 2.
    Load("Texture a { filename = tex.png resgroup = 1 }\n"
         "Texture gone { filename = gone.png resgroup = 1 }\n"
         "Texture b { filename = tex.png resgroup = 1 }\n"
         "Texture other { filename = tex.png resgroup = 2 }\n"
         "Sprite s { texture = a resgroup = 1 }\n");
    // PrecacheInitGroup fills this with an entry for each resource left unmade, each with its
    // kind, name and a tried flag.
    std::vector<oakResourceManager::NotLoaded> notLoaded;
    // False because one load in the group failed.
    EXPECT_FALSE(rm->PrecacheInitGroup(&notLoaded));
    // Newest first: b is made, gone fails, a and the sprite after it are not tried.
    EXPECT_NE(Handle(RES_TEXTURE, "b"), 0u);
    EXPECT_EQ(Handle(RES_TEXTURE, "a"), 0u);
    EXPECT_EQ(Handle(RES_SPRITE, "s"), 0u);
    EXPECT_EQ(Handle(RES_TEXTURE, "other"), 0u);
    // Every resource of the group left without its object is named, the failed one first;
    // the one of group 2 is no part of it.
    std::vector<std::string> named;
    // Each entry is turned into "Kind name failed" or "Kind name not tried", so one comparison
    // checks order, names and flags together.
    for (const auto& res : notLoaded)
        named.push_back(std::string(oakResourceManager::KindName(res.kind)) + " " + res.name +
                        (res.tried ? " failed" : " not tried"));
    EXPECT_EQ(named, (std::vector<std::string>{"Texture gone failed", "Texture a not tried", "Sprite s not tried"}));

    // The same setup without the failing texture, plus a Resource entry with no resgroup.
    Load("Texture a { filename = tex.png resgroup = 1 }\nTexture other { filename = tex.png resgroup = 2 }\n"
         "Sprite s { texture = a resgroup = 1 }\nResource r { filename = raw.bin }\n");
    notLoaded.clear();
    // True with nothing reported: every group-1 entry was made.
    EXPECT_TRUE(rm->PrecacheInitGroup(&notLoaded));
    EXPECT_TRUE(notLoaded.empty());
    EXPECT_NE(Handle(RES_TEXTURE, "a"), 0u);
    EXPECT_NE(Handle(RES_SPRITE, "s"), 0u);
    EXPECT_EQ(Handle(RES_TEXTURE, "other"), 0u);
    // Neither the group-2 texture nor the Resource without a resgroup is made by
    // PrecacheInitGroup.
    EXPECT_EQ(Handle(RES_RESOURCE, "r"), 0u);
}

TEST_F(ResourceManager, PurgingFreesObjectsAndKeepsDescriptors) {
    Load(kEveryKind);
    EXPECT_NE(rm->GetSprite("spr"), nullptr);
    EXPECT_NE(rm->GetParticleSystem("par"), nullptr);
    HTEXTURE tex = rm->GetTexture("tex");
    rm->PurgeAll();
    // kept counts descriptors that survive PurgeAll; each one must have its handle cleared.
    size_t kept = 0;
    for (int kind = RES_RESOURCE; kind < RES_KINDS; ++kind)
        for (const auto& desc : rm->List(kind)) {
            EXPECT_EQ(desc->handle, 0u) << desc->name;
            ++kept;
        }
    // 11 is the number of entries in kEveryKind, so purging removed no descriptor.
    EXPECT_EQ(kept, 11u);
    EXPECT_EQ(oak->Texture_GetWidth(tex), 0) << "the texture itself was freed";
    // Asked for again, a sprite is made anew, with its texture.
    oakSprite* again = rm->GetSprite("spr");
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again->GetTexture(), 0u);
    // Remaking the sprite also remade its texture entry, which PurgeAll had emptied.
    EXPECT_NE(Handle(RES_TEXTURE, "tex"), 0u);

    // RemoveAll drops the descriptors themselves, so the name is no longer known and the request
    // gives null rather than a new object.
    rm->RemoveAll();
    for (int kind = 0; kind < RES_KINDS; ++kind) EXPECT_TRUE(rm->List(kind).empty());
    EXPECT_EQ(rm->GetSprite("spr"), nullptr);
}

}  // namespace
