// Video decode speed: a 1024 x 576 Theora clip at 30000/1001 frames per second, made on
// the spot, decoded by the video kit on 2 worker threads as fast as the frames are taken.
// Prints frames per second and the ratio to real time (1.0 = just keeps up).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "backend/video/video.h"
#include "support/temp_dir.h"
#include "support/theora_clips.h"

int main() {
    constexpr int kFrames = 150;
    testing_support::TempDir dir;
    testing_support::ClipSpec spec;
    spec.width = 1024;
    spec.height = 576;
    spec.frames = kFrames;
    // A moving gradient with detail, so that every frame carries real work.
    spec.colour = [](int n, int x, int y) {
        int v = (x + 3 * n) ^ (y - 2 * n);
        return testing_support::Rgb{(x + n * 4) & 255, (y * 2 + n) & 255, v & 255};
    };
    const std::string path = dir.file("bench.ogv");
    if (!testing_support::WriteTheoraClip(path, spec)) {
        std::fprintf(stderr, "video_bench: cannot encode the clip\n");
        return 1;
    }
    backend::video::VideoManager manager(2);
    double best = 0.0;
    for (int run = 0; run < 3; ++run) {
        backend::video::VideoClip* clip =
            manager.CreateClip(std::make_unique<backend::video::MemoryDataSource>(path), 8);
        clip->Play();
        auto start = std::chrono::steady_clock::now();
        int frames = 0;
        while (!clip->IsDone()) {
            if (!clip->WaitForFrame(10000)) break;
            clip->PopFrame();
            ++frames;
        }
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        manager.DestroyClip(clip);
        if (frames != kFrames) {
            std::fprintf(stderr, "video_bench: %d of %d frames decoded\n", frames, kFrames);
            return 1;
        }
        best = std::max(best, frames / seconds);
    }
    const double realTime = 30000.0 / 1001.0;
    std::printf("%-40s %10s %10s\n", "benchmark", "frames/s", "x realtime");
    std::printf("%-40s %10.1f %10.2f\n", "video decode 1024x576, 2 workers", best, best / realTime);
    return 0;
}
