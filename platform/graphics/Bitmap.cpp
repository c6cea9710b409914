/*
 * Implements a 32-bit bitmap that either owns calloc'd pixels or wraps caller memory, plus free
 * functions that tie it to core textures. Pixels are stored row after row with a stride of the
 * allocated width, and the visible width and height are always clamped into the allocated size.
 * mOwned decides whether FreePixels releases the memory. FromTexture and the pad and copy helpers
 * lock a texture and then attach or copy its memory; a lock must be followed by Detach and then
 * Texture_Unlock, as UnlockTextureBitmap does.
 */
#include "platform/graphics/Bitmap.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/helpers/oakSprite.h"
#include "platform/oak/oak_impl.h"

namespace Graphics {

namespace {

// The one core; the helpers do nothing before it exists.
OAK* Core() { return OAK_Impl::Instance(); }

// Both size pairs the core reports for one texture: the image size (true flag) and the allocated
// texture size (false flag). The gap between them is the border that ExtendEdges writes into.
struct STextureSizes {
    std::int32_t width = 0, height = 0;            // of the image
    std::int32_t allocWidth = 0, allocHeight = 0;  // of the texture
};

STextureSizes SizesOf(OAK* oak, HTEXTURE texture) {
    STextureSizes s;
    s.width = oak->Texture_GetWidth(texture, true);
    s.height = oak->Texture_GetHeight(texture, true);
    s.allocWidth = oak->Texture_GetWidth(texture, false);
    s.allocHeight = oak->Texture_GetHeight(texture, false);
    return s;
}

}  // namespace

TBitmap_t::TBitmap_t() = default;

TBitmap_t::~TBitmap_t() { Clear(); }

// Frees only memory the bitmap allocated itself; attached memory is just dropped. The sizes are
// left for the caller to reset.
void TBitmap_t::FreePixels() {
    if (mOwned) std::free(mPixels);
    mPixels = nullptr;
    mOwned = false;
}

void TBitmap_t::Clear() {
    FreePixels();
    mWidth = mHeight = mAllocWidth = mAllocHeight = 0;
}

// Reallocates only when the allocated pixel count changes or there is no buffer. The same count in
// another shape, such as 4x8 to 8x4, reuses the buffer and keeps its old contents, and an attached
// buffer of equal count stays attached. A new buffer is zeroed by calloc.
void TBitmap_t::Resize(std::int32_t width, std::int32_t height, std::int32_t allocWidth, std::int32_t allocHeight) {
    // Negative allocation sizes become 0, so the product below is never negative.
    allocWidth = std::max(allocWidth, 0);
    allocHeight = std::max(allocHeight, 0);
    // Multiplies in 64 bits so two int32 sizes cannot overflow; for example, 70000 x 70000 is
    // 4.9e9 pixels.
    const std::uint64_t count = static_cast<std::uint64_t>(allocWidth) * static_cast<std::uint64_t>(allocHeight);
    const std::uint64_t current =
        static_cast<std::uint64_t>(mAllocWidth) * static_cast<std::uint64_t>(mAllocHeight);
    if (count != current || !mPixels) {
        Clear();
        // A size whose byte count does not fit in 32 bits is not allocated.
        if (count > 0 && count * sizeof(TColor) <= 0xFFFFFFFFull) {
            mPixels = static_cast<TColor*>(std::calloc(static_cast<std::size_t>(count), sizeof(TColor)));
            mOwned = mPixels != nullptr;
        }
    }
    // A zero area, or an allocation that was refused or failed, leaves the bitmap empty with every
    // size at zero.
    if (!mPixels) {
        mWidth = mHeight = mAllocWidth = mAllocHeight = 0;
        return;
    }
    // The visible size is clamped to 0..allocated; for example, Resize(300, 10, 256, 16) gives a
    // width of 256.
    mWidth = std::max(0, std::min(width, allocWidth));
    mHeight = std::max(0, std::min(height, allocHeight));
    mAllocWidth = allocWidth;
    mAllocHeight = allocHeight;
}

// While the allocated width matches, only the visible width changes. Otherwise Resize runs with
// the current heights, and it reallocates, losing the contents, when the pixel count changes.
void TBitmap_t::SetWidth(std::int32_t width, std::int32_t allocWidth) {
    if (allocWidth == mAllocWidth)
        mWidth = std::max(0, std::min(width, allocWidth));
    else
        Resize(width, mHeight, allocWidth, mAllocHeight);
}

// The same as SetWidth, for the vertical axis.
void TBitmap_t::SetHeight(std::int32_t height, std::int32_t allocHeight) {
    if (allocHeight == mAllocHeight)
        mHeight = std::max(0, std::min(height, allocHeight));
    else
        Resize(mWidth, height, mAllocWidth, allocHeight);
}

// The source must hold allocWidth x allocHeight pixels, because the whole allocated area, padding
// included, is copied. If Resize leaves no buffer, nothing is copied. A source that is the
// bitmap's own buffer is not copied.
TBitmap_t& TBitmap_t::Assign(const TColor* pixels, std::int32_t width, std::int32_t height, std::int32_t allocWidth,
                             std::int32_t allocHeight) {
    if (!pixels) {
        Clear();
        return *this;
    }
    Resize(width, height, allocWidth, allocHeight);
    if (mPixels && mPixels != pixels)
        std::memmove(mPixels, pixels,
                     static_cast<std::size_t>(mAllocWidth) * static_cast<std::size_t>(mAllocHeight) * sizeof(TColor));
    return *this;
}

// The result owns its own copy even when the source wraps attached memory, and it takes the
// source's outside value too. An empty source empties this bitmap.
TBitmap_t& TBitmap_t::CopyFrom(const TBitmap_t& other) {
    if (&other == this) return *this;
    Assign(other.mPixels, other.mWidth, other.mHeight, other.mAllocWidth, other.mAllocHeight);
    mOutside = other.mOutside;
    return *this;
}

// A null pointer is ignored and the current pixels stay. Otherwise any owned buffer is freed first
// and the sizes are clamped as in Resize. Nothing is allocated or checked, so the caller must
// supply allocWidth x allocHeight pixels.
void TBitmap_t::Attach(TColor* pixels, std::int32_t width, std::int32_t height, std::int32_t allocWidth,
                       std::int32_t allocHeight) {
    if (!pixels) return;
    FreePixels();
    mPixels = pixels;
    mOwned = false;
    mAllocWidth = std::max(allocWidth, 0);
    mAllocHeight = std::max(allocHeight, 0);
    mWidth = std::max(0, std::min(width, mAllocWidth));
    mHeight = std::max(0, std::min(height, mAllocHeight));
}

// Drops the pointer and every size without freeing anything, so the bitmap lets go of attached
// memory before its owner reclaims it, for example before a texture unlock.
void TBitmap_t::Detach() {
    mPixels = nullptr;
    mOwned = false;
    mWidth = mHeight = mAllocWidth = mAllocHeight = 0;
}

// A row outside 0..height-1, or a bitmap without pixels, gives count 0 and a null pointer, so
// every index reads the outside value. Rows step by the allocated width: y = 2 with allocWidth 64
// starts at pixel 128.
TBitmapRow TBitmap_t::GetRow(std::int32_t y) {
    TBitmapRow row;
    row.outside = mOutside;
    if (mPixels && y >= 0 && y < mHeight) {
        row.count = mWidth;
        row.row = mPixels + static_cast<std::ptrdiff_t>(y) * mAllocWidth;
    }
    return row;
}

// Out-of-range coordinates return the member scratch pixel, reset to the outside value on each
// such call. A write there is lost, and the next out-of-range access overwrites it.
TColor& TBitmap_t::Pixel(std::int32_t y, std::int32_t x) {
    if (mPixels && y >= 0 && y < mHeight && x >= 0 && x < mWidth)
        return mPixels[static_cast<std::ptrdiff_t>(y) * mAllocWidth + x];
    mScratch = mOutside;
    return mScratch;
}

// Grows the visible width and then the height by one into the spare allocated area, filling each
// new column or row from its neighbour. The column goes first so the copied row includes the new
// corner. A 30x30 image in 32x32: width becomes 31 and column 30 copies column 29; height becomes
// 31 and row 30 copies 31 texels of row 29.
void TBitmap_t::ExtendEdges() {
    if (!mPixels) return;
    if (mWidth < mAllocWidth) {
        mWidth = std::min(mWidth + 1, mAllocWidth);
        // If the width was 0, column -1 is out of range, so Pixel supplies the outside value for
        // the new column.
        for (std::int32_t y = 0; y < mHeight; ++y) Pixel(y, mWidth - 1) = Pixel(y, mWidth - 2);
    }
    if (mHeight < mAllocHeight) {
        mHeight = std::min(mHeight + 1, mAllocHeight);
        // A zero-height image has no row above, so the new row keeps its current contents.
        if (mHeight - 2 >= 0) {
            TColor* last = mPixels + static_cast<std::ptrdiff_t>(mHeight - 1) * mAllocWidth;
            // The two rows do not overlap, since mWidth never exceeds the allocated width.
            std::memcpy(last, last - mAllocWidth, static_cast<std::size_t>(mWidth) * sizeof(TColor));
        }
    }
}

// Without a core, the bitmap is returned unattached. The whole texture is locked; if the lock
// yields null, Attach ignores it and the bitmap keeps what it had. A bitmap created here belongs
// to the caller.
TBitmap_t* TBitmap_t::FromTexture(TBitmap_t* bitmap, HTEXTURE texture) {
    if (!bitmap) bitmap = new TBitmap_t();
    OAK* oak = Core();
    if (!oak) return bitmap;
    const STextureSizes s = SizesOf(oak, texture);
    std::uint32_t* locked = oak->Texture_Lock(texture, false, 0, 0, 0, 0);
    bitmap->Attach(reinterpret_cast<TColor*>(locked), s.width, s.height, s.allocWidth, s.allocHeight);
    return bitmap;
}

}  // namespace Graphics

using Graphics::TBitmap_t;
using Graphics::TColor;

// A temporary bitmap wraps the caller's pixels and is detached before leaving scope, so its
// destructor frees nothing.
void PadBitmapEdges(std::uint32_t* pixels, std::int32_t width, std::int32_t height, std::int32_t allocWidth,
                    std::int32_t allocHeight) {
    if (!pixels) return;
    TBitmap_t bitmap;
    bitmap.Attach(reinterpret_cast<TColor*>(pixels), width, height, allocWidth, allocHeight);
    bitmap.ExtendEdges();
    bitmap.Detach();
}

// Reads the sizes from the texture but does not lock it; the pixels must already be that texture's
// locked memory.
void PadPixelEdges(std::uint32_t* pixels, HTEXTURE texture) {
    OAK* oak = Graphics::Core();
    if (!oak) return;
    const Graphics::STextureSizes s = Graphics::SizesOf(oak, texture);
    PadBitmapEdges(pixels, s.width, s.height, s.allocWidth, s.allocHeight);
}

// Detach comes before the unlock so the bitmap never refers to texture memory after it is
// released.
void PadTextureEdges(HTEXTURE texture) {
    OAK* oak = Graphics::Core();
    if (!oak) return;
    TBitmap_t bitmap;
    TBitmap_t::FromTexture(&bitmap, texture);
    bitmap.ExtendEdges();
    bitmap.Detach();
    oak->Texture_Unlock(texture);
}

// Returns a new empty bitmap when there is no core. The copy is made under the lock and the
// texture is unlocked at once, so the bitmap owns its pixels. A null lock gives an empty bitmap,
// but the unlock still runs.
TBitmap_t* CopyTextureToBitmap(HTEXTURE texture) {
    TBitmap_t* bitmap = new TBitmap_t();
    OAK* oak = Graphics::Core();
    if (!oak) return bitmap;
    const Graphics::STextureSizes s = Graphics::SizesOf(oak, texture);
    std::uint32_t* locked = oak->Texture_Lock(texture, false, 0, 0, 0, 0);
    bitmap->Assign(reinterpret_cast<const TColor*>(locked), s.width, s.height, s.allocWidth, s.allocHeight);
    oak->Texture_Unlock(texture);
    return bitmap;
}

// A null bitmap skips the detach; the unlock still runs whenever a core exists.
void UnlockTextureBitmap(TBitmap_t* bitmap, HTEXTURE texture) {
    if (bitmap) bitmap->Detach();
    if (OAK* oak = Graphics::Core()) oak->Texture_Unlock(texture);
}

// The detach inside UnlockTextureBitmap runs before delete, so the destructor cannot free texture
// memory.
void ReleaseTextureBitmap(TBitmap_t* bitmap, HTEXTURE texture) {
    UnlockTextureBitmap(bitmap, texture);
    delete bitmap;
}

TBitmap_t* CreateBitmap() { return new TBitmap_t(); }

void DeleteBitmap(TBitmap_t* bitmap) { delete bitmap; }

// If the colour lock fails, nothing else is locked. If only the alpha lock fails, the colour
// texture is still unlocked, unchanged.
void TextureApplyAlphaImage(HTEXTURE colour, HTEXTURE alpha) {
    OAK* oak = Graphics::Core();
    if (!oak || !colour || !alpha) return;
    const int cw = oak->Texture_GetWidth(colour), ch = oak->Texture_GetHeight(colour);
    const int aw = oak->Texture_GetWidth(alpha), ah = oak->Texture_GetHeight(alpha);
    std::uint32_t* c = oak->Texture_Lock(colour, false, 0, 0, 0, 0);
    if (!c) return;
    const std::uint32_t* a = oak->Texture_Lock(alpha, true, 0, 0, 0, 0);
    if (a) {
        ApplyAlphaPixels(c, cw, ch, a, aw, ah);
        oak->Texture_Unlock(alpha);
    }
    oak->Texture_Unlock(colour);
}

// Each colour pixel keeps its low 24 bits and takes the alpha pixel's bits 16-23, the red byte, as
// its top byte. For example, colour 0x11223344 with alpha 0xFF805060 gives 0x80223344. Rows step
// by each buffer's own width.
void ApplyAlphaPixels(std::uint32_t* c, int cw, int ch, const std::uint32_t* a, int aw, int ah) {
    if (!c || !a) return;
    // Only the texels both have: a smaller alpha image leaves the rest as it was.
    const int w = std::min(cw, aw), h = std::min(ch, ah);
    for (int y = 0; y < h; ++y) {
        std::uint32_t* crow = c + static_cast<std::ptrdiff_t>(y) * cw;
        const std::uint32_t* arow = a + static_cast<std::ptrdiff_t>(y) * aw;
        for (int x = 0; x < w; ++x) crow[x] = (crow[x] & 0x00FFFFFFu) | ((arow[x] & 0x00FF0000u) << 8);
    }
}

// The sprite forms work on the sprite's texture.
namespace {
// A null sprite maps to texture 0. TextureApplyAlphaImage then does nothing, while the other forms
// pass 0 on to the core.
HTEXTURE TextureOf(const oakSprite* sprite) { return sprite ? sprite->GetTexture() : 0; }
}  // namespace

TBitmap_t* Graphics::TBitmap_t::FromTexture(TBitmap_t* bitmap, const oakSprite* sprite) {
    return FromTexture(bitmap, TextureOf(sprite));
}

TBitmap_t* CopyTextureToBitmap(const oakSprite* sprite) { return CopyTextureToBitmap(TextureOf(sprite)); }

void UnlockTextureBitmap(TBitmap_t* bitmap, const oakSprite* sprite) { UnlockTextureBitmap(bitmap, TextureOf(sprite)); }

void ReleaseTextureBitmap(TBitmap_t* bitmap, const oakSprite* sprite) {
    ReleaseTextureBitmap(bitmap, TextureOf(sprite));
}

// Takes the alpha sprite first, whereas the texture form takes the colour first.
void SpriteApplyAlphaImage(const oakSprite* alphaSprite, const oakSprite* colourSprite) {
    TextureApplyAlphaImage(TextureOf(colourSprite), TextureOf(alphaSprite));
}
