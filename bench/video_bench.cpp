// Video decode: a 1024 x 576 Theora clip at 30000/1001 frames per second, made on the
// spot. The kit decodes it on a worker thread into rows of blue, green, red, 255 bytes as
// fast as the frames are taken; the reference is libtheora on its own on this thread,
// doing the least a player of the clip does: the pages read, each packet decoded, and each
// frame's picture copied out of the decoder's planes (which the next frame overwrites),
// left as Y, Cb and Cr. A turn of either side starts from the clip's bytes in memory,
// headers and all, and ends with its last frame.
#include <ogg/ogg.h>
#include <sched.h>
#include <theora/theoradec.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "backend/video/video.h"
#include "bench/bench.h"
#include "support/temp_dir.h"
#include "support/theora_clips.h"

namespace bench {

namespace {

constexpr int kFrames = 60;

// Decodes the whole clip with libtheora; the number of frames, or -1 on a failure.
int DecodeWithLibtheora(const std::vector<unsigned char>& bytes, std::vector<unsigned char>* picture) {
    ogg_sync_state sync;
    ogg_sync_init(&sync);
    ogg_stream_state stream;
    bool haveStream = false;
    th_info info;
    th_comment comment;
    th_info_init(&info);
    th_comment_init(&comment);
    th_setup_info* setup = nullptr;
    th_dec_ctx* decoder = nullptr;
    int frames = 0;
    size_t fed = 0;
    bool failed = false;
    ogg_page page;
    ogg_packet packet;
    for (;;) {
        while (ogg_sync_pageout(&sync, &page) != 1) {
            if (fed == bytes.size()) goto done;
            const size_t n = std::min<size_t>(4096, bytes.size() - fed);
            std::memcpy(ogg_sync_buffer(&sync, static_cast<long>(n)), bytes.data() + fed, n);
            ogg_sync_wrote(&sync, static_cast<long>(n));
            fed += n;
        }
        if (!haveStream) {
            ogg_stream_init(&stream, ogg_page_serialno(&page));
            haveStream = true;
        }
        ogg_stream_pagein(&stream, &page);
        while (ogg_stream_packetout(&stream, &packet) == 1) {
            if (!decoder) {
                if (th_decode_headerin(&info, &comment, &setup, &packet) > 0) continue;
                decoder = th_decode_alloc(&info, setup);
                if (!decoder) {
                    failed = true;
                    goto done;
                }
            }
            // A repeated frame is shown again, as the kit delivers it again.
            const int decoded = th_decode_packetin(decoder, &packet, nullptr);
            if (decoded != 0 && decoded != TH_DUPFRAME) continue;
            th_ycbcr_buffer ycbcr;
            th_decode_ycbcr_out(decoder, ycbcr);
            const int w = static_cast<int>(info.pic_width), h = static_cast<int>(info.pic_height);
            picture->resize(static_cast<size_t>(w) * h * 3 / 2);
            unsigned char* to = picture->data();
            for (int p = 0; p < 3; ++p) {
                const int pw = p ? w / 2 : w, ph = p ? h / 2 : h;
                const int px = p ? static_cast<int>(info.pic_x) / 2 : static_cast<int>(info.pic_x);
                const int py = p ? static_cast<int>(info.pic_y) / 2 : static_cast<int>(info.pic_y);
                for (int y = 0; y < ph; ++y, to += pw)
                    std::memcpy(to, ycbcr[p].data + static_cast<std::ptrdiff_t>(py + y) * ycbcr[p].stride + px,
                                static_cast<size_t>(pw));
            }
            ++frames;
        }
    }
done:
    if (decoder) th_decode_free(decoder);
    if (setup) th_setup_free(setup);
    th_comment_clear(&comment);
    th_info_clear(&info);
    if (haveStream) ogg_stream_clear(&stream);
    ogg_sync_clear(&sync);
    return failed ? -1 : frames;
}

}  // namespace

bool RunVideoDecode(std::vector<Row>* rows) {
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
    auto bytes = std::make_shared<std::vector<unsigned char> >();
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        unsigned char buffer[65536];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes->insert(bytes->end(), buffer, buffer + n);
        std::fclose(f);
    }

    bool whole = true;
    auto kitTurn = [&](backend::video::VideoManager& manager) {
        Stopwatch watch;
        backend::video::VideoClip* clip =
            manager.CreateClip(std::make_unique<backend::video::MemoryDataSource>(bytes), 8);
        clip->Play();
        int frames = 0;
        while (!clip->IsDone()) {
            if (!clip->WaitForFrame(10000)) break;
            clip->PopFrame();
            ++frames;
        }
        manager.DestroyClip(clip);
        Sample s = watch.Stop(frames, 1000.0);
        if (frames != kFrames) {
            std::fprintf(stderr, "video decode: the kit decoded %d of %d frames\n", frames, kFrames);
            whole = false;
        }
        return s;
    };
    std::vector<unsigned char> picture;
    auto libtheoraTurn = [&] {
        Stopwatch watch;
        const int frames = DecodeWithLibtheora(*bytes, &picture);
        Sample s = watch.Stop(frames > 0 ? frames : 1, 1000.0);
        if (frames != kFrames) {
            std::fprintf(stderr, "video decode: libtheora decoded %d of %d frames\n", frames, kFrames);
            whole = false;
        }
        return s;
    };
    Rounds rounds;
    rounds.seconds = 60.0;
    // The kit's worker and this thread on one processor, as long as the row runs (the
    // worker inherits this thread's processors when it starts). On a shared machine the
    // processors do not all go at the same speed, and the worker, left free, would spend
    // the whole row on whichever one it started on, while the reference decodes on this
    // thread's: the row's ratio moved by a fifth from run to run with nothing else
    // changed. Bound together, both sides decode on the same processor, and the kit's wall
    // clock still holds its hand-offs to and from the worker.
    cpu_set_t everywhere, here;
    const bool bound = sched_getaffinity(0, sizeof everywhere, &everywhere) == 0 && sched_getcpu() >= 0;
    if (bound) {
        CPU_ZERO(&here);
        CPU_SET(sched_getcpu(), &here);
        sched_setaffinity(0, sizeof here, &here);
    }
    backend::video::VideoManager manager(1);
    Row row = Compare("video decode 1024x576 to BGRA, 1 worker", "ms/frame", 1.2, [&] { return kitTurn(manager); },
                      libtheoraTurn, rounds);
    if (bound) sched_setaffinity(0, sizeof everywhere, &everywhere);
    if (!whole) return false;
    rows->push_back(row);

    // Real time, beside the table: the kit as the game runs it, on 2 workers (started now,
    // free to go on any processor).
    manager.SetWorkerThreadCount(2);
    std::vector<double> perFrame;
    for (int turn = 0; turn < 5; ++turn) perFrame.push_back(kitTurn(manager).wall / 1000.0);
    const double period = 1001.0 / 30000.0, wall = Median(perFrame);
    std::printf("video decode 1024x576 on 2 workers: %.1f frames/s, %.2f x real time (29.97 frames/s)\n",
                1.0 / wall, period / wall);
    return whole;
}

}  // namespace bench
