// Writes the seeds of video_fuzz into the folder given: small clips made with libtheora's
// encoder, and one whose header says its length is past any clip's. Run by hand when the
// seeds are to change:
//   cmake --build build/fuzz --target make_video_seeds && build/fuzz/make_video_seeds tests/fuzz/seeds/video_fuzz
#include <cstdint>
#include <cstdio>
#include <string>

#include "support/theora_clips.h"

using testing_support::ClipSpec;
using testing_support::CraftedClip;
using testing_support::Rgb;

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_video_seeds <folder>\n");
        return 2;
    }
    const std::string folder = std::string(argv[1]) + "/";
    // Busy pictures, so that the frames are more than their headers.
    auto busy = [](int n, int x, int y) {
        int v = (x * 37 + y * 91 + n * 53) % 256;
        return Rgb{v, 255 - v, (v * 3) % 256};
    };
    auto spec = [&](int width, int height, int frames) {
        ClipSpec c;
        c.width = width;
        c.height = height;
        c.frames = frames;
        c.colour = busy;
        return c;
    };
    ClipSpec plain = spec(32, 24, 3);
    plain.fpsNum = 30;
    plain.fpsDen = 1;
    ClipSpec offset = spec(20, 14, 2);  // a picture inside a larger coded frame, at the NTSC rate
    ClipSpec other = spec(16, 16, 2);   // a stream that is not Theora first, as a soundtrack's is
    other.otherStreamFirst = true;
    CraftedClip unknown;  // a last granule position no clip can have
    unknown.width = 16;
    unknown.height = 16;
    unknown.frames = 2;
    unknown.versionSubminor = 0;
    unknown.granuleShift = 0;
    unknown.lastGranule = INT64_MAX;
    bool ok = testing_support::WriteTheoraClip(folder + "plain.ogv", plain) &&
              testing_support::WriteTheoraClip(folder + "offset.ogv", offset) &&
              testing_support::WriteTheoraClip(folder + "other_stream.ogv", other) &&
              testing_support::WriteCraftedClip(folder + "unknown_length.ogv", unknown);
    if (!ok) std::fprintf(stderr, "make_video_seeds: cannot write into %s\n", folder.c_str());
    return ok ? 0 : 1;
}
