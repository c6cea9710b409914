// Texture loading: 1024 x 1024 PNG (with alpha) and JPEG files through
// Tarrock::TextureLoad and the core's Texture_Load, against bare IMG_Load of the
// same files, each side in the process as main.cpp set it up (as the program runs, or
// plain). The files are made here, in a folder of their own.
//
// Loads sharing a frame come first: one after the other, no frame ending between them.
// Then loads alone in their frame, as the preloader makes them (one every 0.3 s) and as
// a script makes them when it loads one picture during play: after each load the frame
// ends through the frame loop's own end-of-frame work, on a clock that moves 0.3 s a
// frame. Those rows take the 1024 x 1024 files and the pictures the sample game's level
// holds, and are set against bare IMG_Load of the same files in a plain process (a
// process of its own, this program started again without the launcher's settings,
// taking its turns between the engine's), where the C library reuses a freed picture's
// memory for the next.
#include <SDL.h>
#include <SDL_image.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Tarrock/Resources/TextureLoad.h"
#include "backend/os/kept_blocks.h"
#include "backend/os/time_source.h"
#include "bench/bench.h"
#include "platform/oak/oak_impl.h"

extern char** environ;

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

// Adds the page faults of its scope to a total.
struct FaultCount {
    explicit FaultCount(long* total) : total(total), before(PageFaults()) {}
    ~FaultCount() { *total += PageFaults() - before; }
    long* total;
    long before;
};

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

// Loads alone in their frame are this far apart, as the preloader spaces its loads.
constexpr std::uint32_t kFrameGapMs = 300;

// The engine's clock while loads come one a frame: it moves only when a frame ends.
class FrameClock : public backend::os::TimeSource {
public:
    FrameClock() { backend::os::SetTimeSource(this); }
    ~FrameClock() override { backend::os::SetTimeSource(nullptr); }
    std::uint32_t NowMs() override { return now; }
    void SleepMs(std::uint32_t ms) override { now += ms; }
    std::uint32_t now = 1000;
};

// Bare IMG_Load of a set of files in a plain process of its own, a turn when asked.
class PlainImgLoad {
public:
    explicit PlainImgLoad(const std::vector<std::string>& files) {
        std::vector<char> self(4096);
        const ssize_t len = readlink("/proc/self/exe", self.data(), self.size() - 1);
        int toChild[2], fromChild[2];
        if (len <= 0 || pipe(toChild) != 0) return;
        if (pipe(fromChild) != 0) {
            close(toChild[0]);
            close(toChild[1]);
            return;
        }
        self[static_cast<std::size_t>(len)] = '\0';
        std::vector<std::string> args = {self.data(), kPlainImgLoadArgument};
        args.insert(args.end(), files.begin(), files.end());
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(&a[0]);
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
        posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
        posix_spawn_file_actions_addclose(&actions, toChild[1]);
        posix_spawn_file_actions_addclose(&actions, fromChild[0]);
        // The environment as this process has it: the launcher's settings put back what
        // they changed in it, so the new process starts plain.
        const bool spawned = posix_spawn(&mPid, args[0].c_str(), &actions, nullptr, argv.data(), environ) == 0;
        posix_spawn_file_actions_destroy(&actions);
        close(toChild[0]);
        close(fromChild[1]);
        if (!spawned) {
            mPid = -1;
            close(toChild[1]);
            close(fromChild[0]);
            return;
        }
        mTo = fdopen(toChild[1], "w");
        mFrom = fdopen(fromChild[0], "r");
    }
    ~PlainImgLoad() {
        if (mTo) std::fclose(mTo);
        if (mFrom) std::fclose(mFrom);
        if (mPid > 0) waitpid(mPid, nullptr, 0);
    }
    // One turn: its cost a load; false when the process did not answer or a file failed.
    bool Turn(Sample* sample, long* faults) {
        if (!mTo || !mFrom) return false;
        std::fputs("turn\n", mTo);
        std::fflush(mTo);
        int ok = 0;
        return std::fscanf(mFrom, "%lg %lg %ld %d", &sample->wall, &sample->cpu, faults, &ok) == 4 && ok;
    }

private:
    pid_t mPid = -1;
    FILE* mTo = nullptr;
    FILE* mFrom = nullptr;
};

}  // namespace

int ServePlainImgLoads(int count, char** files) {
    char line[64];
    while (std::fgets(line, sizeof line, stdin)) {
        const long before = PageFaults();
        bool ok = count > 0;
        Stopwatch watch;
        for (int i = 0; i < count; ++i) {
            SDL_Surface* s = IMG_Load(files[i]);
            if (!s) ok = false;
            SDL_FreeSurface(s);
        }
        const Sample sample = watch.Stop(static_cast<double>(std::max(1, count)), 1000.0);
        std::printf("%.17g %.17g %ld %d\n", sample.wall, sample.cpu, PageFaults() - before, ok ? 1 : 0);
        std::fflush(stdout);
    }
    return 0;
}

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
    // With a clock, each load is alone in its frame: the frame's end follows it as the frame
    // loop does it, the clock 0.3 s on.
    auto engineTurn = [&](const std::vector<std::string>& files, FrameClock* clock = nullptr) {
        engineLoads += static_cast<long>(files.size());
        const FaultCount count(&engineFaults);
        Stopwatch watch;
        for (const std::string& f : files) {
            HTEXTURE t = Tarrock::TextureLoad(f, "");
            if (!t) ok = false;
            oak->Texture_Free(t);
            if (!clock) continue;
            clock->now += kFrameGapMs;
            oak->_FrameDone();
        }
        return watch.Stop(static_cast<double>(files.size()), 1000.0);
    };
    auto referenceTurn = [&](const std::vector<std::string>& files) {
        referenceLoads += static_cast<long>(files.size());
        const FaultCount count(&referenceFaults);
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

    // Loads alone in their frame.
    for (int which = 0; which < 3; ++which) {
        if (!RowWanted()) continue;
        if (!ok) break;
        std::vector<std::string> level;
        if (which == 2 && !LevelPictures(&level)) {
            std::fprintf(stderr, "texture bench: the level's pictures were not found\n");
            ok = false;
            break;
        }
        const std::vector<std::string>& files = which == 0 ? png : which == 1 ? jpg : level;
        const std::string name = std::string("texture load alone in its frame, ") +
                                 (which == 0   ? "1024×1024 PNG"
                                  : which == 1 ? "1024×1024 JPEG"
                                               : "the level's " + std::to_string(level.size()) + " pictures");
        PlainImgLoad plain(files);
        engineFaults = referenceFaults = engineLoads = referenceLoads = 0;
        FrameClock clock;
        Row row = Compare(
            name, "ms", 1.2, [&] { return engineTurn(files, &clock); },
            [&] {
                Sample s{0, 0};
                long faults = 0;
                if (!plain.Turn(&s, &faults)) ok = false;
                referenceFaults += faults;
                referenceLoads += static_cast<long>(files.size());
                return s;
            });
        row.valid = ok;
        rows->push_back(row);
        std::printf("%s, %s: page faults a load, engine %.0f, IMG_Load in a plain process %.0f\n", name.c_str(),
                    HowThisProcessRuns(), static_cast<double>(engineFaults) / std::max(1L, engineLoads),
                    static_cast<double>(referenceFaults) / std::max(1L, referenceLoads));
        // The loads over: what they kept goes once the frames have run on without one.
        const std::size_t keptDuring = backend::os::KeptBlockBytes();
        std::uint32_t waited = 0;
        while (waited < backend::os::kKeptBlocksQuietMs) {
            clock.now += kFrameGapMs;
            waited += kFrameGapMs;
            oak->_FrameDone();
        }
        std::printf("%s, %s: kept for the next load %.1f MB while loads came, %.1f MB %.1f s after the last\n",
                    name.c_str(), HowThisProcessRuns(), keptDuring / 1048576.0,
                    backend::os::KeptBlockBytes() / 1048576.0, waited / 1000.0);
    }
    if (!ok) std::fprintf(stderr, "texture bench: a file did not load\n");
    oak->Release();
    for (const auto* kind : {&png, &jpg})
        for (const std::string& f : *kind) unlink(f.c_str());
    rmdir(folder.c_str());
    return ok;
}

}  // namespace bench
