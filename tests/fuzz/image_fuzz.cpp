// Reads any input as a texture image, with and without a TGA file name, in both
// pixel formats the core asks for, and as textures load it.
#include <cstdlib>
#include <vector>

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
    // The way textures load: a PNG or JPEG straight into memory the loader gives,
    // everything else as the decoder's own surface.
    std::vector<std::uint32_t> target;
    backend::gfx::DecodedImage image;
    auto into = [&](int w, int h, std::size_t* pitch) -> std::uint32_t* {
        if (w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide) std::abort();
        target.assign(static_cast<size_t>(w) * static_cast<size_t>(h), 0u);
        *pitch = static_cast<std::size_t>(w);
        return target.data();
    };
    if (backend::gfx::DecodeImageData(data, size, nullptr, kMaxSide, LoadFormat::ForceA8R8G8B8, &image, true, into) ==
        backend::gfx::kLoadOk) {
        if (image.decodedIntoTarget && target.size() != static_cast<size_t>(image.width) * image.height) std::abort();
        if (!image.decodedIntoTarget && image.blocks.empty() && image.argb.empty() && !image.surface) std::abort();
    }
    return 0;
}
