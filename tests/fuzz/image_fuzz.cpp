// Reads any input as a texture image, with and without a TGA file name, in both
// pixel formats the core asks for.
#include <cstdlib>

#include "backend/gfx/image_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using backend::gfx::LoadFormat;
    // A device's side; the pixel ceiling still applies below it.
    constexpr int kMaxSide = 4096;
    for (const char* name : {static_cast<const char*>(nullptr), "picture.tga"}) {
        for (LoadFormat format : {LoadFormat::KeepFileFormat, LoadFormat::ForceA8R8G8B8}) {
            backend::gfx::DecodedImage image;
            if (backend::gfx::DecodeImageData(data, size, name, kMaxSide, format, &image) != backend::gfx::kLoadOk)
                continue;
            if (image.width <= 0 || image.height <= 0 || image.width > kMaxSide || image.height > kMaxSide)
                std::abort();
            const size_t pixels = static_cast<size_t>(image.width) * static_cast<size_t>(image.height);
            if (image.blocks.empty() && image.argb.size() != pixels) std::abort();
        }
    }
    return 0;
}
