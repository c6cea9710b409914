#include "platform/xml/XMLDocument.h"

#include <tinyxml.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string_view>

#include "backend/os/files.h"
#include "backend/os/paths.h"
#include "platform/log/GameLog.h"
#include "platform/utils/TextUtils.h"

namespace Tarrock {

namespace {

// The one place where the wrapper turns a path into a file of this system: both
// separators are accepted, and a relative path is taken from the current folder
// for reading and writing alike. The save folder's files are the program's own,
// written and read back under their exact names.
std::string NativeXmlPath(const std::string& path) { return backend::os::ResolveOwnFilePath(path); }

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

// How deeply elements may nest in a file we read. Real saves stay below ten levels;
// TinyXML parses, and this wrapper converts and writes, one level per call, so a
// document nested thousands deep would run the stack out.
constexpr int kMaxNesting = 256;

size_t SkipPast(std::string_view text, size_t from, const char* end) {
    size_t at = text.find(end, from);
    return at == std::string_view::npos ? text.size() : at + std::strlen(end);
}

// Whether the elements of a document nest deeper than the limit, counted over the
// raw text before any parser recurses on it. Every "<" that may start an element
// counts as an opening, so the count is never below the depth TinyXML would reach.
bool NestsTooDeep(std::string_view text, int limit) {
    int depth = 0;
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] != '<') {
            ++i;
            continue;
        }
        if (text.compare(i, 4, "<!--") == 0) {
            i = SkipPast(text, i + 4, "-->");
        } else if (text.compare(i, 9, "<![CDATA[") == 0) {
            i = SkipPast(text, i + 9, "]]>");
        } else if (text.compare(i, 2, "<?") == 0) {
            i = SkipPast(text, i + 2, "?>");
        } else if (text.compare(i, 2, "<!") == 0) {
            i = SkipPast(text, i + 2, ">");
        } else if (text.compare(i, 2, "</") == 0) {
            if (depth > 0) --depth;
            i = SkipPast(text, i + 2, ">");
        } else {
            // An opening tag: to its ">", past quoted values that may hold one.
            size_t j = i + 1;
            char quote = 0;
            for (; j < text.size(); ++j) {
                const char c = text[j];
                if (quote) {
                    if (c == quote) quote = 0;
                } else if (c == '"' || c == '\'') {
                    quote = c;
                } else if (c == '>' || c == '<') {
                    break;
                }
            }
            const bool empty = j < text.size() && text[j] == '>' && text[j - 1] == '/';
            if (!empty && ++depth > limit) return true;
            i = j < text.size() && text[j] == '>' ? j + 1 : j;
        }
    }
    return false;
}

// Line ends as TinyXML's own file reader leaves them: CR LF and a lone CR become LF.
// In place, as the text only ever gets shorter; a text without a CR is left untouched.
void NormaliseLineEnds(backend::os::FileBlock& text) {
    char* const start = text.data();
    const char* const end = start + text.size();
    char* out = static_cast<char*>(std::memchr(start, '\r', text.size()));
    if (!out) return;
    for (const char* in = out; in < end;) {
        const char c = *in++;
        if (c != '\r') {
            *out++ = c;
            continue;
        }
        *out++ = '\n';
        if (in < end && *in == '\n') ++in;
    }
    text.truncate(static_cast<size_t>(out - start));
}

// TinyXML's description of a parse error, its closing full stop left out, with the row
// and column where it knows them (counted from 1; 0 when it does not).
std::string ParserComplaint(const TiXmlDocument& doc) {
    std::string text = doc.ErrorDesc();
    if (!text.empty() && text.back() == '.') text.pop_back();
    if (doc.ErrorRow() > 0 && doc.ErrorCol() > 0)
        text += " at row " + std::to_string(doc.ErrorRow()) + ", column " + std::to_string(doc.ErrorCol());
    return text;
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
    backend::os::FileBlock text;
    // Only a regular file: a pipe in its place would hold the game up for ever.
    if (!backend::os::ReadRegularFile(NativeXmlPath(path), &text, &mErrorText)) {
        mErrorId = TiXmlBase::TIXML_ERROR_OPENING_FILE;
        return false;
    }
    NormaliseLineEnds(text);
    if (NestsTooDeep(text.view(), kMaxNesting)) {
        mErrorId = TiXmlBase::TIXML_ERROR_PARSING_ELEMENT;
        mErrorText = "elements nested deeper than " + std::to_string(kMaxNesting) + " levels";
        return false;
    }
    // The block's zero bytes end the text: TinyXML reads up to three bytes past a UTF-8
    // lead byte, even one at the very end.
    static_assert(backend::os::FileBlock::kZeroTail >= 4, "TinyXML reads past the text's end");
    TiXmlDocument doc;
    doc.Parse(text.c_str(), nullptr, TIXML_DEFAULT_ENCODING);
    mErrorId = doc.ErrorId();
    if (doc.Error()) {
        mErrorText = ParserComplaint(doc);
        return false;
    }
    const TiXmlElement* top = doc.FirstChildElement();
    if (!top) {
        // TinyXML finds no fault in a text that ends inside its first markup ("<", an
        // unterminated "<?xml" or "<!DOCTYPE") or holds no element at all; it is still
        // no document, and a caller that tells a damaged file by its error id must not
        // take it for a sound one. TinyXML's own id for a text without an element.
        mErrorId = TiXmlBase::TIXML_ERROR_DOCUMENT_EMPTY;
        mErrorText = "no element in it";
        return false;
    }
    mErrorText.clear();
    XMLElement* root = new XMLElement(top->Value());
    ResetRoot(root);
    Convert(*top, *root);
    return true;
}

bool XMLDocument::Save(const std::string& path, std::string* why) {
    const std::string native = NativeXmlPath(path);
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::path(native).parent_path();
    if (!folder.empty()) std::filesystem::create_directories(folder, ec);
    // The previous file stays as it was when the new one cannot be written.
    std::string reason;
    if (backend::os::ReplaceFileContents(native, WithCrLf(mRoot->GetEscapedString("")), &reason)) return true;
    if (ec) reason = "can't create the folder: " + ec.message();
    CGameLog::Instance()->Warning("Can't save " + HtmlEscape(path) + ": " + HtmlEscape(reason));
    if (why) *why = reason;
    return false;
}

int StringToInt(const std::string& text) {
    std::istringstream in(text);
    int value = 0;
    in >> value;
    return value;
}

}  // namespace Tarrock
