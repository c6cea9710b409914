// A bitmap font: every glyph is a sprite cut from a page texture. Draws and
// measures UTF-8 and UTF-16 text with colour tags ("<color:RRGGBB>", "</color>"),
// justifies lines to a fixed width and word-wraps text into a box, with the line
// break rules of Chinese, Japanese and Korean text.
#pragma once

#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/oak/oak.h"

class oakSprite;

// Alignment bits: horizontal in bits 0-1, vertical (box print only) in bits 2-3.
#define OAKTEXT_LEFT 0
#define OAKTEXT_RIGHT 1
#define OAKTEXT_CENTER 2
#define OAKTEXT_HORZMASK 0x03
#define OAKTEXT_TOP 0
#define OAKTEXT_BOTTOM 4
#define OAKTEXT_MIDDLE 8
#define OAKTEXT_VERTMASK 0x0C

class oakFont {
public:
    // One glyph: its sprite (hot spot at the top-left corner) and its spacing.
    struct CharData {
        boost::shared_ptr<oakSprite> sprite;
        float pre = 0.0f, post = 0.0f;                          // font text form
        float xoffset = 0.0f, yoffset = 0.0f, xadvance = 0.0f;  // BMFont forms
    };

    // The name of the font built from data inside the program.
    static const char* const kSystemFontName;

    // Reads the font file (any of the four forms).
    oakFont(const char* filename, bool bMipmap = false);
    // The built-in font, its glyphs cut from the given picture.
    explicit oakFont(HTEXTURE texture);
    oakFont(const oakFont&) = delete;
    oakFont& operator=(const oakFont&) = delete;
    virtual ~oakFont();

    virtual void Render(float x, float y, int align, const char* string);
    virtual void RenderW(float x, float y, int align, const char16_t* string);
    // The measured width, or the justify width when that is wider and the text is
    // justified (it holds a line feed, or the widest line is asked for).
    virtual float GetStringWidthW(const char16_t* string, bool bWidest = true);

    // The widest line of the UTF-8 text; the justify width plays no part.
    float GetStringWidth(const char* string);
    // The first line's width, or the widest line's.
    float MeasureW(const char16_t* string, bool bWidest);

    // The format is the caller's own text; "%s" takes UTF-8 strings.
    void Printf(float x, float y, int align, const char* format, ...) __attribute__((format(printf, 5, 6)));
    void PrintfBox(float x, float y, float w, float h, int align, const char* format, ...)
        __attribute__((format(printf, 7, 8)));
    // The number of lines the box print draws for the text at width w.
    int GetWrappedLineCount(float w, const char* format, ...) __attribute__((format(printf, 3, 4)));

    // Colour and base colour both.
    void SetColor(std::uint32_t color) { fColor = fBaseColor = color; }
    std::uint32_t GetColor() const { return fColor; }
    void SetBaseColor(std::uint32_t color) { fBaseColor = color; }
    std::uint32_t GetBaseColor() const { return fBaseColor; }
    void SetZ(float z);
    float GetZ() const { return fZ; }
    void SetBlendMode(int blend);
    int GetBlendMode() const { return nBlend; }
    void SetScale(float scale) { fScale = scale; }
    float GetScale() const { return fScale; }
    void SetProportion(float prop) { fProportion = prop; }
    float GetProportion() const { return fProportion; }
    void SetRotation(float rot) { fRot = rot; }
    float GetRotation() const { return fRot; }
    void SetTracking(float tracking) { fTracking = tracking; }
    float GetTracking() const { return fTracking; }
    void SetSpacing(float spacing) { fSpacing = spacing; }
    float GetSpacing() const { return fSpacing; }
    void SetJustifyWidth(float width) { fJustifyWidth = width; }
    float GetJustifyWidth() const { return fJustifyWidth; }
    float GetHeight() const { return fHeight; }
    float GetXSpacing() const { return fXSpacing; }
    float GetYSpacing() const { return fYSpacing; }
    bool IsBMFont() const { return bBMFont; }
    const std::string& GetName() const { return szName; }

    CharData* GetChar(unsigned code) const;
    void AddChar(unsigned code, const boost::shared_ptr<CharData>& data);
    // Texture 0 is ignored.
    void SetPageTexture(unsigned page, HTEXTURE texture);
    HTEXTURE GetPageTexture(unsigned page) const;
    std::size_t GetPageCount() const { return pages.size(); }

    // The UTF-16 form of a UTF-8 text, converted once per text; malformed input
    // becomes replacement characters.
    const std::u16string& ToWideCached(const std::string& text);

private:
    typedef std::u16string_view Text;

    void Load(const char* data, std::size_t size, HTEXTURE texture, bool bMipmap);

    // The glyph drawn for c: its own, else "?", else none.
    const CharData* GlyphFor(char16_t c) const;
    // Unscaled advance of one glyph.
    float Advance(const CharData& g) const;
    float Measure(Text text, bool bWidest) const;
    float StringWidth(Text text, bool bWidest) const;
    float LineStep() const;
    // Where a line starting the text begins for the alignment.
    float LineStart(float x, int align, Text rest) const;
    // Space added before and after each space of the line that starts the text.
    float JustifyExtra(Text rest) const;
    // The box print's text with its line breaks; breaks counts them.
    std::u16string Wrap(Text text, float w, int* breaks) const;
    void RenderText(float x, float y, int align, Text text);

    OAK* oak = nullptr;
    std::string szName;
    std::vector<HTEXTURE> pages;
    std::vector<boost::shared_ptr<CharData>> glyphs;           // codes 0 to 0xFFFE
    std::map<unsigned, boost::shared_ptr<CharData>> farGlyphs;  // codes from 0xFFFF up
    float fHeight = 0.0f;
    float fScale = 1.0f;
    float fProportion = 1.0f;
    float fRot = 0.0f;
    float fTracking = 0.0f;
    float fSpacing = 1.0f;
    float fJustifyWidth = 0.0f;
    float fXSpacing = 0.0f, fYSpacing = 0.0f;
    std::uint32_t fColor = 0xFFFFFFFF;
    std::uint32_t fBaseColor = 0xFFFFFFFF;
    float fZ = 0.5f;
    int nBlend = BLEND_DEFAULT;
    bool bBMFont = false;
    std::map<std::string, std::u16string> conversions;
};
