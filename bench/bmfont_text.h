// A large BMFont text font, as the generator writes its text form (values padded with
// spaces to their columns): 5,000 glyphs on 4 pages and 50,000 kerning pairs, about
// 2.8 MB, the same bytes on every run but for the line ends asked for.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace bench {

constexpr int kBigFontGlyphs = 5000;
constexpr int kBigFontKernings = 50000;
constexpr int kBigFontPages = 4;
constexpr int kBigFontFirstId = 32;

inline std::string BigBmFontText(const std::string& lineEnd) {
    std::string text;
    // Reserves 3 MB (3 << 20 bytes) up front, a little over the font's size with LF ends, so that
    // appending rarely makes the string grow again.
    text.reserve(std::size_t(3) << 20);
    char line[256];
    // Appends exactly the characters snprintf reports it wrote, then the line end the caller asked
    // for, so one generator gives the LF, CR and CR LF fonts.
    auto add = [&](int length) {
        text.append(line, static_cast<std::size_t>(length));
        text += lineEnd;
    };
    add(std::snprintf(line, sizeof line,
                      "info face=\"Oak Sans\" size=32 bold=0 italic=0 charset=\"\" unicode=1 stretchH=100 smooth=1 "
                      "aa=1 padding=0,0,0,0 spacing=1,1 outline=0"));
    add(std::snprintf(line, sizeof line,
                      "common lineHeight=38 base=30 scaleW=1024 scaleH=1024 pages=%d packed=0 alphaChnl=1 redChnl=0 "
                      "greenChnl=0 blueChnl=0",
                      kBigFontPages));
    for (int page = 0; page < kBigFontPages; ++page)
        add(std::snprintf(line, sizeof line, "page id=%d file=\"big_%d.png\"", page, page));
    add(std::snprintf(line, sizeof line, "chars count=%d", kBigFontGlyphs));
    // A fixed seed, so every call gives the same glyphs and kerning pairs.
    std::uint32_t state = 12345;
    auto next = [&](std::uint32_t below) {
        // A linear congruential step that wraps at 2^32 through unsigned overflow; the low 8 bits
        // are dropped before the value is taken modulo `below`, giving 0 to below-1.
        state = state * 1664525u + 1013904223u;
        return static_cast<int>((state >> 8) % below);
    };
    for (int i = 0; i < kBigFontGlyphs; ++i) {
        // Widths run 4 to 31 and heights 6 to 35; xadvance below is the width plus 0 to 3.
        const int width = 4 + next(28), height = 6 + next(30);
        add(std::snprintf(line, sizeof line,
                          "char id=%-4d x=%-5d y=%-5d width=%-5d height=%-5d xoffset=%-5d yoffset=%-5d xadvance=%-5d "
                          "page=%-2d chnl=15",
                          kBigFontFirstId + i, next(1000), next(1000), width, height, next(5) - 2, next(30),
                          width + next(4), i * kBigFontPages / kBigFontGlyphs));
    }
    add(std::snprintf(line, sizeof line, "kernings count=%d", kBigFontKernings));
    for (int i = 0; i < kBigFontKernings; ++i)
        add(std::snprintf(line, sizeof line, "kerning first=%-3d  second=%-3d  amount=%-4d",
                          kBigFontFirstId + next(kBigFontGlyphs), kBigFontFirstId + next(kBigFontGlyphs),
                          next(7) - 4));
    return text;
}

}  // namespace bench
