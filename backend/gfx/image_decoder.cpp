#include "backend/gfx/image_decoder.h"

#include <SDL.h>
#include <SDL_image.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <mutex>

#include <jpeglib.h>
#include <png.h>

#include "backend/gfx/dds.h"
#include "backend/gfx/dxt.h"

namespace backend::gfx {

namespace {

thread_local const std::atomic<bool>* tAbandon = nullptr;

// The image formats textures are made from. Anything else is refused before a
// decoder sees it.
enum class ImageKind { Png, Jpeg, Bmp, Tga, Dds, Unknown };

// No image may hold more pixels than this, whatever the device takes: 256 MB of ARGB.
constexpr std::uint64_t kMaxImagePixels = std::uint64_t(8192) * 8192;

std::uint32_t Be32(const std::uint8_t* p) {
    return (static_cast<std::uint32_t>(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
}
std::uint32_t Be16(const std::uint8_t* p) { return (p[0] << 8) | p[1]; }
std::uint32_t Le16(const std::uint8_t* p) { return p[0] | (p[1] << 8); }
std::uint32_t Le32(const std::uint8_t* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

bool EndsWithTga(const char* name) {
    if (!name) return false;
    std::size_t n = std::strlen(name);
    return n >= 4 && name[n - 4] == '.' && (name[n - 3] | 0x20) == 't' && (name[n - 2] | 0x20) == 'g' &&
           (name[n - 1] | 0x20) == 'a';
}

// The format is the one the data's signature names; TGA has none and is taken
// only from a name ending in ".tga".
ImageKind KindOf(const std::uint8_t* p, std::size_t size, const char* name) {
    static const std::uint8_t kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (size >= 8 && std::memcmp(p, kPng, 8) == 0) return ImageKind::Png;
    if (size >= 3 && p[0] == 0xFF && p[1] == 0xD8 && p[2] == 0xFF) return ImageKind::Jpeg;
    if (size >= 4 && std::memcmp(p, "DDS ", 4) == 0) return ImageKind::Dds;
    if (size >= 2 && p[0] == 'B' && p[1] == 'M') return ImageKind::Bmp;
    if (EndsWithTga(name)) return ImageKind::Tga;
    return ImageKind::Unknown;
}

// What a file's header declares, read before any decoder allocates from it.
struct Declared {
    std::uint64_t width = 0, height = 0;
    // The most pixels the data can really describe; 0 when the header is unsound.
    std::uint64_t reachable = 0;
};

// Whether every chunk, up to IEND, lies within the data. The decoder reads as if the data
// went on past its end, so a chunk that claims more than remains (or data that stops
// before IEND) would have it checksum whatever its buffer last held, as long as the
// chunk claims.
bool PngChunksFit(const std::uint8_t* p, std::size_t size) {
    std::size_t at = 8;
    while (size - at >= 12) {
        const std::uint32_t length = Be32(p + at);
        // Length, type and checksum around the data.
        if (length > 0x7FFFFFFFu || length > size - at - 12) return false;
        if (std::memcmp(p + at + 4, "IEND", 4) == 0) return true;
        at += 12 + static_cast<std::size_t>(length);
    }
    return false;
}

Declared DeclaredPng(const std::uint8_t* p, std::size_t size) {
    Declared d;
    if (size < 33 || std::memcmp(p + 12, "IHDR", 4) != 0 || !PngChunksFit(p, size)) return d;
    d.width = Be32(p + 16);
    d.height = Be32(p + 20);
    const unsigned depth = p[24], colour = p[25];
    unsigned channels = colour == 0 ? 1 : colour == 2 ? 3 : colour == 3 ? 1 : colour == 4 ? 2 : colour == 6 ? 4 : 0;
    if (!channels || !depth || depth > 16 || !d.width || !d.height || d.width > 0x7FFFFFFF || d.height > 0x7FFFFFFF)
        return d;
    // Each row is a filter byte and its packed pixels, all deflated; deflate makes at
    // most 1032 bytes of each byte it is given.
    const std::uint64_t rowBytes = 1 + (d.width * depth * channels + 7) / 8;
    if (rowBytes * d.height > static_cast<std::uint64_t>(size) * 1032 + 1024) return d;
    d.reachable = d.width * d.height;
    return d;
}

Declared DeclaredJpeg(const std::uint8_t* p, std::size_t size) {
    Declared d;
    std::size_t i = 2;
    while (i + 4 <= size) {
        if (p[i] != 0xFF) return d;
        const unsigned marker = p[i + 1];
        if (marker == 0xFF) {
            ++i;
            continue;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD9)) {
            i += 2;
            continue;
        }
        const std::size_t length = Be16(p + i + 2);
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            if (length < 8 || i + 9 > size) return d;
            d.height = Be16(p + i + 5);
            d.width = Be16(p + i + 7);
            if (!d.width || !d.height) return d;
            // Huffman-coded data spends at least one bit on each 8 x 8 block; arithmetic
            // coding has no such floor and meets only the ceiling.
            const bool arithmetic = marker >= 0xC9;
            d.reachable = d.width * d.height;
            if (!arithmetic && d.reachable > static_cast<std::uint64_t>(size) * 8 * 64) d.reachable = 0;
            return d;
        }
        i += 2 + length;
    }
    return d;
}

Declared DeclaredBmp(const std::uint8_t* p, std::size_t size) {
    Declared d;
    if (size < 26) return d;
    const std::uint32_t header = Le32(p + 14);
    std::int64_t w = 0, h = 0;
    unsigned bits = 0;
    std::uint32_t compression = 0;
    if (header == 12) {
        w = Le16(p + 18);
        h = Le16(p + 20);
        bits = Le16(p + 24);
    } else if (header >= 40 && header <= 124 && size >= 34) {
        w = static_cast<std::int32_t>(Le32(p + 18));
        h = static_cast<std::int32_t>(Le32(p + 22));
        bits = Le16(p + 28);
        compression = Le32(p + 30);
    } else {
        return d;
    }
    if (h < 0) h = -h;  // rows stored top down
    if (w <= 0 || h <= 0) return d;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return d;
    d.width = static_cast<std::uint64_t>(w);
    d.height = static_cast<std::uint64_t>(h);
    d.reachable = d.width * d.height;
    // Uncompressed rows (plain or with bit masks) are all in the file, each padded to
    // four bytes; run-length rows may end early and meet only the ceiling.
    if (compression == 0 || compression == 3) {
        const std::uint64_t stride = (d.width * bits + 31) / 32 * 4;
        if (stride * d.height > size) d.reachable = 0;
    }
    return d;
}

Declared DeclaredTga(const std::uint8_t* p, std::size_t size) {
    Declared d;
    if (size < 18) return d;
    const unsigned idLength = p[0], mapType = p[1], type = p[2];
    const unsigned mapLength = Le16(p + 5), mapBits = p[7], bits = p[16];
    if (mapType > 1 || !(type == 1 || type == 2 || type == 3 || type == 9 || type == 10 || type == 11)) return d;
    if (bits != 8 && bits != 15 && bits != 16 && bits != 24 && bits != 32) return d;
    d.width = Le16(p + 12);
    d.height = Le16(p + 14);
    if (!d.width || !d.height) return d;
    const std::uint64_t pixelBytes = (bits + 7) / 8;
    const std::uint64_t head = 18 + idLength + (mapType ? static_cast<std::uint64_t>(mapLength) * ((mapBits + 7) / 8) : 0);
    if (head > size) return d;
    const std::uint64_t body = size - head;
    d.reachable = d.width * d.height;
    // Raw pixels are all in the file; a run-length packet of one header byte and one
    // pixel stands for at most 128 pixels.
    const bool runLength = type >= 9;
    const std::uint64_t most = runLength ? body / (1 + pixelBytes) * 128 : body / pixelBytes;
    if (d.reachable > most) d.reachable = 0;
    return d;
}

Declared DeclaredDds(const std::uint8_t* p, std::size_t size) {
    Declared d;
    if (size < 20) return d;
    d.height = Le32(p + 12);
    d.width = Le32(p + 16);
    // The reader checks the pixel data against the file's size itself.
    if (d.width && d.height) d.reachable = d.width * d.height;
    return d;
}

// Decodes a PNG, JPEG, BMP or TGA image: the decoder's own surface, or null.
SDL_Surface* DecodeSurface(ImageKind kind, const void* data, std::size_t size) {
    static std::once_flag once;
    std::call_once(once, [] { IMG_Init(IMG_INIT_PNG | IMG_INIT_JPG); });
    if (size > static_cast<std::size_t>(INT32_MAX)) return nullptr;
    SDL_RWops* rw = SDL_RWFromConstMem(data, static_cast<int>(size));
    if (!rw) return nullptr;
    // Each format through its own reader: nothing is detected a second time.
    SDL_Surface* s = kind == ImageKind::Png    ? IMG_LoadPNG_RW(rw)
                     : kind == ImageKind::Jpeg ? IMG_LoadJPG_RW(rw)
                     : kind == ImageKind::Bmp  ? IMG_LoadBMP_RW(rw)
                     : kind == ImageKind::Tga  ? IMG_LoadTGA_RW(rw)
                                               : nullptr;
    SDL_RWclose(rw);
    if (s && (s->w <= 0 || s->h <= 0)) {
        SDL_FreeSurface(s);
        return nullptr;
    }
    return s;
}

// Decodes a PNG, JPEG, BMP or TGA image into ARGB words.
bool DecodeImage(ImageKind kind, const void* data, std::size_t size, int* w, int* h, std::vector<std::uint32_t>* argb) {
    SDL_Surface* s = DecodeSurface(kind, data, size);
    if (!s) return false;
    SDL_Surface* c = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(s);
    if (!c) return false;
    *w = c->w;
    *h = c->h;
    argb->resize(static_cast<std::size_t>(c->w) * c->h);
    SDL_LockSurface(c);
    for (int y = 0; y < c->h; ++y)
        std::memcpy(&(*argb)[static_cast<std::size_t>(y) * c->w], static_cast<const std::uint8_t*>(c->pixels) + y * c->pitch,
                    static_cast<std::size_t>(c->w) * 4);
    SDL_UnlockSurface(c);
    SDL_FreeSurface(c);
    return true;
}

// libjpeg reports a fatal error by calling error_exit, which must not return: it
// jumps back to the decode with the reason kept.
struct JpegErrors {
    jpeg_error_mgr mgr;
    std::jmp_buf back;
};

void JpegFail(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->back, 1); }
void JpegQuiet(j_common_ptr, int) {}

// A JPEG image straight into the target's memory as opaque ARGB words (B, G, R, A
// bytes), one row as it is decoded: no surface, no second pass. Colour and grey
// only; 0 when the image is declined (another colour space, or the target said no)
// and should go the usual way, -1 when the data is bad, 1 when done.
int DecodeJpegInto(const void* data, std::size_t size, const PixelTarget& target, int* w, int* h) {
    jpeg_decompress_struct info;
    JpegErrors errors;
    info.err = jpeg_std_error(&errors.mgr);
    errors.mgr.error_exit = &JpegFail;
    errors.mgr.emit_message = &JpegQuiet;
    // Nothing with a destructor lives between here and the jump.
    if (setjmp(errors.back)) {
        jpeg_destroy_decompress(&info);
        return -1;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, static_cast<const unsigned char*>(data), static_cast<unsigned long>(size));
    jpeg_read_header(&info, TRUE);
    if (info.jpeg_color_space != JCS_YCbCr && info.jpeg_color_space != JCS_RGB &&
        info.jpeg_color_space != JCS_GRAYSCALE) {
        jpeg_destroy_decompress(&info);
        return 0;
    }
    info.out_color_space = JCS_EXT_BGRA;
    jpeg_start_decompress(&info);
    std::size_t pitch = 0;
    std::uint32_t* pixels =
        info.output_width > 0 && info.output_height > 0 && info.output_components == 4
            ? target(static_cast<int>(info.output_width), static_cast<int>(info.output_height), &pitch)
            : nullptr;
    if (!pixels) {
        jpeg_destroy_decompress(&info);
        return 0;
    }
    // From here a failure leaves the target's memory half written: the data is bad.
    while (info.output_scanline < info.output_height) {
        if (DecodeAbandoned()) JpegFail(reinterpret_cast<j_common_ptr>(&info));
        JSAMPROW row = reinterpret_cast<JSAMPROW>(pixels + info.output_scanline * pitch);
        jpeg_read_scanlines(&info, &row, 1);
    }
    *w = static_cast<int>(info.output_width);
    *h = static_cast<int>(info.output_height);
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return 1;
}

// libpng reads the data through this, and stops the decode where the data ends.
struct PngSource {
    const std::uint8_t* at;
    std::size_t left;
};

void PngRead(png_structp png, png_bytep out, png_size_t n) {
    auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
    if (n > source->left) png_error(png, "the data ends early");
    std::memcpy(out, source->at, n);
    source->at += n;
    source->left -= n;
}

// Like libjpeg's, libpng's fatal errors must not return: back to the decode.
void PngFail(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void PngQuiet(png_structp, png_const_charp) {}

// A PNG image straight into the target's memory as ARGB words (B, G, R, A bytes), rows
// as libpng hands them out: no surface, no second pass. What SDL_image makes of the
// file is what comes out: 16-bit channels cut to their high byte, no gamma applied, a
// palette or grey spread to colour, transparency (a palette's or a single colour's) as
// alpha, opaque alpha where the file has none. 0 when the target said no, -1 when the
// data is bad, 1 when done.
int DecodePngInto(const void* data, std::size_t size, int maxSide, const PixelTarget& target, int* w, int* h) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, &PngFail, &PngQuiet);
    if (!png) return -1;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return -1;
    }
    PngSource source{static_cast<const std::uint8_t*>(data), size};
    // Nothing with a destructor lives between here and the jump.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return -1;
    }
    png_set_read_fn(png, &source, &PngRead);
    png_set_user_limits(png, static_cast<png_uint_32>(maxSide), static_cast<png_uint_32>(maxSide));
    png_read_info(png, info);
    const int colour = png_get_color_type(png, info);
    const int depth = png_get_bit_depth(png, info);
    const bool transparency = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    png_set_strip_16(png);
    png_set_packing(png);
    if (colour == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (colour == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (transparency) png_set_tRNS_to_alpha(png);
    if (colour == PNG_COLOR_TYPE_GRAY || colour == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    png_set_bgr(png);
    if (!(colour & PNG_COLOR_MASK_ALPHA) && !transparency) png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info), height = png_get_image_height(png, info);
    std::size_t pitch = 0;
    std::uint32_t* pixels =
        width > 0 && height > 0 && png_get_rowbytes(png, info) == static_cast<png_size_t>(width) * 4
            ? target(static_cast<int>(width), static_cast<int>(height), &pitch)
            : nullptr;
    if (!pixels) {
        png_destroy_read_struct(&png, &info, nullptr);
        return 0;
    }
    // From here a failure leaves the target's memory half written: the data is bad. An
    // interlaced image comes in passes, each adding its pixels to the rows.
    for (int pass = 0; pass < passes; ++pass)
        for (png_uint_32 y = 0; y < height; ++y) {
            if (DecodeAbandoned()) png_error(png, "abandoned");
            png_read_row(png, reinterpret_cast<png_bytep>(pixels + y * pitch), nullptr);
        }
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    *w = static_cast<int>(width);
    *h = static_cast<int>(height);
    return 1;
}

}  // namespace

void SetDecodeAbandonFlag(const std::atomic<bool>* flag) { tAbandon = flag; }

bool DecodeAbandoned() { return tAbandon && tAbandon->load(std::memory_order_relaxed); }

DecodedImage::~DecodedImage() { SDL_FreeSurface(surface); }

int DecodeImageData(const void* data, std::size_t size, const char* name, int maxSide, LoadFormat format,
                    DecodedImage* out, bool keepSurface, const PixelTarget& target) {
    if (!data || !size || !out) return kLoadInvalidData;
    // The size a header declares is checked against the data and the ceilings
    // before any decoder allocates from it.
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    const ImageKind kind = KindOf(bytes, size, name);
    Declared declared;
    switch (kind) {
    case ImageKind::Png: declared = DeclaredPng(bytes, size); break;
    case ImageKind::Jpeg: declared = DeclaredJpeg(bytes, size); break;
    case ImageKind::Bmp: declared = DeclaredBmp(bytes, size); break;
    case ImageKind::Tga: declared = DeclaredTga(bytes, size); break;
    case ImageKind::Dds: declared = DeclaredDds(bytes, size); break;
    case ImageKind::Unknown: return kLoadInvalidData;
    }
    if (!declared.reachable) return kLoadInvalidData;
    const std::uint64_t side = maxSide > 0 ? static_cast<std::uint64_t>(maxSide) : 0;
    if (declared.width > side || declared.height > side || declared.reachable > kMaxImagePixels)
        return kLoadTooLarge;

    int w = 0, h = 0;
    int direct = 0;
    Format f;
    std::vector<std::uint32_t> argb;
    std::vector<std::uint8_t> blocks;
    if (kind == ImageKind::Dds) {
        DdsImage dds;
        if (!ReadDds(data, size, &dds)) return kLoadInvalidData;
        w = dds.width;
        h = dds.height;
        if (format == LoadFormat::KeepFileFormat) {
            if (dds.format == Format::Unknown) return kLoadUnsupported;
            f = dds.format;
            argb.swap(dds.argb);
            blocks.swap(dds.blocks);
        } else {
            f = Format::A8R8G8B8;
            if (IsCompressed(dds.format)) DecompressDxt(dds.format, dds.blocks.data(), w, h, &argb);
            else argb.swap(dds.argb);
        }
    } else if (kind == ImageKind::Jpeg && target &&
               (direct = DecodeJpegInto(data, size, target, &w, &h)) != 0) {
        if (direct < 0) return kLoadInvalidData;
        out->decodedIntoTarget = true;
        out->opaque = true;
        f = Format::A8R8G8B8;
    } else if (kind == ImageKind::Png && target &&
               (direct = DecodePngInto(data, size, maxSide, target, &w, &h)) != 0) {
        if (direct < 0) return kLoadInvalidData;
        out->decodedIntoTarget = true;
        f = Format::A8R8G8B8;
    } else if (keepSurface) {
        SDL_Surface* s = DecodeSurface(kind, data, size);
        if (!s) return kLoadInvalidData;
        SDL_FreeSurface(out->surface);
        out->surface = s;
        w = s->w;
        h = s->h;
        f = Format::A8R8G8B8;
    } else {
        if (!DecodeImage(kind, data, size, &w, &h, &argb)) return kLoadInvalidData;
        f = Format::A8R8G8B8;
        if (format == LoadFormat::KeepFileFormat) {
            bool opaque = true;
            for (std::uint32_t p : argb)
                if ((p >> 24) != 0xFF) {
                    opaque = false;
                    break;
                }
            if (opaque) f = Format::X8R8G8B8;
        }
    }

    out->width = w;
    out->height = h;
    out->format = f;
    out->argb.swap(argb);
    out->blocks.swap(blocks);
    return kLoadOk;
}

}  // namespace backend::gfx
