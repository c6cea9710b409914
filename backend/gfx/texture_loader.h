// Texture creation from an image file held in memory (see image_decoder.h). GL-free,
// so any thread may load.
#pragma once

#include <cstddef>
#include <memory>

#include "backend/gfx/image_decoder.h"
#include "backend/gfx/resources.h"

namespace backend::gfx {

class Device;

struct ImageInfo {
    int width = 0;   // of the image in the file
    int height = 0;
};

// Makes a managed texture of the image's size (a compressed one's rounded up to whole
// blocks, the rest transparent black). With
// `mipmap` it has a full chain of levels. Null on failure, with the code in *result.
// The image is decoded by DecodeImageData, with the device's texture size as the
// largest side.
std::shared_ptr<Texture> LoadTextureFromMemory(Device* device, const void* data, std::size_t size, bool mipmap,
                                               LoadFormat format, ImageInfo* info, int* result,
                                               const char* name = nullptr);

}  // namespace backend::gfx
