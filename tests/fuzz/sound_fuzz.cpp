// Reads any input as a sound file: decoded as a stream and into memory, and loaded
// the way the core loads effects and music (sample, decoding stream, module).
#include <cstdlib>
#include <vector>

#include "backend/audio/frame_source.h"
#include "backend/bass/bass.h"

namespace {

namespace bass = backend::bass;

// Decoding stops here: what matters is that sizes follow the data, not how long a
// sound is.
constexpr std::int64_t kMostSamples = std::int64_t(1) << 22;

struct Api {
    bass::Library library;
    bass::InitFn init;
    bass::SampleLoadFn sampleLoad;
    bass::SampleCreateFn sampleCreate;
    bass::SampleCreateDoneFn sampleCreateDone;
    bass::FreeFn sampleFree, streamFree, musicFree;
    bass::StreamCreateFileFn streamCreate;
    bass::ChannelGetLengthFn channelGetLength;
    bass::ChannelGetInfoFn channelGetInfo;
    bass::ChannelGetDataFn channelGetData;
    bass::MusicLoadFn musicLoad;
};

template <class Fn>
Fn Find(bass::Library library, const char* name) {
    void* fn = bass::LookUp(library, name);
    if (!fn) std::abort();
    return reinterpret_cast<Fn>(fn);
}

const Api& Bass() {
    static const Api api = [] {
        bass::Library library = bass::OpenLibrary("bass.dll");
        if (!library) std::abort();
        Api a{};
        a.library = library;
        a.init = Find<bass::InitFn>(library, "BASS_Init");
        a.sampleLoad = Find<bass::SampleLoadFn>(library, "BASS_SampleLoad");
        a.sampleCreate = Find<bass::SampleCreateFn>(library, "BASS_SampleCreate");
        a.sampleCreateDone = Find<bass::SampleCreateDoneFn>(library, "BASS_SampleCreateDone");
        a.sampleFree = Find<bass::FreeFn>(library, "BASS_SampleFree");
        a.streamFree = Find<bass::FreeFn>(library, "BASS_StreamFree");
        a.musicFree = Find<bass::FreeFn>(library, "BASS_MusicFree");
        a.streamCreate = Find<bass::StreamCreateFileFn>(library, "BASS_StreamCreateFile");
        a.channelGetLength = Find<bass::ChannelGetLengthFn>(library, "BASS_ChannelGetLength");
        a.channelGetInfo = Find<bass::ChannelGetInfoFn>(library, "BASS_ChannelGetInfo");
        a.channelGetData = Find<bass::ChannelGetDataFn>(library, "BASS_ChannelGetData");
        a.musicLoad = Find<bass::MusicLoadFn>(library, "BASS_MusicLoad");
        // The device without output: nothing is played, everything is loaded.
        if (!a.init(0, 44100, 0, nullptr, nullptr)) std::abort();
        return a;
    }();
    return api;
}

void DecodeStreamed(const std::uint8_t* data, std::size_t size) {
    using namespace backend::audio;
    std::unique_ptr<FrameSource> source = OpenDecoder(OpenMemoryFile(data, size));
    if (!source) return;
    if (source->Channels() <= 0 || source->Rate() <= 0) std::abort();
    std::unique_ptr<MemoryFrames> whole = DecodeAll(*source, kMostSamples);
    if (whole && static_cast<std::int64_t>(whole->Data()->size()) > kMostSamples) std::abort();
    if (source->Seek(0)) {
        std::vector<float> chunk(512 * static_cast<size_t>(source->Channels()));
        source->Read(chunk.data(), 512);
    }
}

// As the core loads an effect: a sample, or else a decoding stream read into a
// sample of the stream's length.
void LoadEffect(const std::uint8_t* data, std::size_t size) {
    const Api& a = Bass();
    bass::Handle sample = a.sampleLoad(true, data, 0, static_cast<std::uint32_t>(size), 4, 0x10000);
    if (sample) {
        a.sampleFree(sample);
        return;
    }
    bass::Handle stream = a.streamCreate(true, data, 0, size, bass::kStreamDecode);
    if (!stream) return;
    const std::uint64_t length = a.channelGetLength(stream);
    if (length <= 0xFFFFFFFFull && length <= (std::uint64_t(1) << 26)) {
        bass::ChannelInfo info{};
        a.channelGetInfo(stream, &info);
        std::uint32_t values = static_cast<std::uint32_t>(length) >> 1;
        if (void* buffer = a.sampleCreate(values, info.freq, 2, 4, info.flags | 0x10000)) {
            a.channelGetData(stream, buffer, static_cast<std::uint32_t>(length));
            if (bass::Handle made = a.sampleCreateDone()) a.sampleFree(made);
        }
    }
    a.streamFree(stream);
}

}  // namespace

// The library opens once, before the first input.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Bass();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    DecodeStreamed(data, size);
    LoadEffect(data, size);
    const Api& a = Bass();
    if (bass::Handle music = a.musicLoad(true, data, 0, static_cast<std::uint32_t>(size), 0x420200, 0))
        a.musicFree(music);
    return 0;
}
