#include "backend/gfx/texture_loader.h"

#include <cstring>

#include "backend/gfx/device.h"

namespace backend::gfx {

namespace {

void CopyInto(Texture* t, const std::vector<std::uint32_t>& argb, int w, int h) {
    std::vector<std::uint32_t>& px = t->Pixels();
    for (int y = 0; y < h; ++y)
        std::memcpy(&px[static_cast<std::size_t>(y) * t->Width()], &argb[static_cast<std::size_t>(y) * w],
                    static_cast<std::size_t>(w) * 4);
}

// Block rows of a compressed image into a texture at least as large.
void CopyBlocksInto(Texture* t, const std::vector<std::uint8_t>& blocks, int w, int h) {
    std::size_t blockBytes = t->GetFormat() == Format::DXT1 ? 8 : 16;
    std::size_t srcRow = static_cast<std::size_t>((w + 3) / 4) * blockBytes;
    std::size_t dstRow = static_cast<std::size_t>((t->Width() + 3) / 4) * blockBytes;
    for (int by = 0; by < (h + 3) / 4; ++by)
        std::memcpy(&t->Blocks()[by * dstRow], &blocks[by * srcRow], srcRow);
}

}  // namespace

int NextPowerOfTwo(int n) {
    int p = 1;
    while (p < n && p < (1 << 30)) p <<= 1;
    return p;
}

std::shared_ptr<Texture> LoadTextureFromMemory(Device* device, const void* data, std::size_t size, bool mipmap,
                                               LoadFormat format, ImageInfo* info, int* result, const char* name) {
    auto fail = [&](int code) {
        if (result) *result = code;
        return std::shared_ptr<Texture>();
    };
    if (!device) return fail(kLoadNoDevice);
    if (!data || !size) return fail(kLoadInvalidData);

    DecodedImage image;
    const int decoded = DecodeImageData(data, size, name, device->MaxTextureSize(), format, &image);
    if (decoded != kLoadOk) return fail(decoded);
    const int w = image.width, h = image.height;
    const Format f = image.format;
    const std::vector<std::uint32_t>& argb = image.argb;
    const std::vector<std::uint8_t>& blocks = image.blocks;

    int tw = NextPowerOfTwo(w), th = NextPowerOfTwo(h);
    if (IsCompressed(f)) {
        tw = tw < 4 ? 4 : tw;
        th = th < 4 ? 4 : th;
    }
    if (tw > device->MaxTextureSize() || th > device->MaxTextureSize()) return fail(kLoadTooLarge);
    std::shared_ptr<Texture> t = device->CreateTexture(tw, th, mipmap ? 0 : 1, f, Pool::Managed, false);
    if (!t) return fail(kLoadUnsupported);
    if (IsCompressed(f)) CopyBlocksInto(t.get(), blocks, w, h);
    else CopyInto(t.get(), argb, w, h);
    t->Touch();
    if (info) {
        info->width = w;
        info->height = h;
    }
    if (result) *result = kLoadOk;
    return t;
}

}  // namespace backend::gfx
