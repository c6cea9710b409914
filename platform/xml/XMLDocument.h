// An XML tree in memory: elements with a name, a text, attributes and children,
// read through TinyXML and written in a text form of our own. Player files carry
// a checksum over that text form, so GetString must never change its output.
#pragma once

#include <boost/lexical_cast.hpp>
#include <boost/noncopyable.hpp>
#include <boost/shared_ptr.hpp>
#include <string>
#include <vector>

namespace Tarrock {

class XMLDocument : private boost::noncopyable {
public:
    class XMLAttribute {
    public:
        XMLAttribute(const std::string& name, const std::string& value) : mName(name), mValue(value) {}

        const std::string& GetName() const { return mName; }
        const std::string& GetValue() const { return mValue; }
        // name="value", unescaped.
        std::string GetString() const;

    private:
        std::string mName;
        std::string mValue;
    };

    class XMLElement {
    public:
        explicit XMLElement(const std::string& name) : mName(name) {}

        const std::string& GetName() const { return mName; }
        const std::string& GetText() const { return mText; }

        // The element's text form: the texts exactly as held, nothing escaped. This is
        // what checksums are computed over.
        std::string GetString(const std::string& indent) const;
        // The form written to files: the same layout with values and texts escaped, so
        // that any value reads back unchanged.
        std::string GetEscapedString(const std::string& indent) const;

        void AddAttribute(const std::string& name, const std::string& value);
        void AddAttribute(const std::string& name, const char* value) { AddAttribute(name, std::string(value)); }
        template <class T>
        void AddAttribute(const std::string& name, const T& value) {
            AddAttribute(name, boost::lexical_cast<std::string>(value));
        }

        void SetText(const std::string& value) { mText = value; }
        void SetText(const char* value) { mText = value; }
        template <class T>
        void SetText(const T& value) {
            mText = boost::lexical_cast<std::string>(value);
        }

        void AddElement(boost::shared_ptr<XMLElement> child) { mChildren.push_back(child); }
        std::vector<boost::shared_ptr<XMLElement> >& GetChildren() { return mChildren; }
        const std::vector<boost::shared_ptr<XMLElement> >& GetChildren() const { return mChildren; }
        const std::vector<boost::shared_ptr<XMLAttribute> >& GetAttributes() const { return mAttributes; }

        // The first attribute of that name, or an empty pointer.
        boost::shared_ptr<XMLAttribute> GetAttribute(const std::string& name) const;
        bool HasAttribute(const std::string& name) const;
        // A missing attribute reads as "" and 0.
        std::string GetAttributeString(const std::string& name) const;
        int GetAttributeInt(const std::string& name) const;

    private:
        void Write(std::string& out, const std::string& indent, bool escape) const;

        std::string mName;
        std::string mText;
        std::vector<boost::shared_ptr<XMLAttribute> > mAttributes;
        std::vector<boost::shared_ptr<XMLElement> > mChildren;
    };

    explicit XMLDocument(const std::string& rootName);
    virtual ~XMLDocument();

    boost::shared_ptr<XMLElement> GetRootElement() const { return mRoot; }
    boost::shared_ptr<XMLElement>& GetRoot() { return mRoot; }
    // The document takes ownership of the element.
    void ResetRoot(XMLElement* element);

    // False for a missing or malformed file, one without an element, or one whose
    // elements nest deeper than any save does; the tree is then unchanged. The error
    // id is TinyXML's either way, and never TIXML_NO_ERROR after a failed load: a
    // parsing error for the deep file, "document empty" for one without an element.
    bool Load(const std::string& path);
    // Writes the root's text form. False when the file could not be written, with a
    // Warning row naming the file and the reason, and the reason in *reason; any earlier
    // file is then as it was.
    bool Save(const std::string& path, std::string* reason = nullptr);

    int GetErrorId() const { return mErrorId; }
    // Why the last load failed, for the log; empty after one that succeeded. What reading
    // the file met ("can't open the file: No such file or directory"), or the parser's
    // complaint with its row and column where TinyXML knows them ("Error reading end tag
    // at row 3, column 5"), or "no element in it", or a nesting too deep.
    const std::string& GetErrorText() const { return mErrorText; }

private:
    boost::shared_ptr<XMLElement> mRoot;
    int mErrorId = 0;
    std::string mErrorText;
};

// A decimal int read as a stream reads it: leading white space skipped, reading stops at
// the first character that cannot continue the number; 0 when there is none.
int StringToInt(const std::string& text);

}  // namespace Tarrock
