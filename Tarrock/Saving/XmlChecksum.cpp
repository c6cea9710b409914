/*
 * Hashes the text form of an XML element, formats the hash as a file stores it, and checks a
 * stored hash against an element of a loaded document.
 */
#include "Tarrock/Saving/XmlChecksum.h"

#include <tinyxml.h>

namespace Tarrock {

namespace {
const char kChecksum[] = "Checksum";
const char kValue[] = "Value";
}  // namespace

std::uint32_t ComputeTextChecksum(const std::string& text) {
    std::uint32_t hash = 0;
    for (char ch : text) {
        // Bytes above 0x7F count as negative values, as a signed char widens.
        const std::uint32_t c = static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::int8_t>(ch)));
        // Example: "A" from hash 0 gives 65 + 0x9E3779B9 = 0x9E3779FA, and a byte 0xE9 enters as
        // 0xFFFFFFE9.
        hash ^= c + 0x9E3779B9u + (hash << 6) + (hash >> 2);
    }
    return hash;
}

std::uint32_t ComputeXmlChecksum(const XMLDocument::XMLElement* element) {
    if (!element) return kNoElementChecksum;
    return ComputeTextChecksum(element->GetString(""));
}

std::string ChecksumText(std::uint32_t checksum) {
    // 0x9E3779FA prints as -1640531462, and kNoElementChecksum prints as -1.
    return std::to_string(static_cast<std::int32_t>(checksum));
}

bool CheckXmlChecksum(const XMLDocument& document, const std::string& elementName) {
    const int error = document.GetErrorId();
    if (error != TiXmlBase::TIXML_NO_ERROR && error != TiXmlBase::TIXML_ERROR_OPENING_FILE) return true;
    const boost::shared_ptr<XMLDocument::XMLElement> root = document.GetRootElement();
    std::uint32_t stored = kNoElementChecksum;
    for (const auto& child : root->GetChildren()) {
        if (child->GetName() == kChecksum && child->HasAttribute(kValue)) {
            // The int read back is cast to 32 bits, so "-1" becomes 0xFFFFFFFF.
            stored = static_cast<std::uint32_t>(child->GetAttributeInt(kValue));
            break;
        }
    }
    const XMLDocument::XMLElement* element = nullptr;
    for (const auto& child : root->GetChildren())
        if (child->GetName() == elementName) element = child.get();
    // With no such element and no Checksum, both sides are 0xFFFFFFFF and the document counts as
    // undamaged.
    return ComputeXmlChecksum(element) != stored;
}

}  // namespace Tarrock
