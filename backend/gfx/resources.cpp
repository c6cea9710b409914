/*
 * Holds the CPU side of the device's resources: format sizes, word buffers and the CPU copies
 * behind textures and buffers. A PixelStore owns a run of 32-bit words together with the function
 * that frees it. A Texture keeps its pixels in one, or reads them back from the device for a lock,
 * and Unlock widens a dirty rectangle and flags an upload. Each resource's GL name goes back to
 * DeviceShared when it is destroyed, and the default-pool count rises in constructors and falls in
 * destructors.
 */
#include "backend/gfx/resources.h"

#include "backend/gfx/device.h"
#include "backend/os/heap.h"
#include "backend/os/kept_blocks.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace backend::gfx {

const char* FormatName(Format f) {
    switch (f) {
    case Format::A8R8G8B8: return "A8R8G8B8";
    case Format::X8R8G8B8: return "X8R8G8B8";
    case Format::R8G8B8: return "R8G8B8";
    case Format::R5G6B5: return "R5G6B5";
    case Format::X1R5G5B5: return "X1R5G5B5";
    case Format::A1R5G5B5: return "A1R5G5B5";
    case Format::A4R4G4B4: return "A4R4G4B4";
    case Format::DXT1: return "DXT1";
    case Format::DXT3: return "DXT3";
    case Format::DXT5: return "DXT5";
    default: return "UNKNOWN";
    }
}

bool IsCompressed(Format f) { return f == Format::DXT1 || f == Format::DXT3 || f == Format::DXT5; }

// Negative sizes clamp to zero, and DXT sizes round up to whole 4x4 blocks: a 5x3 DXT1 level is 2
// x 1 blocks x 8 = 16 bytes. An unknown format gives 0.
std::size_t LevelBytes(Format f, int width, int height) {
    std::size_t w = static_cast<std::size_t>(std::max(width, 0));
    std::size_t h = static_cast<std::size_t>(std::max(height, 0));
    std::size_t bw = (w + 3) / 4, bh = (h + 3) / 4;
    switch (f) {
    case Format::A8R8G8B8:
    case Format::X8R8G8B8: return w * h * 4;
    case Format::R8G8B8: return w * h * 3;
    case Format::R5G6B5:
    case Format::X1R5G5B5:
    case Format::A1R5G5B5:
    case Format::A4R4G4B4: return w * h * 2;
    case Format::DXT1: return bw * bh * 8;
    case Format::DXT3:
    case Format::DXT5: return bw * bh * 16;
    default: return 0;
    }
}

namespace detail {
// `list` selects which dead-name list receives the name, and name 0 is skipped. The push happens
// under the mutex because destructors may run on any thread.
void DeviceShared::Discard(std::vector<unsigned> DeviceShared::*list, unsigned name) {
    if (!name) return;
    std::lock_guard<std::mutex> lock(mutex);
    // Without a device its context, and every name in it, is already gone.
    if (alive) (this->*list).push_back(name);
}

// The thread test needs no lock because glThread is only compared here. The mutex guards `alive`
// and `device`.
Device* DeviceShared::DeviceOnThisThread() {
    if (std::this_thread::get_id() != glThread) return nullptr;
    std::lock_guard<std::mutex> lock(mutex);
    // The device goes on its own thread, so once seen here it stays for the caller.
    return alive ? device : nullptr;
}
}  // namespace detail

// ---- PixelStore ----

namespace {
// Counts successful Allocate calls and nothing else. It is relaxed because it is only a tally.
std::atomic<std::uint64_t> gPixelStores{0};
}  // namespace

std::uint64_t PixelStore::Allocations() { return gPixelStores.load(std::memory_order_relaxed); }

// Clearing first means a failed allocation leaves the store empty. A count of zero fails, and so
// does one above SIZE_MAX / 4, whose byte size would overflow.
bool PixelStore::Allocate(std::size_t count, bool zeroed) {
    Clear();
    if (!count || count > SIZE_MAX / 4) return false;
    // calloc takes fresh pages as the system zeroed them instead of writing them again. A
    // store its loader fills whole (a decoded picture, a read-back) may take the pages a
    // store freed just before, instead of a fresh mapping of its own (kept_blocks.h).
    const bool reused = !zeroed && count * 4 >= backend::os::kLargeBlockBytes;
    // The release function must match the source of the memory: calloc and malloc pair with free,
    // and TakeBlock pairs with GiveBackBlock.
    void* p = zeroed ? std::calloc(count, 4) : reused ? backend::os::TakeBlock(count * 4) : std::malloc(count * 4);
    if (!p) return false;
    mWords = static_cast<std::uint32_t*>(p);
    mCount = count;
    mRelease = reused ? &backend::os::GiveBackBlock : &std::free;
    gPixelStores.fetch_add(1, std::memory_order_relaxed);
    return true;
}

// Takes ownership of `words`. A null pointer yields a count of 0, and a null `release` means Clear
// will never free the words.
void PixelStore::Adopt(std::uint32_t* words, std::size_t count, Release release) {
    Clear();
    mWords = words;
    mCount = words ? count : 0;
    mRelease = release;
}

void PixelStore::Clear() {
    if (mWords && mRelease) mRelease(mWords);
    mWords = nullptr;
    mCount = 0;
    mRelease = nullptr;
}

// ---- Texture ----

Texture::Texture(std::shared_ptr<detail::DeviceShared> shared, int width, int height, int levels, Format format,
                 Pool pool, bool renderTarget, bool uninitialised, PixelStore* adopt)
    : mShared(std::move(shared)), mWidth(width), mHeight(height), mLevels(levels), mFormat(format), mPool(pool),
      mRenderTarget(renderTarget) {
    // Compressed textures get zeroed block bytes. Adopting swaps the caller's store into this one,
    // and render targets get no CPU copy at all. An uninitialised texture skips the zero fill.
    if (IsCompressed(format)) mBlocks.assign(LevelBytes(format, width, height), 0);
    else if (adopt) mPixels.Swap(*adopt);
    else if (!renderTarget) mPixels.Allocate(static_cast<std::size_t>(width) * height, !uninitialised);
    // defaultPoolLive counts live default-pool objects, and the destructor takes each one back
    // off.
    if (pool == Pool::Default) ++mShared->defaultPoolLive;
}

Texture::~Texture() {
    if (mPool == Pool::Default) --mShared->defaultPoolLive;
    mShared->Discard(&detail::DeviceShared::deadTextures, mGLName);
}

// Only 32-bit textures that are neither in the default pool nor render targets can be locked, and
// only one lock can be held at a time. The rectangle is half-open: the whole texture is {0, 0,
// width, height}.
bool Texture::Lock(const LockRect* rect, bool readOnly, LockedRect* out) {
    if (!out) return false;
    if (mPool == Pool::Default || mRenderTarget) return false;
    if (mFormat != Format::A8R8G8B8 && mFormat != Format::X8R8G8B8) return false;
    LockRect r = rect ? *rect : LockRect{0, 0, mWidth, mHeight};
    if (r.left < 0 || r.top < 0 || r.right > mWidth || r.bottom > mHeight || r.left >= r.right ||
        r.top >= r.bottom)
        return false;
    std::lock_guard<std::mutex> lock(mMutex);
    if (mLocked) return false;
    std::uint32_t* first = nullptr;
    int pitchWords = mWidth;
    // A CPU copy is locked in place, with a pitch of one texture row: width words, or width * 4
    // bytes.
    if (!mPixels.empty()) first = &mPixels[static_cast<std::size_t>(r.top) * mWidth + r.left];
    else first = ReadBackForLock(r, readOnly, &pitchWords);
    if (!first) return false;
    mLocked = true;
    mLockReadOnly = readOnly;
    mLockRect = r;
    out->bits = first;
    out->pitch = pitchWords * 4;
    return true;
}

// Chooses one of three copies. A small read-only lock reuses a cached band of rows, a larger
// read-only lock gets its own rectangle copy, and a writable lock reads the whole texture into
// mPixels.
std::uint32_t* Texture::ReadBackForLock(const LockRect& r, bool readOnly, int* pitchWords) {
    // Only the rendering thread reaches GL's copy. Nothing else locks a texture once it
    // has been drawn: the loader thread locks what it has just made.
    Device* device = mShared->DeviceOnThisThread();
    if (!device) return nullptr;
    const std::size_t pitch = static_cast<std::size_t>(mWidth);
    if (readOnly && r.bottom - r.top <= kBandRows) {
        // Within one band of whole rows, so the lock's rows are a texture row apart.
        const int top = std::min(r.top - r.top % kBandRows, std::max(0, mHeight - kBandRows));
        // A rectangle that straddles two bands falls through to the rectangle copy.
        if (r.bottom <= top + kBandRows) {
            if (mBandTop != top) {
                const int rows = std::min(kBandRows, mHeight - top);
                // The band is marked invalid before refilling, so a failed read leaves no band
                // that claims the new rows.
                mBandTop = -1;
                // The buffer is reallocated only when the row count changes, which happens when
                // the texture is shorter than one band.
                if (mBand.size() != pitch * static_cast<std::size_t>(rows) &&
                    !mBand.Allocate(pitch * static_cast<std::size_t>(rows), false))
                    return nullptr;
                if (!device->ReadTexture(this, LockRect{0, top, mWidth, top + rows}, mBand.data(), mWidth)) {
                    mBand.Clear();
                    return nullptr;
                }
                mBandTop = top;
            }
            *pitchWords = mWidth;
            return &mBand[static_cast<std::size_t>(r.top - top) * pitch + r.left];
        }
    }
    if (readOnly) {
        // Rows stay a texture row apart, as in the whole copy; only the rectangle is read.
        const std::size_t words = static_cast<std::size_t>(r.bottom - r.top - 1) * pitch + (r.right - r.left);
        if (!mLockCopy.Allocate(words, false)) return nullptr;
        if (!device->ReadTexture(this, r, mLockCopy.data(), mWidth)) {
            mLockCopy.Clear();
            return nullptr;
        }
        *pitchWords = mWidth;
        return mLockCopy.data();
    }
    // From now on the CPU copy is the texture's, and the band would go stale.
    mBand.Clear();
    mBandTop = -1;
    if (!mPixels.Allocate(pitch * static_cast<std::size_t>(mHeight), false)) return nullptr;
    if (!device->ReadTexture(this, LockRect{0, 0, mWidth, mHeight}, mPixels.data(), mWidth)) {
        mPixels.Clear();
        return nullptr;
    }
    mKeepCpuCopy = true;
    *pitchWords = mWidth;
    return &mPixels[static_cast<std::size_t>(r.top) * pitch + r.left];
}

// The band is always dropped. The full copy is freed only for a managed, unlocked texture that is
// not a render target and has no kept copy. The swap releases the vector's capacity, not just its
// contents.
void Texture::DropCpuCopy() {
    // GL's copy has just changed.
    mBand.Clear();
    mBandTop = -1;
    if (mKeepCpuCopy || mLocked || mPool != Pool::Managed || mRenderTarget) return;
    mPixels.Clear();
    std::vector<std::uint8_t>().swap(mBlocks);
}

bool Texture::HasCpuCopy() {
    std::lock_guard<std::mutex> lock(mMutex);
    return !mPixels.empty() || !mBlocks.empty();
}

// Freeing mLockCopy here makes a read-only lock's pointer invalid after Unlock. A writable lock
// grows the dirty rectangle to the union: {0,0,10,10} followed by {20,5,30,8} gives {0,0,30,10}.
void Texture::Unlock() {
    std::lock_guard<std::mutex> lock(mMutex);
    if (!mLocked) return;
    mLocked = false;
    mLockCopy.Clear();
    if (mLockReadOnly) return;
    if (!mHasDirty) {
        mDirty = mLockRect;
        mHasDirty = true;
    } else {
        mDirty.left = std::min(mDirty.left, mLockRect.left);
        mDirty.top = std::min(mDirty.top, mLockRect.top);
        mDirty.right = std::max(mDirty.right, mLockRect.right);
        mDirty.bottom = std::max(mDirty.bottom, mLockRect.bottom);
    }
    mNeedsUpload = true;
}

// Marks the whole texture for upload, but only while a CPU copy exists to upload from.
void Texture::Touch() {
    std::lock_guard<std::mutex> lock(mMutex);
    // GL's copy is the whole texture already.
    if (mPixels.empty() && mBlocks.empty()) return;
    mDirty = LockRect{0, 0, mWidth, mHeight};
    mHasDirty = true;
    mNeedsUpload = true;
}

// ---- DepthSurface ----

DepthSurface::DepthSurface(std::shared_ptr<detail::DeviceShared> shared, int width, int height, bool stencil,
                           bool counted)
    : mShared(std::move(shared)), mWidth(width), mHeight(height), mStencil(stencil), mCounted(counted) {
    // Only surfaces constructed with `counted` take part in the default-pool count.
    if (mCounted) ++mShared->defaultPoolLive;
}

DepthSurface::~DepthSurface() {
    if (mCounted) --mShared->defaultPoolLive;
    mShared->Discard(&detail::DeviceShared::deadRenderbuffers, mGLName);
}

// ---- VertexBuffer ----

VertexBuffer::VertexBuffer(std::shared_ptr<detail::DeviceShared> shared, std::size_t bytes)
    : mShared(std::move(shared)), mData(bytes, 0) {
    ++mShared->defaultPoolLive;
}

VertexBuffer::~VertexBuffer() {
    --mShared->defaultPoolLive;
    mShared->Discard(&detail::DeviceShared::deadBuffers, mGLName);
}

void* VertexBuffer::Lock(std::size_t offset, std::size_t size) {
    // A size of 0 means no end check, so an offset equal to the size is allowed. With 100 bytes,
    // offset 80 and size 30 fail because 110 > 100.
    if (mLocked || offset > mData.size() || (size && offset + size > mData.size())) return nullptr;
    mLocked = true;
    return mData.data() + offset;
}

void VertexBuffer::Unlock() {
    if (!mLocked) return;
    mLocked = false;
    mDirty = true;
}

// ---- IndexBuffer ----

IndexBuffer::IndexBuffer(std::shared_ptr<detail::DeviceShared> shared, std::size_t count)
    : mShared(std::move(shared)), mData(count, 0) {
    ++mShared->defaultPoolLive;
}

IndexBuffer::~IndexBuffer() {
    --mShared->defaultPoolLive;
    mShared->Discard(&detail::DeviceShared::deadBuffers, mGLName);
}

// The whole index array is handed out, and only one lock can be held at a time.
std::uint16_t* IndexBuffer::Lock() {
    if (mLocked) return nullptr;
    mLocked = true;
    return mData.data();
}

void IndexBuffer::Unlock() {
    if (!mLocked) return;
    mLocked = false;
    mDirty = true;
    // Indices may have changed under the lock, so whatever was known about quads has to be worked
    // out again.
    mQuadsKnown = false;
}

}  // namespace backend::gfx
