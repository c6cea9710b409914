#include "backend/gfx/texture_loader.h"

#include <SDL.h>
#include <SDL_image.h>

#include <cstring>
#include <mutex>

#include "backend/gfx/dds.h"
#include "backend/gfx/device.h"
#include "backend/gfx/dxt.h"

namespace backend::gfx {

namespace {

// Decodes a non-DDS image into ARGB words.
bool DecodeImage(const void* data, std::size_t size, int* w, int* h, std::vector<std::uint32_t>* argb) {
    static std::once_flag once;
    std::call_once(once, [] { IMG_Init(IMG_INIT_PNG | IMG_INIT_JPG); });
    if (size > static_cast<std::size_t>(INT32_MAX)) return false;
    SDL_Surface* s = IMG_Load_RW(SDL_RWFromConstMem(data, static_cast<int>(size)), 1);
    // TGA files carry no signature, so they are tried last and by name.
    if (!s) s = IMG_LoadTyped_RW(SDL_RWFromConstMem(data, static_cast<int>(size)), 1, "TGA");
    if (!s) return false;
    SDL_Surface* c = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(s);
    if (!c) return false;
    *w = c->w;
    *h = c->h;
    argb->resize(static_cast<std::size_t>(c->w) * c->h);
    SDL_LockSurface(c);
    for (int y = 0; y < c->h; ++y)
        std::memcpy(&(*argb)[static_cast<std::size_t>(y) * c->w], static_cast<const std::uint8_t*>(c->pixels) + y * c->pitch,
                    static_cast<std::size_t>(c->w) * 4);
    SDL_UnlockSurface(c);
    SDL_FreeSurface(c);
    return true;
}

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
                                               LoadFormat format, ImageInfo* info, int* result) {
    auto fail = [&](int code) {
        if (result) *result = code;
        return std::shared_ptr<Texture>();
    };
    if (!device) return fail(kLoadNoDevice);
    if (!data || !size) return fail(kLoadInvalidData);

    int w = 0, h = 0;
    Format f;
    std::vector<std::uint32_t> argb;
    std::vector<std::uint8_t> blocks;
    if (IsDds(data, size)) {
        DdsImage dds;
        if (!ReadDds(data, size, &dds)) return fail(kLoadInvalidData);
        w = dds.width;
        h = dds.height;
        if (format == LoadFormat::KeepFileFormat) {
            if (dds.format == Format::Unknown) return fail(kLoadUnsupported);
            f = dds.format;
            argb.swap(dds.argb);
            blocks.swap(dds.blocks);
        } else {
            f = Format::A8R8G8B8;
            if (IsCompressed(dds.format)) DecompressDxt(dds.format, dds.blocks.data(), w, h, &argb);
            else argb.swap(dds.argb);
        }
    } else {
        if (!DecodeImage(data, size, &w, &h, &argb)) return fail(kLoadInvalidData);
        f = Format::A8R8G8B8;
        if (format == LoadFormat::KeepFileFormat) {
            bool opaque = true;
            for (std::uint32_t p : argb)
                if ((p >> 24) != 0xFF) {
                    opaque = false;
                    break;
                }
            if (opaque) f = Format::X8R8G8B8;
        }
    }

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
