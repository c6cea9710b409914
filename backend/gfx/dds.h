// A small reader of DDS files: uncompressed RGB, luminance and alpha layouts given
// by bit masks, and the DXT1, DXT3 and DXT5 block formats. Only the top level of
// the file is read; mipmaps are built again when a texture asks for them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "backend/gfx/resources.h"

namespace backend::gfx {

struct DdsImage {
    int width = 0;
    int height = 0;
    // The file's own format as a texture format; Unknown when textures have no such
    // format (then only the 32-bit conversion is available).
    Format format = Format::Unknown;
    std::vector<std::uint8_t> blocks;   // compressed formats
    std::vector<std::uint32_t> argb;    // every other format, converted to ARGB words
};

bool IsDds(const void* data, std::size_t size);
// False when the data is not a DDS file this reader understands.
bool ReadDds(const void* data, std::size_t size, DdsImage* out);

}  // namespace backend::gfx
