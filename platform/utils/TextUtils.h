// Text conversion between UTF-8 and UTF-16, the number parser of the data files and
// the key form of file paths.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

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

// The UTF-8 byte-order mark that many editors put in front of the text they save.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
// The text past one leading byte-order mark, or all of it when it starts with none.
std::string_view WithoutByteOrderMark(std::string_view text);

// The most a console line or a log row keeps of its text. A script can raise an error with
// a message of any size, and what is kept is drawn every frame and written to the log.
constexpr std::size_t kMaxKeptTextBytes = 64 * 1024;

// The length of the longest start of the text with at most limit bytes that does not end
// inside a UTF-8 character.
std::size_t Utf8PrefixLength(std::string_view text, std::size_t limit);

// What ends a text that was cut from total bytes: " [... cut, N bytes in all]".
std::string CutNote(std::size_t total);

// The text itself when it has at most limit bytes; otherwise its start, cut on a character
// boundary, and the note.
std::string CutLongText(std::string_view text, std::size_t limit = kMaxKeptTextBytes);

}  // namespace Tarrock
