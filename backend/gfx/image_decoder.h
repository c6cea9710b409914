// Image files decoded into pixels: PNG, JPEG, BMP and TGA through SDL2_image, DDS
// through our own reader. GL-free, so any thread may decode.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "backend/gfx/resources.h"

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
    int width = 0;
    int height = 0;
    Format format = Format::Unknown;
    std::vector<std::uint32_t> argb;  // uncompressed formats: width x height ARGB words
    std::vector<std::uint8_t> blocks;  // compressed DDS kept as it is: its block rows
};

// The format is taken from the data's signature: PNG, JPEG, BMP and DDS; TGA files
// have none and are read only when `name` (the file the data came from, if any)
// ends in ".tga". The width and height a header declares are checked before any
// decoder allocates: above zero, at most maxSide, within a ceiling of pixels, and
// within what the data can hold. kLoadOk or the failure's code.
int DecodeImageData(const void* data, std::size_t size, const char* name, int maxSide, LoadFormat format,
                    DecodedImage* out);

}  // namespace backend::gfx
