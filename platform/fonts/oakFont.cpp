#include "platform/fonts/oakFont.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "platform/fonts/FontFormats.h"
#include "platform/fonts/SystemFontData.h"
#include "platform/helpers/oakSprite.h"
#include "platform/utils/TextUtils.h"

const char* const oakFont::kSystemFontName = "SystemFont";

namespace {

const unsigned kFarCodes = 0xFFFF;  // codes from here on live in the map
const std::size_t kFormatBuffer = 2048;

// Unicode blocks of Chinese, Japanese and Korean text, as UTF-16 code units.
bool IsCJK(char16_t c) {
    return (c >= 0x2E80 && c <= 0x2EFE) || (c >= 0x2F00 && c <= 0x2FDE) || (c >= 0x3000 && c <= 0x303E) ||
           (c >= 0x3040 && c <= 0x30FF) || (c >= 0x3190 && c <= 0x319E) || (c >= 0x31C0 && c <= 0x31EE) ||
           (c >= 0x3400 && c <= 0x4DBE) || (c >= 0x4E00 && c <= 0x9FCE) || (c >= 0xAC00 && c <= 0xD7AE) ||
           (c >= 0xF900 && c <= 0xFAFE) || (c >= 0xFF00 && c <= 0xFFEE);
}

// No line breaks after these.
bool IsOpeningPunctuation(char16_t c) {
    static const char16_t kOpening[] = {0x2018, 0x201C, 0x3008, 0x300A, 0x300C, 0x300E, 0x3010,
                                        0x3014, 0x3016, 0x301A, 0x301D, 0xFF08, 0xFF3B, 0xFF5B};
    return std::find(std::begin(kOpening), std::end(kOpening), c) != std::end(kOpening);
}

// No line breaks before these.
bool IsClosingPunctuation(char16_t c) {
    static const char16_t kClosing[] = {
        0x2019, 0x201D, 0x2026, 0x3001, 0x3002, 0x3005, 0x3009, 0x300B, 0x300D, 0x300F, 0x3011, 0x3015,
        0x3017, 0x301B, 0x301C, 0x301E, 0x3041, 0x3043, 0x3045, 0x3047, 0x3049, 0x3063, 0x3083, 0x3085,
        0x3087, 0x308E, 0x309D, 0x309E, 0x30A1, 0x30A3, 0x30A5, 0x30A7, 0x30A9, 0x30C3, 0x30E3, 0x30E5,
        0x30E7, 0x30EE, 0x30F5, 0x30F6, 0x30FB, 0x30FC, 0x30FD, 0x30FE, 0xFF01, 0xFF09, 0xFF0C, 0xFF0D,
        0xFF0E, 0xFF1A, 0xFF1B, 0xFF1F, 0xFF3D, 0xFF5D, 0xFF64, 0xFF65};
    return std::find(std::begin(kClosing), std::end(kClosing), c) != std::end(kClosing);
}

// The text of one "<...>" tag starting at i, up to its ">": npos when none follows.
std::size_t TagEnd(std::u16string_view text, std::size_t i) { return text.find(u'>', i); }

// The first line feed that ends a line: outside tags, which may run over lines.
std::size_t LineEnd(std::u16string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'<') {
            i = TagEnd(text, i);
            if (i == std::u16string_view::npos) return i;
        } else if (text[i] == u'\n') {
            return i;
        }
    }
    return std::u16string_view::npos;
}

int HexDigit(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}

bool StartsWith(std::u16string_view text, std::size_t at, std::u16string_view prefix) {
    return text.substr(at, prefix.size()) == prefix;
}

// The colour a tag at i selects: "<color:" and a hexadecimal number, or "</color>"
// for the base colour; any other tag keeps the current one. Only the low 24 bits
// of the number are used, so the base colour's alpha stays.
std::uint32_t TagColor(std::u16string_view text, std::size_t i, std::uint32_t current, std::uint32_t base) {
    std::uint32_t result = current;
    if (StartsWith(text, i, u"<color:")) {
        std::size_t p = i + 7;
        // As a scanf number reads: white space, a sign, an optional 0x.
        while (p < text.size() && (text[p] == u' ' || (text[p] >= u'\t' && text[p] <= u'\r'))) ++p;
        bool negative = false;
        if (p < text.size() && (text[p] == u'+' || text[p] == u'-')) negative = text[p++] == u'-';
        if (p + 2 < text.size() && text[p] == u'0' && (text[p + 1] == u'x' || text[p + 1] == u'X') &&
            HexDigit(text[p + 2]) >= 0)
            p += 2;
        std::uint32_t value = 0;
        bool any = false;
        for (; p < text.size() && HexDigit(text[p]) >= 0; ++p) {
            value = value * 16 + static_cast<std::uint32_t>(HexDigit(text[p]));
            any = true;
        }
        if (any) result = negative ? 0u - value : value;
    }
    if (StartsWith(text, i, u"</color>")) result = base;
    return (base & 0xFF000000u) | (result & 0x00FFFFFFu);
}

// printf into a fixed buffer of Size bytes: at most Size - 1 of them.
template <std::size_t Size>
std::string FormatText(const char* format, va_list args) {
    char buffer[Size];
    int n = std::vsnprintf(buffer, sizeof(buffer), format ? format : "", args);
    if (n < 0) return std::string();
    return std::string(buffer, std::min<std::size_t>(static_cast<std::size_t>(n), Size - 1));
}

// The box print and the line count keep 2047 UTF-16 characters, not bytes: their
// text is formatted in UTF-8 (up to three bytes per character) and cut once converted.
const std::size_t kBoxFormatBytes = 3 * (kFormatBuffer - 1) + 1;

std::u16string_view BoxText(const std::u16string& wide) {
    return std::u16string_view(wide).substr(0, kFormatBuffer - 1);
}

}  // namespace

oakFont::oakFont(const char* filename, bool bMipmap) : oak(oakCreate(OAK_VERSION)), szName(filename ? filename : "") {
    Load(nullptr, 0, 0, bMipmap);
}

oakFont::oakFont(HTEXTURE texture) : oak(oakCreate(OAK_VERSION)), szName(kSystemFontName) {
    Load(kSystemFontText, kSystemFontTextSize, texture, false);
}

oakFont::~oakFont() {
    glyphs.clear();
    farGlyphs.clear();
    if (oak) {
        for (HTEXTURE page : pages)
            if (page) oak->Texture_Free(page);
        oak->Release();
    }
}

void oakFont::Load(const char* data, std::size_t size, HTEXTURE texture, bool bMipmap) {
    FontFormats::COakFontTextures textures(oak);
    FontFormats::SFontDescription font;
    FontFormats::LoadFont(oak, textures, szName, data, size, texture, bMipmap, font);
    // A font without glyphs draws every text as nothing at all: an author who shipped an
    // empty or placeholder file (read as a BMFont text file) would see texts vanish
    // without a word. One line says so, once per load, unless one already named the cause.
    if (font.glyphs.empty() && !font.failureLogged && oak)
        oak->System_Log("Font %s has no glyph, so its texts will not show (the file was read as %s).", szName.c_str(),
                        font.form);
    for (unsigned i = 0; i < font.pages.size(); ++i) SetPageTexture(i, font.pages[i]);
    fHeight = font.height;
    fXSpacing = font.xSpacing;
    fYSpacing = font.ySpacing;
    bBMFont = font.bmFont;
    for (const auto& entry : font.glyphs) {
        const FontFormats::SFontGlyph& g = entry.second;
        boost::shared_ptr<CharData> c(new CharData());
        c->sprite.reset(new oakSprite(g.texture, g.x, g.y, g.width, g.height));
        c->sprite->SetHotSpot(0.0f, 0.0f);
        c->sprite->SetZ(fZ);
        c->sprite->SetBlendMode(nBlend);
        c->pre = g.pre;
        c->post = g.post;
        c->xoffset = g.xoffset;
        c->yoffset = g.yoffset;
        c->xadvance = g.xadvance;
        AddChar(entry.first, c);
    }
}

oakFont::CharData* oakFont::GetChar(unsigned code) const {
    if (code < glyphs.size()) return glyphs[code].get();
    auto it = farGlyphs.find(code);
    return it == farGlyphs.end() ? nullptr : it->second.get();
}

void oakFont::AddChar(unsigned code, const boost::shared_ptr<CharData>& data) {
    if (code < kFarCodes) {
        if (glyphs.size() <= code) glyphs.resize(code + 1);
        glyphs[code] = data;
    } else {
        farGlyphs[code] = data;
    }
}

void oakFont::SetPageTexture(unsigned page, HTEXTURE texture) {
    if (!texture) return;
    if (pages.size() <= page) pages.resize(page + 1, 0);
    pages[page] = texture;
}

HTEXTURE oakFont::GetPageTexture(unsigned page) const { return page < pages.size() ? pages[page] : 0; }

const std::u16string& oakFont::ToWideCached(const std::string& text) {
    auto it = conversions.find(text);
    if (it == conversions.end()) it = conversions.emplace(text, Tarrock::Utf8ToWide(text)).first;
    return it->second;
}

void oakFont::SetZ(float z) {
    fZ = z;
    for (const auto& g : glyphs)
        if (g && g->sprite) g->sprite->SetZ(z);
    for (const auto& g : farGlyphs)
        if (g.second && g.second->sprite) g.second->sprite->SetZ(z);
}

void oakFont::SetBlendMode(int blend) {
    if (blend == nBlend) return;
    nBlend = blend;
    for (const auto& g : glyphs)
        if (g && g->sprite) g->sprite->SetBlendMode(blend);
    for (const auto& g : farGlyphs)
        if (g.second && g.second->sprite) g.second->sprite->SetBlendMode(blend);
}

const oakFont::CharData* oakFont::GlyphFor(char16_t c) const {
    if (const CharData* g = GetChar(c)) return g;
    return GetChar(u'?');
}

float oakFont::Advance(const CharData& g) const {
    if (bBMFont) return fXSpacing + g.xadvance + fTracking;
    return (g.sprite ? g.sprite->GetWidth() : 0.0f) + g.pre + g.post + fTracking;
}

float oakFont::Measure(Text text, bool bWidest) const {
    float widest = 0.0f, line = 0.0f;
    std::size_t i = 0;
    while (i < text.size()) {
        const char16_t c = text[i];
        if (c == u'<') {
            // Tags are not measured; one that never closes hides the rest.
            std::size_t end = TagEnd(text, i);
            if (end == Text::npos) break;
            i = end + 1;
            continue;
        }
        if (c == u'\n') {
            if (!bWidest) break;
            widest = std::max(widest, line);
            line = 0.0f;
            while (i < text.size() && (text[i] == u'\n' || text[i] == u'\r')) ++i;
            continue;
        }
        if (const CharData* g = GlyphFor(c)) line += Advance(*g);
        ++i;
    }
    widest = std::max(widest, line);
    return widest * fScale * fProportion;
}

float oakFont::StringWidth(Text text, bool bWidest) const {
    const float w = Measure(text, bWidest);
    if (fJustifyWidth > w && (bWidest || LineEnd(text) != Text::npos)) return fJustifyWidth;
    return w;
}

float oakFont::MeasureW(const char16_t* string, bool bWidest) { return string ? Measure(string, bWidest) : 0.0f; }

float oakFont::GetStringWidthW(const char16_t* string, bool bWidest) {
    return string ? StringWidth(string, bWidest) : 0.0f;
}

float oakFont::GetStringWidth(const char* string) {
    if (!string) return 0.0f;
    return Measure(ToWideCached(string), true);
}

float oakFont::LineStep() const { return (fYSpacing + fHeight) * fSpacing * fScale; }

float oakFont::LineStart(float x, int align, Text rest) const {
    switch (align & OAKTEXT_HORZMASK) {
        case OAKTEXT_RIGHT:
            return x - StringWidth(rest, false);
        case OAKTEXT_CENTER:
            return x - std::trunc(StringWidth(rest, false) * 0.5f);
        default:
            return x;
    }
}

float oakFont::JustifyExtra(Text rest) const {
    if (fJustifyWidth <= 0.0f) return 0.0f;
    const std::size_t end = LineEnd(rest);
    // The last line of a text is never justified.
    if (end == Text::npos) return 0.0f;
    // Only spaces drawn with their own glyph take the extra space; a line without
    // any is drawn as it is.
    int spaces = 0;
    if (GetChar(u' ')) {
        for (std::size_t i = 0; i < end; ++i) {
            if (rest[i] == u'<') {
                i = TagEnd(rest, i);
                if (i == Text::npos) break;
                continue;
            }
            if (rest[i] == u' ') ++spaces;
        }
    }
    if (spaces == 0) return 0.0f;
    return (fJustifyWidth - Measure(rest, false)) / static_cast<float>(spaces) * 0.5f;
}

void oakFont::RenderText(float x, float y, int align, Text text) {
    float cx = LineStart(x, align, text);
    float extra = JustifyExtra(text);
    const float hscale = fScale * fProportion;
    const CharData* space = GetChar(u' ');
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c == u'\n') {
            y += LineStep();
            const Text rest = text.substr(i + 1);
            cx = LineStart(x, align, rest);
            extra = JustifyExtra(rest);
            continue;
        }
        if (c == u'<') {
            const std::size_t end = TagEnd(text, i);
            if (end == Text::npos) break;
            fColor = TagColor(text, i, fColor, fBaseColor);
            i = end;
            continue;
        }
        const CharData* g = GlyphFor(c);
        if (!g || !g->sprite) continue;
        const bool stretch = extra > 0.0f && c == u' ' && g == space;
        if (stretch) cx += extra;
        g->sprite->SetColor(fColor);
        if (!bBMFont) {
            cx += g->pre * hscale;
            g->sprite->RenderEx(cx, y, fRot, hscale, fScale);
            cx += (g->sprite->GetWidth() + g->post + fTracking) * hscale;
        } else {
            g->sprite->RenderEx(cx + g->xoffset * hscale, y + g->yoffset * fScale, fRot, hscale, fScale);
            cx += (fXSpacing + g->xadvance + fTracking) * hscale;
        }
        if (stretch) cx += extra;
    }
}

void oakFont::Render(float x, float y, int align, const char* string) {
    if (!string) return;
    RenderText(x, y, align, ToWideCached(string));
}

void oakFont::RenderW(float x, float y, int align, const char16_t* string) {
    if (!string) return;
    RenderText(x, y, align, string);
}

void oakFont::Printf(float x, float y, int align, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const std::string text = FormatText<kFormatBuffer>(format, args);
    va_end(args);
    RenderText(x, y, align, ToWideCached(text));
}

std::u16string oakFont::Wrap(Text text, float w, int* breaks) const {
    const std::size_t n = text.size();
    // A line may break right after a character whose flag is set.
    std::vector<bool> breakAfter(n, false);
    for (std::size_t i = 0; i < n; ++i) {
        const char16_t c = text[i];
        if (c == u'\n')
            breakAfter[i] = false;
        else if (IsCJK(c))
            breakAfter[i] = !(IsOpeningPunctuation(c) || i + 1 == n || IsClosingPunctuation(text[i + 1]));
        else
            breakAfter[i] = c == u' ';
    }
    // Pieces end with (and include) a break character or a line feed.
    std::vector<std::pair<std::size_t, std::size_t>> pieces;
    std::size_t start = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (breakAfter[i] || text[i] == u'\n') {
            pieces.emplace_back(start, i + 1);
            start = i + 1;
        }
    }
    if (start < n) pieces.emplace_back(start, n);

    std::u16string out;
    out.reserve(n + 16);
    int lineBreaks = 0;
    std::size_t lineStart = 0;
    for (std::size_t k = 0; k < pieces.size(); ++k) {
        out.append(text.substr(pieces[k].first, pieces[k].second - pieces[k].first));
        if (k + 1 == pieces.size()) break;
        const char16_t b = text[pieces[k].second - 1];
        const std::size_t next = pieces[k + 1].first;
        if (b == u'\n') {
            lineStart = next;
            ++lineBreaks;
            continue;
        }
        // The line so far with the next word and its own break character.
        if (StringWidth(text.substr(lineStart, pieces[k + 1].second - lineStart), true) > w) {
            if (b == u' ')
                out.back() = u'\n';
            else
                out.push_back(u'\n');
            lineStart = next;
            ++lineBreaks;
        }
    }
    // A text ending in a line feed has one more line, empty.
    if (!pieces.empty() && text[pieces.back().second - 1] == u'\n') ++lineBreaks;
    if (breaks) *breaks = lineBreaks;
    return out;
}

void oakFont::PrintfBox(float x, float y, float w, float h, int align, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const std::string text = FormatText<kBoxFormatBytes>(format, args);
    va_end(args);
    int breaks = 0;
    const std::u16string output = Wrap(BoxText(ToWideCached(text)), w, &breaks);
    const float total = LineStep() * static_cast<float>(breaks + 1);

    float x0 = x;
    switch (align & OAKTEXT_HORZMASK) {
        case OAKTEXT_RIGHT:
            x0 = x + w;
            break;
        case OAKTEXT_CENTER:
            x0 = x + w * 0.5f;
            break;
        default:
            break;
    }
    float y0 = y;
    switch (align & OAKTEXT_VERTMASK) {
        case OAKTEXT_BOTTOM:
            y0 = y + h - total;
            break;
        case OAKTEXT_MIDDLE:
            y0 = y + (h - total) * 0.5f;
            break;
        default:
            break;
    }
    RenderText(x0, y0, align, output);
}

int oakFont::GetWrappedLineCount(float w, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const std::string text = FormatText<kBoxFormatBytes>(format, args);
    va_end(args);
    // Counted by the same wrapping the box print draws with.
    int breaks = 0;
    Wrap(BoxText(ToWideCached(text)), w, &breaks);
    return breaks + 1;
}
