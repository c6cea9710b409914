// Path helpers the scripts and the loaders share. "/" and "\" both separate the
// elements of a path.
#pragma once

#include <string>
#include <vector>

namespace Tarrock {

// The text after the last "." of the last element; "" when it has none.
std::string ExtractFileExtention(const std::string& path);
// The last element without its extension.
std::string ExtractFileName(const std::string& path);
// The path without its last element and the separators before it; a root keeps
// its separator ("/", "C:\"); "" for a path of one element.
std::string ExtractFilePath(const std::string& path);

// Whether a file or folder exists at the path.
// The order of a case-insensitive file system's listing; names equal but for case keep byte order.
bool FileNameLess(const std::string& a, const std::string& b);

bool IsFileExists(const std::string& path);
bool IsDirectory(const std::string& path);

// The regular files directly inside the folder, sorted by name, each as the folder
// joined with the name in "\" form; empty when nothing exists there. A path that
// names a file, or a folder that cannot be read, throws std::filesystem::filesystem_error.
std::vector<std::string> ParseDirectory(const std::string& folder);

}  // namespace Tarrock
