// Texture files by name: found under another extension when the named file is
// missing, warned about when too large or cut down by the device, padded at their
// edges, and given a separate alpha image when they are colour JPEG files.
#pragma once

#include <string>

#include "platform/oak/oak.h"

namespace Tarrock {

// Loads the texture file; 0 when nothing can be found or loaded. An empty alpha
// name means the alpha image beside the file ("<stem>.alpha.png").
HTEXTURE TextureLoad(const std::string& file, const std::string& alphaName);

// Tries every texture extension for folder/stem; the last candidate that exists
// (in the list's order) is written out. True when at least one exists.
bool TextureFindWithOtherExtension(const std::string& folder, const std::string& stem, std::string& path,
                                   std::string& extension);

}  // namespace Tarrock
