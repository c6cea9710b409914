// The built-in font "SystemFont": the core's font text and the picture of its glyphs.
#pragma once

#include <cstddef>

extern const char kSystemFontText[];
extern const std::size_t kSystemFontTextSize;
// A 512x512 RGBA PNG image.
extern const unsigned char kSystemFontPicture[];
extern const std::size_t kSystemFontPictureSize;
