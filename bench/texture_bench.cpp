// Texture loading: 1024 x 1024 PNG (with alpha) and JPEG files through
// Tarrock::TextureLoad and the core's Texture_Load, against bare IMG_Load of the
// same files, each side in the process as main.cpp set it up (as the program runs, or
// plain). The files are made here, in a folder of their own.
#include <SDL.h>
#include <SDL_image.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "Tarrock/Resources/TextureLoad.h"
#include "bench/bench.h"
#include "platform/oak/oak_impl.h"

namespace bench {

namespace {

constexpr int kSide = 1024;
constexpr int kFiles = 8;  // of each kind

bool NoFrame() { return true; }

long PageFaults() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_minflt + u.ru_majflt;
}

// Something like a painted picture: smooth gradients, some structure, a little grain.
SDL_Surface* MakePicture(int seed, bool alpha) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, kSide, kSide, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!s) return nullptr;
    std::uint32_t rnd = 12345u + static_cast<std::uint32_t>(seed) * 7919u;
    for (int y = 0; y < kSide; ++y) {
        std::uint32_t* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(s->pixels) + y * s->pitch);
        for (int x = 0; x < kSide; ++x) {
            rnd = rnd * 1664525u + 1013904223u;
            int grain = static_cast<int>((rnd >> 28) & 7) - 4;
            double v = std::sin((x + seed * 31) * 0.013) * std::cos(y * 0.011) * 60.0;
            int r = std::min(255, std::max(0, 120 + static_cast<int>(v) + x / 16 + grain));
            int g = std::min(255, std::max(0, 90 + static_cast<int>(v / 2) + y / 10 + grain));
            int b = std::min(255, std::max(0, 60 + (x + y) / 12 - static_cast<int>(v / 3) + grain));
            int a = alpha ? std::min(255, std::max(0, 255 - std::abs(x - kSide / 2) / 3 - std::abs(y - kSide / 2) / 3))
                          : 255;
            row[x] = (static_cast<std::uint32_t>(a) << 24) | (r << 16) | (g << 8) | b;
        }
    }
    return s;
}

}  // namespace

bool RunTextureLoads(std::vector<Row>* rows) {
    char folderTemplate[] = "/tmp/oak-texture-bench-XXXXXX";
    if (!mkdtemp(folderTemplate)) {
        std::fprintf(stderr, "texture bench: no temporary folder\n");
        return false;
    }
    const std::string folder = folderTemplate;
    std::vector<std::string> png, jpg;
    for (int i = 0; i < kFiles; ++i) {
        SDL_Surface* pic = MakePicture(i, true);
        png.push_back(folder + "/picture" + std::to_string(i) + ".png");
        IMG_SavePNG(pic, png.back().c_str());
        SDL_FreeSurface(pic);
        pic = MakePicture(i + 100, false);
        jpg.push_back(folder + "/picture" + std::to_string(i) + ".jpg");
        IMG_SaveJPG(pic, jpg.back().c_str(), 90);
        SDL_FreeSurface(pic);
    }

    OAK_Impl* oak = static_cast<OAK_Impl*>(oakCreate(OAK_VERSION));
    oak->System_SetStateBool(OAK_WINDOWED, true);
    oak->System_SetStateBool(OAK_USESOUND, false);
    oak->System_SetStateInt(OAK_SCREENWIDTH, 64);
    oak->System_SetStateInt(OAK_SCREENHEIGHT, 48);
    oak->System_SetStateFunc(OAK_FRAMEFUNC, &NoFrame);
    bool ok = oak->System_Initiate();
    if (!ok) std::fprintf(stderr, "texture bench: %s\n", oak->System_GetErrorMessage());

    // Page faults of each side, a load: one that takes fresh memory every load shows.
    long engineFaults = 0, referenceFaults = 0, engineLoads = 0, referenceLoads = 0;
    auto engineTurn = [&](const std::vector<std::string>& files) {
        const long before = PageFaults();
        engineLoads += static_cast<long>(files.size());
        struct Count {
            long* total;
            long before;
            ~Count() { *total += PageFaults() - before; }
        } count{&engineFaults, before};
        Stopwatch watch;
        for (const std::string& f : files) {
            HTEXTURE t = Tarrock::TextureLoad(f, "");
            if (!t) ok = false;
            oak->Texture_Free(t);
        }
        return watch.Stop(static_cast<double>(files.size()), 1000.0);
    };
    auto referenceTurn = [&](const std::vector<std::string>& files) {
        const long before = PageFaults();
        referenceLoads += static_cast<long>(files.size());
        struct Count {
            long* total;
            long before;
            ~Count() { *total += PageFaults() - before; }
        } count{&referenceFaults, before};
        Stopwatch watch;
        for (const std::string& f : files) {
            SDL_Surface* s = IMG_Load(f.c_str());
            if (!s) ok = false;
            SDL_FreeSurface(s);
        }
        return watch.Stop(static_cast<double>(files.size()), 1000.0);
    };
    for (const auto* kind : {&png, &jpg}) {
        if (!RowWanted()) continue;
        if (!ok) break;
        const char* name = kind == &png ? "texture load, 1024×1024 PNG with alpha" : "texture load, 1024×1024 JPEG";
        rows->push_back(
            Compare(name, "ms", 1.2, [&] { return engineTurn(*kind); }, [&] { return referenceTurn(*kind); }));
        std::printf("%s, %s: page faults a load, engine %.0f, IMG_Load %.0f\n", name, HowThisProcessRuns(),
                    static_cast<double>(engineFaults) / std::max(1L, engineLoads),
                    static_cast<double>(referenceFaults) / std::max(1L, referenceLoads));
    }
    if (!ok) std::fprintf(stderr, "texture bench: a file did not load\n");
    oak->Release();
    for (const auto* kind : {&png, &jpg})
        for (const std::string& f : *kind) unlink(f.c_str());
    rmdir(folder.c_str());
    return ok;
}

}  // namespace bench
