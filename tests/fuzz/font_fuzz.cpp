// Reads any input as a font file (the form is told by its first bytes) and as the
// font text handed over in memory.
#include <cstdlib>
#include <set>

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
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
