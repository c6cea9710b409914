// The core's own sound library, loaded by name and reached only through the
// entry points the core looks up in it. It plays over the same mixer as the
// engine's sound library; tracker music is rendered by libopenmpt.
//
// Handles are 32-bit ids (0 = none, and never 1); an unknown id is refused.
// Byte positions and lengths count 16-bit stereo frames (4 bytes a frame) at the
// channel's own rate. Volumes run 0..100, panning -100..100; in the attribute
// calls -1 leaves frequency or volume alone and -101 the panning.
#pragma once

#include <cstdint>

namespace backend::bass {

using Handle = std::uint32_t;

struct SampleInfo {
    std::uint32_t freq;
    std::uint32_t volume;
    int pan;
    std::uint32_t flags;
    std::uint32_t length;  // bytes
    std::uint32_t max;
};

struct ChannelInfo {
    std::uint32_t freq;   // the channel's own rate
    std::uint32_t chans;  // always 2: every channel delivers stereo
    std::uint32_t flags;
};

constexpr std::uint32_t kVersion = 0x02030000;

// Flags and values the core hands over.
constexpr std::uint32_t kSample8Bits = 1;
constexpr std::uint32_t kSampleLoop = 4;
constexpr std::uint32_t kStreamDecode = 0x200000;
constexpr std::uint32_t kMusicAmplify = 0;
constexpr std::uint32_t kMusicChannelVolume = 0x100;
constexpr std::uint32_t kMusicInstrumentVolume = 0x200;
constexpr std::uint32_t kConfigSampleVolume = 4;
constexpr std::uint32_t kConfigStreamVolume = 5;
constexpr std::uint32_t kConfigMusicVolume = 6;
constexpr std::uint32_t kMusicPositionFlag = 0x80000000;
constexpr std::uint32_t kActiveStopped = 0, kActivePlaying = 1, kActivePaused = 3;
constexpr std::uint32_t kError = 0xFFFFFFFF;

using GetVersionFn = std::uint32_t (*)();
using GetDeviceDescriptionFn = const char* (*)(std::uint32_t device);
using InitFn = bool (*)(int device, std::uint32_t freq, std::uint32_t flags, void* window, const void* clsid);
using VoidBoolFn = bool (*)();
using SetConfigFn = std::uint32_t (*)(std::uint32_t option, std::uint32_t value);
using SampleLoadFn = Handle (*)(bool mem, const void* file, std::uint64_t offset, std::uint32_t length,
                                std::uint32_t max, std::uint32_t flags);
// `length` counts sample values (frames times channels); the buffer returned takes
// that many 8- or 16-bit values until SampleCreateDone.
using SampleCreateFn = void* (*)(std::uint32_t length, std::uint32_t freq, std::uint32_t chans, std::uint32_t max,
                                 std::uint32_t flags);
using SampleCreateDoneFn = Handle (*)();
using SampleGetInfoFn = bool (*)(Handle sample, SampleInfo* info);
using SampleGetChannelFn = Handle (*)(Handle sample, bool onlyNew);
using FreeFn = bool (*)(Handle handle);
using MusicLoadFn = Handle (*)(bool mem, const void* file, std::uint64_t offset, std::uint32_t length,
                               std::uint32_t flags, std::uint32_t freq);
using HandleToDwordFn = std::uint32_t (*)(Handle handle);
using MusicSetAttributeFn = bool (*)(Handle music, std::uint32_t attrib, std::uint32_t value);
using MusicGetAttributeFn = std::uint32_t (*)(Handle music, std::uint32_t attrib);
using StreamCreateFileFn = Handle (*)(bool mem, const void* file, std::uint64_t offset, std::uint64_t length,
                                      std::uint32_t flags);
using ChannelGetInfoFn = bool (*)(Handle channel, ChannelInfo* info);
using ChannelGetAttributesFn = bool (*)(Handle channel, std::uint32_t* freq, std::uint32_t* volume, int* pan);
using ChannelSetAttributesFn = bool (*)(Handle channel, int freq, int volume, int pan);
using ChannelSlideAttributesFn = bool (*)(Handle channel, int freq, int volume, int pan, std::uint32_t ms);
using ChannelSetFlagsFn = bool (*)(Handle channel, std::uint32_t flags);
using ChannelGetDataFn = std::uint32_t (*)(Handle channel, void* buffer, std::uint32_t length);
using ChannelPlayFn = bool (*)(Handle channel, bool restart);
using ChannelGetLengthFn = std::uint64_t (*)(Handle channel);
using ChannelSetPositionFn = bool (*)(Handle channel, std::uint64_t pos);
using ChannelSeconds2BytesFn = std::uint64_t (*)(Handle channel, float seconds);
using ChannelBytes2SecondsFn = float (*)(Handle channel, std::uint64_t bytes);

// Loading by name. OpenLibrary answers null for a library that is not there.
using Library = void*;
Library OpenLibrary(const char* name);
void* LookUp(Library library, const char* entryPoint);
void CloseLibrary(Library library);

// Tests stand a library of their own in for `name` (null `lookUp`: the library
// is missing); Restore puts the real one back.
using LookUpFn = void* (*)(const char* entryPoint);
void ReplaceLibraryForTesting(const char* name, LookUpFn lookUp);
void RestoreLibraries();

}  // namespace backend::bass
