// Saving a rectangle of a texture's top level to an image file, as D3DX does for a
// surface.
#pragma once

#include <string>

#include "backend/gfx/resources.h"

namespace backend::gfx {

// Writes the rectangle of level 0 as an uncompressed 24-bit BMP file (alpha is
// dropped). The file is replaced as a whole, so a failed save leaves an old file of
// that name as it was. False for an empty or out-of-bounds rectangle, a format that
// cannot be read back, or a file that cannot be written, with the reason in *reason.
bool SaveTextureAsBmp(Texture& texture, const LockRect& rect, const std::string& path,
                      std::string* reason = nullptr);

}  // namespace backend::gfx
