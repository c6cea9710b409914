// Reads any input as a font file (the form is told by its first bytes) and as the
// font text handed over in memory; and as a BMFont text font, against the same text with
// its line ends made LF.
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

#include "fuzz_input.h"
#include "platform/fonts/FontFormats.h"

using namespace FontFormats;

namespace {

// Refuses some paths, so that the paths after a failed page load are reached too.
class Textures : public IFontTextures {
public:
    HTEXTURE Load(const std::string& path, bool) override {
        if (path.size() % 5 == 4) return 0;
        loaded.insert(++mNext);
        return mNext;
    }
    void Free(HTEXTURE texture) override {
        if (!loaded.erase(texture)) std::abort();
    }
    std::set<HTEXTURE> loaded;

private:
    HTEXTURE mNext = 0;
};

// Every glyph uses a texture that is still loaded.
void Check(const SFontDescription& font, const Textures& textures) {
    if (font.pages.size() != font.pageFiles.size() || font.pages.size() > 0x10000) std::abort();
    for (HTEXTURE page : font.pages)
        if (page && !textures.loaded.count(page)) std::abort();
    for (const auto& g : font.glyphs)
        if (g.second.texture && !textures.loaded.count(g.second.texture)) std::abort();
}

// The text with every CR LF and every other CR made a LF: the same lines.
std::string WithLfEnds(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r') {
            out += text[i];
        } else {
            out += '\n';
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        }
    }
    return out;
}

// Read as a BMFont text font, the input gives what it gives with LF line ends alone.
void CheckLineEnds(std::string_view text) {
    const std::string lf = WithLfEnds(text);
    CFontInfo asGiven, asLf;
    CFontLoaderTextFormat givenLoader(text, &asGiven, "f.fnt");
    CFontLoaderTextFormat lfLoader(lf, &asLf, "f.fnt");
    givenLoader.Load();
    lfLoader.Load();
    auto same = [](const CFontChar& a, const CFontChar& b) {
        return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height && a.xoffset == b.xoffset &&
               a.yoffset == b.yoffset && a.xadvance == b.xadvance && a.page == b.page && a.channel == b.channel;
    };
    if (givenLoader.GetOutline() != lfLoader.GetOutline() || asGiven.lineHeight != asLf.lineHeight ||
        asGiven.base != asLf.base || asGiven.scaleW != asLf.scaleW || asGiven.scaleH != asLf.scaleH ||
        asGiven.pages != asLf.pages || asGiven.chars.size() != asLf.chars.size())
        std::abort();
    for (auto i = asGiven.chars.begin(), j = asLf.chars.begin(); i != asGiven.chars.end(); ++i, ++j)
        if (i->first != j->first || !same(i->second, j->second)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CheckLineEnds(std::string_view(reinterpret_cast<const char*>(data), size));

    Textures textures;
    fuzz::MemoryFile file(data, size);
    SFontDescription fromFile;
    LoadFont(nullptr, textures, file.path(), nullptr, 0, 0, false, fromFile);
    Check(fromFile, textures);

    SFontDescription fromText;
    LoadFont(nullptr, textures, fuzz::ScratchFolder() + "no such font", reinterpret_cast<const char*>(data), size,
             0, false, fromText);
    Check(fromText, textures);
    return 0;
}
