// Image files decoded into pixels: PNG, JPEG, BMP and TGA through SDL2_image, or PNG
// and JPEG through libpng and libjpeg-turbo into memory the caller gives; DDS through
// our own reader. GL-free, so any thread may decode.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "backend/gfx/resources.h"

struct SDL_Surface;

namespace backend::gfx {

// Result codes of a load; 0 is success.
enum LoadResult : int {
    kLoadOk = 0,
    kLoadInvalidData = -1,    // not an image we can decode
    kLoadUnsupported = -2,    // decoded, but not into the format asked for
    kLoadTooLarge = -3,       // beyond the device's texture size
    kLoadNoDevice = -4,
};

enum class LoadFormat { KeepFileFormat, ForceA8R8G8B8 };

struct DecodedImage {
    DecodedImage() = default;
    ~DecodedImage();
    DecodedImage(const DecodedImage&) = delete;
    DecodedImage& operator=(const DecodedImage&) = delete;

    int width = 0;
    int height = 0;
    Format format = Format::Unknown;
    std::vector<std::uint32_t> argb;  // uncompressed formats: width x height ARGB words
    std::vector<std::uint8_t> blocks;  // compressed DDS kept as it is: its block rows
    // PNG, JPEG, BMP and TGA decoded with `keepSurface`: the decoder's own surface, in
    // the pixel format it chose, instead of `argb`; freed with the image unless taken.
    SDL_Surface* surface = nullptr;
    bool decodedIntoTarget = false;
    // Decoded into the target from a format without transparency (JPEG): every pixel opaque.
    bool opaque = false;
    SDL_Surface* TakeSurface() {
        SDL_Surface* s = surface;
        surface = nullptr;
        return s;
    }
};

// The format is taken from the data's signature: PNG, JPEG, BMP and DDS; TGA files
// have none and are read only when `name` (the file the data came from, if any)
// ends in ".tga". The width and height a header declares are checked before any
// decoder allocates: above zero, at most maxSide, within a ceiling of pixels, and
// within what the data can hold. kLoadOk or the failure's code.
// Where a decoder may put an image as ARGB words: given its size, the first word of
// memory for it and the words from one row to the next; null to decline.
using PixelTarget = std::function<std::uint32_t*(int width, int height, std::size_t* pitch)>;

// With a `target`, a PNG image, and a JPEG image in colour or grey, is decoded straight
// into the memory the target gives, as ARGB words (a JPEG's opaque); `decodedIntoTarget`
// then says so.
// With `keepSurface`, a PNG, JPEG, BMP or TGA image stays the decoder's surface, left
// for the caller to convert (into a texture's own memory, say), and its format is
// A8R8G8B8 whatever `format` asks: the caller judges whether it is opaque.
int DecodeImageData(const void* data, std::size_t size, const char* name, int maxSide, LoadFormat format,
                    DecodedImage* out, bool keepSurface = false, const PixelTarget& target = nullptr);

// A thread whose decodes may have to be given up (a loader the program waits for as it
// ends) names its flag here: once the flag is set, a PNG or JPEG decode on that thread
// stops at its next row and fails as bad data does. Null, the default: never.
void SetDecodeAbandonFlag(const std::atomic<bool>* flag);
// Whether this thread's flag is set.
bool DecodeAbandoned();

}  // namespace backend::gfx
