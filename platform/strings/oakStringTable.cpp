/*
 * Parses the OAK string-table text form and keeps its entries in a singly linked list with the
 * newest at the front, so a lookup returns the most recent value of a name. Both constructors
 * store a core object in the class-wide pointer; the file constructor reads the bytes through it.
 * Parse walks the text with TextReader: an optional byte-order mark, the header, then comment
 * lines and name = "value" entries until the end or the first format error. Entries read before an
 * error stay in the table.
 */
#include "platform/strings/oakStringTable.h"

#include <algorithm>
#include <cstring>

#include "platform/oak/oak.h"
#include "platform/strings/ResourceFile.h"
#include "platform/utils/TextUtils.h"

OAK* oakStringTable::oak = nullptr;

namespace {

const char kHeader[] = "[OAKSTRINGTABLE]";
// sizeof counts the terminating null, so the header length is 16.
const std::size_t kHeaderLength = sizeof(kHeader) - 1;

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Reads the text form from position p; stops at the end or at a format error.
class TextReader {
public:
    explicit TextReader(const std::string& text) : mText(text) {}

    void SkipSpace() {
        while (mPos < mText.size() && IsSpace(mText[mPos])) ++mPos;
    }
    bool AtEnd() const { return mPos >= mText.size(); }
    // Valid only when AtEnd is false; callers check that first.
    char Peek() const { return mText[mPos]; }
    void Advance(std::size_t n = 1) { mPos += n; }
    std::size_t Pos() const { return mPos; }

    void SkipComment() {
        std::size_t lf = mText.find('\n', mPos);
        mPos = lf == std::string::npos ? mText.size() : lf + 1;
    }

    std::string ReadName() {
        std::size_t start = mPos;
        while (mPos < mText.size() && mText[mPos] != '=' && !IsSpace(mText[mPos])) ++mPos;
        // Stops at "=" or white space, so "TITLE=" yields "TITLE"; a longer name is cut to
        // kMaxNameLength bytes, but the reader still moves past all of it.
        return mText.substr(start, std::min(mPos - start, oakStringTable::kMaxNameLength));
    }

    // The value after its opening quote. Returns false when the text ended inside it.
    bool ReadValue(std::string& value) {
        while (mPos < mText.size()) {
            char c = mText[mPos];
            if (c == '"') {
                ++mPos;
                return true;
            }
            if (c == '\\') {
                // A backslash as the very last byte ends the text inside the value.
                if (mPos + 1 >= mText.size()) {
                    mPos = mText.size();
                    return false;
                }
                char next = mText[mPos + 1];
                Append(value, next == 'n' ? '\n' : next);
                mPos += 2;
            } else if (c == '\n' || c == '\r') {
                // A line break inside the quotes, with the white space around it, is one space.
                while (!value.empty() && IsSpace(value.back())) value.pop_back();
                // For example "one  \r\n   two" becomes "one two": the trailing spaces are
                // trimmed, one space is added, and SkipSpace eats the LF and the indent.
                Append(value, ' ');
                ++mPos;
                SkipSpace();
            } else {
                Append(value, c);
                ++mPos;
            }
        }
        return false;
    }

private:
    static void Append(std::string& value, char c) {
        // Bytes past the cap are dropped but still consumed, so the reader stays in step with the
        // text.
        if (value.size() < oakStringTable::kMaxValueLength) value += c;
    }

    // A reference, so the string passed in must outlive the reader.
    const std::string& mText;
    std::size_t mPos = 0;
};

}  // namespace

oakStringTable::oakStringTable(const char* fileName) {
    oak = oakCreate(OAK_VERSION);
    std::string text;
    // A null file name is read as the empty name.
    if (ReadResourceFile(oak, fileName ? fileName : "", text)) Parse(text, fileName);
}

oakStringTable::oakStringTable(const char* fileName, const char* data, std::size_t size) {
    oak = oakCreate(OAK_VERSION);
    // A null data pointer parses as empty text, which fails the header check and leaves the table
    // empty.
    Parse(data ? std::string(data, size) : std::string(), fileName);
}

oakStringTable::~oakStringTable() {
    mEntries.clear();
    if (oak) oak->Release();
}

void oakStringTable::Parse(const std::string& text, const char* fileName) {
    TextReader in(text);
    in.Advance(text.size() - Tarrock::WithoutByteOrderMark(text).size());  // past a byte-order mark
    // A text without the exact header right after the mark is logged and left empty.
    if (text.compare(in.Pos(), kHeaderLength, kHeader) != 0) {
        if (oak) oak->System_Log("String table %s has incorrect format.", fileName ? fileName : "");
        return;
    }
    // The byte after the header is normally its line break; it is skipped unseen.
    in.Advance(kHeaderLength + 1);
    for (;;) {
        in.SkipSpace();
        if (in.AtEnd()) return;
        if (in.Peek() == ';') {
            in.SkipComment();
            continue;
        }
        std::string name = in.ReadName();
        in.SkipSpace();
        // An entry needs "=" and then an opening quote, with white space allowed around "=";
        // anything else stops the parse and keeps the entries read so far.
        bool wellFormed = !in.AtEnd() && in.Peek() == '=';
        if (wellFormed) {
            in.Advance();
            in.SkipSpace();
            wellFormed = !in.AtEnd() && in.Peek() == '"';
        }
        if (!wellFormed) {
            if (oak) oak->System_Log("String table %s has incorrect format.", fileName ? fileName : "");
            return;
        }
        in.Advance();
        std::string value;
        bool closed = in.ReadValue(value);
        // A value the text ended inside is still stored with what was read of it, and it becomes
        // the newest entry.
        AddString(name.c_str(), value.c_str());
        if (!closed) return;
    }
}

const char* oakStringTable::GetString(const char* name) const {
    // The search starts at the newest entry, so the first match is the most recent one; the cost
    // grows with the number of entries.
    if (!name) return nullptr;
    for (const Entry& e : mEntries)
        if (e.name == name) return e.value.c_str();
    return nullptr;
}

void oakStringTable::AddString(const char* name, const char* value) {
    Entry e;
    // A null name or value is stored as empty, and the caps apply to callers outside the parser as
    // well.
    e.name = name ? name : "";
    e.value = value ? value : "";
    if (e.name.size() > kMaxNameLength) e.name.resize(kMaxNameLength);
    if (e.value.size() > kMaxValueLength) e.value.resize(kMaxValueLength);
    // Older entries of the same name stay in the list, hidden behind this one.
    mEntries.push_front(std::move(e));
}

const char* oakStringTable::GetNewestName() const { return mEntries.empty() ? nullptr : mEntries.front().name.c_str(); }

const char* oakStringTable::GetNewestValue() const {
    return mEntries.empty() ? nullptr : mEntries.front().value.c_str();
}
