// Bytes that a decoder reads: a file on disk or a block of memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "backend/audio/ref_ptr.h"

namespace backend::audio {

class File : public RefCounted {
public:
    enum class Origin { Begin, Current, End };
    // Bytes read, 0 at the end.
    virtual std::size_t Read(void* buffer, std::size_t size) = 0;
    virtual bool Seek(std::int64_t offset, Origin origin) = 0;
    virtual std::int64_t Tell() const = 0;
    virtual std::int64_t Size() const = 0;
};
using FilePtr = RefPtr<File>;

// Null when the file cannot be opened for reading.
FilePtr OpenDiskFile(const std::string& path);
// Reads from memory the caller keeps alive for as long as the file is used.
FilePtr OpenMemoryFile(const void* data, std::size_t size);
// Takes the bytes over.
FilePtr OpenMemoryFile(std::vector<unsigned char> bytes);

}  // namespace backend::audio
