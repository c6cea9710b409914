// Reading entries of zip packs, the first place Resource_Load looks.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Changed: the file at the pack's path is no longer the one its index was read from;
// look at the pack again and retry.
enum class oakPackResult { NotThere, Loaded, Failed, Changed };

// Why a file that opens is no pack that loads look into.
enum class oakPackRefusal { None, NotArchive, TooManyEntries };

// How names inside a pack compare: upper case, backslashes.
std::string oakPackEntryKey(std::string name);

// Called on the reading thread before each read of a pack's file; for tests that hold a
// thread in the middle of a read. Null: none.
using oakPackReadObserver = void (*)();
void oakPackSetReadObserver(oakPackReadObserver observer);

// The most entries a pack may hold; a pack with more is refused whole rather than half
// indexed. Settable so that tests need no pack of a million entries; returns the old one.
std::size_t oakPackSetEntryCeiling(std::size_t ceiling);

// How many packs' files stay open between loads, those used last; the others are opened
// again when a load needs them.
constexpr std::size_t kPackFilesKeptOpen = 8;

// One pack file as it was when its directory was read: where each entry's record lies,
// by key (the first entry of a key in archive order wins), so that a load goes straight
// to its entry. The file is kept open among the few packs used last and opened again
// when it was closed; loads may run on several threads at once and never wait for each
// other's reads.
class oakPackIndex {
public:
    // Reads the directory of the file at `path` in one block. Null when there is no
    // regular file to read there, or when the one there cannot be opened or read now
    // (*unreadable, if asked, then true); `why`, if asked, says which. An index whose
    // Refusal() says why when the file is no zip archive or holds too many entries.
    static std::shared_ptr<const oakPackIndex> Read(const std::string& path, std::string* why = nullptr,
                                                    bool* unreadable = nullptr);
    ~oakPackIndex();
    oakPackIndex(const oakPackIndex&) = delete;
    oakPackIndex& operator=(const oakPackIndex&) = delete;

    bool IsArchive() const;
    oakPackRefusal Refusal() const;
    // Loads look into it: an archive of no more entries than the ceiling.
    bool Usable() const { return Refusal() == oakPackRefusal::None; }
    // Why loads do not look into it, for the log; empty when they do.
    std::string RefusalText() const;
    // Whether `st`, of the pack's path now, is still the file this index was read from.
    bool Describes(const struct stat& st) const;
    // Loaded: *data is a block for free() holding the entry, its size in *size (if
    // asked). Failed: the entry is there but cannot be read, the pack lies about its
    // sizes, or the file had to be opened again and cannot be now (`why`, if asked, then
    // says why). NotThere: no entry of that key. Changed: the file had to be opened again
    // and is gone, or another than the one indexed.
    oakPackResult Load(const std::string& key, const std::string& password, void** data, std::uint32_t* size,
                       std::string* why = nullptr) const;
    // Every key the pack holds, once each.
    std::vector<std::string> Keys() const;

    struct Impl;

private:
    explicit oakPackIndex(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> mImpl;
};

// An attached pack: the index of what its path holds now. A file rewritten, replaced or
// deleted after it was attached is seen at the next look: the index is read again when
// the file's identity (device, inode, size, change and modification times) differs.
// Threads that find it out of date at once each read their own; none waits for another.
class oakPackSlot {
public:
    explicit oakPackSlot(std::string path);
    const std::string& Path() const { return mPath; }
    // The index of what the path holds now: null when there is no regular file there, or
    // when the one there cannot be opened or read now (*unreadable, if asked, then true),
    // `why` (if asked) saying which; else an index that may be refused (Usable()).
    // `readNow` (if asked): whether this call read the directory anew.
    std::shared_ptr<const oakPackIndex> Current(bool* readNow = nullptr, std::string* why = nullptr,
                                                bool* unreadable = nullptr);

private:
    const std::string mPath;
    // Read and replaced whole with the atomic shared_ptr operations.
    std::shared_ptr<const oakPackIndex> mIndex;
};
