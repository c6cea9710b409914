/*
 * The user's settings, kept as lines of one text file. Each read or change takes one lock and
 * loads the whole file into lines. It then finds the key's "[...]" line and the value's "name="
 * line below it; a key's values run up to the next key line or the file's end. A change writes
 * every line back through ReplaceFileContents. Text goes through Encode when written and Decode
 * when compared or read, so stored brackets, equals signs and line breaks never look like
 * structure.
 */
#include "backend/os/key_store.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <vector>

#include "backend/os/files.h"
#include "backend/os/paths.h"

namespace backend::os {
namespace {

// Settings of a handful of keys; a file far beyond this is not ours to rewrite.
constexpr std::uintmax_t kMaxStoreBytes = 4 * 1024 * 1024;

// Makes each call's load, change and save one step within this process, so two writers cannot both
// load the old file and one lose the other's change.
std::mutex gStoreMutex;

const char kNoFolder[] = "the system names no configuration folder for the user";

const char kHex[] = "0123456789ABCDEF";

// A newline (0x0A) becomes "%0A" and "=" (0x3D) becomes "%3D". Bytes from 0x80 up pass unchanged,
// so UTF-8 text stays as it is.
std::string Encode(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7F || c == '%' || c == '=' || c == '[' || c == ']') {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// A "%" without two hex digits after it is kept as it stands: "a%4" decodes to "a%4". Lowercase
// digits are read too, though Encode writes uppercase.
std::string Decode(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        int hi, lo;
        if (text[i] == '%' && i + 2 < text.size() && (hi = HexValue(text[i + 1])) >= 0 &&
            (lo = HexValue(text[i + 2])) >= 0) {
            out += static_cast<char>(hi * 16 + lo);
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// "[]" counts as a key line whose name is empty.
bool IsKeyLine(const std::string& line) { return line.size() >= 2 && line.front() == '[' && line.back() == ']'; }

// Sets *reason, when asked for, and fails.
bool Fail(std::string* reason, const std::string& why) {
    if (reason) *reason = why;
    return false;
}

std::string TooLarge() { return "larger than a key store can be (" + std::to_string(kMaxStoreBytes) + " bytes)"; }

// The file's lines; false when it exists but cannot be read, is no regular file (a pipe
// or device in its place is refused at once, never waited on), or is too large to be ours.
bool Load(const std::string& file, std::vector<std::string>* lines, std::string* reason) {
    // A missing file or folder gives no lines and success, so the first write creates the file.
    lines->clear();
    struct stat st;
    std::FILE* in = OpenRegularFileStream(file, &st);
    if (!in) {
        if (errno == ENOENT || errno == ENOTDIR) return true;
        return Fail(reason, errno == EINVAL ? std::string("not a regular file")
                                            : std::string("can't read the file: ") + std::strerror(errno));
    }
    // The size is checked before any read, so an oversized file is refused without reading it.
    if (static_cast<std::uintmax_t>(st.st_size) > kMaxStoreBytes) {
        std::fclose(in);
        return Fail(reason, TooLarge());
    }
    std::string text;
    char buffer[4096];
    // Reading stops once more than kMaxStoreBytes are held, so a growing file is read at most one
    // buffer past the limit.
    for (std::size_t n; text.size() <= kMaxStoreBytes && (n = std::fread(buffer, 1, sizeof buffer, in)) > 0;)
        text.append(buffer, n);
    const bool failed = std::ferror(in) != 0;
    const int error = errno;
    std::fclose(in);
    if (failed) return Fail(reason, std::string("can't read the file: ") + std::strerror(error));
    // The file may have grown since its size was looked at.
    if (text.size() > kMaxStoreBytes) return Fail(reason, TooLarge());
    // A final line break adds no empty line: "a\n" gives one line, since from then equals the
    // size.
    for (std::size_t from = 0; from < text.size();) {
        std::size_t end = text.find('\n', from);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(from, end - from);
        // Strips a carriage return so CRLF files still match; Save writes plain "\n" line ends.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines->push_back(line);
        from = end + 1;
    }
    return true;
}

bool Save(const std::string& file, const std::vector<std::string>& lines, std::string* reason) {
    std::error_code ec;
    // A failure to create the folder is ignored here; ReplaceFileContents then reports the failed
    // write.
    std::filesystem::create_directories(std::filesystem::path(file).parent_path(), ec);
    std::string text;
    for (const std::string& line : lines) {
        text += line;
        text += '\n';
    }
    return ReplaceFileContents(file, text, reason);
}

// Index of the key's line, or lines.size() when the key is not there.
size_t FindKey(const std::vector<std::string>& lines, const std::string& key) {
    for (size_t i = 0; i < lines.size(); ++i)
        if (IsKeyLine(lines[i]) && NamesEqualNoCase(Decode(lines[i].substr(1, lines[i].size() - 2)), key)) return i;
    return lines.size();
}

// One past the last line of the key that starts at keyLine.
size_t KeyEnd(const std::vector<std::string>& lines, size_t keyLine) {
    // With key lines at 0 and 3, KeyEnd(lines, 0) is 3.
    size_t i = keyLine + 1;
    while (i < lines.size() && !IsKeyLine(lines[i])) ++i;
    return i;
}

// Index of the value's line within the key, or end when it is not there.
size_t FindValue(const std::vector<std::string>& lines, size_t keyLine, size_t end, const std::string& name) {
    for (size_t i = keyLine + 1; i < end; ++i) {
        size_t eq = lines[i].find('=');
        // Lines without "=" inside a key are skipped, and Save keeps them.
        if (eq != std::string::npos && NamesEqualNoCase(Decode(lines[i].substr(0, eq)), name)) return i;
    }
    return end;
}

}  // namespace

std::string KeyStoreFile() {
    std::string config = ConfigFolderPath();
    return config.empty() ? config : config + "OakAdventure/registry.txt";
}

bool KeyStoreCreateKey(const std::string& key, bool* created, std::string* reason) {
    std::lock_guard<std::mutex> lock(gStoreMutex);
    if (created) *created = false;
    const std::string file = KeyStoreFile();
    std::vector<std::string> lines;
    if (file.empty()) return Fail(reason, kNoFolder);
    if (!Load(file, &lines, reason)) return false;
    // An existing key is success with *created false, and the file is not rewritten.
    if (FindKey(lines, key) < lines.size()) return true;
    lines.push_back("[" + Encode(key) + "]");
    if (!Save(file, lines, reason)) return false;
    if (created) *created = true;
    return true;
}

bool KeyStoreRead(const std::string& key, const std::string& name, std::string* text) {
    std::lock_guard<std::mutex> lock(gStoreMutex);
    const std::string file = KeyStoreFile();
    std::vector<std::string> lines;
    if (file.empty() || !Load(file, &lines, nullptr)) return false;
    size_t keyLine = FindKey(lines, key);
    if (keyLine == lines.size()) return false;
    size_t end = KeyEnd(lines, keyLine);
    size_t at = FindValue(lines, keyLine, end, name);
    if (at == end) return false;
    // Encode writes "=" in a name as "%3D", so the first "=" always separates name from text.
    if (text) *text = Decode(lines[at].substr(lines[at].find('=') + 1));
    return true;
}

bool KeyStoreWrite(const std::string& key, const std::string& name, const std::string& text, std::string* reason) {
    std::lock_guard<std::mutex> lock(gStoreMutex);
    const std::string file = KeyStoreFile();
    std::vector<std::string> lines;
    if (file.empty()) return Fail(reason, kNoFolder);
    if (!Load(file, &lines, reason)) return false;
    size_t keyLine = FindKey(lines, key);
    // After this push, keyLine (the old size) is the new key line's index, so KeyEnd and FindValue
    // work on it.
    if (keyLine == lines.size()) lines.push_back("[" + Encode(key) + "]");
    size_t end = KeyEnd(lines, keyLine);
    size_t at = FindValue(lines, keyLine, end, name);
    if (at < end) {
        // The name keeps the spelling it was first written with.
        lines[at] = lines[at].substr(0, lines[at].find('=') + 1) + Encode(text);
    } else {
        // A new value goes at the key's end, just before the next key line.
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(end), Encode(name) + "=" + Encode(text));
    }
    return Save(file, lines, reason);
}

}  // namespace backend::os
