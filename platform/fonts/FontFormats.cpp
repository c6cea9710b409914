#include "platform/fonts/FontFormats.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "platform/strings/ResourceFile.h"
#include "platform/xml/XMLDocument.h"
#include "backend/os/files.h"
#include "backend/os/paths.h"
#include "platform/utils/TextUtils.h"

namespace FontFormats {

namespace {

const std::size_t kMaxTextLine = 255;
// No BMFont form counts pages beyond 16 bits.
const unsigned kMaxPages = 0x10000;

// The one place where a font file is opened: the BMFont text and binary forms read
// plain files only, named as given. A pipe or device in a font's place is refused at once.
bool ReadFontFile(const std::string& name, backend::os::FileBlock& bytes) {
    return backend::os::ReadRegularFile(backend::os::ResolvePath(name), &bytes);
}

// The BMFont XML form goes through the XML document, which takes the same path.
std::string XmlFontPath(const std::string& name) { return name; }

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// A decimal integer as atoi reads it (sign, then digits up to the first other
// character), held to the range of int.
int ReadInt(const char* p, const char* end, const char** after = nullptr) {
    const char* q = p;
    bool negative = false;
    if (q < end && (*q == '+' || *q == '-')) negative = *q++ == '-';
    long long value = 0;
    const char* digits = q;
    while (q < end && *q >= '0' && *q <= '9') {
        if (value <= INT_MAX) value = value * 10 + (*q - '0');
        ++q;
    }
    if (after) *after = q == digits ? p : q;
    if (negative) value = -value;
    return static_cast<int>(std::max<long long>(INT_MIN, std::min<long long>(INT_MAX, value)));
}

int ReadInt(const std::string& text) { return ReadInt(text.data(), text.data() + text.size()); }

// The text before the last element of the path: the folder of a font file.
std::string FolderOf(const std::string& path) {
    std::string::size_type sep = path.find_last_of("/\\");
    if (sep == std::string::npos) return std::string();
    std::string::size_type keep = sep;
    while (keep > 0 && (path[keep - 1] == '/' || path[keep - 1] == '\\')) --keep;
    // A root keeps its separator: "/x" and "C:\x".
    if (keep == 0 || (keep == 2 && path[1] == ':')) return path.substr(0, keep + 1);
    return path.substr(0, keep);
}

std::uint16_t Le16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t Le32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// --- BMFont text form -----------------------------------------------------------

class LineTokens {
public:
    explicit LineTokens(std::string_view line) : mLine(line) {}

    void SkipBlanks() {
        while (mPos < mLine.size() && IsBlank(mLine[mPos])) ++mPos;
    }
    bool AtEnd() const { return mPos >= mLine.size(); }
    bool TakeEquals() {
        if (mPos < mLine.size() && mLine[mPos] == '=') {
            ++mPos;
            return true;
        }
        return false;
    }
    // A token ends at white space or "="; one that begins with a double quote ends
    // after the next double quote.
    std::string Next() {
        std::size_t start = mPos;
        if (mPos < mLine.size() && mLine[mPos] == '"') {
            std::size_t close = mLine.find('"', mPos + 1);
            mPos = close == std::string_view::npos ? mLine.size() : close + 1;
        } else {
            while (mPos < mLine.size() && !IsBlank(mLine[mPos]) && mLine[mPos] != '=') ++mPos;
        }
        return std::string(mLine.substr(start, mPos - start));
    }

private:
    std::string_view mLine;
    std::size_t mPos = 0;
};

// --- OAK font text form ----------------------------------------------------------

void SkipSpaces(const char*& p, const char* end) {
    while (p < end && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\v' || *p == '\f' || *p == '\r')) ++p;
}

// The six numbers after a glyph's code, as the pattern " , %d , %d , %d , %d , %d , %d"
// reads them. False when the line holds fewer.
bool ReadSixNumbers(const char* p, const char* end, int out[6]) {
    for (int i = 0; i < 6; ++i) {
        SkipSpaces(p, end);
        if (p >= end || *p != ',') return false;
        ++p;
        SkipSpaces(p, end);
        const char* after = nullptr;
        out[i] = ReadInt(p, end, &after);
        if (after == p) return false;
        p = after;
    }
    return true;
}

bool StartsWith(const std::string& line, const char* prefix) { return line.compare(0, std::strlen(prefix), prefix) == 0; }

// "Bitmap = name": the name ends at white space.
bool ReadBitmapName(const std::string& line, std::string& name) {
    const char* p = line.data() + 6;
    const char* end = line.data() + line.size();
    SkipSpaces(p, end);
    if (p >= end || *p != '=') return false;
    ++p;
    SkipSpaces(p, end);
    const char* start = p;
    while (p < end && !(*p == ' ' || *p == '\t' || *p == '\n' || *p == '\v' || *p == '\f' || *p == '\r')) ++p;
    if (p == start) return false;
    name.assign(start, p);
    return true;
}

// The picture's path: the font's path with its last element replaced by the name.
std::string BesideFontFile(const std::string& fontPath, const std::string& name) {
    std::string::size_type sep = fontPath.rfind('\\');
    if (sep == std::string::npos) sep = fontPath.rfind('/');
    return sep == std::string::npos ? name : fontPath.substr(0, sep + 1) + name;
}

struct SOakChar {
    unsigned code;
    int numbers[6];  // x, y, w, h, pre, post
};

// Char = "c", x, y, w, h, pre, post   or   Char = 41, x, y, w, h, pre, post (hex code).
bool ReadCharLine(const std::string& line, SOakChar& out) {
    std::string::size_type eq = line.find('=');
    if (eq == std::string::npos) return false;
    const char* p = line.data() + eq + 1;
    const char* end = line.data() + line.size();
    while (p < end && *p == ' ') ++p;
    if (p >= end) return false;
    if (*p == '"') {
        if (end - p < 3 || p[2] != '"') return false;
        out.code = static_cast<unsigned char>(p[1]);
        p += 3;
    } else {
        unsigned code = 0;
        const char* digits = p;
        for (; p < end; ++p) {
            int v;
            if (*p >= '0' && *p <= '9') v = *p - '0';
            else if (*p >= 'A' && *p <= 'F') v = *p - 'A' + 10;
            else if (*p >= 'a' && *p <= 'f') v = *p - 'a' + 10;
            else break;
            if (code <= 0xFF) code = code * 16 + static_cast<unsigned>(v);
        }
        if (p == digits || code > 0xFF) return false;
        out.code = code;
    }
    return ReadSixNumbers(p, end, out.numbers);
}

void LoadOakText(OAK* oak, IFontTextures& textures, const std::string& name, const char* data, std::size_t size,
                 HTEXTURE texture, bool mipmap, SFontDescription& font) {
    font.form = "OAK font text";
    font.SetPageTexture(0, texture);
    std::string text;
    if (data)
        text.assign(data, size);
    else
        ReadResourceFile(oak, name, text);
    // The text was a C string: it ends at its first zero byte.
    text.resize(std::strlen(text.c_str()));

    // Many editors save text with a byte-order mark in front: the text forms pass it over,
    // as the ini reader and the XML documents do.
    const std::string_view body = Tarrock::WithoutByteOrderMark(text);
    const char* p = body.data();
    const char* end = p + body.size();
    std::string line;
    p = ReadTextLine(p, end, line);
    if (line != "[OAKFONT]") {
        if (oak) oak->System_Log("Font %s has incorrect format.", name.c_str());
        font.failureLogged = oak != nullptr;
        return;
    }
    HTEXTURE picture = 0;
    while (p < end) {
        p = ReadTextLine(p, end, line);
        if (StartsWith(line, "Bitmap")) {
            std::string file;
            if (texture || !ReadBitmapName(line, file)) continue;
            std::string path = BesideFontFile(name, file);
            HTEXTURE loaded = textures.Load(path, mipmap);
            if (!loaded) return;
            // A later picture replaces the earlier one as page 0; glyphs already cut
            // from the earlier one keep it.
            picture = loaded;
            font.SetPageTexture(0, picture, path);
        } else if (StartsWith(line, "Char")) {
            HTEXTURE glyphTexture = texture ? texture : picture;
            SOakChar c;
            if (!glyphTexture || !ReadCharLine(line, c)) continue;
            if (font.glyphs.count(c.code)) continue;  // the first definition wins
            SFontGlyph& g = font.glyphs[c.code];
            g.texture = glyphTexture;
            g.x = static_cast<float>(c.numbers[0]);
            g.y = static_cast<float>(c.numbers[1]);
            g.width = static_cast<float>(c.numbers[2]);
            g.height = static_cast<float>(c.numbers[3]);
            g.pre = static_cast<float>(c.numbers[4]);
            g.post = static_cast<float>(c.numbers[5]);
            font.height = std::max(font.height, g.height);
        }
    }
}

// --- BMFont text and binary forms -------------------------------------------------

void LoadBmFont(std::string_view bytes, const std::string& name, bool binary, IFontTextures& textures,
                SFontDescription& font) {
    font.form = binary ? "BMFont binary" : "BMFont text";
    CFontInfo info;
    if (binary)
        CFontLoaderBinaryFormat(bytes, &info, name).Load();
    else
        CFontLoaderTextFormat(bytes, &info, name).Load();

    for (unsigned i = 0; i < info.pages.size(); ++i) {
        HTEXTURE tex = textures.Load(info.pages[i], false);
        // The pages loaded so far stay; the font gets no glyphs.
        if (!tex) return;
        font.SetPageTexture(i, tex, info.pages[i]);
    }
    font.height = info.lineHeight;
    for (const auto& entry : info.chars) {
        const CFontChar& c = entry.second;
        SFontGlyph g;
        g.texture = c.page < info.pages.size() ? font.GetPageTexture(c.page) : 0;
        g.x = c.x;
        g.y = c.y;
        g.width = c.width;
        g.height = c.height;
        g.xoffset = c.xoffset;
        g.yoffset = c.yoffset;
        g.xadvance = c.xadvance;
        font.glyphs[static_cast<unsigned>(entry.first)] = g;
    }
    font.bmFont = true;
}

}  // namespace

// --- CFontLoader ------------------------------------------------------------------

CFontLoader::CFontLoader(std::string_view data, CFontInfo* info, const std::string& fontFile)
    : mData(data), mInfo(info), mFontFile(fontFile) {}

CFontLoader::~CFontLoader() = default;

void CFontLoader::SetCommon(int lineHeight, int base, int scaleW, int scaleH, int pages, bool packed) {
    mInfo->lineHeight = static_cast<std::uint16_t>(lineHeight);
    mInfo->base = static_cast<std::uint16_t>(base);
    mInfo->scaleW = static_cast<std::uint16_t>(scaleW);
    mInfo->scaleH = static_cast<std::uint16_t>(scaleH);
    mInfo->pages.assign(static_cast<std::uint16_t>(pages), std::string());
}

void CFontLoader::AddPage(int id, const std::string& file) {
    // Only pages the common block announced have a place.
    if (id < 0 || static_cast<unsigned>(id) >= mInfo->pages.size()) return;
    std::string path = mFontFile;
    std::replace(path.begin(), path.end(), '/', '\\');
    std::string::size_type sep = path.rfind('\\');
    path = sep == std::string::npos ? std::string() : path.substr(0, sep + 1);
    mInfo->pages[static_cast<unsigned>(id)] = path + file;
}

void CFontLoader::AddChar(int id, int x, int y, int width, int height, int xoffset, int yoffset, int xadvance,
                          int page, int channel) {
    if (id < 0) return;
    CFontChar c;
    c.x = static_cast<std::uint16_t>(x);
    c.y = static_cast<std::uint16_t>(y);
    c.width = static_cast<std::uint16_t>(width);
    c.height = static_cast<std::uint16_t>(height);
    c.xoffset = static_cast<std::int16_t>(xoffset);
    c.yoffset = static_cast<std::int16_t>(yoffset);
    c.xadvance = static_cast<std::int16_t>(xadvance);
    c.page = static_cast<std::uint16_t>(page);
    c.channel = static_cast<std::uint16_t>(channel);
    mInfo->chars.insert(std::make_pair(id, c));  // the first record of an id stays
}

void CFontLoader::AddKerning(int, int, int) {}

int CFontLoaderTextFormat::Load() {
    const std::string_view text = Tarrock::WithoutByteOrderMark(mData);
    // A carriage return, a line feed or the two together end one line: editors save any
    // of the three. Each of the two is looked for on its own with find(char), a memchr,
    // which runs many times faster than a search for either character one at a time;
    // the next of each found is kept until the lines pass it, so that every byte is
    // looked at once for each, and a file without one of them looks for it once.
    std::size_t start = 0;
    std::size_t cr = text.find('\r');
    std::size_t lf = text.find('\n');
    while (start < text.size()) {
        if (cr < start) cr = text.find('\r', start);
        if (lf < start) lf = text.find('\n', start);
        const std::size_t stop = std::min({cr, lf, text.size()});
        InterpretLine(text.substr(start, stop - start));
        // A CR LF pair is one line end, not an empty line between two.
        start = stop + (stop == cr && lf == stop + 1 ? 2 : 1);
    }
    return 0;
}

void CFontLoaderTextFormat::InterpretLine(std::string_view line) {
    LineTokens tokens(line);
    tokens.SkipBlanks();
    const std::string tag = tokens.Next();
    std::map<std::string, std::string> values;
    for (;;) {
        tokens.SkipBlanks();
        if (tokens.AtEnd()) break;
        std::string key = tokens.Next();
        tokens.SkipBlanks();
        if (!tokens.TakeEquals()) break;
        tokens.SkipBlanks();
        values[key] = tokens.Next();
    }
    auto number = [&values](const char* key) {
        auto it = values.find(key);
        return it == values.end() ? 0 : ReadInt(it->second);
    };
    if (tag == "info") {
        mOutline = number("outline");
    } else if (tag == "common") {
        SetCommon(number("lineHeight"), number("base"), number("scaleW"), number("scaleH"), number("pages"),
                  number("packed") != 0);
    } else if (tag == "page") {
        // The file name stands in double quotes.
        std::string file = values["file"];
        file = file.size() >= 2 ? file.substr(1, file.size() - 2) : std::string();
        AddPage(number("id"), file);
    } else if (tag == "char") {
        AddChar(number("id"), number("x"), number("y"), number("width"), number("height"), number("xoffset"),
                number("yoffset"), number("xadvance"), number("page"), number("chnl"));
    } else if (tag == "kerning") {
        AddKerning(number("first"), number("second"), number("amount"));
    }
}

int CFontLoaderBinaryFormat::Load() {
    const unsigned char* data = reinterpret_cast<const unsigned char*>(mData.data());
    const std::size_t size = mData.size();
    if (size < 4 || std::memcmp(data, "BMF", 3) != 0 || data[3] != 3) return -1;
    std::size_t pos = 4;
    // Every block is checked against what the file holds: a block that runs past the end,
    // or is too short for its fields, ends the reading with what was read before it.
    while (size - pos >= 5) {
        const unsigned type = data[pos];
        const std::uint32_t blockSize = Le32(data + pos + 1);
        pos += 5;
        if (blockSize > size - pos) break;
        const unsigned char* block = data + pos;
        if (type == 1) {
            if (blockSize < 14) break;
            mOutline = block[13];
        } else if (type == 2) {
            if (blockSize < 11) break;
            SetCommon(Le16(block), Le16(block + 2), Le16(block + 4), Le16(block + 6), Le16(block + 8),
                      (block[10] & 1) != 0);
        } else if (type == 3) {
            std::uint32_t at = 0;
            for (int page = 0; at < blockSize; ++page) {
                const unsigned char* nameStart = block + at;
                const void* zero = std::memchr(nameStart, 0, blockSize - at);
                std::uint32_t length = zero ? static_cast<std::uint32_t>(static_cast<const unsigned char*>(zero) -
                                                                          nameStart)
                                            : blockSize - at;
                AddPage(page, std::string(reinterpret_cast<const char*>(nameStart), length));
                at += length + 1;
            }
        } else if (type == 4) {
            for (std::uint32_t at = 0; blockSize - at >= 20; at += 20) {
                const unsigned char* c = block + at;
                AddChar(static_cast<std::int32_t>(Le32(c)), Le16(c + 4), Le16(c + 6), Le16(c + 8), Le16(c + 10),
                        static_cast<std::int16_t>(Le16(c + 12)), static_cast<std::int16_t>(Le16(c + 14)),
                        static_cast<std::int16_t>(Le16(c + 16)), c[18], c[19]);
            }
        } else if (type == 5) {
            for (std::uint32_t at = 0; blockSize - at >= 10; at += 10) {
                const unsigned char* k = block + at;
                AddKerning(static_cast<std::int32_t>(Le32(k)), static_cast<std::int32_t>(Le32(k + 4)),
                           static_cast<std::int16_t>(Le16(k + 8)));
            }
        } else {
            break;
        }
        pos += blockSize;
    }
    return 0;
}

// --- textures and the description ----------------------------------------------------

IFontTextures::~IFontTextures() = default;

HTEXTURE COakFontTextures::Load(const std::string& path, bool mipmap) {
    return mOak ? mOak->Texture_Load(path.c_str(), 0, mipmap) : 0;
}

void COakFontTextures::Free(HTEXTURE texture) {
    if (mOak && texture) mOak->Texture_Free(texture);
}

void SFontDescription::SetPageTexture(unsigned page, HTEXTURE texture, const std::string& file) {
    if (!texture || page >= kMaxPages) return;
    if (pages.size() <= page) {
        pages.resize(page + 1, 0);
        pageFiles.resize(page + 1);
    }
    pages[page] = texture;
    pageFiles[page] = file;
}

HTEXTURE SFontDescription::GetPageTexture(unsigned page) const { return page < pages.size() ? pages[page] : 0; }

// --- the forms ---------------------------------------------------------------------

const char* ReadTextLine(const char* source, const char* end, std::string& line) {
    line.clear();
    const char* p = source;
    while (p < end && *p != '\r' && *p != '\n') {
        if (line.size() < kMaxTextLine) line += *p;
        ++p;
    }
    while (p < end && (*p == '\r' || *p == '\n')) ++p;
    return p;
}

bool LoadXmlFont(const std::string& name, IFontTextures& textures, SFontDescription& font) {
    Tarrock::XMLDocument doc("font");
    if (!doc.Load(XmlFontPath(name))) return false;
    const std::string folder = FolderOf(name);
    for (const auto& child : doc.GetRoot()->GetChildren()) {
        if (child->GetName() == "info") {
            const std::string spacing = child->GetAttributeString("spacing");
            std::string::size_type comma = spacing.find(',');
            font.xSpacing = Tarrock::ParseAngle(spacing.substr(0, comma));
            font.ySpacing = comma == std::string::npos ? font.xSpacing : Tarrock::ParseAngle(spacing.substr(comma + 1));
        } else if (child->GetName() == "pages") {
            for (const auto& page : child->GetChildren()) {
                if (page->GetName() != "page") continue;
                const int id = page->GetAttributeInt("id");
                // A font in the current folder has no folder to put in front.
                const std::string file = page->GetAttributeString("file");
                const std::string path = folder.empty() ? file : folder + "/" + file;
                HTEXTURE tex = textures.Load(path, false);
                if (!tex) return false;
                if (id < 0 || static_cast<unsigned>(id) >= kMaxPages) {
                    textures.Free(tex);
                    continue;
                }
                font.SetPageTexture(static_cast<unsigned>(id), tex, path);
            }
        } else if (child->GetName() == "chars") {
            for (const auto& c : child->GetChildren()) {
                if (c->GetName() != "char") continue;
                const int id = c->GetAttributeInt("id");
                const int page = c->GetAttributeInt("page");
                HTEXTURE tex = page < 0 ? 0 : font.GetPageTexture(static_cast<unsigned>(page));
                if (!tex || id < 0) continue;
                SFontGlyph g;
                g.texture = tex;
                g.x = static_cast<float>(c->GetAttributeInt("x"));
                g.y = static_cast<float>(c->GetAttributeInt("y"));
                g.width = static_cast<float>(c->GetAttributeInt("width"));
                g.height = static_cast<float>(c->GetAttributeInt("height"));
                g.xoffset = static_cast<float>(c->GetAttributeInt("xoffset"));
                g.yoffset = static_cast<float>(c->GetAttributeInt("yoffset"));
                g.xadvance = static_cast<float>(c->GetAttributeInt("xadvance"));
                font.glyphs[static_cast<unsigned>(id)] = g;  // a later char of the same id replaces it
                font.height = std::max(font.height, g.height);
            }
        }
    }
    font.bmFont = true;
    font.form = "BMFont XML";
    return true;
}

void LoadFont(OAK* oak, IFontTextures& textures, const std::string& name, const char* data, std::size_t size,
              HTEXTURE texture, bool mipmap, SFontDescription& font) {
    backend::os::FileBlock file;
    if (ReadFontFile(name, file)) {
        const std::string_view bytes = file.view();
        if (bytes.substr(0, 3) == "BMF") {
            LoadBmFont(bytes, name, true, textures, font);
            return;
        }
        // The text forms are told by what follows a byte-order mark.
        const std::string_view head = Tarrock::WithoutByteOrderMark(bytes).substr(0, 3);
        if (head == "<?x") {
            if (LoadXmlFont(name, textures, font)) return;
        } else if (head != "[OA") {
            LoadBmFont(bytes, name, false, textures, font);
            return;
        }
    }
    LoadOakText(oak, textures, name, data, size, texture, mipmap, font);
}

}  // namespace FontFormats
