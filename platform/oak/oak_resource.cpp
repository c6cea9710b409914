// Resource files and packs: every file the core and its helpers read comes from
// the attached zip packs, newest first, or from disk below the program folder.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "backend/os/files.h"
#include "backend/os/kept_blocks.h"
#include "backend/os/paths.h"
#include "platform/oak/oak_impl.h"
#include "platform/oak/oak_pack.h"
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

// With `kept`, the bytes go into a block from kept_blocks.h, given back with GiveBackBlock.
// Only a regular file is read, and its open does not wait: a FIFO named as a resource
// would hold the loading thread until a writer came.
void* LoadFromDisk(const std::string& path, std::uint32_t* size, bool kept) {
    struct stat st;
    const int fd = backend::os::OpenRegularFileForReading(path, &st);
    if (fd < 0) return nullptr;
    char* buffer = nullptr;
    if (st.st_size <= 0xFFFFFFFFll) {
        const size_t length = static_cast<size_t>(st.st_size);
        buffer = static_cast<char*>(kept ? backend::os::TakeBlock(length ? length : 1)
                                         : std::malloc(length ? length : 1));
        size_t done = 0;
        while (buffer && done < length) {
            const ssize_t n = ::read(fd, buffer + done, length - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        if (buffer && done != length) {
            if (kept)
                backend::os::GiveBackBlock(buffer);
            else
                std::free(buffer);
            buffer = nullptr;
        }
        if (buffer && size) *size = static_cast<std::uint32_t>(length);
    }
    ::close(fd);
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
    return _ResourceLoad(filename, size, nullptr);
}

void* OAK_Impl::_ResourceLoad(const char* filename, std::uint32_t* size, bool* kept) {
    std::string error;
    void* data = _ResourceRead(filename, size, kept, &error);
    if (!data) _PostError(error);
    return data;
}

std::shared_ptr<const std::vector<OAK_Impl::oakResourcePack>> OAK_Impl::_Packs() {
    std::lock_guard<std::recursive_mutex> lock(resourceMutex);
    return packs;
}

void* OAK_Impl::_ResourceRead(const char* filename, std::uint32_t* size, bool* kept, std::string* error) {
    if (kept) *kept = false;
    std::string name = filename ? filename : "";
    void* data = nullptr;
    bool failedInPack = false;
    if (!IsAbsoluteName(name)) {
        std::string key = oakPackEntryKey(name);
        // The packs as they are now; reading and unpacking hold no lock.
        const std::shared_ptr<const std::vector<oakResourcePack>> list = _Packs();
        for (const oakResourcePack& pack : *list) {
            oakPackResult r = oakPackResult::Changed;
            // A pack replaced between the look at its path and the open of its file is
            // looked at again, once; a file that still cannot be opened fails the load.
            for (int look = 0; look < 2 && r == oakPackResult::Changed; ++look) {
                bool readNow = false, unreadable = false;
                std::string why;
                const std::shared_ptr<const oakPackIndex> index = pack.slot->Current(&readNow, &why, &unreadable);
                // A pack whose file is gone, no file, no longer an archive or too large is
                // passed over. One that is there but cannot be opened or read now (no
                // descriptor free, say) fails the load: an older pack or the disk answering
                // in its place would hand out what the pack hides.
                if (unreadable) {
                    r = oakPackResult::Failed;
                } else {
                    if (index && readNow && !index->Usable())
                        System_Log("Pack %s is passed over: %s", pack.slot->Path().c_str(),
                                   index->RefusalText().c_str());
                    r = index && index->Usable() ? index->Load(key, pack.password, &data, size, &why)
                                                 : oakPackResult::NotThere;
                }
                // Why the pack's file cannot be opened or read now; a bad entry says nothing here.
                if (r == oakPackResult::Failed && !why.empty())
                    System_Log("Can't read pack %s: %s", pack.slot->Path().c_str(), why.c_str());
            }
            if (r == oakPackResult::NotThere) continue;
            // An entry that is there but cannot be read is not looked for on disk.
            failedInPack = r != oakPackResult::Loaded;
            break;
        }
    }
    if (!data && !failedInPack && !name.empty()) {
        data = LoadFromDisk(Resource_MakePath(name.c_str()), size, kept != nullptr);
        if (data && kept) *kept = true;
    }
    if (!data && error) *error = "Can't load resource: " + name;
    return data;
}

void OAK_Impl::Resource_Free(void* res) { std::free(res); }

// The list changes on the main thread while a loader thread may be reading from the
// packs: a change makes a new list, and a reader keeps the one it took.
bool OAK_Impl::Resource_AttachPack(const char* filename, const char* password) {
    std::string path = Resource_MakePath(filename);
    std::string key = UpperAscii(path);
    auto attached = [&] {
        for (const oakResourcePack& pack : *packs)
            if (pack.key == key) return true;
        return false;
    };
    auto refuse = [&](const std::string& why) {
        System_Log("Can't attach pack %s: %s", path.c_str(), why.c_str());
        return false;
    };
    {
        std::lock_guard<std::recursive_mutex> lock(resourceMutex);
        if (attached()) return refuse("it is attached already");
    }
    // The pack's directory is read here, with no lock held that a loader thread takes.
    auto slot = std::make_shared<oakPackSlot>(path);
    std::string why;
    const std::shared_ptr<const oakPackIndex> index = slot->Current(nullptr, &why);
    if (!index || !index->Usable()) return refuse(why);
    std::lock_guard<std::recursive_mutex> lock(resourceMutex);
    if (attached()) return refuse("it is attached already");
    auto list = std::make_shared<std::vector<oakResourcePack>>(*packs);
    list->insert(list->begin(), oakResourcePack{key, password ? password : "", std::move(slot)});
    packs = std::move(list);
    return true;
}

void OAK_Impl::Resource_RemovePack(const char* filename) {
    std::string key = UpperAscii(Resource_MakePath(filename));
    std::lock_guard<std::recursive_mutex> lock(resourceMutex);
    auto list = std::make_shared<std::vector<oakResourcePack>>(*packs);
    auto it = std::find_if(list->begin(), list->end(), [&](const oakResourcePack& p) { return p.key == key; });
    if (it == list->end()) return;
    list->erase(it);
    packs = std::move(list);
}

void OAK_Impl::Resource_RemoveAllPacks() {
    std::lock_guard<std::recursive_mutex> lock(resourceMutex);
    packs = std::make_shared<std::vector<oakResourcePack>>();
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
