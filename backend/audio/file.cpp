/*
 * Gives decoders two byte sources behind File: a stdio stream over a regular file, whose size is
 * measured once when it is opened, and a cursor over a memory block that is either borrowed or
 * owned. Both are handed out through FilePtr, and failures show as false or null.
 */
#include "backend/audio/file.h"

#include <algorithm>
#include <cstring>

#include "backend/os/files.h"

namespace backend::audio {
namespace {

class DiskFile : public File {
public:
    // The DiskFile owns the stream and closes it; Size stays the size measured at open even if the
    // file grows later.
    DiskFile(std::FILE* f, std::int64_t size) : mFile(f), mSize(size) {}
    ~DiskFile() override { std::fclose(mFile); }
    std::size_t Read(void* buffer, std::size_t size) override { return std::fread(buffer, 1, size, mFile); }
    bool Seek(std::int64_t offset, Origin origin) override {
        int whence = origin == Origin::Begin ? SEEK_SET : origin == Origin::Current ? SEEK_CUR : SEEK_END;
        // fseeko and ftello use off_t, so offsets beyond long reach work where off_t is 64 bits.
        return fseeko(mFile, static_cast<off_t>(offset), whence) == 0;
    }
    std::int64_t Tell() const override { return ftello(mFile); }
    std::int64_t Size() const override { return mSize; }

private:
    std::FILE* mFile;
    std::int64_t mSize;
};

class MemoryFile : public File {
public:
    MemoryFile(const unsigned char* data, std::size_t size) : mData(data), mSize(size) {}
    // mOwned is declared before mData, so it is built first and mData points into its moved-in
    // buffer.
    explicit MemoryFile(std::vector<unsigned char> bytes)
        : mOwned(std::move(bytes)), mData(mOwned.data()), mSize(mOwned.size()) {}
    std::size_t Read(void* buffer, std::size_t size) override {
        // Seek never lets mPos pass mSize, so this never wraps: with 10 bytes at position 7,
        // asking for 5 copies 3.
        std::size_t n = std::min<std::size_t>(size, mSize - static_cast<std::size_t>(mPos));
        if (n) std::memcpy(buffer, mData + mPos, n);
        mPos += static_cast<std::int64_t>(n);
        return n;
    }
    bool Seek(std::int64_t offset, Origin origin) override {
        // Seek(-4, End) on 10 bytes lands at 6; landing exactly at the end is allowed, and Read
        // then returns 0.
        std::int64_t base = origin == Origin::Begin ? 0 : origin == Origin::Current ? mPos : Size();
        std::int64_t to = base + offset;
        if (to < 0 || to > Size()) return false;
        mPos = to;
        return true;
    }
    std::int64_t Tell() const override { return mPos; }
    std::int64_t Size() const override { return static_cast<std::int64_t>(mSize); }

private:
    std::vector<unsigned char> mOwned;
    const unsigned char* mData;
    std::size_t mSize;
    std::int64_t mPos = 0;
};

}  // namespace

FilePtr OpenDiskFile(const std::string& path) {
    // A pipe or device in a sound's place is refused at once: the stream must never wait.
    std::FILE* f = os::OpenRegularFileStream(path);
    if (!f) return nullptr;
    // The size is found by seeking to the end, and the stream must be rewound so decoding starts
    // at byte 0; if either step fails, the stream is closed rather than leaked.
    std::int64_t size = -1;
    if (fseeko(f, 0, SEEK_END) == 0) size = ftello(f);
    if (size < 0 || fseeko(f, 0, SEEK_SET) != 0) {
        std::fclose(f);
        return nullptr;
    }
    return new DiskFile(f, size);
}

FilePtr OpenMemoryFile(const void* data, std::size_t size) {
    // A null pointer is refused, but a non-null one with size 0 gives an empty file.
    if (!data) return nullptr;
    return new MemoryFile(static_cast<const unsigned char*>(data), size);
}

FilePtr OpenMemoryFile(std::vector<unsigned char> bytes) { return new MemoryFile(std::move(bytes)); }

}  // namespace backend::audio
