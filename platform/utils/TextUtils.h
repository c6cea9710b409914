// Text conversion between UTF-8 and UTF-16, the number parser of the data files and
// the key form of file paths.
#pragma once

#include <string>

namespace Tarrock {

// Malformed input never throws: each invalid sequence (or lone surrogate) becomes U+FFFD.
std::u16string Utf8ToWide(std::string text);
std::string WideToUtf8(const std::u16string& text);

// A float, in radians; a text ending in "d" is in degrees ("90d").
float ParseAngle(const std::string& text);

// The key under which a file is cached: backslashes, lower case.
std::string NormalizeFilePath(const std::string& path);

// Line feeds as CR LF: the line ends of the files the game has always written.
std::string WithCrLf(const std::string& text);

}  // namespace Tarrock
