// A small 32-bit bitmap over pixels it owns or over memory it only wraps (a
// locked texture, a decoder's frame), and the helpers that copy an image's last
// column and row one texel outward into a texture's unused border, so that linear
// filtering at the image's right and bottom edges samples the image's own colour.
#pragma once

#include <cstdint>

#include "platform/oak/oak.h"

class oakSprite;

namespace Graphics {

// Byte order of a pixel in memory: blue, green, red, alpha.
struct TColorBGRA {
    std::uint8_t b = 0, g = 0, r = 0, a = 0;
};

// One pixel: as an integer it reads 0xAARRGGBB, the layout of the device's
// A8R8G8B8 textures.
template <class Int, class Layout>
struct TColor_t {
    Int value = 0;

    TColor_t() = default;
    TColor_t(Int v) : value(v) {}
    operator Int() const { return value; }

    Layout Channels() const {
        Layout c;
        c.b = static_cast<std::uint8_t>(value & 0xFF);
        c.g = static_cast<std::uint8_t>((value >> 8) & 0xFF);
        c.r = static_cast<std::uint8_t>((value >> 16) & 0xFF);
        c.a = static_cast<std::uint8_t>((value >> 24) & 0xFF);
        return c;
    }
};

typedef TColor_t<unsigned int, TColorBGRA> TColor;
static_assert(sizeof(TColor) == 4, "a pixel is one 32-bit word");

// One row of a bitmap. Element x outside the row is the view's scratch pixel, set
// to the outside value first: reads there give the outside value, writes are lost.
struct TBitmapRow {
    std::int32_t count = 0;
    std::int32_t first = 0;
    TColor* row = nullptr;
    TColor scratch;
    TColor outside;

    TColor& operator[](std::int32_t x) {
        if (row && x >= 0 && x < count) return row[x];
        scratch = outside;
        return scratch;
    }
};

class TBitmap_t {
public:
    TBitmap_t();
    TBitmap_t(const TBitmap_t&) = delete;
    TBitmap_t& operator=(const TBitmap_t&) = delete;
    virtual ~TBitmap_t();

    // Resizes to the given sizes and copies allocated width x allocated height pixels
    // (the padding included) from the source; a null source leaves the bitmap empty.
    virtual TBitmap_t& Assign(const TColor* pixels, std::int32_t width, std::int32_t height,
                              std::int32_t allocWidth, std::int32_t allocHeight);
    virtual TBitmap_t& CopyFrom(const TBitmap_t& other);

    void Clear();
    void Resize(std::int32_t width, std::int32_t height, std::int32_t allocWidth, std::int32_t allocHeight);
    void Resize(std::int32_t width, std::int32_t height) { Resize(width, height, width, height); }
    void SetWidth(std::int32_t width, std::int32_t allocWidth);
    void SetHeight(std::int32_t height, std::int32_t allocHeight);

    // Wraps memory the bitmap does not own; it must be detached before the memory goes.
    void Attach(TColor* pixels, std::int32_t width, std::int32_t height, std::int32_t allocWidth,
                std::int32_t allocHeight);
    void Attach(TColor* pixels, std::int32_t width, std::int32_t height) {
        Attach(pixels, width, height, width, height);
    }
    void Detach();

    TBitmapRow GetRow(std::int32_t y);
    TColor& Pixel(std::int32_t y, std::int32_t x);

    // Copies the last column one texel right and the last row one texel down, when
    // the allocated area has room for them.
    void ExtendEdges();

    // Attaches the texture's memory, locked for writing; the texture stays locked
    // until the caller detaches and unlocks. A null bitmap makes a new one.
    static TBitmap_t* FromTexture(TBitmap_t* bitmap, HTEXTURE texture);
    static TBitmap_t* FromTexture(TBitmap_t* bitmap, const oakSprite* sprite);

    std::int32_t GetWidth() const { return mWidth; }
    std::int32_t GetHeight() const { return mHeight; }
    std::int32_t GetAllocatedWidth() const { return mAllocWidth; }
    std::int32_t GetAllocatedHeight() const { return mAllocHeight; }
    TColor* GetPixels() const { return mPixels; }
    TColor GetOutsideValue() const { return mOutside; }
    void SetOutsideValue(TColor value) { mOutside = value; }

private:
    void FreePixels();

    std::int32_t mWidth = 0;
    std::int32_t mHeight = 0;
    std::int32_t mAllocWidth = 0;
    std::int32_t mAllocHeight = 0;
    TColor* mPixels = nullptr;
    TColor mScratch;
    TColor mOutside;
    bool mOwned = false;  // attached memory is never freed by the bitmap
};

}  // namespace Graphics

// Pads a texture's image edges into its border: locks, extends, unlocks.
void PadTextureEdges(HTEXTURE texture);
// The same on the pixels of a texture its caller has already locked.
void PadPixelEdges(std::uint32_t* pixels, HTEXTURE texture);
void PadBitmapEdges(std::uint32_t* pixels, std::int32_t width, std::int32_t height, std::int32_t allocWidth,
                    std::int32_t allocHeight);

// A new bitmap owning a copy of the texture's whole allocated area.
Graphics::TBitmap_t* CopyTextureToBitmap(HTEXTURE texture);
Graphics::TBitmap_t* CopyTextureToBitmap(const oakSprite* sprite);
// Detach the bitmap from the texture's memory and unlock the texture; the release
// forms delete the bitmap too.
void UnlockTextureBitmap(Graphics::TBitmap_t* bitmap, HTEXTURE texture);
void UnlockTextureBitmap(Graphics::TBitmap_t* bitmap, const oakSprite* sprite);
void ReleaseTextureBitmap(Graphics::TBitmap_t* bitmap, HTEXTURE texture);
void ReleaseTextureBitmap(Graphics::TBitmap_t* bitmap, const oakSprite* sprite);
Graphics::TBitmap_t* CreateBitmap();
void DeleteBitmap(Graphics::TBitmap_t* bitmap);

// The alpha image's red channel becomes the colour texture's alpha, over the part
// both textures have; nothing happens unless both are there and lock.
void TextureApplyAlphaImage(HTEXTURE colour, HTEXTURE alpha);
// The same on pixels whose rows are their width apart.
void ApplyAlphaPixels(std::uint32_t* colour, int colourWidth, int colourHeight, const std::uint32_t* alpha,
                      int alphaWidth, int alphaHeight);
void SpriteApplyAlphaImage(const oakSprite* alphaSprite, const oakSprite* colourSprite);
