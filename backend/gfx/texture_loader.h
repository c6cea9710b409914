// Texture creation from an image file held in memory: PNG, JPEG, BMP and TGA through
// SDL2_image, DDS through our own reader. GL-free, so any thread may load.
#pragma once

#include <cstddef>
#include <memory>

#include "backend/gfx/resources.h"

namespace backend::gfx {

class Device;

// Result codes of a load; 0 is success.
enum LoadResult : int {
    kLoadOk = 0,
    kLoadInvalidData = -1,    // not an image we can decode
    kLoadUnsupported = -2,    // decoded, but not into the format asked for
    kLoadTooLarge = -3,       // beyond the device's texture size
    kLoadNoDevice = -4,
};

enum class LoadFormat { KeepFileFormat, ForceA8R8G8B8 };

struct ImageInfo {
    int width = 0;   // of the image in the file
    int height = 0;
};

// Makes a managed texture whose sides are the image's rounded up to powers of two,
// with the image in its top-left corner and the rest transparent black. With
// `mipmap` it has a full chain of levels. Null on failure, with the code in *result.
// The format is taken from the data's signature: PNG, JPEG, BMP and DDS; TGA files
// have none and are read only when `name` (the file the data came from, if any)
// ends in ".tga". Images of no size, or larger than the data can hold, are refused.
std::shared_ptr<Texture> LoadTextureFromMemory(Device* device, const void* data, std::size_t size, bool mipmap,
                                               LoadFormat format, ImageInfo* info, int* result,
                                               const char* name = nullptr);

// Smallest power of two at or above n (1 for n below 1).
int NextPowerOfTwo(int n);

}  // namespace backend::gfx
