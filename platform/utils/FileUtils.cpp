/*
 * Splits paths on either separator and tests files through std::filesystem after mapping each name
 * with the backend's path resolution. Folders are listed in the order a case-insensitive file
 * system would give. FileNameLess folds ASCII letters to upper case and falls back to byte order
 * only for names that differ in case alone; ParseDirectory sorts with it and rebuilds each entry
 * in backslash form. The filesystem queries return false for an empty path without asking the
 * system.
 */
#include "platform/utils/FileUtils.h"

#include <algorithm>
#include <filesystem>

#include "backend/os/paths.h"

namespace Tarrock {
namespace fs = std::filesystem;

namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// Either separator counts, so in "a/b\c" the last element starts after the backslash.
size_t LastSeparator(const std::string& path) { return path.find_last_of("/\\"); }

std::string LastElement(const std::string& path) {
    size_t sep = LastSeparator(path);
    return sep == std::string::npos ? path : path.substr(sep + 1);
}

// Only an ASCII letter followed by a colon, such as "C:", counts as a drive.
bool HasDrive(const std::string& path) {
    return path.size() >= 2 && path[1] == ':' &&
           ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}

// Names from scripts and data were written for a case-insensitive file system.
fs::path NativePath(const std::string& path) { return fs::path(backend::os::ResolvePath(path)); }

// Such a file system compares names upper-cased ("ab" before "a_b"), and characters
// beyond ASCII after all of ASCII.
unsigned char FoldCase(char c) {
    unsigned char u = static_cast<unsigned char>(c);
    return u >= 'a' && u <= 'z' ? static_cast<unsigned char>(u - 'a' + 'A') : u;
}

}  // namespace

// The order of a case-insensitive file system's listing; names equal but for case keep byte order.
bool FileNameLess(const std::string& a, const std::string& b) {
    bool less = std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                             [](char x, char y) { return FoldCase(x) < FoldCase(y); });
    bool greater = std::lexicographical_compare(b.begin(), b.end(), a.begin(), a.end(),
                                                [](char x, char y) { return FoldCase(x) < FoldCase(y); });
    // When neither name folds before the other, as with "Readme" and "README", plain byte order
    // decides and puts "README" first.
    if (less || greater) return less;
    return a < b;
}

std::string ExtractFileExtention(const std::string& path) {
    std::string last = LastElement(path);
    // The dot is searched in the last element only, so "dir.v2/file" has no extension and
    // "archive.tar.gz" gives "gz".
    size_t dot = last.rfind('.');
    return dot == std::string::npos ? std::string() : last.substr(dot + 1);
}

std::string ExtractFileName(const std::string& path) {
    std::string last = LastElement(path);
    size_t dot = last.rfind('.');
    return dot == std::string::npos ? last : last.substr(0, dot);
}

std::string ExtractFilePath(const std::string& path) {
    size_t sep = LastSeparator(path);
    // With no separator, "C:file" gives "C:" and a plain name gives "".
    if (sep == std::string::npos) return HasDrive(path) ? path.substr(0, 2) : std::string();
    size_t end = sep;
    while (end > 0 && IsSeparator(path[end - 1])) --end;
    // Nothing but a root before the last element: the root keeps its separator.
    if (end == 0) return path.substr(0, 1);
    // "C:\x" gives "C:\", keeping the drive's root separator.
    if (end == 2 && HasDrive(path)) return path.substr(0, 3);
    return path.substr(0, end);
}

bool IsFileExists(const std::string& path) {
    if (path.empty()) return false;
    std::error_code ec;
    // The error_code overload turns a failed query into false instead of an exception.
    return fs::exists(NativePath(path), ec);
}

bool IsDirectory(const std::string& path) {
    if (path.empty()) return false;
    std::error_code ec;
    return fs::is_directory(NativePath(path), ec);
}

std::vector<std::string> ParseDirectory(const std::string& folder) {
    std::vector<std::string> files;
    fs::path dir = NativePath(folder);
    std::error_code ec;
    if (folder.empty() || !fs::exists(dir, ec)) return files;

    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir))
        if (entry.is_regular_file()) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end(), FileNameLess);

    std::string base = folder;
    // Trailing backslashes are trimmed except for a lone root such as "\" or "C:\", so "data/"
    // gives entries like "data\file".
    std::replace(base.begin(), base.end(), '/', '\\');
    while (base.size() > 1 && base.back() == '\\' && !(base.size() == 3 && HasDrive(base))) base.pop_back();
    if (base.back() != '\\') base += '\\';
    for (const std::string& name : names) files.push_back(base + name);
    return files;
}

}  // namespace Tarrock
