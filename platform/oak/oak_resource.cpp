// Resource files and packs: every file the core and its helpers read comes from
// the attached zip packs, newest first, or from disk below the program folder.
#include <sys/stat.h>
#include <unzip.h>
#include <zlib.h>
// minizip's crypt code is C; C++17 has no "register".
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wregister"
#include <minizip/crypt.h>
#pragma GCC diagnostic pop

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "backend/os/paths.h"
#include "platform/oak/oak_impl.h"
#include "platform/utils/FileUtils.h"

namespace {

bool IsAbsoluteName(const std::string& name) {
    return (!name.empty() && (name[0] == '\\' || name[0] == '/')) || (name.size() > 1 && name[1] == ':');
}

std::string UpperAscii(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// How names inside a pack compare: upper case, backslashes.
std::string PackEntryKey(std::string name) {
    std::replace(name.begin(), name.end(), '/', '\\');
    return UpperAscii(name);
}

bool WildcardMatch(const std::string& pattern, const std::string& name) {
    // The search is case-insensitive, and "*.*" takes names without a dot too.
    std::string p = UpperAscii(pattern == "*.*" ? std::string("*") : pattern);
    std::string n = UpperAscii(name);
    size_t pi = 0, ni = 0, star = std::string::npos, mark = 0;
    while (ni < n.size()) {
        if (pi < p.size() && (p[pi] == '?' || p[pi] == n[ni])) {
            ++pi;
            ++ni;
        } else if (pi < p.size() && p[pi] == '*') {
            star = pi++;
            mark = ni;
        } else if (star != std::string::npos) {
            pi = star + 1;
            ni = ++mark;
        } else {
            return false;
        }
    }
    while (pi < p.size() && p[pi] == '*') ++pi;
    return pi == p.size();
}

enum class PackResult { NotThere, Loaded, Failed };

// Traditional PKWARE encryption is undone with minizip's own key schedule. Two
// things keep Debian's libminizip from doing it itself: its unzip is built
// without decryption, and its crypt code reads zlib's CRC table as an array of
// unsigned long, which on 64-bit systems must be a copy with entries that wide.
const unsigned long* CryptCrcTable() {
    static const unsigned long* table = [] {
        static unsigned long wide[256];
        const z_crc_t* crc = get_crc_table();
        for (int i = 0; i < 256; ++i) wide[i] = crc[i];
        return wide;
    }();
    return table;
}

// The raw bytes of the current entry (encryption header included).
bool ReadRawEntry(unzFile zip, std::uint64_t compressedSize, std::vector<unsigned char>* raw) {
    int method = 0, level = 0;
    if (compressedSize > 0xFFFFFFFFull || unzOpenCurrentFile2(zip, &method, &level, 1) != UNZ_OK) return false;
    raw->resize(static_cast<size_t>(compressedSize));
    size_t done = 0;
    while (done < raw->size()) {
        unsigned chunk = static_cast<unsigned>(std::min<size_t>(raw->size() - done, 1u << 30));
        int n = unzReadCurrentFile(zip, raw->data() + done, chunk);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    unzCloseCurrentFile(zip);
    return done == raw->size();
}

// Decrypts and unpacks an encrypted entry into out (of the entry's size).
bool ReadEncryptedEntry(unzFile zip, const unz_file_info64& info, const std::string& password, char* out) {
    std::vector<unsigned char> raw;
    if (password.empty() || !ReadRawEntry(zip, info.compressed_size, &raw) || raw.size() < 12) return false;
    const unsigned long* table = CryptCrcTable();
    unsigned long keys[3];
    init_keys(password.c_str(), keys, table);
    for (unsigned char& byte : raw) {
        int c = byte;
        zdecode(keys, table, c);
        byte = static_cast<unsigned char>(c);
    }
    // The header's last byte checks the password: the CRC's high byte, or the
    // time's when the sizes follow the data.
    unsigned check = (info.flag & 8) ? (info.dosDate >> 8) & 0xFF : (info.crc >> 24) & 0xFF;
    if (raw[11] != check) return false;

    const std::uint32_t length = static_cast<std::uint32_t>(info.uncompressed_size);
    const unsigned char* payload = raw.data() + 12;
    const size_t payloadSize = raw.size() - 12;
    if (info.compression_method == 0) {
        if (payloadSize != length) return false;
        std::copy(payload, payload + payloadSize, out);
    } else if (info.compression_method == Z_DEFLATED) {
        z_stream zs = {};
        if (inflateInit2(&zs, -MAX_WBITS) != Z_OK) return false;
        zs.next_in = const_cast<Bytef*>(payload);
        zs.avail_in = static_cast<uInt>(payloadSize);
        zs.next_out = reinterpret_cast<Bytef*>(out);
        zs.avail_out = length;
        int rc = inflate(&zs, Z_FINISH);
        bool whole = (rc == Z_STREAM_END || (rc == Z_BUF_ERROR && length == 0)) && zs.total_out == length;
        inflateEnd(&zs);
        if (!whole) return false;
    } else {
        return false;
    }
    return crc32(0, reinterpret_cast<const Bytef*>(out), length) == info.crc;
}

bool ReadPlainEntry(unzFile zip, std::uint32_t length, char* out) {
    if (unzOpenCurrentFile(zip) != UNZ_OK) return false;
    std::uint32_t done = 0;
    while (done < length) {
        int n = unzReadCurrentFile(zip, out + done, length - done);
        if (n <= 0) break;
        done += static_cast<std::uint32_t>(n);
    }
    // Closing checks the CRC of what was read.
    return unzCloseCurrentFile(zip) == UNZ_OK && done == length;
}

// Looks for the entry in one pack; an archive that cannot be opened has nothing.
PackResult LoadFromPack(const std::string& packPath, const std::string& password, const std::string& key,
                        void** data, std::uint32_t* size) {
    unzFile zip = unzOpen64(packPath.c_str());
    if (!zip) return PackResult::NotThere;
    PackResult result = PackResult::NotThere;
    for (int rc = unzGoToFirstFile(zip); rc == UNZ_OK; rc = unzGoToNextFile(zip)) {
        unz_file_info64 info;
        if (unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) continue;
        std::string entry(info.size_filename, '\0');
        if (unzGetCurrentFileInfo64(zip, &info, &entry[0], static_cast<uLong>(entry.size()), nullptr, 0, nullptr,
                                    0) != UNZ_OK)
            continue;
        if (PackEntryKey(entry) != key) continue;

        result = PackResult::Failed;
        if (info.uncompressed_size > 0xFFFFFFFFull) break;
        std::uint32_t length = static_cast<std::uint32_t>(info.uncompressed_size);
        char* buffer = static_cast<char*>(std::malloc(length ? length : 1));
        if (!buffer) break;
        // The password serves only entries stored encrypted; a pack may hold plain ones too.
        bool ok = (info.flag & 1) ? ReadEncryptedEntry(zip, info, password, buffer)
                                  : ReadPlainEntry(zip, length, buffer);
        if (ok) {
            *data = buffer;
            if (size) *size = length;
            result = PackResult::Loaded;
        } else {
            std::free(buffer);
        }
        break;
    }
    unzClose(zip);
    return result;
}

void* LoadFromDisk(const std::string& path, std::uint32_t* size) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return nullptr;
    struct stat st;
    char* buffer = nullptr;
    if (fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= 0xFFFFFFFFll) {
        size_t length = static_cast<size_t>(st.st_size);
        buffer = static_cast<char*>(std::malloc(length ? length : 1));
        if (buffer && std::fread(buffer, 1, length, f) != length) {
            std::free(buffer);
            buffer = nullptr;
        }
        if (buffer && size) *size = static_cast<std::uint32_t>(length);
    }
    std::fclose(f);
    return buffer;
}

}  // namespace

// The path by value: the loader thread and the main thread build paths at once.
std::string OAK_Impl::Resource_MakePath(const char* filename) {
    std::string name = filename ? filename : "";
    std::string path = IsAbsoluteName(name) ? name : szAppPath + name;
    return backend::os::ResolvePath(path);
}

void* OAK_Impl::Resource_Load(const char* filename, std::uint32_t* size) {
    std::lock_guard<std::recursive_mutex> lock(resourceMutex);
    std::string name = filename ? filename : "";
    void* data = nullptr;
    bool failedInPack = false;
    if (!IsAbsoluteName(name)) {
        std::string key = PackEntryKey(name);
        for (const oakResourcePack& pack : packs) {
            PackResult r = LoadFromPack(pack.path, pack.password, key, &data, size);
            if (r == PackResult::NotThere) continue;
            // An entry that is there but cannot be read is not looked for on disk.
            failedInPack = r == PackResult::Failed;
            break;
        }
    }
    if (!data && !failedInPack && !name.empty()) data = LoadFromDisk(Resource_MakePath(name.c_str()), size);
    if (!data) _PostError("Can't load resource: " + name);
    return data;
}

void OAK_Impl::Resource_Free(void* res) { std::free(res); }

// The list changes on the main thread while the loader thread may be reading
// it in Resource_Load: both hold the resource-loading lock.
bool OAK_Impl::Resource_AttachPack(const char* filename, const char* password) {
    std::string path = Resource_MakePath(filename);
    std::string key = UpperAscii(path);
    std::lock_guard<std::recursive_mutex> lock(resourceMutex);
    for (const oakResourcePack& pack : packs)
        if (pack.key == key) return false;
    unzFile zip = unzOpen64(path.c_str());
    if (!zip) return false;
    unzClose(zip);
    packs.insert(packs.begin(), oakResourcePack{key, path, password ? password : ""});
    return true;
}

void OAK_Impl::Resource_RemovePack(const char* filename) {
    std::string key = UpperAscii(Resource_MakePath(filename));
    std::lock_guard<std::recursive_mutex> lock(resourceMutex);
    auto it = std::find_if(packs.begin(), packs.end(), [&](const oakResourcePack& p) { return p.key == key; });
    if (it != packs.end()) packs.erase(it);
}

void OAK_Impl::Resource_RemoveAllPacks() {
    std::lock_guard<std::recursive_mutex> lock(resourceMutex);
    packs.clear();
}

const char* OAK_Impl::Resource_EnumFiles(const char* wildcard) { return _ResourceEnum(wildcard, false); }

const char* OAK_Impl::Resource_EnumFolders(const char* wildcard) { return _ResourceEnum(wildcard, true); }

const char* OAK_Impl::_ResourceEnum(const char* wildcard, bool folders) {
    if (wildcard) {
        _ResourceCloseSearch();
        std::string path = Resource_MakePath(wildcard);
        size_t slash = path.rfind('/');
        std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
        std::string pattern = slash == std::string::npos ? path : path.substr(slash + 1);
        std::error_code ec;
        for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            std::string name = it->path().filename().string();
            if (!WildcardMatch(pattern, name)) continue;
            std::error_code kindError;
            searchEntries.push_back(oakFoundEntry{name, it->is_directory(kindError)});
        }
        // Listed by name without regard to case, as the game's callers expect of the original file system.
        std::sort(searchEntries.begin(), searchEntries.end(),
                  [](const oakFoundEntry& a, const oakFoundEntry& b) { return Tarrock::FileNameLess(a.name, b.name); });
        bSearchOpen = true;
    }
    while (bSearchOpen && searchNext < searchEntries.size()) {
        const oakFoundEntry& entry = searchEntries[searchNext++];
        if (entry.folder == folders) {
            szTmpFilename = entry.name;
            return szTmpFilename.c_str();
        }
    }
    _ResourceCloseSearch();
    return nullptr;
}

void OAK_Impl::_ResourceCloseSearch() {
    searchEntries.clear();
    searchNext = 0;
    bSearchOpen = false;
}
