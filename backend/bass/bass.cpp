/*
 * Maps a set of C-style sound entry points onto the shared audio mixer, keeping every sample,
 * playback, stream and tracker-music channel in one process-wide State keyed by numeric handles.
 * Samples hold decoded float data; each playback of a sample is a Channel with its own Voice over
 * that data, capped by the sample's max. Music channels wrap libopenmpt through ModuleSource, and
 * decoding streams have no Voice and are pulled through ChannelGetData instead. BASS_Init must
 * succeed before anything creates a handle, and BASS_Free drops them all. Callers reach the entry
 * points only by name, through OpenLibrary and LookUp over a small registry that tests can
 * replace.
 */
#include "backend/bass/bass.h"

#include <SDL.h>
#include <libopenmpt/libopenmpt.h>
#include <libopenmpt/libopenmpt_ext.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "backend/audio/mixer.h"

namespace backend::bass {
namespace {

using audio::FrameSource;
using audio::Mixer;
using audio::Voice;
using audio::VoiceGroup;

// Returned for a length or position that cannot be given: an unknown handle, or a source whose
// length is negative.
constexpr std::uint64_t kNoLength = std::numeric_limits<std::uint64_t>::max();

// Tracker music rendered at a fixed rate; it loops by its own restart position.
class ModuleSource : public FrameSource {
public:
    // Takes ownership of `ext`: the destructor destroys it, which also frees the module pointer
    // taken from it here. A repeat count of 0 plays the tune once, so music starts out not
    // looping.
    ModuleSource(openmpt_module_ext* ext, int rate) : mExt(ext), mMod(openmpt_module_ext_get_module(ext)), mRate(rate) {
        // The interactive interface is zeroed first so that, when the module offers none, the
        // struct holds no stray pointers and mHasInteractive stays false.
        std::memset(&mInteractive, 0, sizeof(mInteractive));
        mHasInteractive = openmpt_module_ext_get_interface(ext, LIBOPENMPT_EXT_C_INTERFACE_INTERACTIVE, &mInteractive,
                                                           sizeof(mInteractive)) != 0;
        openmpt_module_set_repeat_count(mMod, 0);
    }
    ~ModuleSource() override { openmpt_module_ext_destroy(mExt); }
    int Channels() const override { return 2; }
    int Rate() const override { return mRate; }
    std::int64_t Length() const override {
        // Duration in seconds times the render rate, truncated: 90.5 s at 44100 gives 3991050
        // frames.
        return static_cast<std::int64_t>(openmpt_module_get_duration_seconds(mMod) * mRate);
    }
    int Read(float* out, int frames) override {
        size_t n = openmpt_module_read_interleaved_float_stereo(mMod, mRate, static_cast<size_t>(frames), out);
        // The stereo output holds two floats per frame, so n frames scale 2n values by the amplify
        // gain.
        for (size_t i = 0; i < n * 2; ++i) out[i] *= mGain;
        return static_cast<int>(n);
    }
    bool Seek(std::int64_t frame) override {
        openmpt_module_set_position_seconds(mMod, static_cast<double>(frame) / mRate);
        return true;
    }
    std::int64_t Tell() const override {
        // Rounds to the nearest frame instead of truncating, so a position set from a frame reads
        // back as the same frame.
        return static_cast<std::int64_t>(openmpt_module_get_position_seconds(mMod) * mRate + 0.5);
    }
    bool SetLooping(bool loop) override {
        // libopenmpt repeats forever with -1 and plays once with 0.
        openmpt_module_set_repeat_count(mMod, loop ? -1 : 0);
        return true;
    }

    openmpt_module_ext* mExt;
    openmpt_module* mMod;
    int mRate;
    // The multiplier Read applies, derived from mAmplify as mAmplify / 50.
    float mGain = 1.0f;
    std::uint32_t mAmplify = 50;  // 50 is the module's own level
    // Levels set per instrument, kept only so GetAttribute can report them; instruments never set
    // read back as 100.
    std::map<int, std::uint32_t> mInstrumentVolume;
    openmpt_module_ext_interface_interactive mInteractive;
    bool mHasInteractive = false;
};

// One loaded or created sound: interleaved float data shared by every playback, and the handles of
// the playback channels made from it.
struct Sample {
    std::shared_ptr<const std::vector<float>> data;
    int channels = 2;
    int rate = 44100;
    // How many playbacks may exist at once; AddSample raises 0 to 1.
    std::uint32_t max = 1;
    std::uint32_t flags = 0;
    std::vector<Handle> playbacks;
    // Frames, not values: 2000 floats in stereo give 1000 frames.
    std::int64_t Frames() const { return static_cast<std::int64_t>(data->size()) / channels; }
};

struct Channel {
    enum class Kind { SamplePlayback, Stream, Music } kind = Kind::Stream;
    std::unique_ptr<Voice> voice;            // null for a decoding stream
    std::shared_ptr<FrameSource> source;
    ModuleSource* module = nullptr;          // music only; owned through `source`
    Handle sample = 0;                       // the sample a playback belongs to
    std::uint32_t flags = 0;
    // The value of State::plays at the last BASS_ChannelPlay; 0 for a playback never played, which
    // makes it the first one SampleGetChannel takes over.
    std::uint64_t started = 0;
    // Set only by BASS_ChannelPause, so a paused playback is not taken as idle and IsActive can
    // tell paused from stopped.
    bool paused = false;
    bool Decoding() const { return !voice; }
};

struct State {
    bool initialised = false;
    std::shared_ptr<Mixer> mixer;
    VoiceGroup samples, streams, music;
    std::map<Handle, std::unique_ptr<Sample>> sampleTable;
    std::map<Handle, std::unique_ptr<Channel>> channels;
    // Handles start at 0x10000, so 0 (none) and 1 are never handed out.
    Handle next = 0x10000;
    // Counts every BASS_ChannelPlay call; each play stores the new count in Channel::started,
    // which orders playbacks by age.
    std::uint64_t plays = 0;
    // Rate used for music loaded with freq 0.
    int renderRate = 44100;
    // The sample being filled between SampleCreate and SampleCreateDone.
    std::vector<unsigned char> pending;
    std::uint32_t pendingValues = 0, pendingFreq = 0, pendingChans = 0, pendingMax = 0, pendingFlags = 0;
    bool hasPending = false;
    std::string description;
};

// Lazily built function-local static, shared by every entry point.
State& S() {
    static State state;
    return state;
}

Handle NewHandle() {
    State& s = S();
    Handle h = s.next++;
    // If the counter wraps past the top of the 32-bit range it restarts at 0x10000 rather than
    // reaching 0 or 1.
    if (s.next < 0x10000) s.next = 0x10000;
    return h;
}

Channel* FindChannel(Handle h) {
    auto it = S().channels.find(h);
    return it == S().channels.end() ? nullptr : it->second.get();
}

Sample* FindSample(Handle h) {
    auto it = S().sampleTable.find(h);
    return it == S().sampleTable.end() ? nullptr : it->second.get();
}

// Null both for an unknown handle and for a channel that is not music.
ModuleSource* FindModule(Handle h) {
    Channel* c = FindChannel(h);
    return c && c->module ? c->module : nullptr;
}

// Runs `fn` on the group settings while holding the mixer's mutex, so the mixer's thread never
// sees a half-changed group. Does nothing before a mixer exists.
template <class Fn>
void WithGroups(Fn fn) {
    State& s = S();
    if (!s.mixer) return;
    std::lock_guard<std::mutex> lock(s.mixer->Mutex());
    fn(s);
}

// Null for a missing buffer or zero length; otherwise the decoder reads `length` bytes starting
// `offset` bytes into `file`.
std::unique_ptr<FrameSource> OpenMemoryDecoder(const void* file, std::uint64_t offset, std::uint64_t length,
                                               audio::Container* container) {
    if (!file || length == 0) return nullptr;
    const auto* bytes = static_cast<const unsigned char*>(file) + offset;
    return audio::OpenDecoder(audio::OpenMemoryFile(bytes, static_cast<size_t>(length)), container);
}

// ---- the entry points ----

std::uint32_t BASS_GetVersion() { return kVersion; }

const char* BASS_GetDeviceDescription(std::uint32_t device) {
    State& s = S();
    if (device == 0) return "No sound";
    if (device != 1) return nullptr;
    const char* driver = SDL_GetCurrentAudioDriver();
    // Kept in State so the returned pointer stays valid until the next call rebuilds it.
    s.description = std::string("Default output") + (driver ? std::string(" (") + driver + ")" : std::string());
    return s.description.c_str();
}

// Device 0 opens a silent mixer; -1 and 1 open the default output; any other device leaves the
// mixer null and fails. A second call without BASS_Free fails.
bool BASS_Init(int device, std::uint32_t freq, std::uint32_t, void*, const void*) {
    State& s = S();
    if (s.initialised) return false;
    if (device == 0) s.mixer = Mixer::OpenSilent();
    else if (device == -1 || device == 1) s.mixer = Mixer::Open("");
    if (!s.mixer) return false;
    s.renderRate = freq ? static_cast<int>(freq) : 44100;
    // Resets gain and pause on all three groups so a new session starts from defaults.
    s.samples = s.streams = s.music = VoiceGroup{};
    s.initialised = true;
    return true;
}

bool BASS_Free() {
    State& s = S();
    if (!s.initialised) return false;
    // Channels go first, since their voices play from samples and the mixer; the mixer is released
    // only once every voice is gone.
    s.channels.clear();
    s.sampleTable.clear();
    s.pending.clear();
    s.hasPending = false;
    s.mixer.reset();
    s.initialised = false;
    return true;
}

bool BASS_Start() {
    if (!S().initialised) return false;
    // Un-pauses the three groups under the mixer lock; each channel keeps its own playing or
    // stopped state.
    WithGroups([](State& s) { s.samples.paused = s.streams.paused = s.music.paused = false; });
    return true;
}

bool BASS_Pause() {
    if (!S().initialised) return false;
    WithGroups([](State& s) { s.samples.paused = s.streams.paused = s.music.paused = true; });
    return true;
}

bool BASS_Stop() {
    State& s = S();
    if (!s.initialised) return false;
    // Stops every voice and clears its paused mark, so after a Stop no channel reports paused;
    // then the groups are paused as in BASS_Pause.
    for (auto& [h, c] : s.channels) {
        if (c->voice) c->voice->Stop();
        c->paused = false;
    }
    return BASS_Pause();
}

std::uint32_t BASS_SetConfig(std::uint32_t option, std::uint32_t value) {
    // Values above 100 are capped for the gain but returned unchanged: 150 sets full gain and
    // returns 150.
    float gain = static_cast<float>(std::min<std::uint32_t>(value, 100)) / 100.0f;
    bool known = option == kConfigSampleVolume || option == kConfigStreamVolume || option == kConfigMusicVolume;
    if (!known) return kError;
    State& s = S();
    if (!s.initialised) return kError;
    WithGroups([&](State& st) {
        (option == kConfigSampleVolume ? st.samples : option == kConfigStreamVolume ? st.streams : st.music).gain = gain;
    });
    return value;
}

// Stores the sample under a new handle. `max` of 0 is raised to 1 so SampleGetChannel can always
// make one playback.
Handle AddSample(std::shared_ptr<const std::vector<float>> data, int channels, int rate, std::uint32_t max,
                 std::uint32_t flags) {
    auto sample = std::make_unique<Sample>();
    sample->data = std::move(data);
    sample->channels = channels;
    sample->rate = rate;
    sample->max = std::max<std::uint32_t>(max, 1);
    sample->flags = flags;
    Handle h = NewHandle();
    S().sampleTable[h] = std::move(sample);
    return h;
}

Handle BASS_SampleLoad(bool mem, const void* file, std::uint64_t offset, std::uint32_t length, std::uint32_t max,
                       std::uint32_t flags) {
    // The core only ever hands samples over in memory.
    if (!S().initialised || !mem) return 0;
    audio::Container container = audio::Container::Other;
    std::unique_ptr<FrameSource> src = OpenMemoryDecoder(file, offset, length, &container);
    // Samples load from the containers a sample loader reads (WAV, AIFF, Ogg, MP3);
    // anything else is decoded through a stream by the caller.
    if (!src || container == audio::Container::Flac || container == audio::Container::Other) return 0;
    // The whole sound is decoded now; playbacks later read the shared float data.
    auto frames = audio::DecodeAll(*src);
    if (!frames) return 0;
    // Any exception from storing the sample becomes the 0 handle instead of leaving the entry
    // point.
    try {
        return AddSample(frames->Data(), frames->Channels(), frames->Rate(), max, flags);
    } catch (const std::exception&) {
        return 0;
    }
}

// Allocates the staging buffer the caller writes raw values into; the handle appears only at
// BASS_SampleCreateDone. A new call replaces any sample still pending.
void* BASS_SampleCreate(std::uint32_t length, std::uint32_t freq, std::uint32_t chans, std::uint32_t max,
                        std::uint32_t flags) {
    State& s = S();
    if (!s.initialised || length == 0 || freq == 0 || chans == 0) return nullptr;
    // No more than a decoded sound may hold: the caller's count comes from a file.
    if (length > static_cast<std::uint64_t>(audio::kMaxDecodedSamples)) return nullptr;
    try {
        // One byte per value for 8-bit data and two for 16-bit: 1000 values of 16-bit data need
        // 2000 bytes. The buffer starts zeroed, so unwritten values are silence for 16-bit data.
        s.pending.assign(static_cast<size_t>(length) * ((flags & kSample8Bits) ? 1 : 2), 0);
    } catch (const std::exception&) {
        // On allocation failure the buffer is also released and nothing is left pending.
        s.pending.clear();
        s.pending.shrink_to_fit();
        s.hasPending = false;
        return nullptr;
    }
    s.pendingValues = length;
    s.pendingFreq = freq;
    s.pendingChans = chans;
    s.pendingMax = max;
    s.pendingFlags = flags;
    s.hasPending = true;
    return s.pending.data();
}

// Returns 0 if no SampleCreate is pending. The pending mark is cleared before any work, so each
// SampleCreate yields at most one sample.
Handle BASS_SampleCreateDone() {
    State& s = S();
    if (!s.hasPending) return 0;
    s.hasPending = false;
    const std::uint32_t chans = s.pendingChans;
    // Drops a trailing partial frame: 1001 values in stereo keep 1000.
    const std::uint32_t values = s.pendingValues - s.pendingValues % chans;
    std::shared_ptr<std::vector<float>> data;
    try {
        data = std::make_shared<std::vector<float>>(values);
    } catch (const std::exception&) {
        s.pending.clear();
        return 0;
    }
    if (s.pendingFlags & kSample8Bits) {
        // 8-bit values are unsigned around 128: 0 becomes -1.0, 128 becomes 0.0 and 255 becomes
        // about 0.992.
        for (std::uint32_t i = 0; i < values; ++i) (*data)[i] = (static_cast<int>(s.pending[i]) - 128) / 128.0f;
    } else {
        const auto* v = reinterpret_cast<const std::int16_t*>(s.pending.data());
        // Signed 16-bit values divide by 32768, so -32768 maps to -1.0 and 32767 to just under
        // 1.0.
        for (std::uint32_t i = 0; i < values; ++i) (*data)[i] = v[i] / 32768.0f;
    }
    // The staging buffer is emptied once converted; the float copy is what the sample keeps.
    s.pending.clear();
    return AddSample(std::move(data), static_cast<int>(chans), static_cast<int>(s.pendingFreq), s.pendingMax,
                     s.pendingFlags);
}

// Volume and pan are always reported at their defaults, since a sample stores neither.
bool BASS_SampleGetInfo(Handle sample, SampleInfo* info) {
    Sample* smp = FindSample(sample);
    if (!smp || !info) return false;
    info->freq = static_cast<std::uint32_t>(smp->rate);
    info->volume = 100;
    info->pan = 0;
    info->flags = smp->flags;
    // Reported as 16-bit stereo bytes, four a frame whatever the stored format: 1000 frames give
    // 4000.
    info->length = static_cast<std::uint32_t>(smp->Frames() * 4);
    info->max = smp->max;
    return true;
}

// A playback starts with the sample's defaults each time it is handed out.
void PreparePlayback(Channel& c, const Sample& smp) {
    // Stopped and reset so the reused voice starts from the beginning and none of the earlier
    // playback's settings carry over.
    c.voice->Stop();
    c.voice->Reset();
    c.voice->SetVolume(1.0f);
    c.voice->SetPan(0.0f);
    c.voice->SetRate(smp.rate);
    c.voice->SetRepeat((smp.flags & kSampleLoop) != 0);
    c.flags = smp.flags;
    c.paused = false;
}

// Finds a playback in three steps: reuse a stopped, not paused playback unless `onlyNew`; make a
// new one while fewer than `max` exist; otherwise take over the one started longest ago, which
// stops what it is playing.
Handle BASS_SampleGetChannel(Handle sample, bool onlyNew) {
    State& s = S();
    Sample* smp = FindSample(sample);
    if (!smp) return 0;
    if (!onlyNew) {
        for (Handle h : smp->playbacks) {
            Channel* c = FindChannel(h);
            // A paused playback is skipped so its position is kept for a later resume.
            if (c && !c->paused && !c->voice->IsPlaying()) {
                PreparePlayback(*c, *smp);
                return h;
            }
        }
    }
    if (smp->playbacks.size() < smp->max) {
        // Each playback gets its own reader over the sample's shared float data, so playbacks keep
        // separate positions without copying the sound.
        auto frames = std::make_shared<audio::MemoryFrames>(smp->data, smp->channels, smp->rate);
        auto voice = Voice::Create(s.mixer, frames, &s.samples);
        if (!voice) return 0;
        auto c = std::make_unique<Channel>();
        c->kind = Channel::Kind::SamplePlayback;
        c->voice = std::move(voice);
        c->source = frames;
        c->sample = sample;
        PreparePlayback(*c, *smp);
        Handle h = NewHandle();
        s.channels[h] = std::move(c);
        smp->playbacks.push_back(h);
        return h;
    }
    // With `onlyNew` and the limit reached, nothing is taken from a busy playback.
    if (onlyNew) return 0;
    // Every playback is busy: the one that started first gives way.
    Handle oldest = 0;
    std::uint64_t first = std::numeric_limits<std::uint64_t>::max();
    for (Handle h : smp->playbacks) {
        Channel* c = FindChannel(h);
        // Strict less-than keeps the first of equal ages; a playback never played has 0 and wins.
        if (c && c->started < first) {
            first = c->started;
            oldest = h;
        }
    }
    if (!oldest) return 0;
    PreparePlayback(*FindChannel(oldest), *smp);
    return oldest;
}

bool BASS_SampleFree(Handle sample) {
    State& s = S();
    Sample* smp = FindSample(sample);
    if (!smp) return false;
    // Every playback of the sample is dropped too, so its handles stop working along with the
    // sample's.
    for (Handle h : smp->playbacks) s.channels.erase(h);
    s.sampleTable.erase(sample);
    return true;
}

Handle AddChannel(std::unique_ptr<Channel> c) {
    Handle h = NewHandle();
    S().channels[h] = std::move(c);
    return h;
}

// The flags argument is unused; freq 0 renders at the rate given to BASS_Init.
Handle BASS_MusicLoad(bool mem, const void* file, std::uint64_t offset, std::uint32_t length, std::uint32_t,
                      std::uint32_t freq) {
    State& s = S();
    if (!s.initialised || !mem || !file || length == 0) return 0;
    const auto* bytes = static_cast<const unsigned char*>(file) + offset;
    int error = 0;
    openmpt_module_ext* ext = openmpt_module_ext_create_from_memory(bytes, length, &openmpt_log_func_silent, nullptr,
                                                                    &openmpt_error_func_ignore, nullptr, &error,
                                                                    nullptr, nullptr);
    if (!ext) return 0;
    // The module now owns `ext`; if creating the voice fails, dropping `module` destroys it.
    auto module = std::make_shared<ModuleSource>(ext, freq ? static_cast<int>(freq) : s.renderRate);
    auto voice = Voice::Create(s.mixer, module, &s.music);
    if (!voice) return 0;
    auto c = std::make_unique<Channel>();
    c->kind = Channel::Kind::Music;
    c->voice = std::move(voice);
    // The raw pointer is taken before the shared pointer moves into `source`, which keeps it alive
    // for the channel's life.
    c->module = module.get();
    c->source = std::move(module);
    return AddChannel(std::move(c));
}

bool BASS_MusicFree(Handle music) {
    // Refuses handles that are not music, so streams and playbacks cannot be freed here.
    if (!FindModule(music)) return false;
    S().channels.erase(music);
    return true;
}

std::uint32_t BASS_MusicGetOrders(Handle music) {
    Channel* c = FindChannel(music);
    if (!c || !c->module) return kError;
    // The module is read only inside WithSource, and the lambda's result becomes the call's
    // result.
    return c->voice->WithSource(
        [&](FrameSource&) { return static_cast<std::uint32_t>(openmpt_module_get_num_orders(c->module->mMod)); },
        false);
}

std::uint32_t BASS_MusicGetOrderPosition(Handle music) {
    Channel* c = FindChannel(music);
    if (!c || !c->module) return kError;
    return c->voice->WithSource(
        [&](FrameSource&) {
            int order = openmpt_module_get_current_order(c->module->mMod);
            int row = openmpt_module_get_current_row(c->module->mMod);
            if (order < 0 || row < 0) return kError;
            // Order in the low 16 bits and row in the high 16: order 3, row 10 gives 0x000A0003.
            return static_cast<std::uint32_t>(order & 0xFFFF) | (static_cast<std::uint32_t>(row & 0xFFFF) << 16);
        },
        false);
}

bool BASS_MusicSetAttribute(Handle music, std::uint32_t attrib, std::uint32_t value) {
    Channel* c = FindChannel(music);
    if (!c || !c->module) return false;
    ModuleSource* m = c->module;
    return c->voice->WithSource(
        [&](FrameSource&) {
            // Amplify runs 0..100 with 50 as the module's own level: 100 doubles the output and 25
            // halves it.
            if (attrib == kMusicAmplify) {
                m->mAmplify = std::min<std::uint32_t>(value, 100);
                m->mGain = m->mAmplify / 50.0f;
                return true;
            }
            // Attributes 0x100..0x1FF address channels by their offset from kMusicChannelVolume;
            // 0x105 is channel 5. Without the interactive interface they are refused.
            if (attrib >= kMusicChannelVolume && attrib < kMusicInstrumentVolume) {
                int ch = static_cast<int>(attrib - kMusicChannelVolume);
                if (!m->mHasInteractive || ch >= openmpt_module_get_num_channels(m->mMod)) return false;
                // The 0..100 value becomes the interface's 0.0..1.0 volume.
                return m->mInteractive.set_channel_volume(m->mExt, ch, std::min<std::uint32_t>(value, 100) / 100.0) != 0;
            }
            if (attrib >= kMusicInstrumentVolume && attrib < kMusicInstrumentVolume + 0x100) {
                int inst = static_cast<int>(attrib - kMusicInstrumentVolume);
                int count = openmpt_module_get_num_instruments(m->mMod);
                // Modules with no instruments count their samples instead, so instrument indices
                // then address samples.
                if (count == 0) count = openmpt_module_get_num_samples(m->mMod);
                if (inst >= count) return false;
                // The renderer can only silence an instrument, not scale it: any level
                // above 0 plays it at its own volume.
                m->mInstrumentVolume[inst] = std::min<std::uint32_t>(value, 100);
                if (m->mHasInteractive) m->mInteractive.set_instrument_mute_status(m->mExt, inst, value == 0);
                return true;
            }
            return false;
        },
        false);
}

std::uint32_t BASS_MusicGetAttribute(Handle music, std::uint32_t attrib) {
    Channel* c = FindChannel(music);
    if (!c || !c->module) return kError;
    ModuleSource* m = c->module;
    return c->voice->WithSource(
        [&](FrameSource&) -> std::uint32_t {
            // Reports the stored 0..100 level, not the gain derived from it.
            if (attrib == kMusicAmplify) return m->mAmplify;
            if (attrib >= kMusicChannelVolume && attrib < kMusicInstrumentVolume) {
                int ch = static_cast<int>(attrib - kMusicChannelVolume);
                if (!m->mHasInteractive || ch >= openmpt_module_get_num_channels(m->mMod)) return kError;
                // The interface's 0.0..1.0 volume scaled back to 0..100 and rounded.
                return static_cast<std::uint32_t>(std::lround(m->mInteractive.get_channel_volume(m->mExt, ch) * 100.0));
            }
            if (attrib >= kMusicInstrumentVolume && attrib < kMusicInstrumentVolume + 0x100) {
                int inst = static_cast<int>(attrib - kMusicInstrumentVolume);
                int count = openmpt_module_get_num_instruments(m->mMod);
                if (count == 0) count = openmpt_module_get_num_samples(m->mMod);
                if (inst >= count) return kError;
                auto it = m->mInstrumentVolume.find(inst);
                return it == m->mInstrumentVolume.end() ? 100u : it->second;
            }
            return kError;
        },
        false);
}

// Without kStreamDecode the stream plays through a voice in the streams group; with it the channel
// has no voice and is read only through BASS_ChannelGetData.
Handle BASS_StreamCreateFile(bool mem, const void* file, std::uint64_t offset, std::uint64_t length,
                             std::uint32_t flags) {
    State& s = S();
    if (!s.initialised || !mem) return 0;
    std::shared_ptr<FrameSource> src = OpenMemoryDecoder(file, offset, length, nullptr);
    if (!src) return 0;
    if (flags & kStreamDecode) {
        // A decoding stream is read whole by its one caller, which sizes its buffer by
        // the stream's length: that length comes from the decoded data, never from a
        // count the file declares.
        src = audio::DecodeAll(*src);
        if (!src) return 0;
    }
    auto c = std::make_unique<Channel>();
    c->kind = Channel::Kind::Stream;
    c->flags = flags;
    if (!(flags & kStreamDecode)) {
        c->voice = Voice::Create(s.mixer, src, &s.streams);
        if (!c->voice) return 0;
    }
    c->source = std::move(src);
    return AddChannel(std::move(c));
}

bool BASS_StreamFree(Handle stream) {
    Channel* c = FindChannel(stream);
    // Only stream channels; sample playbacks and music have their own free calls.
    if (!c || c->kind != Channel::Kind::Stream) return false;
    S().channels.erase(stream);
    return true;
}

// The source's native rate, which stays fixed while a pitch change alters only the voice's rate.
int OwnRate(const Channel& c) { return c.source->Rate(); }

bool BASS_ChannelGetInfo(Handle channel, ChannelInfo* info) {
    Channel* c = FindChannel(channel);
    if (!c || !info) return false;
    // The rate the channel was made with, not the one a pitch change set: pitches
    // are multiples of it, and playing a stream or music again goes back to it.
    info->freq = static_cast<std::uint32_t>(OwnRate(*c));
    info->chans = 2;
    info->flags = c->flags;
    return true;
}

// Decoding streams have no voice and are refused. Volume and pan come back scaled by 100 and
// rounded: a voice volume of 0.5 reads as 50.
bool BASS_ChannelGetAttributes(Handle channel, std::uint32_t* freq, std::uint32_t* volume, int* pan) {
    Channel* c = FindChannel(channel);
    if (!c || !c->voice) return false;
    if (freq) *freq = static_cast<std::uint32_t>(c->voice->GetRate());
    if (volume) *volume = static_cast<std::uint32_t>(std::lround(c->voice->GetVolume() * 100.0f));
    if (pan) *pan = static_cast<int>(std::lround(c->voice->GetPan() * 100.0f));
    return true;
}

bool BASS_ChannelSetAttributes(Handle channel, int freq, int volume, int pan) {
    Channel* c = FindChannel(channel);
    if (!c || !c->voice) return false;
    // A freq of 0 or below, other than -1, returns the voice to the channel's own rate.
    if (freq != -1) c->voice->SetRate(freq <= 0 ? OwnRate(*c) : freq);
    if (volume != -1) c->voice->SetVolume(static_cast<float>(std::clamp(volume, 0, 100)) / 100.0f);
    // Pan runs -100..100 and maps to -1.0..1.0; -101 leaves it alone.
    if (pan != -101) c->voice->SetPan(static_cast<float>(std::clamp(pan, -100, 100)) / 100.0f);
    return true;
}

bool BASS_ChannelSlideAttributes(Handle channel, int freq, int volume, int pan, std::uint32_t ms) {
    Channel* c = FindChannel(channel);
    if (!c || !c->voice) return false;
    // -1 is passed through to SlideTo to leave the rate alone; 0 or below goes back to the
    // channel's own rate.
    int rate = freq == -1 ? -1 : (freq <= 0 ? OwnRate(*c) : freq);
    float vol = volume == -1 ? -1.0f : static_cast<float>(std::clamp(volume, 0, 100)) / 100.0f;
    // Pan is always converted, but the last argument tells SlideTo whether to use it, so -101
    // leaves panning alone.
    c->voice->SlideTo(vol, static_cast<float>(std::clamp(pan, -100, 100)) / 100.0f, rate, ms, pan != -101);
    return true;
}

std::uint32_t BASS_ChannelIsSliding(Handle channel) {
    Channel* c = FindChannel(channel);
    return c && c->voice && c->voice->IsSliding() ? 1 : 0;
}

// The flags are stored for BASS_ChannelGetInfo; only the loop bit acts on a voice.
bool BASS_ChannelSetFlags(Handle channel, std::uint32_t flags) {
    Channel* c = FindChannel(channel);
    if (!c) return false;
    c->flags = flags;
    if (c->voice) c->voice->SetRepeat((flags & kSampleLoop) != 0);
    return true;
}

// Fills `buffer` with 16-bit stereo frames read from a decoding stream, 1024 at a time through a
// float scratch buffer, and returns the bytes written. It stops early at the end of the source: a
// request of 4098 bytes reads 1024 frames, and fewer at the end.
std::uint32_t BASS_ChannelGetData(Handle channel, void* buffer, std::uint32_t length) {
    State& s = S();
    Channel* c = FindChannel(channel);
    if (!c || !c->Decoding() || !buffer) return kError;
    // Filling a sample being created: never past the end of its buffer.
    if (s.hasPending && buffer == s.pending.data()) length = std::min<std::uint32_t>(length, s.pending.size());
    const int ch = c->source->Channels();
    auto* out = static_cast<std::int16_t*>(buffer);
    std::uint32_t frames = length / 4, done = 0;
    std::vector<float> tmp(1024 * static_cast<size_t>(ch));
    while (done < frames) {
        int want = static_cast<int>(std::min<std::uint32_t>(frames - done, 1024));
        int n = c->source->Read(tmp.data(), want);
        if (n <= 0) break;
        for (int i = 0; i < n; ++i) {
            float l = tmp[static_cast<size_t>(i) * ch];
            // A mono source is duplicated into both output channels.
            float r = ch > 1 ? tmp[static_cast<size_t>(i) * ch + 1] : l;
            // The upper clamp at 32767/32768 makes the largest result exactly 32767, so scaling by
            // 32768 cannot overflow a 16-bit value.
            out[(done + i) * 2] = static_cast<std::int16_t>(std::lround(std::clamp(l, -1.0f, 32767.0f / 32768.0f) * 32768.0f));
            out[(done + i) * 2 + 1] = static_cast<std::int16_t>(std::lround(std::clamp(r, -1.0f, 32767.0f / 32768.0f) * 32768.0f));
        }
        done += static_cast<std::uint32_t>(n);
    }
    return done * 4;
}

bool BASS_ChannelPlay(Handle channel, bool restart) {
    Channel* c = FindChannel(channel);
    if (!c || !c->voice) return false;
    if (restart) c->voice->Reset();
    c->paused = false;
    // Stamps the play order used by BASS_SampleGetChannel to pick the oldest playback.
    c->started = ++S().plays;
    c->voice->Play();
    return true;
}

bool BASS_ChannelPause(Handle channel) {
    Channel* c = FindChannel(channel);
    // Only a playing voice can be paused; pausing a stopped one fails and leaves it stopped.
    if (!c || !c->voice || !c->voice->IsPlaying()) return false;
    c->voice->Stop();
    c->paused = true;
    return true;
}

bool BASS_ChannelStop(Handle channel) {
    Channel* c = FindChannel(channel);
    if (!c || !c->voice) return false;
    c->voice->Stop();
    // Clears the paused mark, so the channel reports stopped and counts as idle for
    // BASS_SampleGetChannel.
    c->paused = false;
    return true;
}

std::uint32_t BASS_ChannelIsActive(Handle channel) {
    Channel* c = FindChannel(channel);
    if (!c) return kActiveStopped;
    if (c->Decoding()) {
        std::int64_t len = c->source->Length();
        // A decoding stream counts as playing until its read position reaches its length; an
        // unknown length (negative) always counts as playing.
        return len < 0 || c->source->Tell() < len ? kActivePlaying : kActiveStopped;
    }
    if (c->voice->IsPlaying()) return kActivePlaying;
    return c->paused ? kActivePaused : kActiveStopped;
}

std::uint64_t BASS_ChannelGetLength(Handle channel) {
    Channel* c = FindChannel(channel);
    if (!c) return kNoLength;
    std::int64_t len = c->voice ? c->voice->GetLength() : c->source->Length();
    // Frames times four bytes: 1000 frames give 4000.
    return len < 0 ? kNoLength : static_cast<std::uint64_t>(len) * 4;
}

std::uint64_t BASS_ChannelGetPosition(Handle channel) {
    Channel* c = FindChannel(channel);
    if (!c) return kNoLength;
    std::int64_t pos = c->voice ? c->voice->GetPosition() : c->source->Tell();
    // A negative position reads as 0.
    return static_cast<std::uint64_t>(std::max<std::int64_t>(pos, 0)) * 4;
}

bool BASS_ChannelSetPosition(Handle channel, std::uint64_t pos) {
    Channel* c = FindChannel(channel);
    if (!c) return false;
    // For music, a 32-bit value with the top bit set names an order and row instead of a byte
    // offset; larger values fall through to a byte seek.
    if (c->module && pos <= 0xFFFFFFFFu && (pos & kMusicPositionFlag)) {
        int order = static_cast<int>(pos & 0xFFFF);
        // Row from bits 16..30: 0x80050002 gives order 2, row 5. Orders past the module's count
        // are refused.
        int row = static_cast<int>((pos >> 16) & 0x7FFF);
        return c->voice->WithSource(
            [&](FrameSource&) {
                if (order >= openmpt_module_get_num_orders(c->module->mMod)) return false;
                openmpt_module_set_position_order_row(c->module->mMod, order, row);
                return true;
            },
            true);
    }
    // Byte positions count four-byte frames, so any remainder below 4 is dropped.
    std::int64_t frame = static_cast<std::int64_t>(pos / 4);
    if (c->voice) return c->voice->SetPosition(frame);
    return c->source->Seek(frame);
}

std::uint64_t BASS_ChannelSeconds2Bytes(Handle channel, float seconds) {
    Channel* c = FindChannel(channel);
    if (!c || seconds <= 0.0f) return 0;
    // Truncates to whole frames at the channel's own rate: 1.5 s at 44100 gives 66150 frames,
    // 264600 bytes. Zero or negative seconds give 0.
    return static_cast<std::uint64_t>(static_cast<double>(seconds) * OwnRate(*c)) * 4;
}

float BASS_ChannelBytes2Seconds(Handle channel, std::uint64_t bytes) {
    Channel* c = FindChannel(channel);
    if (!c || bytes == kNoLength) return -1.0f;
    // kNoLength, the value returned for an unknown length, converts to -1.
    return static_cast<float>(static_cast<double>(bytes / 4) / OwnRate(*c));
}

// ---- loading by name ----

struct Export {
    const char* name;
    void* fn;
};

// Casts an entry point to an untyped pointer for the export table; the caller casts it back to the
// matching function type from bass.h.
template <class F>
void* Fn(F f) {
    return reinterpret_cast<void*>(f);
}

// The names a caller may look up in the built-in library, each paired with its entry point.
const Export kExports[] = {
    {"BASS_GetVersion", Fn(&BASS_GetVersion)},
    {"BASS_GetDeviceDescription", Fn(&BASS_GetDeviceDescription)},
    {"BASS_Init", Fn(&BASS_Init)},
    {"BASS_Free", Fn(&BASS_Free)},
    {"BASS_Start", Fn(&BASS_Start)},
    {"BASS_Pause", Fn(&BASS_Pause)},
    {"BASS_Stop", Fn(&BASS_Stop)},
    {"BASS_SetConfig", Fn(&BASS_SetConfig)},
    {"BASS_SampleLoad", Fn(&BASS_SampleLoad)},
    {"BASS_SampleCreate", Fn(&BASS_SampleCreate)},
    {"BASS_SampleCreateDone", Fn(&BASS_SampleCreateDone)},
    {"BASS_SampleGetInfo", Fn(&BASS_SampleGetInfo)},
    {"BASS_SampleGetChannel", Fn(&BASS_SampleGetChannel)},
    {"BASS_SampleFree", Fn(&BASS_SampleFree)},
    {"BASS_MusicLoad", Fn(&BASS_MusicLoad)},
    {"BASS_MusicFree", Fn(&BASS_MusicFree)},
    {"BASS_MusicGetOrders", Fn(&BASS_MusicGetOrders)},
    {"BASS_MusicGetOrderPosition", Fn(&BASS_MusicGetOrderPosition)},
    {"BASS_MusicSetAttribute", Fn(&BASS_MusicSetAttribute)},
    {"BASS_MusicGetAttribute", Fn(&BASS_MusicGetAttribute)},
    {"BASS_StreamCreateFile", Fn(&BASS_StreamCreateFile)},
    {"BASS_StreamFree", Fn(&BASS_StreamFree)},
    {"BASS_ChannelGetInfo", Fn(&BASS_ChannelGetInfo)},
    {"BASS_ChannelGetAttributes", Fn(&BASS_ChannelGetAttributes)},
    {"BASS_ChannelSetAttributes", Fn(&BASS_ChannelSetAttributes)},
    {"BASS_ChannelSlideAttributes", Fn(&BASS_ChannelSlideAttributes)},
    {"BASS_ChannelIsSliding", Fn(&BASS_ChannelIsSliding)},
    {"BASS_ChannelSetFlags", Fn(&BASS_ChannelSetFlags)},
    {"BASS_ChannelGetData", Fn(&BASS_ChannelGetData)},
    {"BASS_ChannelPlay", Fn(&BASS_ChannelPlay)},
    {"BASS_ChannelPause", Fn(&BASS_ChannelPause)},
    {"BASS_ChannelStop", Fn(&BASS_ChannelStop)},
    {"BASS_ChannelIsActive", Fn(&BASS_ChannelIsActive)},
    {"BASS_ChannelGetLength", Fn(&BASS_ChannelGetLength)},
    {"BASS_ChannelGetPosition", Fn(&BASS_ChannelGetPosition)},
    {"BASS_ChannelSetPosition", Fn(&BASS_ChannelSetPosition)},
    {"BASS_ChannelSeconds2Bytes", Fn(&BASS_ChannelSeconds2Bytes)},
    {"BASS_ChannelBytes2Seconds", Fn(&BASS_ChannelBytes2Seconds)},
};

// Case-sensitive linear search; unknown or null names give null.
void* LookUpOwn(const char* entryPoint) {
    if (!entryPoint) return nullptr;
    for (const Export& e : kExports) {
        if (std::strcmp(e.name, entryPoint) == 0) return e.fn;
    }
    return nullptr;
}

struct Registered {
    std::string name;
    LookUpFn lookUp;
};

std::vector<Registered>& Libraries() {
    // Starts with the built-in library under its single name; the test hooks replace or add
    // entries.
    static std::vector<Registered> libs{{"bass.dll", &LookUpOwn}};
    return libs;
}

struct Loaded {
    LookUpFn lookUp;
};

// Compares library names regardless of case, so BASS.DLL and bass.dll match.
bool SameName(const std::string& a, const char* b) {
    return a.size() == std::strlen(b) &&
           std::equal(a.begin(), a.end(), b, [](char x, char y) { return std::tolower(x) == std::tolower(y); });
}

}  // namespace

// Each successful open allocates a Loaded that CloseLibrary deletes. A registered name with a null
// lookup counts as a missing library.
Library OpenLibrary(const char* name) {
    if (!name) return nullptr;
    for (const Registered& r : Libraries()) {
        if (SameName(r.name, name)) return r.lookUp ? new Loaded{r.lookUp} : nullptr;
    }
    return nullptr;
}

void* LookUp(Library library, const char* entryPoint) {
    // Lookups go through the function captured at open time, so replacing a registration later
    // does not affect an open library.
    return library ? static_cast<Loaded*>(library)->lookUp(entryPoint) : nullptr;
}

void CloseLibrary(Library library) { delete static_cast<Loaded*>(library); }

// Replaces the lookup of a name already registered, matched regardless of case, or adds a new
// entry.
void ReplaceLibraryForTesting(const char* name, LookUpFn lookUp) {
    for (Registered& r : Libraries()) {
        if (SameName(r.name, name)) {
            r.lookUp = lookUp;
            return;
        }
    }
    Libraries().push_back({name, lookUp});
}

// Drops every entry added by tests and restores the single built-in registration.
void RestoreLibraries() { Libraries() = {{"bass.dll", &LookUpOwn}}; }

}  // namespace backend::bass
