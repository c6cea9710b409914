// The checksum that player files carry over their elements. It detects damage and
// has no key. It is computed over an element's text form (as built when saving, as
// read back when loading), never over the file's bytes, in exact 32-bit arithmetic
// on every platform: a file written on one machine checks on any other.
#pragma once

#include <cstdint>
#include <string>

#include "platform/xml/XMLDocument.h"

namespace Tarrock {

// The checksum of a missing element: all bits set.
constexpr std::uint32_t kNoElementChecksum = 0xFFFFFFFFu;

// Over the element's text form with an empty indent: start with 0; for each
// character c, taken as a signed 8-bit value widened to 32 bits,
// hash ^= c + 0x9E3779B9 + (hash << 6) + (hash >> 2), all modulo 2^32.
std::uint32_t ComputeXmlChecksum(const XMLDocument::XMLElement* element);
std::uint32_t ComputeTextChecksum(const std::string& text);

// The value as a file holds it: the 32 bits read as a signed int, in decimal.
std::string ChecksumText(std::uint32_t checksum);

// True when the document counts as damaged: a parsing error (a file that failed to
// open is not one), or the last child of the root of that name whose checksum differs
// from the first "Value" of a "Checksum" child of the root (-1 when there is none).
bool CheckXmlChecksum(const XMLDocument& document, const std::string& elementName);

}  // namespace Tarrock
