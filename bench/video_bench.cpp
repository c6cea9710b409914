// Video decode: a 1024 x 576 Theora clip at 30000/1001 frames per second, made on the
// spot, decoded by the video kit on 2 worker threads as fast as the frames are taken.
// The reference is real time: one frame period per frame, so a ratio below 1 keeps up.
#include <cstdio>
#include <memory>
#include <string>

#include "backend/video/video.h"
#include "bench/bench.h"
#include "support/temp_dir.h"
#include "support/theora_clips.h"

namespace bench {

bool RunVideoDecode(std::vector<Row>* rows) {
    constexpr int kFrames = 150;
    testing_support::TempDir dir;
    testing_support::ClipSpec spec;
    spec.width = 1024;
    spec.height = 576;
    spec.frames = kFrames;
    // A moving pattern with detail, so that every frame carries real work.
    spec.colour = [](int n, int x, int y) {
        int v = (x + 3 * n) ^ (y - 2 * n);
        return testing_support::Rgb{(x + n * 4) & 255, (y * 2 + n) & 255, v & 255};
    };
    const std::string path = dir.file("bench.ogv");
    if (!testing_support::WriteTheoraClip(path, spec)) {
        std::fprintf(stderr, "video decode: cannot encode the clip\n");
        return false;
    }
    const double period = 1001.0 / 30000.0;
    backend::video::VideoManager manager(2);
    bool whole = true;
    auto decodeTurn = [&] {
        backend::video::VideoClip* clip =
            manager.CreateClip(std::make_unique<backend::video::MemoryDataSource>(path), 8);
        clip->Play();
        Stopwatch watch;
        int frames = 0;
        while (!clip->IsDone()) {
            if (!clip->WaitForFrame(10000)) break;
            clip->PopFrame();
            ++frames;
        }
        Sample s = watch.Stop(frames > 0 ? frames : 1, 1000.0);
        manager.DestroyClip(clip);
        if (frames != kFrames) {
            std::fprintf(stderr, "video decode: %d of %d frames decoded\n", frames, kFrames);
            whole = false;
        }
        return s;
    };
    auto realTime = [&] { return Sample{period * 1000.0, period * 1000.0}; };
    Rounds rounds;
    rounds.min = 5;
    rounds.max = 15;
    Row row = Compare("video decode 1024x576, 2 workers", "ms/frame", 1.0, decodeTurn, realTime, rounds);
    if (!whole) return false;
    const double wall = Median(row.engine, &Sample::wall) / 1000.0;
    std::printf("video decode 1024x576 on 2 workers: %.1f frames/s, %.2f x real time (29.97 frames/s)\n",
                1.0 / wall, period / wall);
    rows->push_back(row);
    return true;
}

}  // namespace bench
