// Whole-file replacement that never leaves a half-written file behind: the new
// contents go into a private neighbour of a name no other writer shares, reach the
// disk, and are renamed over the old file, which keeps its permissions; the folder
// is flushed after the rename. A failure leaves the old file as it was. Stale temporary
// files of this naming that a killed writer left in the folder are removed first.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

namespace backend::os {

// Replaces (or creates) the file at path with data. False on failure, with the
// reason in *reason. A pipe, device or socket at path (links followed) is not replaced
// by a file: the save fails with "not a regular file" and leaves it as it is, errno
// EINVAL; a folder there fails with errno EISDIR.
bool ReplaceFileContents(const std::string& path, const std::string& data, std::string* reason = nullptr);

// Replaces (or creates) the file at to with a copy of the regular file at from.
bool ReplaceFileWithCopy(const std::string& from, const std::string& to, std::string* reason = nullptr);

// Opens the regular file at path for reading, with its status in *st; -1 for anything
// else, errno saying why (EISDIR for a folder, EINVAL for a pipe, device or socket). The
// open never waits: a pipe or device in the file's place must not hold the caller up.
int OpenRegularFileForReading(const std::string& path, struct stat* st);

// The same open, as a stdio stream ("rb") for readers that want one: null for anything
// but a regular file, with errno saying why as above. *st, when given, gets its status.
std::FILE* OpenRegularFileStream(const std::string& path, struct stat* st = nullptr);

// Opens the regular file at path for writing, with the open's flags (O_WRONLY or O_RDWR,
// and O_CREAT, O_TRUNC, O_APPEND, O_EXCL as the writer wants them) and the permissions
// of a file it creates; *st, when given, gets its status. -1 for anything but a regular
// file, errno saying why as for reading (EISDIR for a folder, EINVAL for a pipe, device or
// socket), and such a file is left as it was. The open never waits: a pipe without a
// reader fails at once, and one with a reader is refused as well.
int OpenRegularFileForWriting(const std::string& path, int flags, mode_t mode = 0666, struct stat* st = nullptr);

// The whole of a file, as ReadRegularFile reads it: a block of the heap of the file's
// size that nothing fills before the read does. (A std::string is filled with zeros when
// it is sized, a pass over the whole block before the read makes its own.) The contents
// are always followed by kZeroTail zero bytes, so that a reader of C strings takes them
// as they are: TinyXML among them, which looks up to three bytes past the lead byte of a
// UTF-8 sequence, even of one that ends the text. Moved, never copied.
class FileBlock {
public:
    static constexpr std::size_t kZeroTail = 4;

    FileBlock() noexcept = default;
    FileBlock(FileBlock&& other) noexcept;
    FileBlock& operator=(FileBlock&& other) noexcept;
    FileBlock(const FileBlock&) = delete;
    FileBlock& operator=(const FileBlock&) = delete;
    ~FileBlock();

    // The contents, for a reader that changes them in place (only ever shortening them,
    // through truncate).
    char* data() noexcept { return mBytes ? mBytes : mNoBytes; }
    // The contents, followed by kZeroTail zero bytes.
    const char* data() const noexcept { return mBytes ? mBytes : mNoBytes; }
    const char* c_str() const noexcept { return data(); }
    std::size_t size() const noexcept { return mSize; }
    bool empty() const noexcept { return mSize == 0; }
    // The bytes of contents the block has room for: the file's size, unless the file
    // changed its size while it was read.
    std::size_t capacity() const noexcept { return mCapacity; }
    std::string_view view() const noexcept { return std::string_view(data(), mSize); }

    // Keeps the first size bytes (no more than it holds), the zero bytes after them.
    void truncate(std::size_t size) noexcept;

private:
    friend bool ReadRegularFile(const std::string& path, FileBlock* block, std::string* reason, std::size_t ceiling);

    char* mBytes = nullptr;  // malloc's, mCapacity + kZeroTail bytes
    std::size_t mSize = 0;
    std::size_t mCapacity = 0;
    // What an empty block shows: the zero bytes alone.
    char mNoBytes[kZeroTail] = {};
};

// Reads the whole of the regular file at path into *block, with one read of the file's
// size into a block of that size. A pipe, device or folder in its place is refused at
// once, never waited on. False on failure, *block as it was, with the reason in *reason
// and in errno (EISDIR for a folder, EINVAL for a pipe, device or socket, ENOMEM when no
// block of the file's size can be had). The file is read to its end, also when its size
// changes while it is read. A file of more than `ceiling` bytes, at the start or at any
// time while it is read, is refused with EFBIG: a reader that knows how large its files
// can sensibly be holds no more than that, however large the file.
bool ReadRegularFile(const std::string& path, FileBlock* block, std::string* reason = nullptr,
                     std::size_t ceiling = static_cast<std::size_t>(-1));

// Hands the contents of the regular file at path to `take` piece by piece, in order, as
// they are read: for readers that work through a file without holding the whole of it.
// Refused at once like ReadRegularFile for anything but a regular file. False when it
// cannot be opened or read (the reason in *reason and in errno) or when `take` returns
// false for a piece, which ends the reading; what `take` throws reaches the caller.
bool ReadRegularFileInPieces(const std::string& path, const std::function<bool(const char*, std::size_t)>& take,
                             std::string* reason = nullptr);

// Whether a file name is one of the temporary files these functions make.
bool IsReplacementTemporaryName(const std::string& name);

// Removes from the folder (not from folders inside it) the temporary files these
// functions made that are at least a minute old: those that writers killed in the middle
// of a save left. Younger ones may belong to a save still running, in this program or in
// another copy of it on the same folder, and stay. Every write into a folder sweeps it so
// first; a program's start does too, for the folders it writes to. Only this user's
// regular files with names of exactly that form go; nothing else is touched. Returns how
// many were removed.
int RemoveStaleTemporaryFiles(const std::string& folder);

// Logs written in place. A log must end with a whole entry after every write, also when
// the write fails part way (a full disk, a file-size limit, an I/O error): the bytes it
// left are cut off again. Positioned writes, no buffering: what returned is on the file.

// Writes all of data at offset at of the open file. 0, or the errno of the failure (a
// write that made no progress counts as ENOSPC); *written gets how many bytes went in.
int WriteAllAt(int fd, off_t at, std::string_view data, std::size_t* written = nullptr);

// Ends the file at offset at with the first of endings that can be written there whole,
// and cuts off whatever lay behind it; when none can, the file ends at at. Each ending is
// written over bytes already on the file before the file is cut, so the closing text
// that lay there before finds its room again. Which ending was written, or -1.
int EndFileAt(int fd, off_t at, std::initializer_list<std::string_view> endings);

}  // namespace backend::os
