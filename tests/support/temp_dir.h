// A fresh folder for one test, removed afterwards.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace testing_support {

class TempDir {
public:
    TempDir() {
        // mkdtemp overwrites the template's trailing XXXXXX in place, through the string's own
        // buffer.
        std::string tmpl = (std::filesystem::temp_directory_path() / "oaktest-XXXXXX").string();
        char* made = mkdtemp(&tmpl[0]);
        // If mkdtemp fails, the path is the template itself, a folder that was never made.
        mPath = made ? made : tmpl;
        // The trailing slash lets file() append a name without adding a separator.
        if (mPath.back() != '/') mPath += '/';
    }
    ~TempDir() {
        // The error_code overload keeps the destructor from throwing, and a failed removal leaves
        // the folder behind.
        std::error_code ec;
        std::filesystem::remove_all(mPath, ec);
    }
    const std::string& path() const { return mPath; }
    std::string file(const std::string& name) const { return mPath + name; }

private:
    std::string mPath;
};

// A file that cannot be opened reads as an empty string.
inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// How often part stands in text, counting overlapping ones.
inline std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    // Resuming the search at at + 1 counts overlaps, so "aa" in "aaa" counts 2.
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

inline void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

}  // namespace testing_support
