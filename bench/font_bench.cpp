// Font loads through the engine's own loader, FontFormats::LoadFont, as a font object
// makes them (its page pictures handed out by a stand-in, so that the time is the file's
// read and its reading alone): a large BMFont text font (bench/bmfont_text.h) saved with
// CR line ends, and with CR LF, each against the same font with LF line ends. Editors
// save any of the three, and the lines are found as fast whichever it is.
// The fonts are made on the spot and each loaded once untimed first (Compare's first turn
// of each side), so that every load reads from the page cache. Each turn checks what it
// loaded against the LF font's glyphs.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

#include "backend/os/files.h"
#include "bench/bench.h"
#include "bench/bmfont_text.h"
#include "platform/fonts/FontFormats.h"

namespace bench {

namespace {

// Page pictures as numbers: the loader needs a texture for each page, nothing more.
class StandInTextures : public FontFormats::IFontTextures {
public:
    HTEXTURE Load(const std::string&, bool) override { return ++mNext; }
    void Free(HTEXTURE) override {}

private:
    HTEXTURE mNext = 0;
};

bool SameGlyph(const FontFormats::SFontGlyph& a, const FontFormats::SFontGlyph& b) {
    return a.texture == b.texture && a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height &&
           a.pre == b.pre && a.post == b.post && a.xoffset == b.xoffset && a.yoffset == b.yoffset &&
           a.xadvance == b.xadvance;
}

bool SameFont(const FontFormats::SFontDescription& a, const FontFormats::SFontDescription& b) {
    if (a.glyphs.size() != b.glyphs.size() || a.pageFiles != b.pageFiles || a.height != b.height) return false;
    for (auto i = a.glyphs.begin(), j = b.glyphs.begin(); i != a.glyphs.end(); ++i, ++j)
        if (i->first != j->first || !SameGlyph(i->second, j->second)) return false;
    return true;
}

// One load of the font file, timed; the font it gave in `font`.
Sample LoadOnce(const std::string& path, FontFormats::SFontDescription* font) {
    StandInTextures textures;
    Stopwatch watch;
    FontFormats::LoadFont(nullptr, textures, path, nullptr, 0, 0, false, *font);
    return watch.Stop(1.0, 1000.0);
}

}  // namespace

bool RunFontLoads(std::vector<Row>* rows) {
    struct LineEnd {
        const char* name;
        const char* text;
    };
    const LineEnd kCompared[] = {{"CR", "\r"}, {"CR LF", "\r\n"}};
    std::vector<bool> wanted;
    for (std::size_t i = 0; i < std::size(kCompared); ++i) wanted.push_back(RowWanted());
    if (std::find(wanted.begin(), wanted.end(), true) == wanted.end()) return true;

    char folderTemplate[] = "/tmp/oak-fonts-bench-XXXXXX";
    if (!mkdtemp(folderTemplate)) {
        std::fprintf(stderr, "fonts bench: no temporary folder\n");
        return false;
    }
    const std::string folder = std::string(folderTemplate) + "/";
    bool ok = true;
    const std::string lfPath = folder + "big-lf.fnt";
    FontFormats::SFontDescription expected;
    if (!backend::os::ReplaceFileContents(lfPath, BigBmFontText("\n"))) {
        std::fprintf(stderr, "fonts bench: %s could not be made\n", lfPath.c_str());
        ok = false;
    } else {
        LoadOnce(lfPath, &expected);
        if (expected.glyphs.size() != static_cast<std::size_t>(kBigFontGlyphs) ||
            expected.pages.size() != static_cast<std::size_t>(kBigFontPages)) {
            std::fprintf(stderr, "fonts bench: the LF font gave %zu glyphs on %zu pages, not %d on %d\n",
                         expected.glyphs.size(), expected.pages.size(), kBigFontGlyphs, kBigFontPages);
            ok = false;
        }
    }
    for (std::size_t i = 0; ok && i < std::size(kCompared); ++i) {
        if (!wanted[i]) continue;
        const LineEnd& end = kCompared[i];
        const std::string path = folder + "big-" + std::to_string(i) + ".fnt";
        const std::string text = BigBmFontText(end.text);
        if (!backend::os::ReplaceFileContents(path, text)) {
            std::fprintf(stderr, "fonts bench: %s could not be made\n", path.c_str());
            ok = false;
            break;
        }
        // Whether every turn loaded the font whole; a row one of whose turns did not is
        // marked and not met.
        bool loaded = true;
        auto turn = [&](const std::string& file) {
            FontFormats::SFontDescription font;
            const Sample s = LoadOnce(file, &font);
            if (!SameFont(font, expected)) loaded = false;
            return s;
        };
        static_assert(kBigFontGlyphs == 5000 && kBigFontKernings == 50000, "as the row's name says");
        char name[200];
        std::snprintf(name, sizeof name,
                      "BMFont text font of 5,000 glyphs and 50,000 kerning pairs (%.1f MB), one LoadFont, %s line "
                      "ends against LF",
                      static_cast<double>(text.size()) / 1e6, end.name);
        Row row = Compare(
            name, "ms", 1.05, [&] { return turn(path); }, [&] { return turn(lfPath); });
        if (!loaded) {
            std::fprintf(stderr, "fonts bench: a turn of the row \"%s\" did not load the font whole\n", name);
            row.name += " LOADS FAILED";
            row.valid = false;
            ok = false;
        }
        rows->push_back(row);
        unlink(path.c_str());
    }
    unlink(lfPath.c_str());
    rmdir(folderTemplate);
    return ok;
}

}  // namespace bench
