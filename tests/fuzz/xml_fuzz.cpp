// Loads any input as an XML file; what loads must save and read back to the same tree.
#include <cstdlib>

#include "fuzz_input.h"
#include "platform/xml/XMLDocument.h"

using Tarrock::XMLDocument;

namespace {

// TinyXML keeps no text that is white space alone, so such a text cannot come back.
bool HasBlankText(const XMLDocument::XMLElement& e) {
    const std::string& t = e.GetText();
    if (!t.empty() && t.find_first_not_of(" \t\n\r\v\f") == std::string::npos) return true;
    for (const auto& child : e.GetChildren())
        if (HasBlankText(*child)) return true;
    return false;
}

std::string SavedAndLoaded(XMLDocument& doc) {
    const std::string path = fuzz::ScratchFolder() + "round.xml";
    doc.Save(path);
    XMLDocument back("none");
    if (!back.Load(path)) std::abort();
    return back.GetRoot()->GetString("");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::MemoryFile file(data, size);
    XMLDocument doc("none");
    if (!doc.Load(file.path())) return 0;
    const XMLDocument::XMLElement& root = *doc.GetRoot();
    root.GetAttributeInt("id");
    const std::string once = root.GetString("");

    const std::string twice = SavedAndLoaded(doc);
    if (!HasBlankText(root) && twice != once) std::abort();
    XMLDocument again("none");
    again.Load(fuzz::ScratchFolder() + "round.xml");
    if (SavedAndLoaded(again) != twice) std::abort();
    return 0;
}
