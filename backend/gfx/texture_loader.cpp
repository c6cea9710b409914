#include "backend/gfx/texture_loader.h"

#include <cstring>
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include <SDL.h>

#include "backend/gfx/device.h"

namespace backend::gfx {

namespace {

// Red and blue change places in four words at a time; `alpha` is ORed in.
inline void SwapRedBlue(const std::uint32_t* src, std::uint32_t* dst, int w, std::uint32_t alpha) {
    int x = 0;
#if defined(__SSE2__)
    const __m128i keep = _mm_set1_epi32(static_cast<int>(0xFF00FF00u));
    const __m128i low = _mm_set1_epi32(0xFF);
    const __m128i a = _mm_set1_epi32(static_cast<int>(alpha));
    for (; x + 4 <= w; x += 4) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + x));
        __m128i r = _mm_or_si128(_mm_and_si128(v, keep),
                                 _mm_or_si128(_mm_and_si128(_mm_srli_epi32(v, 16), low),
                                              _mm_slli_epi32(_mm_and_si128(v, low), 16)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x), _mm_or_si128(r, a));
    }
#endif
    for (; x < w; ++x) {
        std::uint32_t v = src[x];
        dst[x] = (v & 0xFF00FF00u) | ((v >> 16) & 0xFFu) | ((v & 0xFFu) << 16) | alpha;
    }
}

#if defined(__x86_64__) || defined(__i386__)
// Bytes R, G, B to opaque ARGB words, sixteen bytes in and four words out at a time.
__attribute__((target("ssse3"))) void ExpandRgbSsse3(const std::uint8_t* src, std::uint32_t* dst, int w, int* done) {
    const __m128i order = _mm_setr_epi8(2, 1, 0, -1, 5, 4, 3, -1, 8, 7, 6, -1, 11, 10, 9, -1);
    const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    int x = 0;
    // Each step reads 16 bytes and uses 12: the last steps are left to the plain loop.
    for (; x + 6 <= w; x += 4, src += 12) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x), _mm_or_si128(_mm_shuffle_epi8(v, order), opaque));
    }
    *done = x;
}
#endif

void ExpandRgb(const std::uint8_t* src, std::uint32_t* dst, int w) {
    int x = 0;
#if defined(__x86_64__) || defined(__i386__)
    static const bool ssse3 = __builtin_cpu_supports("ssse3");
    if (ssse3) {
        ExpandRgbSsse3(src, dst, w, &x);
        src += static_cast<std::size_t>(x) * 3;
    }
#endif
    for (; x < w; ++x, src += 3)
        dst[x] = 0xFF000000u | (std::uint32_t(src[0]) << 16) | (std::uint32_t(src[1]) << 8) | src[2];
}

// One row of decoded pixels as ARGB words. The formats decoders hand out most are
// converted here (JPEG images arrive as bytes R, G, B; PNG images with alpha as
// bytes R, G, B, A); false for any other, which SDL converts instead.
bool ConvertRow(std::uint32_t format, const std::uint8_t* src, std::uint32_t* dst, int w) {
    const std::uint32_t* words = reinterpret_cast<const std::uint32_t*>(src);
    switch (format) {
    case SDL_PIXELFORMAT_ARGB8888:
        if (src != reinterpret_cast<const std::uint8_t*>(dst)) std::memcpy(dst, src, static_cast<std::size_t>(w) * 4);
        return true;
    case SDL_PIXELFORMAT_RGB888:  // XRGB: the unused byte becomes opaque alpha
        for (int x = 0; x < w; ++x) dst[x] = words[x] | 0xFF000000u;
        return true;
    case SDL_PIXELFORMAT_ABGR8888: SwapRedBlue(words, dst, w, 0); return true;
    case SDL_PIXELFORMAT_BGR888: SwapRedBlue(words, dst, w, 0xFF000000u); return true;
    case SDL_PIXELFORMAT_RGB24: ExpandRgb(src, dst, w); return true;
    case SDL_PIXELFORMAT_BGR24:  // bytes B, G, R
        for (int x = 0; x < w; ++x, src += 3)
            dst[x] = 0xFF000000u | (std::uint32_t(src[2]) << 16) | (std::uint32_t(src[1]) << 8) | src[0];
        return true;
    default: return false;
    }
}

bool SurfaceRowsConvertible(const SDL_Surface* s) {
    // A colour key turns keyed pixels transparent, which SDL's own conversion does.
    if (SDL_HasColorKey(const_cast<SDL_Surface*>(s)) || (s->flags & SDL_RLEACCEL)) return false;
    switch (s->format->format) {
    case SDL_PIXELFORMAT_ARGB8888:
    case SDL_PIXELFORMAT_RGB888:
    case SDL_PIXELFORMAT_ABGR8888:
    case SDL_PIXELFORMAT_BGR888:
    case SDL_PIXELFORMAT_RGB24:
    case SDL_PIXELFORMAT_BGR24: return true;
    default: return false;
    }
}

// A texture of tw x th (at least the image's size) made from a decoder's surface, which
// it consumes: the image in the top-left corner as ARGB words, the rest transparent
// black. A 32-bit image exactly the texture's size and layout becomes the texture's
// memory, converted where it lies, and no store is made for it; any other goes row by
// row into a store of the texture's own. Null with the failure's code in *code.
std::shared_ptr<Texture> TextureFromSurface(Device* device, SDL_Surface* s, int tw, int th, int levels,
                                            int* code) {
    if (!SurfaceRowsConvertible(s)) {
        SDL_Surface* c = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ARGB8888, 0);
        SDL_FreeSurface(s);
        if (!c) {
            *code = kLoadInvalidData;
            return nullptr;
        }
        s = c;
    }
    *code = kLoadUnsupported;
    const int w = s->w, h = s->h;
    const std::uint32_t format = s->format->format;
    const bool adoptable = s->format->BytesPerPixel == 4 && w == tw && h == th && s->pitch == w * 4 &&
                           !(s->flags & (SDL_PREALLOC | SDL_DONTFREE)) && !SDL_MUSTLOCK(s);
    if (adoptable) {
        std::uint32_t* words = static_cast<std::uint32_t*>(s->pixels);
        for (int y = 0; y < h; ++y) {
            std::uint32_t* row = words + static_cast<std::size_t>(y) * w;
            ConvertRow(format, reinterpret_cast<const std::uint8_t*>(row), row, w);
        }
        PixelStore px;
        px.Adopt(words, static_cast<std::size_t>(w) * h, (s->flags & SDL_SIMD_ALIGNED) ? &SDL_SIMDFree : &SDL_free);
        s->flags |= SDL_PREALLOC;  // the pixels are the store's now
        SDL_FreeSurface(s);
        return device->CreateTextureFrom(tw, th, levels, Format::A8R8G8B8, px);
    }
    std::shared_ptr<Texture> t = device->CreateTexture(tw, th, levels, Format::A8R8G8B8, Pool::Managed, false, true);
    if (!t) {
        SDL_FreeSurface(s);
        return nullptr;
    }
    PixelStore& px = t->Pixels();
    SDL_LockSurface(s);
    for (int y = 0; y < h; ++y) {
        std::uint32_t* row = px.data() + static_cast<std::size_t>(y) * tw;
        ConvertRow(format, static_cast<const std::uint8_t*>(s->pixels) + static_cast<std::size_t>(y) * s->pitch, row,
                   w);
        if (tw > w) std::memset(row + w, 0, static_cast<std::size_t>(tw - w) * 4);
    }
    SDL_UnlockSurface(s);
    SDL_FreeSurface(s);
    if (th > h)
        std::memset(px.data() + static_cast<std::size_t>(h) * tw, 0, static_cast<std::size_t>(th - h) * tw * 4);
    return t;
}

// A texture made for a loader, filled from 32-bit words of an image held elsewhere.
void CopyInto(Texture* t, const std::vector<std::uint32_t>& argb, int w, int h) {
    PixelStore& px = t->Pixels();
    const int tw = t->Width();
    for (int y = 0; y < h; ++y) {
        std::uint32_t* row = px.data() + static_cast<std::size_t>(y) * tw;
        std::memcpy(row, &argb[static_cast<std::size_t>(y) * w], static_cast<std::size_t>(w) * 4);
        if (tw > w) std::memset(row + w, 0, static_cast<std::size_t>(tw - w) * 4);
    }
    if (t->Height() > h)
        std::memset(px.data() + static_cast<std::size_t>(h) * tw, 0,
                    static_cast<std::size_t>(t->Height() - h) * tw * 4);
}

// Clears what lies beyond a w x h image in a texture made for a loader to fill.
void ClearBorder(Texture* t, int w, int h) {
    PixelStore& px = t->Pixels();
    const int tw = t->Width();
    if (tw > w)
        for (int y = 0; y < h; ++y)
            std::memset(px.data() + static_cast<std::size_t>(y) * tw + w, 0, static_cast<std::size_t>(tw - w) * 4);
    if (t->Height() > h)
        std::memset(px.data() + static_cast<std::size_t>(h) * tw, 0,
                    static_cast<std::size_t>(t->Height() - h) * tw * 4);
}

// The same pixels, taken over, in a texture without alpha; null when it cannot be made.
std::shared_ptr<Texture> AsOpaque(Device* device, const std::shared_ptr<Texture>& t, int levels) {
    return device->CreateTextureFrom(t->Width(), t->Height(), levels, Format::X8R8G8B8, t->Pixels());
}

bool IsOpaque(Texture* t, int w, int h) {
    const PixelStore& px = t->Pixels();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if ((px[static_cast<std::size_t>(y) * t->Width() + x] >> 24) != 0xFF) return false;
    return true;
}

// Block rows of a compressed image into a texture at least as large.
void CopyBlocksInto(Texture* t, const std::vector<std::uint8_t>& blocks, int w, int h) {
    std::size_t blockBytes = t->GetFormat() == Format::DXT1 ? 8 : 16;
    std::size_t srcRow = static_cast<std::size_t>((w + 3) / 4) * blockBytes;
    std::size_t dstRow = static_cast<std::size_t>((t->Width() + 3) / 4) * blockBytes;
    for (int by = 0; by < (h + 3) / 4; ++by)
        std::memcpy(&t->Blocks()[by * dstRow], &blocks[by * srcRow], srcRow);
}

}  // namespace

std::shared_ptr<Texture> LoadTextureFromMemory(Device* device, const void* data, std::size_t size, bool mipmap,
                                               LoadFormat format, ImageInfo* info, int* result, const char* name) {
    auto fail = [&](int code) {
        if (result) *result = code;
        return std::shared_ptr<Texture>();
    };
    if (!device) return fail(kLoadNoDevice);
    if (!data || !size) return fail(kLoadInvalidData);

    const int levels = mipmap ? 0 : 1;
    // A PNG or JPEG image is decoded straight into the texture, made once its size is
    // known; images SDL decodes stay the decoder's surface, which goes into the texture
    // below.
    std::shared_ptr<Texture> t;
    auto intoTexture = [&](int width, int height, std::size_t* pitch) -> std::uint32_t* {
        const int tw = width, th = height;
        if (tw > device->MaxTextureSize() || th > device->MaxTextureSize()) return nullptr;
        t = device->CreateTexture(tw, th, levels, Format::A8R8G8B8, Pool::Managed, false, true);
        if (!t) return nullptr;
        *pitch = static_cast<std::size_t>(tw);
        return t->Pixels().data();
    };
    DecodedImage image;
    const int decoded = DecodeImageData(data, size, name, device->MaxTextureSize(), format, &image, true, intoTexture);
    if (decoded != kLoadOk) return fail(decoded);
    const int w = image.width, h = image.height;
    const Format f = image.format;
    const std::vector<std::uint32_t>& argb = image.argb;
    const std::vector<std::uint8_t>& blocks = image.blocks;

    // The texture is the image's own size: every user of texture coordinates reads the
    // texture's size, and GL takes any. Compressed levels are whole blocks of 4 x 4.
    int tw = w, th = h;
    if (IsCompressed(f)) {
        tw = (w + 3) / 4 * 4;
        th = (h + 3) / 4 * 4;
    }
    const bool fromSurface = !image.decodedIntoTarget && image.surface;
    int code = kLoadUnsupported;
    if (!image.decodedIntoTarget) {
        t.reset();
        if (tw > device->MaxTextureSize() || th > device->MaxTextureSize())
            code = kLoadTooLarge;
        else if (fromSurface)
            t = TextureFromSurface(device, image.TakeSurface(), tw, th, levels, &code);
        else
            t = device->CreateTexture(tw, th, levels, f, Pool::Managed, false, true);
    }
    if (!t) return fail(code);
    if (image.decodedIntoTarget) {
        ClearBorder(t.get(), w, h);
        if (format == LoadFormat::KeepFileFormat && (image.opaque || IsOpaque(t.get(), w, h)))
            t = AsOpaque(device, t, levels);
    } else if (fromSurface) {
        // Kept in the file's format, an image without transparency has no alpha.
        if (format == LoadFormat::KeepFileFormat && IsOpaque(t.get(), w, h)) t = AsOpaque(device, t, levels);
    } else if (IsCompressed(f)) {
        CopyBlocksInto(t.get(), blocks, w, h);
    } else {
        CopyInto(t.get(), argb, w, h);
    }
    if (!t) return fail(kLoadUnsupported);
    t->Touch();
    if (info) {
        info->width = w;
        info->height = h;
    }
    if (result) *result = kLoadOk;
    return t;
}

}  // namespace backend::gfx
