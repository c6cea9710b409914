// The video kit over clips encoded on the spot: decoded colours, the due-frame rule
// against a clock the test drives, seek, restart, the end, damaged and foreign files, and
// the worker pool replaced while clips decode.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "backend/video/video.h"
#include "support/temp_dir.h"
#include "support/theora_clips.h"

using backend::video::FileDataSource;
using backend::video::Frame;
using backend::video::MemoryDataSource;
using backend::video::VideoClip;
using backend::video::VideoError;
using backend::video::VideoManager;
using testing_support::ClipSpec;
using testing_support::Rgb;
using testing_support::WriteTheoraClip;

namespace {

// Theora at its best quality, through 4:2:0 and back: a channel is off by a few steps.
constexpr int kTolerance = 6;

// A clip whose frame n is a flat grey of level 20 n + 10, so a frame tells its index.
ClipSpec Numbered(int frames) {
    ClipSpec spec;
    spec.frames = frames;
    spec.colour = [](int n, int, int) { return Rgb{20 * n + 10, 20 * n + 10, 20 * n + 10}; };
    return spec;
}

class VideoKitTest : public ::testing::Test {
protected:
    std::string Clip(const std::string& name, const ClipSpec& spec) {
        std::string path = dir.file(name);
        EXPECT_TRUE(WriteTheoraClip(path, spec));
        return path;
    }
    VideoClip* Open(const std::string& path, bool memory = true, int precache = 8) {
        std::unique_ptr<backend::video::DataSource> source;
        if (memory) source = std::make_unique<MemoryDataSource>(path);
        else source = std::make_unique<FileDataSource>(path);
        VideoClip* clip = manager.CreateClip(std::move(source), precache);
        clip->Play();
        return clip;
    }
    // The oldest ready frame, waiting for the workers (not for any clock).
    const Frame* Ready(VideoClip* clip) {
        EXPECT_TRUE(clip->WaitForFrame(10000));
        clip->AdvanceToNextFrame();
        return clip->NextFrame();
    }

    testing_support::TempDir dir;
    VideoManager manager{4};
};

TEST_F(VideoKitTest, DecodedColoursMatchWhatWasEncoded) {
    struct Case {
        const char* what;
        Rgb colour;
    } cases[] = {
        {"red", {220, 30, 40}}, {"green", {20, 200, 40}}, {"blue", {30, 40, 210}},
        {"white", {235, 235, 235}}, {"dark", {25, 25, 25}}, {"grey", {128, 128, 128}},
    };
    for (const Case& c : cases) {
        ClipSpec spec;
        spec.frames = 2;
        Rgb colour = c.colour;
        spec.colour = [colour](int, int, int) { return colour; };
        VideoClip* clip = Open(Clip(std::string(c.what) + ".ogv", spec));
        EXPECT_EQ(clip->GetWidth(), 70) << "the picture, not the 80 x 64 coded frame";
        EXPECT_EQ(clip->GetHeight(), 50);
        const Frame* f = Ready(clip);
        ASSERT_NE(f, nullptr) << c.what;
        ASSERT_EQ(f->pixels.size(), 70u * 50u * 4u);
        for (size_t p = 0; p < f->pixels.size(); p += 4) {
            ASSERT_NEAR(f->pixels[p + 0], colour.b, kTolerance) << c.what << " pixel " << p / 4;
            ASSERT_NEAR(f->pixels[p + 1], colour.g, kTolerance) << c.what << " pixel " << p / 4;
            ASSERT_NEAR(f->pixels[p + 2], colour.r, kTolerance) << c.what << " pixel " << p / 4;
            ASSERT_EQ(f->pixels[p + 3], 255);
        }
        manager.DestroyClip(clip);
    }
}

// A clip made after another was destroyed decodes into the memory that one's frames left,
// at its own size and with its own pictures; frames too large to keep are let go.
TEST_F(VideoKitTest, AClipTakesOverTheFrameMemoryOfOneDestroyedBefore) {
    struct Case {
        const char* what;
        int width, height;
        bool kept;
    } cases[] = {
        {"small frames", 96, 64, true},
        {"64 MiB frames", 4096, 4096, false},
    };
    for (const Case& c : cases) {
        testing_support::CraftedClip crafted;
        crafted.width = c.width;
        crafted.height = c.height;
        crafted.frames = 3;
        crafted.emptyFrames = true;
        const std::string path = dir.file("first.ogv");
        ASSERT_TRUE(testing_support::WriteCraftedClip(path, crafted)) << c.what;
        VideoClip* first = Open(path);
        std::vector<const unsigned char*> used;
        // The worker may find the end only after the last frame is taken: the clip is
        // played through when waiting gives no frame and the clip says it is done.
        while (first->WaitForFrame(60000)) {
            first->AdvanceToNextFrame();
            used.push_back(first->NextFrame()->pixels.data());
            first->PopFrame();
        }
        ASSERT_TRUE(first->IsDone()) << c.what;
        ASSERT_EQ(used.size(), 3u) << c.what;
        manager.DestroyClip(first);

        ClipSpec small;
        small.frames = 1;
        small.colour = [](int, int, int) { return Rgb{220, 30, 40}; };
        VideoClip* second = Open(Clip("second.ogv", small));
        const Frame* f = Ready(second);
        ASSERT_NE(f, nullptr) << c.what;
        const bool reused = std::find(used.begin(), used.end(), f->pixels.data()) != used.end();
        EXPECT_EQ(reused, c.kept) << c.what;
        if (!c.kept) {
            EXPECT_LT(f->pixels.capacity(), std::size_t(64) << 20) << c.what;
        }
        ASSERT_EQ(f->pixels.size(), 70u * 50u * 4u) << c.what;
        for (size_t p = 0; p < f->pixels.size(); p += 4) {
            ASSERT_NEAR(f->pixels[p + 0], 40, kTolerance) << c.what << " pixel " << p / 4;
            ASSERT_NEAR(f->pixels[p + 1], 30, kTolerance) << c.what << " pixel " << p / 4;
            ASSERT_NEAR(f->pixels[p + 2], 220, kTolerance) << c.what << " pixel " << p / 4;
            ASSERT_EQ(f->pixels[p + 3], 255);
        }
        manager.DestroyClip(second);
    }
}

// The worker's last try, the one that finds the end of the data, is made into memory a
// frame gave back; that memory stays with the clip, and goes on to the clip after it,
// whether the worker decoded one frame ahead or many.
TEST_F(VideoKitTest, AClipPlayedToItsEndLeavesItsFrameMemoryForTheNext) {
    for (int precache : {1, 8}) {
        VideoClip* clip = Open(Clip("numbered.ogv", Numbered(3)), true, precache);
        int played = 0;
        for (;;) {
            // The worker has taken what it wanted before the frame goes back.
            ASSERT_TRUE(clip->WaitForDecoding(60000)) << precache;
            if (!clip->WaitForFrame(60000)) break;
            clip->AdvanceToNextFrame();
            clip->PopFrame();
            ++played;
        }
        ASSERT_EQ(played, 3) << precache;
        ASSERT_TRUE(clip->IsDone()) << precache;
        manager.DestroyClip(clip);
        EXPECT_GE(manager.SparePixelBytes(), 70u * 50u * 4u) << "decoding " << precache << " ahead";
        manager.ReleaseSparePixels();
    }
}

TEST_F(VideoKitTest, RowsComeTopFirstAndTheRightHalfKeepsItsOwnColour) {
    ClipSpec spec;
    spec.frames = 1;
    // Top half red, bottom half blue; the right half of each row's red channel is a mask.
    spec.colour = [](int, int x, int y) {
        if (x >= 35) return Rgb{y < 25 ? 230 : 20, y < 25 ? 230 : 20, y < 25 ? 230 : 20};
        return y < 25 ? Rgb{220, 30, 40} : Rgb{30, 40, 210};
    };
    VideoClip* clip = Open(Clip("halves.ogv", spec));
    const Frame* f = Ready(clip);
    ASSERT_NE(f, nullptr);
    auto px = [&](int x, int y) { return &f->pixels[(static_cast<size_t>(y) * 70 + x) * 4]; };
    EXPECT_NEAR(px(10, 5)[2], 220, kTolerance);
    EXPECT_NEAR(px(10, 45)[0], 210, kTolerance);
    EXPECT_NEAR(px(50, 5)[2], 230, kTolerance);
    EXPECT_NEAR(px(50, 45)[2], 20, kTolerance);
}

TEST_F(VideoKitTest, FrameTimesFollowTheWholeFrameRate) {
    VideoClip* clip = Open(Clip("ntsc.ogv", Numbered(10)));
    EXPECT_EQ(clip->GetFrameCount(), 10);
    EXPECT_EQ(clip->GetFpsNumerator(), 30000);
    EXPECT_NEAR(clip->GetDuration(), 10 * 1001.0 / 30000.0, 1e-9);
    EXPECT_NEAR(clip->GetLastFrameTime(), 9 * 1001.0 / 30000.0, 1e-9) << "both terms of the rate count";
}

TEST_F(VideoKitTest, TheDueFrameFollowsTheClockAndFramesTooOldAreDropped) {
    VideoClip* clip = Open(Clip("clock.ogv", Numbered(10)));
    ASSERT_TRUE(clip->WaitForFrame(10000));
    clip->Pause();
    const double frame = 1001.0 / 30000.0;
    // Paused, the clock stands.
    clip->Update(1.0);
    EXPECT_DOUBLE_EQ(clip->GetTimePosition(), 0.0);
    clip->Play();
    const Frame* f = clip->NextFrame();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->index, 0);
    clip->Update(0.05);
    EXPECT_EQ(clip->NextFrame()->index, 0) << "a frame stays current until the query drops it";
    // Frames 0..2 lie more than 0.1 s behind a clock of 0.2 and go; frame 3 is due.
    while (clip->ReadyFrames() < 6) clip->WaitForFrame(10000);
    clip->Update(0.15);
    f = clip->NextFrame();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->index, 3);
    EXPECT_NEAR(f->time, 3 * frame, 1e-9);
    clip->SetPlaybackSpeed(2.0);
    clip->Update(0.05);
    EXPECT_NEAR(clip->GetTimePosition(), 0.3, 1e-9);
    clip->Pause();
    clip->Update(1.0);
    EXPECT_NEAR(clip->GetTimePosition(), 0.3, 1e-9);
}

TEST_F(VideoKitTest, SeekAndRestartStartDecodingElsewhere) {
    for (bool memory : {true, false}) {
        VideoClip* clip = Open(Clip("seek.ogv", Numbered(12)), memory);
        Ready(clip);
        clip->Seek(0.2);
        EXPECT_NEAR(clip->GetTimePosition(), 0.2, 1e-9) << "the clock follows at once";
        const Frame* f = Ready(clip);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->index, 5) << "frame 5 starts at 0.167 s";
        EXPECT_NEAR(f->pixels[0], 110, kTolerance) << "and carries its own picture";
        clip->Restart();
        EXPECT_DOUBLE_EQ(clip->GetTimePosition(), 0.0);
        f = Ready(clip);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->index, 0);
        EXPECT_NEAR(f->pixels[0], 10, kTolerance);
        // A seek past the end lands on the last frame.
        clip->Seek(100.0);
        f = Ready(clip);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->index, 11);
        manager.DestroyClip(clip);
    }
}

TEST_F(VideoKitTest, AClipIsDoneWhenItsDataAndItsFramesAreUsedUp) {
    // Busy pictures, so that the frames and not the headers make up most of the file.
    ClipSpec spec = Numbered(12);
    spec.colour = [](int n, int x, int y) {
        int v = (x * 37 + y * 91 + n * 53 + x * y * 7) % 256;
        return Rgb{v, 255 - v, (v * 3) % 256};
    };
    std::string path = Clip("done.ogv", spec);
    struct Case {
        const char* what;
        long keep;  // bytes of the file kept; 0 keeps it whole
    } cases[] = {{"whole file", 0}, {"truncated file", 0}};
    // Cut two thirds of the way in: past the headers, before the last frames.
    std::FILE* whole = std::fopen(path.c_str(), "rb");
    std::fseek(whole, 0, SEEK_END);
    cases[1].keep = std::ftell(whole) * 2 / 3;
    std::fclose(whole);
    for (const Case& c : cases) {
        std::string use = path;
        if (c.keep) {
            use = dir.file("truncated.ogv");
            testing_support::TruncateCopy(path, use, c.keep);
        }
        VideoClip* clip = Open(use, true, 4);
        int frames = 0;
        long last = -1;
        while (!clip->IsDone() && frames < 100) {
            if (!clip->WaitForFrame(10000)) break;
            clip->AdvanceToNextFrame();
            const Frame* f = clip->NextFrame();
            ASSERT_NE(f, nullptr) << c.what;
            EXPECT_EQ(f->index, last + 1) << c.what << ": in order, none lost";
            last = f->index;
            clip->PopFrame();
            ++frames;
        }
        EXPECT_TRUE(clip->IsDone()) << c.what;
        if (c.keep) {
            EXPECT_LT(frames, 12) << c.what;
        } else {
            EXPECT_EQ(frames, 12) << c.what;
        }
        clip->Restart();
        EXPECT_FALSE(clip->IsDone()) << c.what << ": a restart clears the end";
        manager.DestroyClip(clip);
    }
}

TEST_F(VideoKitTest, FilesWithoutAUsableTheoraStreamAreRefused) {
    std::string text = dir.file("notes.txt");
    std::FILE* f = std::fopen(text.c_str(), "wb");
    std::fputs("this is not an Ogg file at all\n", f);
    std::fclose(f);
    std::string headersOnly = dir.file("headers.ogv");
    testing_support::TruncateCopy(Clip("full.ogv", Numbered(3)), headersOnly, 60);
    for (const std::string& path : {text, headersOnly, dir.file("missing.ogv")}) {
        for (bool memory : {true, false}) {
            EXPECT_THROW(Open(path, memory), VideoError) << path;
        }
    }
}

// A file read from disk as it plays may be rewritten under it. Starting again reads the
// headers again: the same picture size plays the new frames; another size, or no clip at
// all, ends the stream and the clip there, since their readers hold buffers of the first
// size. The clip keeps the reason until it starts over again.
TEST_F(VideoKitTest, AFileRewrittenWithAnotherPictureSizeEndsAtItsRestart) {
    auto flat = [](int w, int h, int level) {
        ClipSpec spec;
        spec.width = w;
        spec.height = h;
        spec.frames = 3;
        spec.colour = [level](int, int, int) { return Rgb{level, level, level}; };
        return spec;
    };
    struct Case {
        const char* what;
        ClipSpec rewritten;
        bool clip;  // false: the file holds no clip any more
        bool plays;
        const char* refusal;
    } cases[] = {
        {"same size", flat(70, 50, 200), true, true, ""},
        {"taller", flat(70, 100, 200), true, false, "the Theora picture changed from 70x50 to 70x100"},
        {"wider", flat(140, 50, 200), true, false, "the Theora picture changed from 70x50 to 140x50"},
        {"smaller", flat(36, 20, 200), true, false, "the Theora picture changed from 70x50 to 36x20"},
        {"no clip", ClipSpec(), false, false, "no Theora stream in the data"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.file("changing.ogv");
        auto rewrite = [&] {
            if (c.clip) {
                ASSERT_TRUE(WriteTheoraClip(path, c.rewritten));
            } else {
                testing_support::WriteFile(path, "no clip here");
            }
        };

        ASSERT_TRUE(WriteTheoraClip(path, flat(70, 50, 40)));
        backend::video::TheoraStream stream(std::make_unique<FileDataSource>(path));
        ASSERT_TRUE(stream.DecodeNext());
        rewrite();
        std::vector<std::uint32_t> words;
        if (c.plays) {
            stream.Rewind();
            ASSERT_TRUE(stream.DecodeNext());
            stream.Picture(words);
            ASSERT_EQ(words.size(), 70u * 50u);
            EXPECT_NEAR(static_cast<int>(words[0] >> 16), 16 + ((220 * 200 + 128) >> 8), kTolerance)
                << "the new frames (luma)";
        } else {
            EXPECT_THROW(stream.Rewind(), VideoError);
            EXPECT_FALSE(stream.DecodeNext()) << "no frame follows a refusal";
            stream.Picture(words);
            EXPECT_TRUE(words.empty());
        }
        EXPECT_EQ(stream.GetWidth(), 70);
        EXPECT_EQ(stream.GetHeight(), 50);

        ASSERT_TRUE(WriteTheoraClip(path, flat(70, 50, 40)));
        VideoClip* clip = Open(path, false);
        const Frame* f = Ready(clip);
        ASSERT_NE(f, nullptr);
        rewrite();
        clip->Restart();
        if (c.plays) {
            f = Ready(clip);
            ASSERT_NE(f, nullptr);
            ASSERT_EQ(f->pixels.size(), 70u * 50u * 4u);
            EXPECT_NEAR(f->pixels[0], 200, kTolerance) << "the new frames";
        } else {
            EXPECT_FALSE(clip->WaitForFrame(10000)) << "no frame follows a refusal";
            EXPECT_TRUE(clip->IsDone());
        }
        ASSERT_TRUE(clip->WaitForDecoding(10000));
        EXPECT_EQ(clip->GetRefusal(), c.refusal);
        // Starting over reads the data anew: the first file back, the clip plays again.
        ASSERT_TRUE(WriteTheoraClip(path, flat(70, 50, 40)));
        clip->Restart();
        EXPECT_EQ(clip->GetRefusal(), "");
        f = Ready(clip);
        ASSERT_NE(f, nullptr);
        EXPECT_NEAR(f->pixels[0], 40, kTolerance);
        EXPECT_FALSE(clip->IsDone());
        EXPECT_EQ(clip->GetRefusal(), "");
        EXPECT_EQ(clip->GetWidth(), 70);
        EXPECT_EQ(clip->GetHeight(), 50);
        manager.DestroyClip(clip);
    }
}

TEST_F(VideoKitTest, StreamsThatAreNotTheoraAreSkipped) {
    ClipSpec spec = Numbered(3);
    spec.otherStreamFirst = true;
    VideoClip* clip = Open(Clip("with_sound.ogv", spec));
    EXPECT_EQ(clip->GetFrameCount(), 3);
    const Frame* f = Ready(clip);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->index, 0);
}

// A source over bytes in memory that adds up what it and every clone of it have read.
class TallySource : public backend::video::DataSource {
public:
    TallySource(std::shared_ptr<const std::vector<unsigned char> > bytes, std::shared_ptr<std::atomic<std::uint64_t> > tally)
        : mInner(bytes), mBytes(std::move(bytes)), mTally(std::move(tally)) {}
    std::size_t Read(void* buffer, std::size_t size) override {
        const std::size_t n = mInner.Read(buffer, size);
        *mTally += n;
        return n;
    }
    void Rewind() override { mInner.Rewind(); }
    std::uint64_t Size() const override { return mInner.Size(); }
    std::unique_ptr<DataSource> Clone() const override { return std::make_unique<TallySource>(mBytes, mTally); }

private:
    MemoryDataSource mInner;
    std::shared_ptr<const std::vector<unsigned char> > mBytes;
    std::shared_ptr<std::atomic<std::uint64_t> > mTally;
};

// Counting a clip's frames takes a pass over all of its data: a clip played from its start
// reads its data once, and the pass is made only when the count is first asked for, with
// the same answer, however far the clip has decoded by then.
TEST_F(VideoKitTest, AClipCountsItsFramesOnlyWhenAsked) {
    const std::string path = Clip("tally.ogv", Numbered(6));
    auto bytes = std::make_shared<std::vector<unsigned char> >();
    {
        MemoryDataSource whole(path);
        bytes->resize(whole.Size());
        ASSERT_EQ(whole.Read(bytes->data(), bytes->size()), bytes->size());
    }
    for (bool first : {true, false}) {
        auto tally = std::make_shared<std::atomic<std::uint64_t> >(0);
        VideoClip* clip = manager.CreateClip(std::make_unique<TallySource>(bytes, tally), 8);
        clip->Play();
        if (first) {
            EXPECT_EQ(clip->GetFrameCount(), 6);
        }
        int frames = 0;
        // Played through when waiting gives no frame and the clip says it is done (the
        // worker may find the end only after the last frame is taken).
        while (clip->WaitForFrame(10000)) {
            clip->PopFrame();
            ++frames;
        }
        ASSERT_TRUE(clip->IsDone());
        EXPECT_EQ(frames, 6);
        if (!first) {
            EXPECT_EQ(*tally, bytes->size()) << "played through, the data is read once";
            EXPECT_EQ(clip->GetFrameCount(), 6);
            EXPECT_NEAR(clip->GetDuration(), 6 * 1001.0 / 30000.0, 1e-9);
        }
        EXPECT_EQ(*tally, 2 * bytes->size()) << (first ? "counted first" : "counted last");
        manager.DestroyClip(clip);
    }
}

// Clips whose headers carry counts and rates that no game clip has: a count beyond a day
// of frames is taken as unknown (0) and the clip plays to the end of its data; a rate
// outside 1 to 240 frames a second, or not held by an int, refuses the clip.
TEST_F(VideoKitTest, CountsAndRatesOutsideASaneRangeAreUnknownOrRefused) {
    using testing_support::CraftedClip;
    auto crafted = [](int subminor, int shift, long long lastGranule, std::uint32_t num = 30, std::uint32_t den = 1) {
        CraftedClip c;
        c.versionSubminor = subminor;
        c.granuleShift = shift;
        c.lastGranule = lastGranule;
        c.fpsNum = num;
        c.fpsDen = den;
        return c;
    };
    const long long kDay = 24 * 3600 * 30;  // frames at 30 a second
    struct Case {
        const char* what;
        CraftedClip clip;
        bool opens;
        long frameCount;
    } cases[] = {
        {"last granule INT64_MAX, version 3.2.0, shift 0", crafted(0, 0, INT64_MAX), true, 0},
        {"last granule INT64_MAX, version 3.2.1, shift 0", crafted(1, 0, INT64_MAX), true, 0},
        {"last granule INT64_MAX, shift 31", crafted(1, 31, INT64_MAX), true, 0},
        {"a day and a frame", crafted(1, 0, kDay + 1), true, 0},
        {"exactly a day", crafted(1, 0, kDay), true, kDay},
        {"more frames claimed than the data holds", crafted(1, 0, 1000), true, 1000},
        {"as encoded", crafted(1, 6, -1), true, 3},
        {"rate numerator above INT_MAX", crafted(1, 6, -1, 0x80000000u, 0x04444444u), false, 0},
        {"rate 2^32 - 1", crafted(1, 6, -1, 0xFFFFFFFFu, 1), false, 0},
        {"rate denominator above INT_MAX", crafted(1, 6, -1, 1, 0xFFFFFFFFu), false, 0},
        {"241 a second", crafted(1, 6, -1, 241, 1), false, 0},
        {"half a frame a second", crafted(1, 6, -1, 1, 2), false, 0},
        {"240 a second", crafted(1, 6, -1, 240, 1), true, 3},
        {"one a second", crafted(1, 6, -1, 1, 1), true, 3},
    };
    for (const Case& c : cases) {
        std::string path = dir.file("crafted.ogv");
        ASSERT_TRUE(testing_support::WriteCraftedClip(path, c.clip)) << c.what;
        if (!c.opens) {
            EXPECT_THROW(Open(path), VideoError) << c.what;
            EXPECT_THROW(backend::video::TheoraStream(std::make_unique<MemoryDataSource>(path)), VideoError) << c.what;
            continue;
        }
        VideoClip* clip = Open(path);
        EXPECT_EQ(clip->GetFrameCount(), c.frameCount) << c.what;
        const double frame = static_cast<double>(c.clip.fpsDen) / c.clip.fpsNum;
        EXPECT_NEAR(clip->GetDuration(), c.frameCount * frame, 1e-6) << c.what;
        EXPECT_GE(clip->GetLastFrameTime(), 0.0) << c.what;
        EXPECT_EQ(backend::video::TheoraStream(std::make_unique<MemoryDataSource>(path)).CountFrames(), c.frameCount)
            << c.what;
        // Whatever the count says, the clip plays the frames its data holds.
        long last = -1;
        while (clip->WaitForFrame(10000)) {
            clip->AdvanceToNextFrame();
            const Frame* f = clip->NextFrame();
            ASSERT_NE(f, nullptr) << c.what;
            EXPECT_EQ(f->index, last + 1) << c.what;
            last = f->index;
            clip->PopFrame();
        }
        EXPECT_EQ(last, 2) << c.what;
        EXPECT_TRUE(clip->IsDone()) << c.what;
        // A seek to any time lands on a frame the data holds, with the clock on it: paused,
        // nothing else moves the clock.
        clip->Pause();
        for (double to : {clip->GetLastFrameTime(), 1e9, 1e300, -1e300, std::nan("")}) {
            clip->Seek(to);
            ASSERT_TRUE(clip->WaitForFrame(10000)) << c.what << " seek to " << to;
            const Frame* f = clip->NextFrame();
            ASSERT_NE(f, nullptr) << c.what << " seek to " << to;
            EXPECT_EQ(f->index, to > 0.0 ? 2 : 0) << c.what << " seek to " << to;
            EXPECT_NEAR(clip->GetTimePosition(), f->index * frame, 1e-9) << c.what << " seek to " << to;
        }
        manager.DestroyClip(clip);
    }
}

// A tiny file may declare a huge picture: beyond what a game clip needs, or beyond what
// the caller can show, it is refused before a decoder is made for it.
TEST_F(VideoKitTest, PicturesLargerThanAGameClipNeedsAreRefused) {
    using testing_support::CraftedClip;
    auto sized = [](int w, int h) {
        CraftedClip c;
        c.width = w;
        c.height = h;
        c.emptyFrames = true;
        return c;
    };
    struct Case {
        const char* what;
        CraftedClip clip;
        int maxWidth, maxHeight;  // the caller's limits; 0 leaves the kit's own
        bool opens;
    } cases[] = {
        // In this order: before any limit held, the first case stopped the test with
        // little memory spent.
        {"4112 wide", sized(4112, 16), 0, 0, false},
        {"8192 high", sized(16, 8192), 0, 0, false},
        {"16384 x 16384", sized(16384, 16384), 0, 0, false},
        {"wider than the caller shows", sized(70, 50), 64, 128, false},
        {"higher than the caller shows", sized(70, 50), 128, 32, false},
        {"as large as the caller shows", sized(70, 50), 70, 50, true},
        {"4096 wide", sized(4096, 16), 0, 0, true},
    };
    for (const Case& c : cases) {
        std::string path = dir.file("large.ogv");
        ASSERT_TRUE(testing_support::WriteCraftedClip(path, c.clip)) << c.what;
        const int mw = c.maxWidth ? c.maxWidth : backend::video::kMaxPictureSide;
        const int mh = c.maxHeight ? c.maxHeight : backend::video::kMaxPictureSide;
        if (!c.opens) {
            ASSERT_THROW(manager.CreateClip(std::make_unique<MemoryDataSource>(path), 8, mw, mh), VideoError) << c.what;
            ASSERT_THROW(backend::video::TheoraStream(std::make_unique<MemoryDataSource>(path), mw, mh), VideoError)
                << c.what;
            continue;
        }
        VideoClip* clip = manager.CreateClip(std::make_unique<MemoryDataSource>(path), 8, mw, mh);
        clip->Play();
        EXPECT_EQ(clip->GetWidth(), c.clip.width) << c.what;
        const Frame* f = Ready(clip);
        ASSERT_NE(f, nullptr) << c.what;
        EXPECT_EQ(f->pixels.size(), static_cast<size_t>(c.clip.width) * c.clip.height * 4) << c.what;
        manager.DestroyClip(clip);
    }
}

// Frames decoded ahead are bounded by bytes as well as by count.
TEST_F(VideoKitTest, FramesDecodedAheadStayWithinABudgetOfBytes) {
    using testing_support::CraftedClip;
    struct Case {
        const char* what;
        int width, height;
        int ready;  // frames kept ahead with a precache count of 8
    } cases[] = {
        {"small frames", 64, 48, 8},
        {"32 MiB frames", 4096, 2048, static_cast<int>(backend::video::kMaxAheadBytes / (4096u * 2048u * 4u))},
        {"64 MiB frames", 4096, 4096, static_cast<int>(backend::video::kMaxAheadBytes / (4096u * 4096u * 4u))},
    };
    for (const Case& c : cases) {
        CraftedClip crafted;
        crafted.width = c.width;
        crafted.height = c.height;
        crafted.frames = 12;
        crafted.emptyFrames = true;
        std::string path = dir.file("ahead.ogv");
        ASSERT_TRUE(testing_support::WriteCraftedClip(path, crafted)) << c.what;
        VideoClip* clip = Open(path, true, 8);
        ASSERT_TRUE(clip->WaitForDecoding(60000)) << c.what;
        EXPECT_EQ(clip->ReadyFrames(), c.ready) << c.what;
        clip->PopFrame();
        ASSERT_TRUE(clip->WaitForDecoding(60000)) << c.what;
        EXPECT_EQ(clip->ReadyFrames(), c.ready) << c.what << ": one taken, one more decoded";
        manager.DestroyClip(clip);
    }
}

// Run under ThreadSanitizer as well (see the README): every clip keeps its frames in order
// while the pool under it is replaced again and again.
TEST_F(VideoKitTest, TheWorkerPoolCanBeReplacedWhileClipsDecode) {
    std::string path = Clip("threads.ogv", Numbered(12));
    std::vector<VideoClip*> clips;
    for (int i = 0; i < 3; ++i) clips.push_back(Open(path, i % 2 == 0, 2));
    std::vector<long> last(clips.size(), -1);
    int counts[] = {1, 3, 2, 4, 1};
    int changes = 0;
    for (int round = 0; round < 12; ++round) {
        for (size_t i = 0; i < clips.size(); ++i) {
            ASSERT_TRUE(clips[i]->WaitForFrame(10000));
            clips[i]->AdvanceToNextFrame();
            const Frame* f = clips[i]->NextFrame();
            ASSERT_NE(f, nullptr);
            EXPECT_EQ(f->index, last[i] + 1);
            last[i] = f->index;
            clips[i]->PopFrame();
        }
        if (round % 2 == 0) {
            manager.SetWorkerThreadCount(counts[changes % 5]);
            EXPECT_EQ(manager.GetWorkerThreadCount(), counts[changes % 5]);
            ++changes;
        }
    }
    for (VideoClip* clip : clips) {
        EXPECT_EQ(clip->ReadyFrames(), 0);
        manager.DestroyClip(clip);
    }
}

}  // namespace
