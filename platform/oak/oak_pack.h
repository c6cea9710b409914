// Reading entries of zip packs, the first place Resource_Load looks.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

enum class oakPackResult { NotThere, Loaded, Failed };

// How names inside a pack compare: upper case, backslashes.
std::string oakPackEntryKey(std::string name);

// Called on the reading thread before each read of a pack's file; for tests that hold a
// thread in the middle of a read. Null: none.
using oakPackReadObserver = void (*)();
void oakPackSetReadObserver(oakPackReadObserver observer);

// One pack file as it was when its directory was read: where each entry's record lies,
// by key (the first entry of a key in archive order wins), so that a load goes straight
// to its entry. The file stays open with the index; loads may run on several threads
// at once and never wait for each other.
class oakPackIndex {
public:
    // Reads the directory of the file at `path` in one block. Null when the file cannot
    // be opened; an index that IsArchive() says is none when it is no zip archive.
    static std::shared_ptr<const oakPackIndex> Read(const std::string& path);
    ~oakPackIndex();
    oakPackIndex(const oakPackIndex&) = delete;
    oakPackIndex& operator=(const oakPackIndex&) = delete;

    bool IsArchive() const;
    // Whether `st`, of the pack's path now, is still the file this index was read from.
    bool Describes(const struct stat& st) const;
    // Loaded: *data is a block for free() holding the entry, its size in *size (if
    // asked). Failed: the entry is there but cannot be read, or the pack lies about its
    // sizes. NotThere: no entry of that key.
    oakPackResult Load(const std::string& key, const std::string& password, void** data, std::uint32_t* size) const;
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
    // The index of the archive at the path; null when nothing there opens as one.
    std::shared_ptr<const oakPackIndex> Current();

private:
    const std::string mPath;
    // Read and replaced whole with the atomic shared_ptr operations.
    std::shared_ptr<const oakPackIndex> mIndex;
};
