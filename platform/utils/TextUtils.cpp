#include "platform/utils/TextUtils.h"

#include <utf8.h>

#include <sstream>

namespace Tarrock {

std::u16string Utf8ToWide(std::string text) {
    // Texts come from string tables, scripts and files; one bad byte must not cost the whole text.
    if (!utf8::is_valid(text)) text = utf8::replace_invalid(text);
    return utf8::utf8to16(text);
}

std::string WideToUtf8(const std::u16string& text) {
    std::u16string clean;
    const std::u16string* source = &text;
    for (size_t i = 0; i < text.size(); ++i) {
        char16_t c = text[i];
        bool lead = c >= 0xD800 && c <= 0xDBFF;
        bool trail = c >= 0xDC00 && c <= 0xDFFF;
        bool paired = lead && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF;
        if (!lead && !trail) continue;
        if (paired) {
            ++i;
            continue;
        }
        if (source == &text) {
            clean = text;
            source = &clean;
        }
        clean[i] = 0xFFFD;
    }
    return utf8::utf16to8(*source);
}

float ParseAngle(const std::string& text) {
    size_t d = text.find('d');
    float value = 0.0f;
    if (d != std::string::npos && d + 1 == text.size()) {
        std::istringstream in(text.substr(0, d));
        in >> value;
        return static_cast<float>(value * 0.017453292);
    }
    std::istringstream in(text);
    in >> value;
    return value;
}

std::string NormalizeFilePath(const std::string& path) {
    std::string key = path;
    for (char& c : key) {
        if (c == '/') c = '\\';
        else if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return key;
}

std::string_view WithoutByteOrderMark(std::string_view text) {
    if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) text.remove_prefix(kByteOrderMark.size());
    return text;
}

std::string WithCrLf(const std::string& text) {
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

std::size_t Utf8PrefixLength(std::string_view text, std::size_t limit) {
    if (text.size() <= limit) return text.size();
    std::size_t n = limit;
    // The first byte left out continues a character: the cut goes before that character's
    // lead byte. A character has at most three continuation bytes; a longer run is not
    // UTF-8, and is cut where it stands.
    for (int i = 0; i < 3 && n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80; ++i) --n;
    if ((static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) n = limit;
    return n;
}

std::string CutNote(std::size_t total) { return " [... cut, " + std::to_string(total) + " bytes in all]"; }

std::string CutLongText(std::string_view text, std::size_t limit) {
    if (text.size() <= limit) return std::string(text);
    std::string cut(text.substr(0, Utf8PrefixLength(text, limit)));
    cut += CutNote(text.size());
    return cut;
}

}  // namespace Tarrock
