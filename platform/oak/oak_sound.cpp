// The core's own sound layer: effects, tracker music and streams over the sound
// library it loads by name when sound starts. Every operation is harmless while
// the library is not loaded.
#include <cmath>

#include "backend/bass/bass.h"
#include "backend/os/window.h"
#include "platform/oak/oak_impl.h"

namespace bass = backend::bass;

// Table of the sound library's entry points, filled by _SoundInit while the library is open and
// deleted by _SoundDone; each member's name is also the symbol looked up for it, through the
// LOOKUP macro.
struct oakBassApi {
    bass::GetVersionFn BASS_GetVersion;
    bass::GetDeviceDescriptionFn BASS_GetDeviceDescription;
    bass::InitFn BASS_Init;
    bass::VoidBoolFn BASS_Free;
    bass::VoidBoolFn BASS_Start;
    bass::VoidBoolFn BASS_Pause;
    bass::VoidBoolFn BASS_Stop;
    bass::SetConfigFn BASS_SetConfig;
    bass::SampleLoadFn BASS_SampleLoad;
    bass::SampleCreateFn BASS_SampleCreate;
    bass::SampleCreateDoneFn BASS_SampleCreateDone;
    bass::SampleGetInfoFn BASS_SampleGetInfo;
    bass::SampleGetChannelFn BASS_SampleGetChannel;
    bass::FreeFn BASS_SampleFree;
    bass::MusicLoadFn BASS_MusicLoad;
    bass::FreeFn BASS_MusicFree;
    bass::HandleToDwordFn BASS_MusicGetOrders;
    bass::HandleToDwordFn BASS_MusicGetOrderPosition;
    bass::MusicSetAttributeFn BASS_MusicSetAttribute;
    bass::MusicGetAttributeFn BASS_MusicGetAttribute;
    bass::StreamCreateFileFn BASS_StreamCreateFile;
    bass::FreeFn BASS_StreamFree;
    bass::ChannelGetInfoFn BASS_ChannelGetInfo;
    bass::ChannelGetAttributesFn BASS_ChannelGetAttributes;
    bass::ChannelSetAttributesFn BASS_ChannelSetAttributes;
    bass::ChannelSlideAttributesFn BASS_ChannelSlideAttributes;
    bass::HandleToDwordFn BASS_ChannelIsSliding;
    bass::ChannelSetFlagsFn BASS_ChannelSetFlags;
    bass::ChannelGetDataFn BASS_ChannelGetData;
    bass::ChannelPlayFn BASS_ChannelPlay;
    bass::FreeFn BASS_ChannelPause;
    bass::FreeFn BASS_ChannelStop;
    bass::HandleToDwordFn BASS_ChannelIsActive;
    bass::ChannelGetLengthFn BASS_ChannelGetLength;
    bass::ChannelGetLengthFn BASS_ChannelGetPosition;
    bass::ChannelSetPositionFn BASS_ChannelSetPosition;
    bass::ChannelSeconds2BytesFn BASS_ChannelSeconds2Bytes;
    bass::ChannelBytes2SecondsFn BASS_ChannelBytes2Seconds;
};

// One link in the list of streams made from data this layer loaded itself: the node owns that
// data, and Stream_Free or _SoundDone frees it once the stream is gone.
struct oakStreamNode {
    HSTREAM stream;
    void* data;
    oakStreamNode* next;
};

namespace {

// Stores the looked-up address in the slot; a missing name leaves the slot null and clears
// complete, so every lookup still runs and one check afterwards decides.
template <class F>
void Find(bass::Library lib, F& slot, const char* name, bool& complete) {
    slot = reinterpret_cast<F>(bass::LookUp(lib, name));
    if (!slot) complete = false;
}

// Sets or clears only the loop bit and keeps every other flag; for example, a sample stored as
// looping but played with loop false gets the bit cleared on that channel alone.
std::uint32_t LoopFlags(std::uint32_t flags, bool loop) {
    return loop ? (flags | bass::kSampleLoop) : (flags & ~bass::kSampleLoop);
}

// Music and streams start at their own rate, centred, looping or not.
void StartChannel(const oakBassApi& api, bass::Handle h, int volume, bool loop, bool restart) {
    bass::ChannelInfo info{};
    api.BASS_ChannelGetInfo(h, &info);
    api.BASS_ChannelSetAttributes(h, static_cast<int>(info.freq), volume, 0);
    api.BASS_ChannelSetFlags(h, LoopFlags(info.flags, loop));
    // Music_Play passes restart false so the position it has just set is kept; Stream_Play passes
    // true, so a stream always starts from its beginning.
    api.BASS_ChannelPlay(h, restart);
}

// The public handle types are as wide as a pointer, but the library's handles are 32 bits; for
// example, 0x100000000 maps to handle 0 rather than wrapping to a real handle.
bass::Handle H(std::uintptr_t handle) {
    // Handles the library never gave out (beyond 32 bits) go nowhere.
    return handle > 0xFFFFFFFFu ? 0 : static_cast<bass::Handle>(handle);
}

}  // namespace

// Stringizes the member name, so the member must be spelled exactly like the exported symbol; it
// uses hBass, bass and complete from the calling scope.
#define LOOKUP(name) Find(hBass, bass->name, #name, complete)

// Returns true at once when sound is off or the library is already open, so a second call changes
// nothing. It returns false only for a missing or mismatched library; a device that fails to start
// still returns true, with bSilent set.
bool OAK_Impl::_SoundInit() {
    if (!bUseSound || hBass) return true;
    hBass = bass::OpenLibrary("bass.dll");
    if (!hBass) {
        _PostError("Can't load BASS.DLL");
        return false;
    }
    // Value-initialized so that every entry point starts null: _SoundDone tests BASS_Stop and
    // BASS_Free before calling them, and after an early failure those are still unset.
    bass = new oakBassApi{};
    bool complete = true;
    LOOKUP(BASS_GetVersion);
    // Only the upper 16 bits of the version word are compared, so any value in the lower half is
    // accepted.
    if (!bass->BASS_GetVersion || (bass->BASS_GetVersion() >> 16) != 0x0203) {
        // Let go of the library at once: nothing else was looked up in it.
        _SoundDone();
        _PostError("Incorrect BASS.DLL version");
        return false;
    }
    LOOKUP(BASS_GetDeviceDescription);
    LOOKUP(BASS_Init);
    LOOKUP(BASS_Free);
    LOOKUP(BASS_Start);
    LOOKUP(BASS_Pause);
    LOOKUP(BASS_Stop);
    LOOKUP(BASS_SetConfig);
    LOOKUP(BASS_SampleLoad);
    LOOKUP(BASS_SampleCreate);
    LOOKUP(BASS_SampleCreateDone);
    LOOKUP(BASS_SampleGetInfo);
    LOOKUP(BASS_SampleGetChannel);
    LOOKUP(BASS_SampleFree);
    LOOKUP(BASS_MusicLoad);
    LOOKUP(BASS_MusicFree);
    LOOKUP(BASS_MusicGetOrders);
    LOOKUP(BASS_MusicGetOrderPosition);
    LOOKUP(BASS_MusicSetAttribute);
    LOOKUP(BASS_MusicGetAttribute);
    LOOKUP(BASS_StreamCreateFile);
    LOOKUP(BASS_StreamFree);
    LOOKUP(BASS_ChannelGetInfo);
    LOOKUP(BASS_ChannelGetAttributes);
    LOOKUP(BASS_ChannelSetAttributes);
    LOOKUP(BASS_ChannelSlideAttributes);
    LOOKUP(BASS_ChannelIsSliding);
    LOOKUP(BASS_ChannelSetFlags);
    LOOKUP(BASS_ChannelGetData);
    LOOKUP(BASS_ChannelPlay);
    LOOKUP(BASS_ChannelPause);
    LOOKUP(BASS_ChannelStop);
    LOOKUP(BASS_ChannelIsActive);
    LOOKUP(BASS_ChannelGetLength);
    LOOKUP(BASS_ChannelGetPosition);
    LOOKUP(BASS_ChannelSetPosition);
    LOOKUP(BASS_ChannelSeconds2Bytes);
    LOOKUP(BASS_ChannelBytes2Seconds);
    if (!complete) {
        // A library without every entry point is not the version this layer calls.
        _SoundDone();
        _PostError("Incorrect BASS.DLL version");
        return false;
    }

    // Cleared first, so that only a failed device start in this call leaves the layer silent.
    bSilent = false;
    void* hwnd = window ? static_cast<void*>(window->Handle()) : nullptr;
    // When the first start fails, the second call starts device 0, and bSilent makes Effect_Load
    // and Stream_Load return 1 without loading anything.
    if (bass->BASS_Init(-1, static_cast<std::uint32_t>(nSampleRate), 0, hwnd, nullptr)) {
        const char* desc = bass->BASS_GetDeviceDescription(1);
        System_Log("Sound Device: %s", desc ? desc : "");
        System_Log("Sample rate: %ld\n", static_cast<long>(nSampleRate));
    } else {
        System_Log("BASS Init failed, using no sound");
        bass->BASS_Init(0, static_cast<std::uint32_t>(nSampleRate), 0, hwnd, nullptr);
        bSilent = true;
    }
    // Runs after the library is open, because _SoundApplyVolumes does nothing without hBass.
    _SoundApplyVolumes();
    return true;
}

// Also runs from a half-finished _SoundInit. The library is released before the stream buffers are
// freed, so no stream is still reading them. The list is emptied even when no library was ever
// open.
void OAK_Impl::_SoundDone() {
    if (hBass) {
        if (bass->BASS_Stop) bass->BASS_Stop();
        if (bass->BASS_Free) bass->BASS_Free();
        bass::CloseLibrary(hBass);
        hBass = nullptr;
    }
    delete bass;
    bass = nullptr;
    while (streams) {
        oakStreamNode* next = streams->next;
        Resource_Free(streams->data);
        delete streams;
        streams = next;
    }
}

// Pushes the three configured levels into the library's global volumes for samples, music and
// streams.
void OAK_Impl::_SoundApplyVolumes() {
    if (!hBass) return;
    bass->BASS_SetConfig(bass::kConfigSampleVolume, static_cast<std::uint32_t>(nFXVolume));
    bass->BASS_SetConfig(bass::kConfigMusicVolume, static_cast<std::uint32_t>(nMusVolume));
    bass->BASS_SetConfig(bass::kConfigStreamVolume, static_cast<std::uint32_t>(nStreamVolume));
}

// A nonzero size means filename is really a block of that many bytes in memory; zero means a
// resource name to load. Returns 0 without the library or on failure, and 1 while silent.
HEFFECT OAK_Impl::Effect_Load(const char* filename, std::uint32_t size) {
    if (!hBass) return 0;
    if (bSilent) return 1;
    std::uint32_t length = size;
    void* data = size ? const_cast<char*>(filename) : Resource_Load(filename, &length);
    if (!data) return 0;

    bass::Handle sample = bass->BASS_SampleLoad(true, data, 0, length, 4, 0x10000);
    if (!sample) {
        // Not a sample the library loads directly: decode it through a stream.
        bass::Handle stream = bass->BASS_StreamCreateFile(true, data, 0, length, bass::kStreamDecode);
        // A length that does not fit 32 bits (or is unknown) would be cut to a
        // meaningless count: such a sound is no effect.
        const std::uint64_t fullLength = stream ? bass->BASS_ChannelGetLength(stream) : 0;
        if (stream && fullLength > 0xFFFFFFFFull) {
            bass->BASS_StreamFree(stream);
            _PostError("Can't create sound effect");
        } else if (stream) {
            // The check above guarantees the cast keeps the whole length.
            std::uint32_t bytes = static_cast<std::uint32_t>(fullLength);
            bass::ChannelInfo info{};
            bass->BASS_ChannelGetInfo(stream, &info);
            // Converts the decoded byte count into the length passed to BASS_SampleCreate: for
            // example, 88200 bytes of 16-bit stereo stay 88200 for stereo and halve to 44100 for
            // 16 bits; the same bytes in 16-bit mono halve twice, to 22050.
            std::uint32_t samples = bytes;
            if (info.chans < 2) samples >>= 1;
            if (!(info.flags & bass::kSample8Bits)) samples >>= 1;
            void* buffer = bass->BASS_SampleCreate(samples, info.freq, 2, 4, info.flags | 0x10000);
            if (!buffer) {
                bass->BASS_StreamFree(stream);
                _PostError("Can't create sound effect: Not enough memory");
            } else {
                // The whole decoded sound is read in one call into the buffer, and only then is
                // the sample finished and the decoding stream freed.
                bass->BASS_ChannelGetData(stream, buffer, bytes);
                sample = bass->BASS_SampleCreateDone();
                bass->BASS_StreamFree(stream);
                if (!sample) _PostError("Can't create sound effect");
            }
        }
    }
    // Only data loaded here is freed; memory passed in by the caller stays the caller's.
    if (!size) Resource_Free(data);
    return sample;
}

void OAK_Impl::Effect_Free(HEFFECT eff) {
    if (hBass) bass->BASS_SampleFree(H(eff));
}

HCHANNEL OAK_Impl::Effect_Play(HEFFECT eff) {
    if (!hBass) return 0;
    bass::Handle chn = bass->BASS_SampleGetChannel(H(eff), false);
    bass->BASS_ChannelPlay(chn, true);
    return chn;
}

// The pitch scales the sample's own frequency: a pitch of 1.5 on a 22050 Hz sample plays at 33075
// Hz. The loop bit is set from the argument on top of the sample's stored flags.
HCHANNEL OAK_Impl::Effect_PlayEx(HEFFECT eff, int volume, int pan, float pitch, bool loop) {
    if (!hBass) return 0;
    bass::SampleInfo info{};
    bass->BASS_SampleGetInfo(H(eff), &info);
    bass::Handle chn = bass->BASS_SampleGetChannel(H(eff), false);
    bass->BASS_ChannelSetAttributes(chn, static_cast<int>(pitch * info.freq), volume, pan);
    bass->BASS_ChannelSetFlags(chn, LoopFlags(info.flags, loop));
    bass->BASS_ChannelPlay(chn, true);
    return chn;
}

// Follows the same size convention as Effect_Load: nonzero size means filename points at data in
// memory, which is left to the caller.
HMUSIC OAK_Impl::Music_Load(const char* filename, std::uint32_t size) {
    if (!hBass) return 0;
    std::uint32_t length = size;
    void* data = size ? const_cast<char*>(filename) : Resource_Load(filename, &length);
    if (!data) return 0;
    // The data's size goes along: a block of memory does not tell where it ends.
    bass::Handle music = bass->BASS_MusicLoad(true, data, 0, length, 0x420200, 0);
    if (!music) _PostError("Can't load music");
    if (!size) Resource_Free(data);
    return music;
}

void OAK_Impl::Music_Free(HMUSIC mus) {
    if (hBass) bass->BASS_MusicFree(H(mus));
}

namespace {
// Packs the order into the low 16 bits and the row into the next 16, with the library's position
// flag: order 3, row 16 gives the flag combined with 0x00100003.
std::uint64_t MusicPosition(int order, int row) {
    return bass::kMusicPositionFlag | (static_cast<std::uint32_t>(row & 0xFFFF) << 16) |
           static_cast<std::uint32_t>(order & 0xFFFF);
}
}  // namespace

// An order or row of -1 keeps the current one, taken from the same packing that MusicPosition
// builds. The music handle itself is returned as the channel, since the music plays on its own
// handle.
HCHANNEL OAK_Impl::Music_Play(HMUSIC mus, bool loop, int volume, int order, int row) {
    if (!hBass) return 0;
    bass::Handle h = H(mus);
    std::uint32_t pos = bass->BASS_MusicGetOrderPosition(h);
    if (order == -1) order = static_cast<int>(pos & 0xFFFF);
    if (row == -1) row = static_cast<int>(pos >> 16);
    bass->BASS_ChannelSetPosition(h, MusicPosition(order, row));
    StartChannel(*bass, h, volume, loop, false);
    return mus;
}

void OAK_Impl::Music_SetAmplification(HMUSIC music, int ampl) {
    if (hBass) bass->BASS_MusicSetAttribute(H(music), bass::kMusicAmplify, static_cast<std::uint32_t>(ampl));
}

// Returns -1 when no library is open, as the other music getters do.
int OAK_Impl::Music_GetAmplification(HMUSIC music) {
    if (!hBass) return -1;
    return static_cast<int>(bass->BASS_MusicGetAttribute(H(music), bass::kMusicAmplify));
}

int OAK_Impl::Music_GetLength(HMUSIC music) {
    if (!hBass) return -1;
    return static_cast<int>(bass->BASS_MusicGetOrders(H(music)));
}

void OAK_Impl::Music_SetPos(HMUSIC music, int order, int row) {
    if (hBass) bass->BASS_ChannelSetPosition(H(music), MusicPosition(order, row));
}

// Decodes the packed position: the order comes from the low 16 bits and the row from the high
// ones. On kError the outputs are left untouched, and either output may be null.
bool OAK_Impl::Music_GetPos(HMUSIC music, int* order, int* row) {
    if (!hBass) return false;
    std::uint32_t pos = bass->BASS_MusicGetOrderPosition(H(music));
    if (pos == bass::kError) return false;
    if (order) *order = static_cast<int>(pos & 0xFFFF);
    if (row) *row = static_cast<int>(pos >> 16);
    return true;
}

// The attribute number is the base plus the instrument index, so each instrument has its own
// attribute; the channel volume calls below work the same way.
void OAK_Impl::Music_SetInstrVolume(HMUSIC music, int instr, int volume) {
    if (hBass)
        bass->BASS_MusicSetAttribute(H(music), bass::kMusicInstrumentVolume + static_cast<std::uint32_t>(instr),
                                     static_cast<std::uint32_t>(volume));
}

int OAK_Impl::Music_GetInstrVolume(HMUSIC music, int instr) {
    if (!hBass) return -1;
    return static_cast<int>(
        bass->BASS_MusicGetAttribute(H(music), bass::kMusicInstrumentVolume + static_cast<std::uint32_t>(instr)));
}

void OAK_Impl::Music_SetChannelVolume(HMUSIC music, int channel, int volume) {
    if (hBass)
        bass->BASS_MusicSetAttribute(H(music), bass::kMusicChannelVolume + static_cast<std::uint32_t>(channel),
                                     static_cast<std::uint32_t>(volume));
}

int OAK_Impl::Music_GetChannelVolume(HMUSIC music, int channel) {
    if (!hBass) return -1;
    return static_cast<int>(
        bass->BASS_MusicGetAttribute(H(music), bass::kMusicChannelVolume + static_cast<std::uint32_t>(channel)));
}

// Only data loaded from a resource goes on the list and is freed with its stream; memory passed
// with a size is read by the stream in place and stays the caller's.
HSTREAM OAK_Impl::Stream_Load(const char* filename, std::uint32_t size) {
    if (!hBass) return 0;
    if (bSilent) return 1;
    std::uint32_t length = size;
    void* data = size ? const_cast<char*>(filename) : Resource_Load(filename, &length);
    if (!data) return 0;
    bass::Handle stream = bass->BASS_StreamCreateFile(true, data, 0, length, 0);
    if (!stream) {
        _PostError("Can't load stream");
        if (!size) Resource_Free(data);
        return 0;
    }
    if (!size) {
        // The stream reads from the file's data while it plays.
        streams = new oakStreamNode{stream, data, streams};
    }
    return stream;
}

// A stream found on the list takes its data with it; any other stream, such as one made from
// caller memory, is only freed. The search is linear in the number of loaded streams.
void OAK_Impl::Stream_Free(HSTREAM stream) {
    if (!hBass) return;
    // Walking a pointer to each link unlinks the head and inner nodes the same way.
    for (oakStreamNode** p = &streams; *p; p = &(*p)->next) {
        if ((*p)->stream == stream) {
            oakStreamNode* node = *p;
            *p = node->next;
            // The stream goes before the data it reads from.
            bass->BASS_StreamFree(H(stream));
            Resource_Free(node->data);
            delete node;
            return;
        }
    }
    bass->BASS_StreamFree(H(stream));
}

HCHANNEL OAK_Impl::Stream_Play(HSTREAM stream, bool loop, int volume) {
    if (!hBass) return 0;
    StartChannel(*bass, H(stream), volume, loop, true);
    return stream;
}

void OAK_Impl::Channel_SetPanning(HCHANNEL chn, int pan) {
    if (hBass) bass->BASS_ChannelSetAttributes(H(chn), -1, -1, pan);
}

void OAK_Impl::Channel_SetVolume(HCHANNEL chn, int volume) {
    if (hBass) bass->BASS_ChannelSetAttributes(H(chn), -1, volume, -101);
}

// The new frequency is the pitch times the frequency that BASS_ChannelGetInfo reports for the
// channel.
void OAK_Impl::Channel_SetPitch(HCHANNEL chn, float pitch) {
    if (!hBass) return;
    bass::ChannelInfo info{};
    bass->BASS_ChannelGetInfo(H(chn), &info);
    bass->BASS_ChannelSetAttributes(H(chn), static_cast<int>(pitch * info.freq), -1, -101);
}

void OAK_Impl::Channel_Pause(HCHANNEL chn) {
    if (hBass) bass->BASS_ChannelPause(H(chn));
}

void OAK_Impl::Channel_Resume(HCHANNEL chn) {
    if (hBass) bass->BASS_ChannelPlay(H(chn), false);
}

void OAK_Impl::Channel_Stop(HCHANNEL chn) {
    if (hBass) bass->BASS_ChannelStop(H(chn));
}

void OAK_Impl::Channel_PauseAll() {
    if (hBass) bass->BASS_Pause();
}

void OAK_Impl::Channel_ResumeAll() {
    if (hBass) bass->BASS_Start();
}

// After stopping everything, output is started again, so sounds played later are heard.
void OAK_Impl::Channel_StopAll() {
    if (!hBass) return;
    bass->BASS_Stop();
    bass->BASS_Start();
}

// Only the playing state counts; any other state, paused included, gives false.
bool OAK_Impl::Channel_IsPlaying(HCHANNEL chn) {
    if (!hBass) return false;
    return bass->BASS_ChannelIsActive(H(chn)) == bass::kActivePlaying;
}

// Converts the channel's length from bytes to seconds, so the result is in seconds; without the
// library it returns -1.
float OAK_Impl::Channel_GetLength(HCHANNEL chn) {
    if (!hBass) return -1.0f;
    return bass->BASS_ChannelBytes2Seconds(H(chn), bass->BASS_ChannelGetLength(H(chn)));
}

float OAK_Impl::Channel_GetPos(HCHANNEL chn) {
    if (!hBass) return -1.0f;
    return bass->BASS_ChannelBytes2Seconds(H(chn), bass->BASS_ChannelGetPosition(H(chn)));
}

// Converts the seconds to this channel's bytes first, since positions are set in bytes.
void OAK_Impl::Channel_SetPos(HCHANNEL chn, float fSeconds) {
    if (hBass) bass->BASS_ChannelSetPosition(H(chn), bass->BASS_ChannelSeconds2Bytes(H(chn), fSeconds));
}

void OAK_Impl::Channel_SlideTo(HCHANNEL channel, float time, int volume, int pan, float pitch) {
    if (!hBass) return;
    bass::ChannelInfo info{};
    bass->BASS_ChannelGetInfo(H(channel), &info);
    // A pitch of exactly -1 passes -1 through as the frequency; any other pitch scales the
    // channel's frequency. The time goes over in milliseconds, so 0.5 seconds becomes 500.
    int freq = pitch == -1 ? -1 : static_cast<int>(pitch * info.freq);
    bass->BASS_ChannelSlideAttributes(H(channel), freq, volume, pan, static_cast<std::uint32_t>(time * 1000));
}

// Any nonzero answer from the library counts as sliding.
bool OAK_Impl::Channel_IsSliding(HCHANNEL channel) {
    if (!hBass) return false;
    return bass->BASS_ChannelIsSliding(H(channel)) != 0;
}
