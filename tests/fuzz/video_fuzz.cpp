// Reads any input as a Theora clip from memory, as the movie entity reads one on its own
// thread (headers, a few frames, back to the start) and as the video entity's clips
// decode on the kit's workers (headers, a few frames, a seek, a restart).
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

#include "backend/video/video.h"

namespace {

using namespace backend::video;

constexpr int kFrames = 3;
constexpr int kWaitMs = 20000;
// As on a device whose textures are this large: the kit's own ceiling is met first, and a
// picture as large as that ceiling takes seconds a frame in this build, for no new path.
constexpr int kSide = 512;

VideoManager& Manager() {
    static VideoManager* manager = new VideoManager(2);
    return *manager;
}

void ReadAsAMovie(const std::shared_ptr<const std::vector<unsigned char> >& bytes) {
    try {
        TheoraStream stream(std::make_unique<MemoryDataSource>(bytes), kSide, kSide);
        const int w = stream.GetWidth(), h = stream.GetHeight();
        if (w < 1 || h < 1 || w > kSide || h > kSide) std::abort();
        if (stream.GetFpsNumerator() < 1 || stream.GetFpsDenominator() < 1) std::abort();
        if (stream.CountFrames() < 0) std::abort();
        std::vector<std::uint32_t> words;
        for (int i = 0; i < kFrames && stream.DecodeNext(); ++i) {
            stream.Picture(words);
            if (words.size() != static_cast<std::size_t>(w) * h || !(stream.LastFrameTime() >= 0.0)) std::abort();
        }
        stream.Rewind();
        stream.DecodeNext();
    } catch (const VideoError&) {
    }
}

// The oldest ready frame, if the workers give one.
void TakeFrame(VideoClip* clip, std::size_t frameBytes) {
    if (!clip->WaitForFrame(kWaitMs)) return;
    clip->AdvanceToNextFrame();
    const Frame* f = clip->NextFrame();
    if (f && (f->pixels.size() != frameBytes || !std::isfinite(f->time) || f->time < 0.0)) std::abort();
    clip->PopFrame();
}

void DecodeAsAClip(const std::shared_ptr<const std::vector<unsigned char> >& bytes, double seekTo) {
    VideoClip* clip = nullptr;
    try {
        clip = Manager().CreateClip(std::make_unique<MemoryDataSource>(bytes), 2, kSide, kSide);
    } catch (const VideoError&) {
        return;
    }
    if (clip->GetWidth() > kSide || clip->GetHeight() > kSide || clip->GetFrameCount() < 0 ||
        !(clip->GetDuration() >= 0.0) || !std::isfinite(clip->GetDuration()))
        std::abort();
    const std::size_t frameBytes = static_cast<std::size_t>(clip->GetWidth()) * clip->GetHeight() * 4;
    clip->Play();
    for (int i = 0; i < kFrames; ++i) TakeFrame(clip, frameBytes);
    clip->Seek(seekTo);
    TakeFrame(clip, frameBytes);
    clip->Restart();
    TakeFrame(clip, frameBytes);
    if (!clip->WaitForDecoding(kWaitMs)) std::abort();
    Manager().DestroyClip(clip);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto bytes = std::make_shared<const std::vector<unsigned char> >(data, data + size);
    ReadAsAMovie(bytes);
    // Into the clip, past its end, or to wherever its last frame says.
    const double seekTo = size % 3 == 0 ? 0.1 : size % 3 == 1 ? 1e9 : -1.0;
    DecodeAsAClip(bytes, seekTo);
    return 0;
}
