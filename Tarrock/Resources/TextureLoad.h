// Texture files by name: found under another extension when the named file is
// missing, warned about when too large or cut down by the device, padded at their
// edges, and given a separate alpha image when they are colour JPEG files.
#pragma once

#include <string>

#include "platform/oak/oak.h"
#include "platform/oak/oak_impl.h"

namespace Tarrock {

// Loads the texture file; 0 when nothing can be found or loaded. An empty alpha
// name means the alpha image beside the file ("<stem>.alpha.png").
HTEXTURE TextureLoad(const std::string& file, const std::string& alphaName);

// TextureLoad in two steps, so that a thread that must not hold up the frame can do the
// slow part. TexturePrepare finds, reads and decodes the file and its alpha image on any
// thread, holding nothing the frame waits for and reporting nothing; TextureFinish, on
// the main thread, makes the texture and writes everything the load has to report.
struct STexturePrepared {
    std::string file;  // as asked for
    std::string path;  // as found
    std::string ext;
    std::string stem;
    std::string folder;
    bool found = false;
    oakDecodedTexture colour;
    oakDecodedTexture alpha;  // an alpha image that was there but did not load, with why
};
STexturePrepared TexturePrepare(const std::string& file, const std::string& alphaName);
HTEXTURE TextureFinish(STexturePrepared&& prepared);

// Tries every texture extension for folder/stem; the last candidate that exists
// (in the list's order) is written out. True when at least one exists.
bool TextureFindWithOtherExtension(const std::string& folder, const std::string& stem, std::string& path,
                                   std::string& extension);

}  // namespace Tarrock
