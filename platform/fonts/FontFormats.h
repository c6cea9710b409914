// The four font-file forms: the OAK font text ("[OAKFONT]"), and the text, binary
// (version 3) and XML forms of the BMFont generator. LoadFont reads any of them into a
// font description; the font object turns the description into glyph sprites.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/oak/oak.h"

namespace FontFormats {

// One char record of a BMFont text or binary file.
struct CFontChar {
    std::uint16_t x = 0, y = 0, width = 0, height = 0;
    std::int16_t xoffset = 0, yoffset = 0, xadvance = 0;
    std::uint16_t page = 0;
    std::uint16_t channel = 0;  // read; no effect
};

// What a BMFont text or binary file describes.
struct CFontInfo {
    std::uint16_t lineHeight = 0, base = 0, scaleW = 0, scaleH = 0;
    std::map<int, CFontChar> chars;  // by id, ascending
    std::vector<std::string> pages;  // page texture paths by page number
};

// Reads one BMFont description from the whole content of a font file.
class CFontLoader {
public:
    // The data stays the caller's, and must outlive the loader.
    CFontLoader(std::string_view data, CFontInfo* info, const std::string& fontFile);
    virtual ~CFontLoader();

    // 0, or -1 when the data is not of this form.
    virtual int Load() = 0;

    int GetOutline() const { return mOutline; }

protected:
    void SetCommon(int lineHeight, int base, int scaleW, int scaleH, int pages, bool packed);
    void AddPage(int id, const std::string& file);
    void AddChar(int id, int x, int y, int width, int height, int xoffset, int yoffset, int xadvance, int page,
                 int channel);
    void AddKerning(int first, int second, int amount);

    std::string_view mData;
    CFontInfo* mInfo;
    std::string mFontFile;
    int mOutline = 0;  // read; no effect
};

class CFontLoaderTextFormat : public CFontLoader {
public:
    using CFontLoader::CFontLoader;
    int Load() override;

private:
    void InterpretLine(std::string_view line);
};

class CFontLoaderBinaryFormat : public CFontLoader {
public:
    using CFontLoader::CFontLoader;
    int Load() override;
};

// Where page and picture textures come from. The font owns what it loads: whoever
// builds the font frees the page textures of the description when the font goes.
class IFontTextures {
public:
    virtual ~IFontTextures();
    virtual HTEXTURE Load(const std::string& path, bool mipmap) = 0;
    virtual void Free(HTEXTURE texture) = 0;
};

// The core's texture loading.
class COakFontTextures : public IFontTextures {
public:
    explicit COakFontTextures(OAK* oak) : mOak(oak) {}
    HTEXTURE Load(const std::string& path, bool mipmap) override;
    void Free(HTEXTURE texture) override;

private:
    OAK* mOak;
};

// One glyph: its rectangle on its page texture and its spacing.
struct SFontGlyph {
    HTEXTURE texture = 0;  // 0 when its page is not there
    float x = 0, y = 0, width = 0, height = 0;
    float pre = 0, post = 0;                       // OAK form
    float xoffset = 0, yoffset = 0, xadvance = 0;  // BMFont forms
};

// Everything a font file gives the font object.
struct SFontDescription {
    std::vector<HTEXTURE> pages;           // page textures by page number; 0 for a gap
    std::vector<std::string> pageFiles;    // the path each page was loaded from ("" for a given texture)
    std::map<unsigned, SFontGlyph> glyphs;  // by character code
    float height = 0;                      // line height in pixels
    float xSpacing = 0, ySpacing = 0;      // BMFont XML only
    bool bmFont = false;                   // glyphs from a BMFont form
    // The form the file was read as, for the log ("" before one was chosen).
    const char* form = "";
    // A line naming the font already said why it has no glyphs.
    bool failureLogged = false;

    // Texture 0 is ignored; the page list grows to take the page.
    void SetPageTexture(unsigned page, HTEXTURE texture, const std::string& file = std::string());
    HTEXTURE GetPageTexture(unsigned page) const;
};

// Reads the font named by the path (or, for the OAK text form, the given data) into
// the description. A given texture is the OAK text form's picture; without one the
// form's Bitmap line names it. Failures are logged through the core and leave a
// font without glyphs.
void LoadFont(OAK* oak, IFontTextures& textures, const std::string& name, const char* data, std::size_t size,
              HTEXTURE texture, bool mipmap, SFontDescription& font);

// The BMFont XML form; false when the file does not parse or a page cannot be loaded.
bool LoadXmlFont(const std::string& name, IFontTextures& textures, SFontDescription& font);

// Copies one line (up to a carriage return or line feed, at most 255 characters) and
// returns the position after it and every line break that follows.
const char* ReadTextLine(const char* source, const char* end, std::string& line);

}  // namespace FontFormats
