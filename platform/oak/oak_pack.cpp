// Entries of zip packs: found by name in an index read once from the pack's directory,
// checked against the pack, and read into a block of memory that only follows the bytes
// that really arrive.
#include "platform/oak/oak_pack.h"

#include "backend/os/files.h"

#include <sys/stat.h>
#include <unistd.h>
#include <unzip.h>
#include <zlib.h>
// minizip's crypt code is C; C++17 has no "register".
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wregister"
#include <minizip/crypt.h>
#pragma GCC diagnostic pop

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <list>
#include <mutex>
#include <new>
#include <unordered_map>

std::string oakPackEntryKey(std::string name) {
    std::replace(name.begin(), name.end(), '/', '\\');
    for (char& c : name)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return name;
}

namespace {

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

// The largest entry a pack may hold; the core hands out sizes as 32-bit counts.
constexpr std::uint64_t kMaxEntryBytes = 0xFFFFFFFFull;
// Deflate makes at most 1032 bytes of each byte it is given.
constexpr std::uint64_t kMaxDeflateRatio = 1032;
// Buffers start at most this large and grow with the bytes that actually arrive.
constexpr size_t kFirstAllocation = 1 << 20;

// A block of memory handed to callers as a resource (freed with free()), grown as
// data arrives so that a size read from a pack never decides an allocation alone.
class GrowingBlock {
public:
    explicit GrowingBlock(size_t limit) : mLimit(limit) {}
    ~GrowingBlock() { std::free(mData); }
    GrowingBlock(const GrowingBlock&) = delete;
    GrowingBlock& operator=(const GrowingBlock&) = delete;

    // Room for `more` bytes after the ones held; false beyond the limit or out of memory.
    bool Reserve(size_t more) {
        if (more > mLimit - mSize) return false;
        const size_t need = mSize + more;
        if (need <= mCapacity && mData) return true;
        size_t capacity = std::max<size_t>(mCapacity, std::min<size_t>(mLimit, kFirstAllocation));
        while (capacity < need) capacity = capacity > mLimit / 2 ? mLimit : capacity * 2;
        void* grown = std::realloc(mData, capacity ? capacity : 1);
        if (!grown) return false;
        mData = static_cast<unsigned char*>(grown);
        mCapacity = capacity;
        return true;
    }
    unsigned char* End() { return mData + mSize; }
    void Grow(size_t n) { mSize += n; }
    size_t Size() const { return mSize; }
    unsigned char* Data() { return mData; }
    size_t Room() const { return mCapacity - mSize; }
    // The block passes to the caller.
    void* Release() {
        void* data = mData ? mData : std::malloc(1);
        mData = nullptr;
        mSize = mCapacity = 0;
        return data;
    }

private:
    unsigned char* mData = nullptr;
    size_t mSize = 0, mCapacity = 0;
    size_t mLimit;
};

// The raw bytes of the current entry (encryption header included), as many as the
// entry's compressed size says and no more than arrive.
bool ReadRawEntry(unzFile zip, std::uint64_t compressedSize, GrowingBlock* raw) {
    int method = 0, level = 0;
    if (unzOpenCurrentFile2(zip, &method, &level, 1) != UNZ_OK) return false;
    while (raw->Size() < compressedSize) {
        const size_t chunk = static_cast<size_t>(std::min<std::uint64_t>(compressedSize - raw->Size(), 1 << 16));
        if (!raw->Reserve(chunk)) break;
        int n = unzReadCurrentFile(zip, raw->End(), static_cast<unsigned>(chunk));
        if (n <= 0) break;
        raw->Grow(static_cast<size_t>(n));
    }
    unzCloseCurrentFile(zip);
    return raw->Size() == compressedSize;
}

// Decrypts and unpacks an encrypted entry into out, which ends up holding the
// entry's declared size or the load fails.
bool ReadEncryptedEntry(unzFile zip, const unz_file_info64& info, const std::string& password, GrowingBlock* out) {
    GrowingBlock raw(static_cast<size_t>(info.compressed_size));
    if (password.empty() || !ReadRawEntry(zip, info.compressed_size, &raw) || raw.Size() < 12) return false;
    const unsigned long* table = CryptCrcTable();
    unsigned long keys[3];
    init_keys(password.c_str(), keys, table);
    for (size_t i = 0; i < raw.Size(); ++i) {
        int c = raw.Data()[i];
        zdecode(keys, table, c);
        raw.Data()[i] = static_cast<unsigned char>(c);
    }
    // The header's last byte checks the password: the CRC's high byte, or the
    // time's when the sizes follow the data.
    unsigned check = (info.flag & 8) ? (info.dosDate >> 8) & 0xFF : (info.crc >> 24) & 0xFF;
    if (raw.Data()[11] != check) return false;

    const size_t length = static_cast<size_t>(info.uncompressed_size);
    unsigned char* payload = raw.Data() + 12;
    const size_t payloadSize = raw.Size() - 12;
    if (info.compression_method == 0) {
        if (payloadSize != length || !out->Reserve(payloadSize)) return false;
        std::copy(payload, payload + payloadSize, out->End());
        out->Grow(payloadSize);
    } else if (info.compression_method == Z_DEFLATED) {
        z_stream zs = {};
        if (inflateInit2(&zs, -MAX_WBITS) != Z_OK) return false;
        zs.next_in = payload;
        zs.avail_in = static_cast<uInt>(payloadSize);
        // Inflated bytes are counted as they come: memory follows what the data really
        // holds, and one byte beyond the declared size fails the load.
        int rc = Z_OK;
        unsigned char spare = 0;
        for (;;) {
            const bool full = out->Size() == length;
            if (!full && out->Room() == 0 && !out->Reserve(std::min<size_t>(length - out->Size(), 1 << 16))) break;
            zs.next_out = full ? &spare : out->End();
            zs.avail_out = full ? 1 : static_cast<uInt>(std::min<size_t>(out->Room(), 1u << 30));
            const uInt before = zs.avail_out;
            rc = inflate(&zs, Z_NO_FLUSH);
            const size_t made = before - zs.avail_out;
            if (full && made) {
                rc = Z_DATA_ERROR;
                break;
            }
            out->Grow(made);
            if (rc != Z_OK) break;
        }
        inflateEnd(&zs);
        if (rc != Z_STREAM_END || out->Size() != length) return false;
    } else {
        return false;
    }
    return crc32(0, out->Data() ? out->Data() : reinterpret_cast<const Bytef*>(""), static_cast<uInt>(length)) ==
           info.crc;
}

bool ReadPlainEntry(unzFile zip, std::uint64_t length, GrowingBlock* out) {
    if (unzOpenCurrentFile(zip) != UNZ_OK) return false;
    while (out->Size() < length) {
        const size_t chunk = static_cast<size_t>(std::min<std::uint64_t>(length - out->Size(), 1 << 16));
        if (!out->Reserve(chunk)) break;
        int n = unzReadCurrentFile(zip, out->End(), static_cast<unsigned>(chunk));
        if (n <= 0) break;
        out->Grow(static_cast<size_t>(n));
    }
    // Closing checks the CRC of what was read.
    return unzCloseCurrentFile(zip) == UNZ_OK && out->Size() == length;
}

// Whether an entry's declared sizes can be true of a pack of packSize bytes.
bool PlausibleSizes(const unz_file_info64& info, std::uint64_t packSize) {
    if (info.compressed_size > packSize || info.uncompressed_size > kMaxEntryBytes) return false;
    const std::uint64_t header = (info.flag & 1) ? 12 : 0;
    if (info.compressed_size < header) return false;
    const std::uint64_t data = info.compressed_size - header;
    if (info.compression_method == 0) return info.uncompressed_size == data;
    if (info.compression_method == Z_DEFLATED) return info.uncompressed_size <= data * kMaxDeflateRatio + 1024;
    return true;
}

// How much of the file one read takes up when the pack's directory is read: a pack's
// directory and its end record come in one read up to this size.
constexpr size_t kDirectoryBlock = 4 << 20;
// The most a load reads at once: an entry's local header with its data, for entries
// up to about this size, in one read.
constexpr size_t kEntryBlock = 64 << 10;
// An entry's local header before its name, and what its extra field may add to the
// central directory's.
constexpr std::uint64_t kLocalHeaderBytes = 30;
constexpr std::uint64_t kLocalExtraSlack = 64;
// More entries than any game ships in one pack. The index costs some 90 bytes an entry,
// so this bounds what a pack's directory can make us allocate.
constexpr size_t kDefaultEntryCeiling = 1 << 20;
// Readers a pack keeps for loads that come later, while its file is open.
constexpr size_t kMaxIdleReaders = 4;

std::atomic<oakPackReadObserver> gReadObserver{nullptr};
std::atomic<size_t> gEntryCeiling{kDefaultEntryCeiling};

// Whether a failed open or stat of a pack's path (its errno) says that no file is there
// to read: nothing at the path, or something that is no regular file. Anything else (no
// descriptor free, no permission, an I/O error) is a file that cannot be read now.
bool NoFileThere(int error) {
    return error == ENOENT || error == ENOTDIR || error == ELOOP || error == ENAMETOOLONG || error == EISDIR ||
           error == EINVAL;
}

// A FIFO or a device at a pack's path must not hold up the thread that opens it, and
// only a regular file is read. -1 when there is none to read; `why` says so, and errno
// why (see NoFileThere).
int OpenRegularFile(const std::string& path, struct stat* st, std::string* why) {
    const int fd = backend::os::OpenRegularFileForReading(path, st);
    if (fd < 0) {
        const int error = errno;
        if (why) *why = error == EISDIR || error == EINVAL ? "not a file" : std::strerror(error);
        errno = error;
    }
    return fd;
}

struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec changed{}, modified{};

    explicit FileIdentity(const struct stat& st)
        : device(st.st_dev), inode(st.st_ino), size(st.st_size), changed(st.st_ctim), modified(st.st_mtim) {}
    bool operator==(const FileIdentity& o) const {
        return device == o.device && inode == o.inode && size == o.size && changed.tv_sec == o.changed.tv_sec &&
               changed.tv_nsec == o.changed.tv_nsec && modified.tv_sec == o.modified.tv_sec &&
               modified.tv_nsec == o.modified.tv_nsec;
    }
};

// A pack file's bytes as minizip asks for them, field by field: each request is served
// from memory, and a request that misses reads a whole block of the file at once, placed
// so that it reaches as far as the file goes (a zip is read backwards from its end record).
class PackReader {
public:
    // `held`: bytes of the file from `heldStart` that are already in memory, or null.
    PackReader(int fd, std::uint64_t fileSize, size_t block, const std::vector<unsigned char>* held,
               std::uint64_t heldStart)
        : mFd(fd), mSize(fileSize) {
        Serve(block, held, heldStart);
    }

    // Reads that miss take at most `block` bytes from now on, and `held` (if not null)
    // answers first: the reader that read a pack's directory goes on serving its loads.
    void Serve(size_t block, const std::vector<unsigned char>* held, std::uint64_t heldStart) {
        mDirect = block;
        mBlock = static_cast<size_t>(std::max<std::uint64_t>(1, std::min<std::uint64_t>(block, mSize)));
        mHeld = held;
        mHeldStart = heldStart;
        mFill = mBlock;
        LetGoOfWindow();
    }

    // The open file reads go to: the same file as before (its identity checked), opened
    // again after it was closed. -1: none, and reads fail.
    void UseFile(int fd) { mFd = fd; }
    // Gives back the memory of the block read last; the next read that misses takes a new one.
    void LetGoOfWindow() {
        mWindow.reset();
        mWindowLength = 0;
    }

    // A new load: what was read for the last one is forgotten, and reads that miss take
    // `bytes` from now on, at most a block: what the load knows it needs, so that a
    // small entry costs one read of its own bytes.
    void StartLoad(std::uint64_t bytes) {
        mWindowLength = 0;
        mFill = static_cast<size_t>(std::clamp<std::uint64_t>(bytes, 1, mBlock));
        mError = 0;
    }

    size_t Read(void* buffer, size_t n) {
        unsigned char* out = static_cast<unsigned char*>(buffer);
        size_t done = 0;
        while (done < n && mPos < mSize) {
            if (mHeld && Copy(mHeld->data(), mHeld->size(), mHeldStart, out, n, &done)) continue;
            if (Copy(mWindow.get(), mWindowLength, mWindowStart, out, n, &done)) continue;
            const size_t want = static_cast<size_t>(std::min<std::uint64_t>(n - done, mSize - mPos));
            if (want >= mDirect) {
                // Large reads go straight to the caller's buffer.
                const size_t got = ReadAt(out + done, want, mPos);
                done += got;
                mPos += got;
                if (got < want) break;
            } else if (!Fill()) {
                break;
            }
        }
        return done;
    }

    bool Seek(std::uint64_t offset, int origin) {
        std::int64_t base = 0;
        if (origin == ZLIB_FILEFUNC_SEEK_CUR) base = static_cast<std::int64_t>(mPos);
        else if (origin == ZLIB_FILEFUNC_SEEK_END) base = static_cast<std::int64_t>(mSize);
        else if (origin != ZLIB_FILEFUNC_SEEK_SET) return false;
        // minizip steps back with an offset that wrapped around; a position before the
        // start fails, as a seek of the file there would.
        const std::int64_t to = base + static_cast<std::int64_t>(offset);
        if (to < 0) return false;
        mPos = static_cast<std::uint64_t>(to);
        return true;
    }

    std::uint64_t Tell() const { return mPos; }
    bool Failed() const { return mError != 0; }
    // The errno of the read that failed, or 0.
    int Error() const { return mError; }
    // What the block read last holds from `from` on, for the index to keep.
    std::vector<unsigned char> WindowFrom(std::uint64_t from, std::uint64_t* start) const {
        const size_t skip = static_cast<size_t>(std::min<std::uint64_t>(from - std::min(from, mWindowStart), mWindowLength));
        *start = mWindowStart + skip;
        return std::vector<unsigned char>(mWindow.get() + skip, mWindow.get() + mWindowLength);
    }

    // The functions minizip reads the file through, with this reader as their stream.
    zlib_filefunc64_def Functions() {
        zlib_filefunc64_def f = {};
        f.zopen64_file = [](voidpf opaque, const void*, int) -> voidpf { return opaque; };
        f.zread_file = [](voidpf, voidpf stream, void* buf, uLong size) -> uLong {
            return static_cast<uLong>(static_cast<PackReader*>(stream)->Read(buf, size));
        };
        f.zwrite_file = [](voidpf, voidpf, const void*, uLong) -> uLong { return 0; };
        f.ztell64_file = [](voidpf, voidpf stream) -> ZPOS64_T { return static_cast<PackReader*>(stream)->Tell(); };
        f.zseek64_file = [](voidpf, voidpf stream, ZPOS64_T offset, int origin) -> long {
            return static_cast<PackReader*>(stream)->Seek(offset, origin) ? 0 : -1;
        };
        f.zclose_file = [](voidpf, voidpf) -> int { return 0; };
        f.zerror_file = [](voidpf, voidpf stream) -> int { return static_cast<PackReader*>(stream)->Failed() ? 1 : 0; };
        f.opaque = this;
        return f;
    }

private:
    // Serves what `data`, `length` bytes of the file from `start`, holds at the position.
    bool Copy(const unsigned char* data, size_t length, std::uint64_t start, unsigned char* out, size_t n,
              size_t* done) {
        if (mPos < start || mPos - start >= length) return false;
        const size_t at = static_cast<size_t>(mPos - start);
        const size_t k = std::min(n - *done, length - at);
        std::memcpy(out + *done, data + at, k);
        *done += k;
        mPos += k;
        return true;
    }

    bool Fill() {
        const std::uint64_t start = std::min<std::uint64_t>(mPos, mSize - mFill);
        // Left uninitialised: only the bytes read are ever served.
        if (!mWindow) mWindow.reset(new (std::nothrow) unsigned char[mBlock]);
        if (!mWindow) {
            mError = ENOMEM;
            return false;
        }
        mWindowLength = ReadAt(mWindow.get(), mFill, start);
        mWindowStart = start;
        return mPos - start < mWindowLength;
    }

    size_t ReadAt(unsigned char* out, size_t n, std::uint64_t at) {
        if (oakPackReadObserver observe = gReadObserver.load()) observe();
        size_t done = 0;
        while (done < n) {
            const ssize_t r = ::pread(mFd, out + done, n - done, static_cast<off_t>(at + done));
            if (r < 0 && errno == EINTR) continue;
            if (r < 0) mError = errno;
            if (r <= 0) break;
            done += static_cast<size_t>(r);
        }
        return done;
    }

    int mFd;
    const std::uint64_t mSize;
    size_t mDirect = 0;  // reads this large skip the window
    size_t mBlock = 1;   // what a read that misses takes, at most the file
    const std::vector<unsigned char>* mHeld = nullptr;
    std::uint64_t mHeldStart = 0;
    size_t mFill = 1;
    std::unique_ptr<unsigned char[]> mWindow;
    size_t mWindowLength = 0;
    std::uint64_t mWindowStart = 0;
    std::uint64_t mPos = 0;
    int mError = 0;
};

// An archive open in minizip for loads, over a reader of its own.
struct OpenPack {
    PackReader reader;
    zlib_filefunc64_def functions;
    unzFile zip = nullptr;

    OpenPack(int fd, std::uint64_t size, size_t block, const std::vector<unsigned char>* held,
             std::uint64_t heldStart, const std::string& path)
        : reader(fd, size, block, held, heldStart), functions(reader.Functions()) {
        zip = unzOpen2_64(path.c_str(), &functions);
    }
    ~OpenPack() {
        if (zip) unzClose(zip);
    }
    OpenPack(const OpenPack&) = delete;
    OpenPack& operator=(const OpenPack&) = delete;
};

// The readers of one pack's index kept for the next loads. A reader keeps minizip's
// view of the archive, which depends only on the file indexed, so it outlives the file's
// closing: a file opened again is read at once, without minizip looking for the
// archive's end records anew. While the file is closed, one reader is kept, without the
// memory of its block.
struct PackReaders {
    // Taken and given back only when the lock is free at once: a load never waits for
    // another thread's, it opens a reader of its own.
    std::mutex mutex;
    std::vector<std::unique_ptr<OpenPack>> idle;

    std::unique_ptr<OpenPack> Take() {
        std::unique_lock<std::mutex> lock(mutex, std::try_to_lock);
        if (!lock.owns_lock() || idle.empty()) return nullptr;
        std::unique_ptr<OpenPack> open = std::move(idle.back());
        idle.pop_back();
        return open;
    }

    void GiveBack(std::unique_ptr<OpenPack> open) {
        std::unique_lock<std::mutex> lock(mutex, std::try_to_lock);
        if (lock.owns_lock() && idle.size() < kMaxIdleReaders) idle.push_back(std::move(open));
    }

    // The pack's file closed: readers beyond one go, and the one kept lets go of its block.
    void FileClosed() {
        std::vector<std::unique_ptr<OpenPack>> going;  // closed once the lock is let go
        std::lock_guard<std::mutex> lock(mutex);
        while (idle.size() > 1) {
            going.push_back(std::move(idle.back()));
            idle.pop_back();
        }
        for (auto& open : idle) {
            open->reader.UseFile(-1);
            open->reader.LetGoOfWindow();
        }
    }
};

// A pack's file, open. It closes when the last holder lets go: the list of files kept
// open, or a load still reading it.
struct PackFile {
    const int fd;
    const std::shared_ptr<PackReaders> readers;

    PackFile(int file, std::shared_ptr<PackReaders> kept) : fd(file), readers(std::move(kept)) {}
    ~PackFile() {
        readers->FileClosed();
        ::close(fd);
    }
    PackFile(const PackFile&) = delete;
    PackFile& operator=(const PackFile&) = delete;

    // A reader over this file: one kept from an earlier load, or a new one.
    std::unique_ptr<OpenPack> TakeReader(std::uint64_t size, const std::vector<unsigned char>* held,
                                         std::uint64_t heldStart, const std::string& path) {
        if (std::unique_ptr<OpenPack> open = readers->Take()) {
            open->reader.UseFile(fd);
            return open;
        }
        auto open = std::make_unique<OpenPack>(fd, size, kEntryBlock, held, heldStart, path);
        return open->zip ? std::move(open) : nullptr;
    }
};

}  // namespace

void oakPackSetReadObserver(oakPackReadObserver observer) { gReadObserver.store(observer); }

size_t oakPackSetEntryCeiling(size_t ceiling) { return gEntryCeiling.exchange(ceiling); }

struct oakPackIndex::Impl {
    std::string path;
    FileIdentity identity;
    oakPackRefusal refusal = oakPackRefusal::NotArchive;
    std::uint64_t entryCount = 0;
    size_t ceiling = 0;  // the one it was read under
    std::unordered_map<std::string, unz64_file_pos> entries;
    // The directory and the end record, as they were read, for the loads' readers.
    std::vector<unsigned char> held;
    std::uint64_t heldStart = 0;
    // Readers for loads, kept across the file's closing; after `held`, which they read.
    const std::shared_ptr<PackReaders> readers = std::make_shared<PackReaders>();
    // The file while it is among those kept open, and its place in their list: both
    // belong to that list's lock (OpenFiles).
    std::shared_ptr<PackFile> file;
    std::list<Impl*>::iterator kept;

    Impl(std::string p, const struct stat& st) : path(std::move(p)), identity(st) {}
    ~Impl();

    // The pack's file open, from the files kept open or opened again. Null when it cannot
    // be opened: *changed then says whether the file indexed is no longer there (gone,
    // or another in its place), else `why` says why it cannot be opened now.
    std::shared_ptr<PackFile> File(bool* changed, std::string* why);
};

namespace {

// The pack files kept open between loads: those used last, up to kPackFilesKeptOpen, so
// that attaching any number of packs holds no more files open than that. The lock guards
// only the list: nothing is opened, read or closed under it.
class OpenFiles {
public:
    using Impl = oakPackIndex::Impl;

    // The file of `pack` if it is kept open, now as the one used last.
    std::shared_ptr<PackFile> Take(Impl* pack) {
        std::lock_guard<std::mutex> lock(mMutex);
        if (!pack->file) return nullptr;
        mOrder.splice(mOrder.begin(), mOrder, pack->kept);
        return pack->file;
    }

    // Keeps `file`, just opened for `pack`, as the one used last, and lets go of the one
    // used longest ago beyond the limit. Another thread may have kept one for the pack
    // first: that one is used, and this one closed.
    std::shared_ptr<PackFile> Keep(Impl* pack, std::shared_ptr<PackFile> file) {
        std::vector<std::shared_ptr<PackFile>> closing;  // closed once the lock is let go
        std::lock_guard<std::mutex> lock(mMutex);
        if (pack->file) {
            closing.push_back(std::move(file));
            mOrder.splice(mOrder.begin(), mOrder, pack->kept);
            return pack->file;
        }
        pack->file = file;
        mOrder.push_front(pack);
        pack->kept = mOrder.begin();
        while (mOrder.size() > kPackFilesKeptOpen) {
            Impl* oldest = mOrder.back();
            mOrder.pop_back();
            closing.push_back(std::move(oldest->file));
        }
        return file;
    }

    void Forget(Impl* pack) {
        std::shared_ptr<PackFile> closing;  // closed once the lock is let go
        std::lock_guard<std::mutex> lock(mMutex);
        if (!pack->file) return;
        closing = std::move(pack->file);
        mOrder.erase(pack->kept);
    }

private:
    std::mutex mMutex;
    std::list<Impl*> mOrder;  // used last first
};

// Never destroyed: indexes held by objects that outlive this file's statics still leave it.
OpenFiles& KeptOpen() {
    static OpenFiles* files = new OpenFiles;
    return *files;
}

}  // namespace

oakPackIndex::Impl::~Impl() { KeptOpen().Forget(this); }

std::shared_ptr<PackFile> oakPackIndex::Impl::File(bool* changed, std::string* why) {
    *changed = false;
    if (std::shared_ptr<PackFile> kept = KeptOpen().Take(this)) return kept;
    struct stat st;
    const int fd = OpenRegularFile(path, &st, why);
    if (fd < 0) {
        *changed = NoFileThere(errno);
        return nullptr;
    }
    if (!(FileIdentity(st) == identity)) {
        ::close(fd);
        *changed = true;
        return nullptr;
    }
    return KeptOpen().Keep(this, std::make_shared<PackFile>(fd, readers));
}

oakPackIndex::oakPackIndex(std::unique_ptr<Impl> impl) : mImpl(std::move(impl)) {}
oakPackIndex::~oakPackIndex() = default;

bool oakPackIndex::IsArchive() const { return mImpl->refusal != oakPackRefusal::NotArchive; }

oakPackRefusal oakPackIndex::Refusal() const { return mImpl->refusal; }

std::string oakPackIndex::RefusalText() const {
    switch (mImpl->refusal) {
        case oakPackRefusal::None:
            return std::string();
        case oakPackRefusal::NotArchive:
            return "not a zip archive";
        case oakPackRefusal::TooManyEntries:
            break;
    }
    return "it holds " + std::to_string(mImpl->entryCount) + " entries, more than the " +
           std::to_string(mImpl->ceiling) + " a pack may hold";
}

bool oakPackIndex::Describes(const struct stat& st) const { return mImpl->identity == FileIdentity(st); }

std::shared_ptr<const oakPackIndex> oakPackIndex::Read(const std::string& path, std::string* why,
                                                       bool* unreadable) {
    if (unreadable) *unreadable = false;
    struct stat st;
    const int fd = OpenRegularFile(path, &st, why);
    if (fd < 0) {
        if (unreadable) *unreadable = !NoFileThere(errno);
        return nullptr;
    }
    auto impl = std::make_unique<Impl>(path, st);
    auto file = std::make_shared<PackFile>(fd, impl->readers);
    impl->ceiling = gEntryCeiling.load();
    const std::uint64_t size = static_cast<std::uint64_t>(st.st_size);
    {
        auto opened = std::make_unique<OpenPack>(fd, size, kDirectoryBlock, nullptr, 0, path);
        OpenPack& open = *opened;
        unz_global_info64 global;
        if (open.zip && unzGetGlobalInfo64(open.zip, &global) == UNZ_OK) {
            impl->refusal = oakPackRefusal::None;
            impl->entryCount = global.number_entry;
            // Every entry of a pack is found, or none: a pack beyond the ceiling is refused
            // whole, by the count its end record declares or by the records it really has
            // (minizip reads a count of 0xFFFF as unknown and walks the records to their end).
            const bool known = global.number_entry != 0xFFFF;
            std::uint64_t directory = size, records = 0;
            if (!known || global.number_entry <= impl->ceiling) {
                // The directory is walked in memory: one read brought it in with the end record.
                std::vector<char> name(1 << 16);
                for (int rc = unzGoToFirstFile(open.zip); rc == UNZ_OK; rc = unzGoToNextFile(open.zip)) {
                    // Past the ceiling, records are only counted, for the log.
                    if (++records > impl->ceiling) continue;
                    if (directory == size) directory = unzGetOffset64(open.zip);
                    unz_file_info64 info;
                    unz64_file_pos at;
                    if (unzGetCurrentFileInfo64(open.zip, &info, name.data(), static_cast<uLong>(name.size()), nullptr,
                                                0, nullptr, 0) != UNZ_OK ||
                        unzGetFilePos64(open.zip, &at) != UNZ_OK)
                        continue;
                    const size_t length = std::min<size_t>(info.size_filename, name.size());
                    // The first entry of a name in archive order is the one loads find.
                    impl->entries.emplace(oakPackEntryKey(std::string(name.data(), length)), at);
                }
            }
            if ((known && global.number_entry > impl->ceiling) || records > impl->ceiling) {
                impl->refusal = oakPackRefusal::TooManyEntries;
                if (records > impl->ceiling) impl->entryCount = records;
                impl->entries = {};
            } else {
                impl->held = open.reader.WindowFrom(directory, &impl->heldStart);
            }
        }
        // A read that failed tells nothing of whether the file is an archive: it cannot be
        // read now, and loads must not take it for one that is no pack.
        if (open.reader.Failed()) {
            if (why) *why = std::string("can't read it: ") + std::strerror(open.reader.Error());
            if (unreadable) *unreadable = true;
            return nullptr;
        }
        // The reader that read the directory serves the first load: minizip's view of the
        // archive is made once per index.
        if (open.zip && impl->refusal == oakPackRefusal::None) {
            open.reader.Serve(kEntryBlock, &impl->held, impl->heldStart);
            impl->readers->GiveBack(std::move(opened));
        }
    }
    // A pack that loads look into keeps its file open among those used last.
    if (impl->refusal == oakPackRefusal::None) KeptOpen().Keep(impl.get(), std::move(file));
    return std::shared_ptr<const oakPackIndex>(new oakPackIndex(std::move(impl)));
}

oakPackResult oakPackIndex::Load(const std::string& key, const std::string& password, void** data,
                                 std::uint32_t* size, std::string* why) const {
    auto found = mImpl->entries.find(key);
    if (found == mImpl->entries.end()) return oakPackResult::NotThere;
    bool changed = false;
    const std::shared_ptr<PackFile> file = mImpl->File(&changed, why);
    if (!file) return changed ? oakPackResult::Changed : oakPackResult::Failed;
    const std::uint64_t packSize = static_cast<std::uint64_t>(mImpl->identity.size);
    std::unique_ptr<OpenPack> open = file->TakeReader(packSize, &mImpl->held, mImpl->heldStart, mImpl->path);
    if (!open) return oakPackResult::Failed;
    unz64_file_pos at = found->second;
    unz_file_info64 info;
    oakPackResult result = oakPackResult::Failed;
    // Sizes come from the pack and are checked against it before anything is allocated;
    // a pack that lies about them fails the load.
    if (unzGoToFilePos64(open->zip, &at) == UNZ_OK &&
        unzGetCurrentFileInfo64(open->zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) == UNZ_OK &&
        PlausibleSizes(info, packSize)) {
        // The local header repeats the name and may carry an extra field of its own.
        open->reader.StartLoad(kLocalHeaderBytes + info.size_filename + info.size_file_extra + kLocalExtraSlack +
                               info.compressed_size);
        GrowingBlock buffer(static_cast<size_t>(info.uncompressed_size));
        // The password serves only entries stored encrypted; a pack may hold plain ones too.
        const bool ok = (info.flag & 1) ? ReadEncryptedEntry(open->zip, info, password, &buffer)
                                        : ReadPlainEntry(open->zip, info.uncompressed_size, &buffer);
        if (ok) {
            if (size) *size = static_cast<std::uint32_t>(buffer.Size());
            *data = buffer.Release();
            if (*data) result = oakPackResult::Loaded;
        }
    }
    mImpl->readers->GiveBack(std::move(open));
    return result;
}

std::vector<std::string> oakPackIndex::Keys() const {
    std::vector<std::string> keys;
    keys.reserve(mImpl->entries.size());
    for (const auto& entry : mImpl->entries) keys.push_back(entry.first);
    return keys;
}

oakPackSlot::oakPackSlot(std::string path) : mPath(std::move(path)) {}

std::shared_ptr<const oakPackIndex> oakPackSlot::Current(bool* readNow, std::string* why, bool* unreadable) {
    if (readNow) *readNow = false;
    if (unreadable) *unreadable = false;
    struct stat st;
    const bool there = ::stat(mPath.c_str(), &st) == 0;
    if (!there || !S_ISREG(st.st_mode)) {
        // Nothing is opened that is no regular file: a FIFO's open would wait for a writer.
        const int error = errno;
        if (why) *why = there ? "not a file" : std::strerror(error);
        if (unreadable) *unreadable = !there && !NoFileThere(error);
        std::atomic_store(&mIndex, std::shared_ptr<const oakPackIndex>());
        return nullptr;
    }
    std::shared_ptr<const oakPackIndex> index = std::atomic_load(&mIndex);
    if (!index || !index->Describes(st)) {
        // The index of a file no longer there goes, also when the new one cannot be read now.
        index = oakPackIndex::Read(mPath, why, unreadable);
        std::atomic_store(&mIndex, index);
        if (readNow) *readNow = true;
    }
    if (index && why) *why = index->RefusalText();
    return index;
}
