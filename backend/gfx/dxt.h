// Decoding of block-compressed (DXT1, DXT3, DXT5) images into ARGB words, for
// drivers without the compressed formats and for forced 32-bit loads.
#pragma once

#include <cstdint>
#include <vector>

#include "backend/gfx/resources.h"

namespace backend::gfx {

// Decodes a width x height image of 4x4 blocks into `out` (width x height ARGB words,
// row after row). Width and height need not be multiples of 4.
void DecompressDxt(Format format, const std::uint8_t* blocks, int width, int height,
                   std::vector<std::uint32_t>* out);

}  // namespace backend::gfx
