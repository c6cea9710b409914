#include "platform/xml/XMLDocument.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <tinyxml.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <sstream>

#include "backend/os/files.h"
#include "backend/os/paths.h"
#include "platform/utils/TextUtils.h"

namespace Tarrock {

namespace {

// The one place where the wrapper turns a path into a file of this system: both
// separators are accepted, and a relative path is taken from the current folder
// for reading and writing alike.
std::string NativeXmlPath(const std::string& path) { return backend::os::ResolvePath(path); }

// Values and texts as they go into a file: the markup characters become entities, and
// line breaks, tabs and zero bytes become character references, which TinyXML would
// otherwise normalise or stop at. In texts, TinyXML also drops spaces at either end and
// folds runs of them; those go in as references too. TinyXML decodes all of them on
// load, so the tree reads back as it was.
void AppendEscaped(std::string& out, const std::string& text, bool escape, bool isText) {
    if (!escape) {
        out += text;
        return;
    }
    for (std::string::size_type i = 0; i < text.size(); ++i) {
        const char c = text[i];
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\n': out += "&#10;"; break;
            case '\r': out += "&#13;"; break;
            case '\t': out += "&#9;"; break;
            case '\v': out += "&#11;"; break;
            case '\f': out += "&#12;"; break;
            case '\0': out += "&#0;"; break;
            case ' ':
                if (isText && (i == 0 || i + 1 == text.size() || text[i - 1] == ' '))
                    out += "&#32;";
                else
                    out += c;
                break;
            default: out += c;
        }
    }
}

void Convert(const TiXmlElement& from, XMLDocument::XMLElement& to) {
    const TiXmlNode* first = from.FirstChild();
    if (first && first->ToText()) to.SetText(first->ValueStr());
    for (const TiXmlAttribute* a = from.FirstAttribute(); a; a = a->Next()) to.AddAttribute(a->NameTStr(), a->ValueStr());
    for (const TiXmlElement* child = from.FirstChildElement(); child; child = child->NextSiblingElement()) {
        boost::shared_ptr<XMLDocument::XMLElement> element(new XMLDocument::XMLElement(child->Value()));
        Convert(*child, *element);
        to.AddElement(element);
    }
}

}  // namespace

std::string XMLDocument::XMLAttribute::GetString() const { return mName + "=\"" + mValue + "\""; }

void XMLDocument::XMLElement::Write(std::string& out, const std::string& indent, bool escape) const {
    out += indent;
    out += '<';
    out += mName;
    for (const auto& a : mAttributes) {
        out += ' ';
        out += a->GetName();
        out += "=\"";
        AppendEscaped(out, a->GetValue(), escape, false);
        out += '"';
    }
    if (mText.empty() && mChildren.empty()) {
        out += "/>";
        return;
    }
    out += '>';
    if (!mText.empty())
        AppendEscaped(out, mText, escape, true);
    else
        out += '\n';
    const std::string childIndent = indent + "    ";
    for (const auto& child : mChildren) {
        child->Write(out, childIndent, escape);
        out += '\n';
    }
    if (mText.empty()) out += indent;
    out += "</";
    out += mName;
    out += '>';
}

std::string XMLDocument::XMLElement::GetString(const std::string& indent) const {
    std::string out;
    Write(out, indent, false);
    return out;
}

std::string XMLDocument::XMLElement::GetEscapedString(const std::string& indent) const {
    std::string out;
    Write(out, indent, true);
    return out;
}

void XMLDocument::XMLElement::AddAttribute(const std::string& name, const std::string& value) {
    mAttributes.push_back(boost::shared_ptr<XMLAttribute>(new XMLAttribute(name, value)));
}

boost::shared_ptr<XMLDocument::XMLAttribute> XMLDocument::XMLElement::GetAttribute(const std::string& name) const {
    for (const auto& a : mAttributes)
        if (a->GetName() == name) return a;
    return boost::shared_ptr<XMLAttribute>();
}

bool XMLDocument::XMLElement::HasAttribute(const std::string& name) const { return GetAttribute(name).get() != nullptr; }

std::string XMLDocument::XMLElement::GetAttributeString(const std::string& name) const {
    boost::shared_ptr<XMLAttribute> a = GetAttribute(name);
    return a ? a->GetValue() : std::string();
}

int XMLDocument::XMLElement::GetAttributeInt(const std::string& name) const {
    return StringToInt(GetAttributeString(name));
}

XMLDocument::XMLDocument(const std::string& rootName) : mRoot(new XMLElement(rootName)) {}

XMLDocument::~XMLDocument() = default;

void XMLDocument::ResetRoot(XMLElement* element) { mRoot.reset(element); }

bool XMLDocument::Load(const std::string& path) {
    TiXmlDocument doc;
    bool parsed = false;
    if (FILE* file = std::fopen(NativeXmlPath(path).c_str(), "rb")) {
        parsed = doc.LoadFile(file);
        std::fclose(file);
        mErrorId = doc.ErrorId();
    } else {
        mErrorId = TiXmlBase::TIXML_ERROR_OPENING_FILE;
    }
    if (!parsed) return false;
    const TiXmlElement* top = doc.FirstChildElement();
    if (!top) return false;
    XMLElement* root = new XMLElement(top->Value());
    ResetRoot(root);
    Convert(*top, *root);
    return true;
}

void XMLDocument::Save(const std::string& path) {
    const std::string native = NativeXmlPath(path);
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::path(native).parent_path();
    if (!folder.empty()) std::filesystem::create_directories(folder, ec);
    // Nobody looks at a result; a failed save leaves the previous file in place.
    backend::os::ReplaceFileContents(native, WithCrLf(mRoot->GetEscapedString("")));
}

int StringToInt(const std::string& text) {
    std::istringstream in(text);
    int value = 0;
    in >> value;
    return value;
}

}  // namespace Tarrock
