// Entries of zip packs: found by name, checked against the pack, and read into a
// block of memory that only follows the bytes that really arrive.
#include "platform/oak/oak_pack.h"

#include <sys/stat.h>
#include <unzip.h>
#include <zlib.h>
// minizip's crypt code is C; C++17 has no "register".
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wregister"
#include <minizip/crypt.h>
#pragma GCC diagnostic pop

#include <algorithm>
#include <cstdlib>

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

// Looks for the entry in one pack; an archive that cannot be opened has nothing.
}  // namespace

oakPackResult oakLoadFromPack(const std::string& packPath, const std::string& password, const std::string& key,
                        void** data, std::uint32_t* size) {
    struct stat st;
    if (::stat(packPath.c_str(), &st) != 0) return oakPackResult::NotThere;
    const std::uint64_t packSize = static_cast<std::uint64_t>(st.st_size);
    unzFile zip = unzOpen64(packPath.c_str());
    if (!zip) return oakPackResult::NotThere;
    oakPackResult result = oakPackResult::NotThere;
    for (int rc = unzGoToFirstFile(zip); rc == UNZ_OK; rc = unzGoToNextFile(zip)) {
        unz_file_info64 info;
        if (unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) continue;
        std::string entry(info.size_filename, '\0');
        if (unzGetCurrentFileInfo64(zip, &info, &entry[0], static_cast<uLong>(entry.size()), nullptr, 0, nullptr,
                                    0) != UNZ_OK)
            continue;
        if (oakPackEntryKey(entry) != key) continue;

        // Sizes come from the pack and are checked against it before anything is
        // allocated; a pack that lies about them fails the load.
        result = oakPackResult::Failed;
        if (!PlausibleSizes(info, packSize)) break;
        GrowingBlock buffer(static_cast<size_t>(info.uncompressed_size));
        // The password serves only entries stored encrypted; a pack may hold plain ones too.
        bool ok = (info.flag & 1) ? ReadEncryptedEntry(zip, info, password, &buffer)
                                  : ReadPlainEntry(zip, info.uncompressed_size, &buffer);
        if (ok) {
            if (size) *size = static_cast<std::uint32_t>(buffer.Size());
            *data = buffer.Release();
            result = *data ? oakPackResult::Loaded : oakPackResult::Failed;
        }
        break;
    }
    unzClose(zip);
    return result;
}

