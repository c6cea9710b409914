// The device's resources: textures, depth surfaces, vertex and index buffers.
//
// A resource starts with its contents in CPU memory. Locks read and write that copy;
// the device uploads it to GL when it next draws with the resource, on the thread
// that renders. Creating, filling and locking a texture therefore never touches GL,
// so a loader thread can do it while the main thread draws.
//
// Once a texture has been drawn, GL's copy is the only one kept: pictures are loaded
// once and drawn many times, and a second copy of every one of them would double the
// memory they take. A later lock reads GL's copy back on the rendering thread (a
// read-only lock just the rectangle it asks for); a texture locked for writing after
// that keeps its CPU copy from then on, as one rewritten every frame (a video) should.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace backend::gfx {

class Device;
class Texture;

enum class Format {
    Unknown,
    A8R8G8B8,
    X8R8G8B8,
    R8G8B8,
    R5G6B5,
    X1R5G5B5,
    A1R5G5B5,
    A4R4G4B4,
    DXT1,
    DXT3,
    DXT5,
};

// The format's usual name ("A8R8G8B8", ...), "UNKNOWN" for Unknown.
const char* FormatName(Format f);
bool IsCompressed(Format f);
// Bytes of one level of that size in that format.
std::size_t LevelBytes(Format f, int width, int height);

// Managed resources survive a device reset; default-pool ones must be released
// before the device can be reset and built again afterwards.
enum class Pool { Managed, Default };

struct LockRect {
    int left, top, right, bottom;
};

struct LockedRect {
    void* bits;  // the first byte of the locked area
    int pitch;   // bytes from one row to the next
};

namespace detail {
// What resources share with the device that made them: GL names to delete on the
// rendering thread, and the count of live default-pool resources.
struct DeviceShared {
    std::mutex mutex;
    bool alive = true;
    std::vector<unsigned> deadTextures;
    std::vector<unsigned> deadBuffers;
    std::vector<unsigned> deadRenderbuffers;
    std::atomic<int> defaultPoolLive{0};
    // The device while it lives (under the mutex), and the thread its GL context is used on.
    Device* device = nullptr;
    std::thread::id glThread;

    void Discard(std::vector<unsigned> DeviceShared::*list, unsigned name);
    // The device, when called on its GL thread while it lives; null otherwise.
    Device* DeviceOnThisThread();
};
}  // namespace detail

// Level 0 of a 32-bit texture: ARGB words, row after row. It can take over memory a
// decoder allocated, so an image decoded at the texture's size and layout becomes
// the texture's pixels where it lies, without a copy.
class PixelStore {
public:
    using Release = void (*)(void*);
    PixelStore() = default;
    ~PixelStore() { Clear(); }
    PixelStore(const PixelStore&) = delete;
    PixelStore& operator=(const PixelStore&) = delete;

    // `count` words, zeroed or left as they are (for a loader about to write them all).
    // False when the memory cannot be had; the store is then empty.
    bool Allocate(std::size_t count, bool zeroed);
    // Stores allocated by Allocate in this process so far (adopted memory not counted):
    // how a loader is seen to make no store it then throws away.
    static std::uint64_t Allocations();
    // Takes `count` words at `words`, to be given back through `release`.
    void Adopt(std::uint32_t* words, std::size_t count, Release release);
    void Clear();
    void Swap(PixelStore& other) {
        std::swap(mWords, other.mWords);
        std::swap(mCount, other.mCount);
        std::swap(mRelease, other.mRelease);
    }

    std::uint32_t* data() { return mWords; }
    const std::uint32_t* data() const { return mWords; }
    std::size_t size() const { return mCount; }
    bool empty() const { return mCount == 0; }
    std::uint32_t& operator[](std::size_t i) { return mWords[i]; }
    const std::uint32_t& operator[](std::size_t i) const { return mWords[i]; }

private:
    std::uint32_t* mWords = nullptr;
    std::size_t mCount = 0;
    Release mRelease = nullptr;
};

class Texture {
public:
    ~Texture();
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;

    int Width() const { return mWidth; }
    int Height() const { return mHeight; }
    int Levels() const { return mLevels; }
    Format GetFormat() const { return mFormat; }
    Pool GetPool() const { return mPool; }
    bool IsRenderTarget() const { return mRenderTarget; }
    // Bytes of level 0.
    std::size_t LevelSize() const { return LevelBytes(mFormat, mWidth, mHeight); }

    // Locks a rectangle of level 0 (null: all of it). Only 32-bit textures outside
    // the default pool can be locked, one lock at a time, inside their bounds.
    bool Lock(const LockRect* rect, bool readOnly, LockedRect* out);
    void Unlock();

    // Level 0 as ARGB words, row after row; for loaders filling a texture nobody
    // draws yet. Empty for compressed textures. A texture made for a loader to fill
    // (Device::CreateTexture with `uninitialised`) holds whatever the memory held.
    PixelStore& Pixels() { return mPixels; }
    // Level 0 as 4x4 blocks; for loaders of compressed textures.
    std::vector<std::uint8_t>& Blocks() { return mBlocks; }
    // Marks the whole level as changed after a loader filled it.
    void Touch();
    // Whether level 0 is held in CPU memory beside GL's copy (see the top of this file).
    bool HasCpuCopy();

private:
    friend class Device;
    // With `adopt`, level 0 is taken from it instead of allocated.
    Texture(std::shared_ptr<detail::DeviceShared> shared, int width, int height, int levels, Format format,
            Pool pool, bool renderTarget, bool uninitialised, PixelStore* adopt = nullptr);

    std::shared_ptr<detail::DeviceShared> mShared;
    int mWidth, mHeight, mLevels;
    Format mFormat;
    Pool mPool;
    bool mRenderTarget;

    // Reads GL's copy back for a lock of `r`; mMutex held.
    std::uint32_t* ReadBackForLock(const LockRect& r, bool readOnly, int* pitchWords);
    // After an upload: lets the CPU copy go unless the texture is rewritten; mMutex held.
    void DropCpuCopy();

    PixelStore mPixels;
    std::vector<std::uint8_t> mBlocks;
    // The rectangle a read-only lock read back from GL, freed by the unlock.
    PixelStore mLockCopy;
    // Rows [mBandTop, mBandTop + kBandRows) of GL's copy, whole, kept for the next
    // read-only locks within them: hit tests lock one texel at a time, many near each
    // other. Dropped when the texture changes.
    static constexpr int kBandRows = 8;
    PixelStore mBand;
    int mBandTop = -1;
    // Locked for writing after GL took the only copy: keeps the CPU copy from then on.
    bool mKeepCpuCopy = false;

    std::mutex mMutex;
    bool mLocked = false;
    bool mLockReadOnly = false;
    LockRect mLockRect{};
    // Area changed since the last upload.
    bool mHasDirty = false;
    LockRect mDirty{};
    std::atomic<bool> mNeedsUpload{true};

    // Rendering thread only.
    unsigned mGLName = 0;
};

// A depth (and, for the back buffer's, stencil) buffer.
class DepthSurface {
public:
    ~DepthSurface();
    DepthSurface(const DepthSurface&) = delete;
    DepthSurface& operator=(const DepthSurface&) = delete;
    int Width() const { return mWidth; }
    int Height() const { return mHeight; }
    bool HasStencil() const { return mStencil; }

private:
    friend class Device;
    DepthSurface(std::shared_ptr<detail::DeviceShared> shared, int width, int height, bool stencil, bool counted);

    std::shared_ptr<detail::DeviceShared> mShared;
    int mWidth, mHeight;
    bool mStencil;
    bool mCounted;
    unsigned mGLName = 0;
};

class VertexBuffer {
public:
    ~VertexBuffer();
    VertexBuffer(const VertexBuffer&) = delete;
    VertexBuffer& operator=(const VertexBuffer&) = delete;
    std::size_t Size() const { return mData.size(); }

    // Locks `size` bytes from `offset` (size 0: to the end); null when already locked.
    void* Lock(std::size_t offset = 0, std::size_t size = 0);
    void Unlock();
    bool IsLocked() const { return mLocked; }

private:
    friend class Device;
    VertexBuffer(std::shared_ptr<detail::DeviceShared> shared, std::size_t bytes);

    std::shared_ptr<detail::DeviceShared> mShared;
    std::vector<std::uint8_t> mData;
    bool mLocked = false;
    bool mDirty = true;
    unsigned mGLName = 0;
};

class IndexBuffer {
public:
    ~IndexBuffer();
    IndexBuffer(const IndexBuffer&) = delete;
    IndexBuffer& operator=(const IndexBuffer&) = delete;
    std::size_t Count() const { return mData.size(); }

    std::uint16_t* Lock();
    void Unlock();

private:
    friend class Device;
    IndexBuffer(std::shared_ptr<detail::DeviceShared> shared, std::size_t count);

    std::shared_ptr<detail::DeviceShared> mShared;
    std::vector<std::uint16_t> mData;
    bool mLocked = false;
    bool mDirty = true;
    // Whether the contents are the quad pattern (0, 1, 2, 2, 3, 0, then the same from 4,
    // ...); worked out once after each change.
    bool mQuadsKnown = false;
    bool mQuads = false;
    unsigned mGLName = 0;
};

}  // namespace backend::gfx
