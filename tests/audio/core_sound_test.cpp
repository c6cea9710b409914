// The core's own sound layer over the library it loads by name.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "backend/bass/bass.h"
#include "platform/oak/oak_impl.h"
#include "sound_files.h"
#include "support/end_core.h"
#include "support/hand_mix.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

using audio_test::Constant;
using audio_test::HandMix;
using audio_test::ReadBytes;
using audio_test::Sine;
using audio_test::WriteSound;
using testing_support::ReadFile;
using testing_support::TempDir;

namespace {

// Fixture giving each test a fresh core whose log goes to a file in its own temporary directory,
// so tests can read back what the sound layer logged and feed it files they wrote themselves.
class CoreSound : public ::testing::Test {
protected:
    // The created core is cast to OAK_Impl so tests can reach internals such as hBass, bSilent,
    // _SoundInit and _SoundDone that the public interface does not show.
    void SetUp() override {
        oak = static_cast<OAK_Impl*>(oakCreate(OAK_VERSION));
        ASSERT_NE(oak, nullptr);
        oak->System_SetStateString(OAK_LOGFILE, dir.file("app.log").c_str());
    }
    // Sound is shut down first, then any library replaced with ReplaceLibraryForTesting is put
    // back, then the core is ended, so a replacement made by one test does not carry into the
    // next.
    void TearDown() override {
        oak->_SoundDone();
        backend::bass::RestoreLibraries();
        testing_support::EndCore();
    }
    // Sound is switched on before _SoundInit; a non-null hBass means the library was loaded, which
    // the silent test shows holds even when no output opens. An ASSERT failing here returns only
    // from this helper, and the calling test then goes on.
    void StartSound() {
        oak->System_SetStateBool(OAK_USESOUND, true);
        ASSERT_TRUE(oak->_SoundInit()) << oak->System_GetErrorMessage();
        ASSERT_NE(oak->hBass, nullptr);
    }
    // Writes the samples to a file in the temporary directory and reads its bytes back, so tests
    // can hand in-memory data to the *_Load calls; EXPECT rather than ASSERT lets a failed write
    // show up as an empty string.
    std::string Bytes(const std::string& name, const std::vector<float>& samples, int channels, int rate,
                      int format = SF_FORMAT_WAV | SF_FORMAT_FLOAT) {
        EXPECT_TRUE(WriteSound(dir.file(name), samples, channels, rate, format));
        return ReadBytes(dir.file(name));
    }
    // Drives the hand mixer until the channel reports it has stopped; the caller asserts on what
    // Until returns.
    bool MixWhilePlaying(HCHANNEL chn) {
        return mix.Until([&] { return !oak->Channel_IsPlaying(chn); });
    }
    std::string Log() { return ReadFile(dir.file("app.log")); }

    // Output produced by the hand mixer; tests read it through mix.mixed after the sound is shut
    // down.
    HandMix mix;
    TempDir dir;
    // Null until SetUp creates the core.
    OAK_Impl* oak = nullptr;
};

// With sound switched off, _SoundInit succeeds without loading the library; every load and play
// then answers 0, every getter -1 or false, and the void calls run without effect.
TEST_F(CoreSound, SwitchedOffEveryOperationAnswersNotLoaded) {
    oak->System_SetStateBool(OAK_USESOUND, false);
    ASSERT_TRUE(oak->_SoundInit());
    EXPECT_EQ(oak->hBass, nullptr);
    // The bytes are a valid sound, so each 0 below comes from sound being off, not from bad data;
    // handle 5 is never issued by any load.
    std::string wav = Bytes("s.wav", Constant(100, 0.1f), 1, 44100);
    const char* data = wav.data();
    auto size = static_cast<std::uint32_t>(wav.size());
    EXPECT_EQ(oak->Effect_Load(data, size), 0u);
    EXPECT_EQ(oak->Music_Load(data, size), 0u);
    EXPECT_EQ(oak->Stream_Load(data, size), 0u);
    EXPECT_EQ(oak->Effect_Play(5), 0u);
    EXPECT_EQ(oak->Effect_PlayEx(5, 50, 0, 1.0f, true), 0u);
    EXPECT_EQ(oak->Music_Play(5, true), 0u);
    EXPECT_EQ(oak->Stream_Play(5, true), 0u);
    EXPECT_EQ(oak->Music_GetAmplification(5), -1);
    EXPECT_EQ(oak->Music_GetLength(5), -1);
    EXPECT_EQ(oak->Music_GetInstrVolume(5, 0), -1);
    EXPECT_EQ(oak->Music_GetChannelVolume(5, 0), -1);
    int order = 7, row = 7;
    // GetPos fails without writing its outputs: order keeps the 7 it held before the call.
    EXPECT_FALSE(oak->Music_GetPos(5, &order, &row));
    EXPECT_EQ(order, 7);
    EXPECT_FALSE(oak->Channel_IsPlaying(5));
    EXPECT_FALSE(oak->Channel_IsSliding(5));
    EXPECT_FLOAT_EQ(oak->Channel_GetLength(5), -1.0f);
    EXPECT_FLOAT_EQ(oak->Channel_GetPos(5), -1.0f);
    oak->Effect_Free(5);
    oak->Music_Free(5);
    oak->Stream_Free(5);
    oak->Channel_SetVolume(5, 10);
    oak->Channel_SlideTo(5, 1.0f, 10);
    oak->Channel_PauseAll();
    oak->Channel_ResumeAll();
    oak->Channel_StopAll();
    oak->System_SetStateInt(OAK_FXVOLUME, 40);
    // The effect volume setting is stored even though no library is loaded to use it.
    EXPECT_EQ(oak->System_GetStateInt(OAK_FXVOLUME), 40) << "volumes are kept for later";
}

// Sample rate 44100 in the log is the rate the core opens the device with.
TEST_F(CoreSound, StartingLogsTheDeviceAndTheRate) {
    StartSound();
    EXPECT_FALSE(oak->bSilent);
    std::string log = Log();
    EXPECT_NE(log.find("Sound Device: "), std::string::npos);
    EXPECT_NE(log.find("Sample rate: 44100"), std::string::npos);
}

// A 0.8 peak sine played at volume 50 should peak at 0.8 × 50 / 100 = 0.4 in the mix; 4410 frames
// at 44100 Hz last 0.1 s.
TEST_F(CoreSound, AnEffectPlaysAtItsVolumeThroughTheMixer) {
    StartSound();
    const std::vector<float> sine = Sine(4410, 44100, 441.0, 0.8f);
    std::string wav = Bytes("e.wav", sine, 1, 44100);
    HEFFECT eff = oak->Effect_Load(wav.data(), static_cast<std::uint32_t>(wav.size()));
    // Greater than 1 rules out 0 (failure) and 1, the dummy handle the silent test shows a load
    // returns.
    ASSERT_GT(eff, 1u);
    HCHANNEL chn = oak->Effect_PlayEx(eff, 50, 0, 1.0f, false);
    ASSERT_NE(chn, 0u);
    EXPECT_TRUE(oak->Channel_IsPlaying(chn));
    EXPECT_NEAR(oak->Channel_GetLength(chn), 0.1f, 1e-4f);
    ASSERT_TRUE(MixWhilePlaying(chn));
    // Sound is shut down before the mixed output is read.
    oak->_SoundDone();
    const audio_test::Mixed& m = mix.mixed;
    float peak = 0.0f;
    // Only the left channel is scanned; the source is mono and played at pan 0.
    for (size_t i = 0; i < m.left.size(); ++i) peak = std::max(peak, std::fabs(m.left[i]));
    EXPECT_NEAR(peak, 0.4f, 1e-3f);
}

// The file is written as sounds/effect.wav but requested through a differently cased name with a
// backslash.
TEST_F(CoreSound, FilesLoadByNameThroughTheResourceLayer) {
    StartSound();
    std::filesystem::create_directories(dir.file("sounds"));
    ASSERT_TRUE(WriteSound(dir.file("sounds/effect.wav"), Sine(4410, 44100, 441.0, 0.5f), 1, 44100,
                           SF_FORMAT_WAV | SF_FORMAT_FLOAT));
    // Data names come with either separator and in any case.
    std::string name = dir.path() + "Sounds\\EFFECT.wav";
    HEFFECT eff = oak->Effect_Load(name.c_str());
    ASSERT_GT(eff, 1u) << oak->System_GetErrorMessage();
    HCHANNEL chn = oak->Effect_Play(eff);
    ASSERT_NE(chn, 0u);
    EXPECT_NEAR(oak->Channel_GetLength(chn), 0.1f, 1e-4f);
    HSTREAM stream = oak->Stream_Load(name.c_str());
    ASSERT_NE(stream, 0u);
    EXPECT_NE(oak->Stream_Play(stream, false, 100), 0u);
    // A name with no file behind it gives handle 0.
    EXPECT_EQ(oak->Effect_Load((dir.path() + "sounds/missing.wav").c_str()), 0u);
    oak->Stream_Free(stream);
    oak->Effect_Free(eff);
}

// Constant(44100) is one second of mono sound, so all five plays below are still running when the
// next one starts.
TEST_F(CoreSound, AFourthPlaybackIsTheLimitThenTheOldestGivesWay) {
    StartSound();
    std::string wav = Bytes("e.wav", Constant(44100, 0.1f), 1, 44100);
    HEFFECT eff = oak->Effect_Load(wav.data(), static_cast<std::uint32_t>(wav.size()));
    ASSERT_GT(eff, 1u);
    std::vector<HCHANNEL> chans;
    for (int i = 0; i < 5; ++i) chans.push_back(oak->Effect_Play(eff));
    // Only the first four are checked to be non-zero, and only the first two to be distinct; the
    // fifth is expected to reuse the first.
    for (int i = 0; i < 4; ++i) EXPECT_NE(chans[i], 0u);
    EXPECT_NE(chans[0], chans[1]);
    EXPECT_EQ(chans[4], chans[0]) << "five at once: the first playback starts over";
    // A stopped playback frees its slot, and the next play takes that slot instead of restarting
    // the oldest.
    oak->Channel_Stop(chans[2]);
    EXPECT_EQ(oak->Effect_Play(eff), chans[2]) << "a free playback is used first";
    oak->Effect_Free(eff);
    // Freeing the effect also stops its playbacks, and its handle can no longer be played.
    EXPECT_FALSE(oak->Channel_IsPlaying(chans[1])) << "freeing the effect frees its playbacks";
    EXPECT_EQ(oak->Effect_Play(eff), 0u);
}

// 4410 values across two channels are 2205 frames, and 2205 / 22050 = 0.1 s, the length expected
// below.
TEST_F(CoreSound, AnEffectTheSampleLoaderRefusesIsDecodedThroughAStream) {
    StartSound();
    std::string flac = Bytes("e.flac", Constant(4410, 0.25f), 2, 22050, SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
    HEFFECT eff = oak->Effect_Load(flac.data(), static_cast<std::uint32_t>(flac.size()));
    ASSERT_GT(eff, 1u) << oak->System_GetErrorMessage();
    HCHANNEL chn = oak->Effect_Play(eff);
    ASSERT_NE(chn, 0u);
    EXPECT_NEAR(oak->Channel_GetLength(chn), 0.1f, 1e-4f) << "its own rate and length survive";
}

// TinyModule(2) yields a module with two orders, which Music_GetLength reports; its amplification
// starts at 50.
TEST_F(CoreSound, ATrackerModulePlaysWithItsOrdersAndAttributes) {
    StartSound();
    std::vector<unsigned char> mod = audio_test::TinyModule(2);
    HMUSIC mus = oak->Music_Load(reinterpret_cast<const char*>(mod.data()), static_cast<std::uint32_t>(mod.size()));
    ASSERT_GT(mus, 1u) << oak->System_GetErrorMessage();
    EXPECT_EQ(oak->Music_GetLength(mus), 2);
    EXPECT_EQ(oak->Music_GetAmplification(mus), 50);
    oak->Music_SetAmplification(mus, 80);
    EXPECT_EQ(oak->Music_GetAmplification(mus), 80);
    oak->Music_SetChannelVolume(mus, 1, 40);
    // Stored in 64ths, 40 becomes 25.6 and is rounded before being read back as a percentage, so
    // the test allows a difference of 1.
    EXPECT_NEAR(oak->Music_GetChannelVolume(mus, 1), 40, 1) << "the module keeps channel volumes in 64ths";
    EXPECT_EQ(oak->Music_GetChannelVolume(mus, 9), -1) << "the module has four channels";
    oak->Music_SetInstrVolume(mus, 0, 0);
    EXPECT_EQ(oak->Music_GetInstrVolume(mus, 0), 0);
    // The instrument is put back to full volume so the module is heard in the mix below.
    oak->Music_SetInstrVolume(mus, 0, 100);

    // A position set while stopped reads back unchanged.
    oak->Music_SetPos(mus, 1, 8);
    int order = -1, row = -1;
    ASSERT_TRUE(oak->Music_GetPos(mus, &order, &row));
    EXPECT_EQ(order, 1);
    EXPECT_EQ(row, 8);
    // Order and row -1 go on from where the piece stands.
    EXPECT_EQ(oak->Music_Play(mus, false, 0), mus);
    ASSERT_TRUE(oak->Music_GetPos(mus, &order, &row));
    EXPECT_EQ(order, 1);
    // Row may have moved past 8 once playing began, but order stays 1.
    EXPECT_GE(row, 8);
    // Stopped and rewound so the play below starts from the beginning.
    oak->Channel_Stop(mus);
    oak->Music_SetPos(mus, 0, 0);

    HCHANNEL chn = oak->Music_Play(mus, false, 100);
    // A module plays on its own handle as the channel.
    EXPECT_EQ(chn, mus);
    EXPECT_TRUE(oak->Channel_IsPlaying(chn));
    // Mixes until the position passes 0.2 s, so playback has actually advanced before pausing.
    ASSERT_TRUE(mix.Until([&] { return oak->Channel_GetPos(chn) >= 0.2f; }));
    oak->Channel_Pause(chn);
    EXPECT_FALSE(oak->Channel_IsPlaying(chn));
    oak->Channel_Resume(chn);
    EXPECT_TRUE(oak->Channel_IsPlaying(chn));
    oak->Channel_Stop(chn);
    oak->_SoundDone();
    // FirstAbove returning -1 would mean no sample rose above 0.01.
    EXPECT_GT(mix.mixed.FirstAbove(0.01f), -1) << "the module was heard";
}

// One second of stereo Ogg Vorbis; the stream plays on its own handle.
TEST_F(CoreSound, AStreamPlaysSeeksAndSlides) {
    StartSound();
    std::string ogg = Bytes("s.ogg", Sine(44100, 44100, 300.0, 0.3f, 2), 2, 44100, SF_FORMAT_OGG | SF_FORMAT_VORBIS);
    HSTREAM st = oak->Stream_Load(ogg.data(), static_cast<std::uint32_t>(ogg.size()));
    ASSERT_GT(st, 1u);
    HCHANNEL chn = oak->Stream_Play(st, true, 80);
    EXPECT_EQ(chn, st);
    EXPECT_TRUE(oak->Channel_IsPlaying(chn));
    EXPECT_NEAR(oak->Channel_GetLength(chn), 1.0f, 1e-3f);
    oak->Channel_SetPos(chn, 0.5f);
    // Seeking in compressed sound lands near the asked position, so 0.05 s of slack is allowed.
    EXPECT_NEAR(oak->Channel_GetPos(chn), 0.5f, 0.05f);
    // The slide time is 0.05 s, which is the 50 ms the comment below counts in mixed sound.
    oak->Channel_SlideTo(chn, 0.05f, 10);
    EXPECT_TRUE(oak->Channel_IsSliding(chn));
    // The slide takes 50 ms of played sound.
    mix.Ms(49);
    EXPECT_TRUE(oak->Channel_IsSliding(chn));
    mix.Ms(1);
    EXPECT_FALSE(oak->Channel_IsSliding(chn));
    // Both are called so the pause-all path also runs on a channel that is sliding.
    oak->Channel_PauseAll();
    oak->Channel_StopAll();
    EXPECT_FALSE(oak->Channel_IsPlaying(chn));
    oak->Stream_Free(st);
    // After the stream is freed, its handle answers like any unknown one.
    EXPECT_FLOAT_EQ(oak->Channel_GetLength(chn), -1.0f) << "a freed stream is an unknown handle";
}

TEST_F(CoreSound, WithoutAnOutputItRunsSilentButStillLoadsMusic) {
    // An output driver that does not exist makes opening the device fail while the library still
    // loads.
    testing_support::ScopedEnv noDriver("SDL_AUDIODRIVER", "no-such-driver");
    StartSound();
    EXPECT_TRUE(oak->bSilent);
    EXPECT_NE(Log().find("BASS Init failed, using no sound"), std::string::npos);
    // In silent mode a load returns the dummy handle 1 without reading data, which is why a size
    // of 0 still succeeds.
    EXPECT_EQ(oak->Effect_Load("whatever", 0), 1u) << "a dummy handle, nothing read";
    EXPECT_EQ(oak->Stream_Load("whatever", 0), 1u);
    EXPECT_EQ(oak->Effect_Play(1), 0u) << "the dummy handle plays nothing";
    std::vector<unsigned char> mod = audio_test::TinyModule();
    // Modules still load into real handles when silent.
    EXPECT_GT(oak->Music_Load(reinterpret_cast<const char*>(mod.data()), static_cast<std::uint32_t>(mod.size())),
              1u);
}

// The library as shipped, with its slide entry point recorded on the way through.
struct SlideCall {
    // The arguments of one recorded slide call, in the order they were passed.
    int freq, volume, pan;
    std::uint32_t ms;
};
// Slides recorded by RecordSlide, cleared by the pitch test when it ends.
std::vector<SlideCall> gSlides;
// The real library, opened by the pitch test and looked up directly so its calls bypass the
// recorder.
backend::bass::Library gRealLibrary = nullptr;
// Records the call, then looks up the real entry point on each call and passes everything on, so
// sliding still takes effect; gRealLibrary must already be open.
bool RecordSlide(backend::bass::Handle h, int freq, int volume, int pan, std::uint32_t ms) {
    gSlides.push_back({freq, volume, pan, ms});
    auto real = reinterpret_cast<backend::bass::ChannelSlideAttributesFn>(
        backend::bass::LookUp(gRealLibrary, "BASS_ChannelSlideAttributes"));
    return real(h, freq, volume, pan, ms);
}
// Lookup used in place of the library: only the slide entry point is swapped for the recorder,
// every other name resolves in the real library.
void* RecordingLibrary(const char* name) {
    if (std::string(name) == "BASS_ChannelSlideAttributes") return reinterpret_cast<void*>(&RecordSlide);
    return backend::bass::LookUp(gRealLibrary, name);
}

// PutBack's destructor runs even when an ASSERT leaves the test early, so the record is cleared
// and the real library closed in every case.
TEST_F(CoreSound, PitchIsAMultipleOfTheChannelsOwnRate) {
    // The record and the library it passes on to are this test's: a later run of it, in
    // the same process, starts with no slides recorded.
    struct PutBack {
        ~PutBack() {
            gSlides.clear();
            backend::bass::CloseLibrary(gRealLibrary);
            gRealLibrary = nullptr;
        }
    } putBack;
    gRealLibrary = backend::bass::OpenLibrary("bass.dll");
    ASSERT_NE(gRealLibrary, nullptr);
    // The replacement must be in place before StartSound, since the core looks up its entry points
    // when sound starts.
    backend::bass::ReplaceLibraryForTesting("bass.dll", &RecordingLibrary);
    StartSound();
    // Reads the channel's frequency through the real library, so checking a rate records no slide.
    auto rateOf = [](HCHANNEL chn) {
        std::uint32_t freq = 0;
        reinterpret_cast<backend::bass::ChannelGetAttributesFn>(
            backend::bass::LookUp(gRealLibrary, "BASS_ChannelGetAttributes"))(
            static_cast<backend::bass::Handle>(chn), &freq, nullptr, nullptr);
        return freq;
    };
    std::string wav = Bytes("s.wav", Constant(22050, 0.1f), 1, 22050);
    HSTREAM st = oak->Stream_Load(wav.data(), static_cast<std::uint32_t>(wav.size()));
    ASSERT_GT(st, 1u);
    HCHANNEL chn = oak->Stream_Play(st, false, 100);
    ASSERT_EQ(rateOf(chn), 22050u);
    struct Case {
        float pitch;
        std::uint32_t rate;
    } cases[] = {{2.0f, 44100}, {2.0f, 44100}, {1.0f, 22050}, {0.5f, 11025}, {0.5f, 11025}};
    for (const Case& c : cases) {
        oak->Channel_SetPitch(chn, c.pitch);
        EXPECT_EQ(rateOf(chn), c.rate) << "pitch " << c.pitch;
    }
    // Playing again resets the rate that the loop left at 11025.
    oak->Stream_Play(st, false, 100);
    EXPECT_EQ(rateOf(chn), 22050u) << "playing again goes back to the stream's own rate";

    oak->Channel_SetPitch(chn, 2.0f);
    // 0.25 s becomes 250 ms, and with no pitch given the frequency is passed as -1.
    oak->Channel_SlideTo(chn, 0.25f, 40, 10);
    // 22050 × 1.5 = 33075, not 44100 × 1.5, even though pitch 2.0 is set; 0.5 s becomes 500 ms.
    oak->Channel_SlideTo(chn, 0.5f, 40, 10, 1.5f);
    ASSERT_EQ(gSlides.size(), 2u);
    EXPECT_EQ(gSlides[0].freq, -1) << "pitch -1 slides volume and pan only";
    EXPECT_EQ(gSlides[0].volume, 40);
    EXPECT_EQ(gSlides[0].pan, 10);
    EXPECT_EQ(gSlides[0].ms, 250u);
    EXPECT_EQ(gSlides[1].freq, 33075) << "1.5 times the own rate, whatever the pitch now";
    EXPECT_EQ(gSlides[1].ms, 500u);
    oak->Stream_Free(st);
    oak->_SoundDone();
}

// Lookup that answers only the version query, with a fixed value the core rejects, and returns
// null for every other name; unary + turns the captureless lambda into a plain function pointer.
void* OldVersion(const char* name) {
    static auto version = []() -> std::uint32_t { return 0x02020000; };
    return std::string(name) == "BASS_GetVersion" ? reinterpret_cast<void*>(+version) : nullptr;
}

TEST_F(CoreSound, AMissingOrOlderLibraryFailsTheStart) {
    oak->System_SetStateBool(OAK_USESOUND, true);
    // A null replacement makes the library fail to load, so start fails with that message and
    // hBass stays null.
    backend::bass::ReplaceLibraryForTesting("bass.dll", nullptr);
    EXPECT_FALSE(oak->_SoundInit());
    EXPECT_STREQ(oak->System_GetErrorMessage(), "Can't load BASS.DLL");
    EXPECT_EQ(oak->hBass, nullptr);

    backend::bass::ReplaceLibraryForTesting("BASS.DLL", &OldVersion);
    EXPECT_FALSE(oak->_SoundInit());
    EXPECT_STREQ(oak->System_GetErrorMessage(), "Incorrect BASS.DLL version");
    // After a rejected version the library is released during _SoundInit itself, not left for
    // _SoundDone.
    EXPECT_EQ(oak->hBass, nullptr) << "let go at once";
    oak->_SoundDone();
    // With sound started and failed, loads answer 0, not the dummy handle 1 that silent mode
    // gives.
    EXPECT_EQ(oak->Effect_Load("x", 1), 0u);
}

TEST_F(CoreSound, UnknownHandlesAreRefused) {
    StartSound();
    // Covers 0, the silent-mode dummy 1, an arbitrary value and all bits set; the void calls are
    // made on each too so they run on handles that were never issued.
    for (std::uintptr_t h : {std::uintptr_t{0}, std::uintptr_t{1}, std::uintptr_t{0x12345}, ~std::uintptr_t{0}}) {
        EXPECT_EQ(oak->Effect_Play(h), 0u);
        EXPECT_FALSE(oak->Channel_IsPlaying(h));
        EXPECT_EQ(oak->Music_GetLength(h), -1);
        EXPECT_FLOAT_EQ(oak->Channel_GetPos(h), -1.0f);
        oak->Channel_SetVolume(h, 3);
        oak->Stream_Free(h);
    }
    const char junk[] = "not a sound, not a module";
    EXPECT_EQ(oak->Effect_Load(junk, sizeof(junk)), 0u);
    EXPECT_EQ(oak->Music_Load(junk, sizeof(junk)), 0u);
    // A failed music load sets its own message, and a later failed stream load replaces it.
    EXPECT_STREQ(oak->System_GetErrorMessage(), "Can't load music");
    EXPECT_EQ(oak->Stream_Load(junk, sizeof(junk)), 0u);
    EXPECT_STREQ(oak->System_GetErrorMessage(), "Can't load stream");
}

// Sound is off when the system starts with a small window, so no library is loaded until the
// setting changes.
TEST_F(CoreSound, SwitchingSoundOnWithAWindowStartsIt) {
    oak->System_SetStateBool(OAK_WINDOWED, true);
    oak->System_SetStateBool(OAK_USESOUND, false);
    oak->System_SetStateInt(OAK_SCREENWIDTH, 64);
    oak->System_SetStateInt(OAK_SCREENHEIGHT, 48);
    ASSERT_TRUE(oak->System_Initiate()) << oak->System_GetErrorMessage();
    EXPECT_EQ(oak->hBass, nullptr);
    // Changing the sound setting after System_Initiate starts or stops sound at once, as the hBass
    // checks show.
    oak->System_SetStateBool(OAK_USESOUND, true);
    EXPECT_NE(oak->hBass, nullptr);
    oak->System_SetStateBool(OAK_USESOUND, false);
    EXPECT_EQ(oak->hBass, nullptr);
    oak->System_Shutdown();
}

}  // namespace

// A FLAC file whose header says its length is unknown (or some other length) is an
// effect of the length it holds; a length never reaches an allocation unchecked.
TEST_F(CoreSound, AnEffectTakesItsSizeFromTheDecodedSound) {
    StartSound();
    const std::string flac = Bytes("e.flac", Constant(4410, 0.25f), 2, 22050, SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
    // The FLAC header's total sample count is rewritten to 0 and then to 0xFFFFFFFF; in both cases
    // the effect gets the 0.1 s it actually decodes to.
    for (std::uint64_t total : {std::uint64_t(0), std::uint64_t(0xFFFFFFFF)}) {
        // Labels any failure with the header value being tried.
        SCOPED_TRACE(total);
        const std::string bytes = audio_test::WithFlacTotalSamples(flac, total);
        HEFFECT eff = oak->Effect_Load(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
        ASSERT_GT(eff, 1u) << oak->System_GetErrorMessage();
        HCHANNEL chn = oak->Effect_Play(eff);
        ASSERT_NE(chn, 0u);
        EXPECT_NEAR(oak->Channel_GetLength(chn), 0.1f, 1e-4f);
        // Freed before the next pass so both passes start from the same state.
        oak->Effect_Free(eff);
    }
    // A sample asked for with a count no decoded sound reaches is refused, not filled.
    auto create = reinterpret_cast<backend::bass::SampleCreateFn>(backend::bass::LookUp(oak->hBass, "BASS_SampleCreate"));
    auto done = reinterpret_cast<backend::bass::SampleCreateDoneFn>(
        backend::bass::LookUp(oak->hBass, "BASS_SampleCreateDone"));
    // Both lookups must succeed before either is called.
    ASSERT_TRUE(create && done);
    EXPECT_EQ(create(0xFFFFFFFCu, 22050, 2, 4, 0), nullptr);
    // With no sample created, finishing one returns 0.
    EXPECT_EQ(done(), 0u);
}
