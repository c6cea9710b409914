#include "backend/audio/frame_source.h"

#include <sndfile.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <exception>

namespace backend::audio {

int MemoryFrames::Read(float* out, int frames) {
    std::int64_t n = 0;
    const float* in = Take(frames, &n);
    if (n > 0) std::memcpy(out, in, static_cast<size_t>(n * Channels()) * sizeof(float));
    return static_cast<int>(n);
}

namespace {

sf_count_t VioLength(void* user) { return static_cast<File*>(user)->Size(); }
sf_count_t VioSeek(sf_count_t offset, int whence, void* user) {
    auto* f = static_cast<File*>(user);
    File::Origin o = whence == SEEK_SET ? File::Origin::Begin : whence == SEEK_CUR ? File::Origin::Current
                                                                                    : File::Origin::End;
    if (!f->Seek(offset, o)) return -1;
    return f->Tell();
}
sf_count_t VioRead(void* ptr, sf_count_t count, void* user) {
    return static_cast<sf_count_t>(static_cast<File*>(user)->Read(ptr, static_cast<size_t>(count)));
}
sf_count_t VioWrite(const void*, sf_count_t, void*) { return 0; }
sf_count_t VioTell(void* user) { return static_cast<File*>(user)->Tell(); }

SF_VIRTUAL_IO gVio = {VioLength, VioSeek, VioRead, VioWrite, VioTell};

class SndFileSource : public FrameSource {
public:
    SndFileSource(FilePtr file, SNDFILE* sf, const SF_INFO& info) : mFile(std::move(file)), mSf(sf), mInfo(info) {
        // Decoders hand out floats in -1..1 whatever the file's sample type.
        sf_command(mSf, SFC_SET_NORM_FLOAT, nullptr, SF_TRUE);
    }
    ~SndFileSource() override { sf_close(mSf); }
    int Channels() const override { return mInfo.channels; }
    int Rate() const override { return mInfo.samplerate; }
    // libsndfile gives its largest count for a length the file does not tell.
    std::int64_t Length() const override {
        return mInfo.frames >= 0 && mInfo.frames < SF_COUNT_MAX ? mInfo.frames : -1;
    }
    int Read(float* out, int frames) override {
        if (mSpent) return 0;
        sf_count_t n = sf_readf_float(mSf, out, frames);
        if (n <= 0) return 0;
        mPos += n;
        return static_cast<int>(n);
    }
    bool Seek(std::int64_t frame) override {
        if (!mInfo.seekable) {
            if (frame != 0) return false;
            // A stream that cannot seek can still start over from its first byte.
            return Reopen();
        }
        if (sf_seek(mSf, frame, SEEK_SET) < 0) return false;
        mPos = frame;
        return true;
    }
    std::int64_t Tell() const override { return mPos; }

private:
    // The file is read from its first byte again, and may have been rewritten since. Its
    // readers hold buffers for the channels read first, and play at the rate read first:
    // a file of another layout is not read. The old decoder's place in the file is lost
    // either way, so a failed start over leaves nothing more to read.
    bool Reopen() {
        mSpent = true;
        if (!mFile->Seek(0, File::Origin::Begin)) return false;
        SF_INFO info{};
        SNDFILE* sf = sf_open_virtual(&gVio, SFM_READ, &info, mFile.get());
        if (!sf) return false;
        if (info.channels != mInfo.channels || info.samplerate != mInfo.samplerate) {
            sf_close(sf);
            return false;
        }
        mSpent = false;
        sf_close(mSf);
        mSf = sf;
        sf_command(mSf, SFC_SET_NORM_FLOAT, nullptr, SF_TRUE);
        mPos = 0;
        return true;
    }

    FilePtr mFile;
    SNDFILE* mSf;
    SF_INFO mInfo;
    std::int64_t mPos = 0;
    bool mSpent = false;  // the last start over failed: nothing is read until one succeeds
};

Container ContainerOf(int format) {
    switch (format & SF_FORMAT_TYPEMASK) {
    case SF_FORMAT_WAV:
    case SF_FORMAT_WAVEX:
    case SF_FORMAT_RF64: return Container::Wav;
    case SF_FORMAT_AIFF: return Container::Aiff;
    case SF_FORMAT_OGG: return Container::Ogg;
    case SF_FORMAT_FLAC: return Container::Flac;
#ifdef SF_FORMAT_MPEG
    case SF_FORMAT_MPEG: return Container::Mpeg;
#endif
    default: return Container::Other;
    }
}

}  // namespace

std::unique_ptr<FrameSource> OpenDecoder(const FilePtr& file, Container* container) {
    if (!file) return nullptr;
    SF_INFO info{};
    SNDFILE* sf = sf_open_virtual(&gVio, SFM_READ, &info, file.get());
    if (!sf) return nullptr;
    if (info.channels <= 0 || info.samplerate <= 0) {
        sf_close(sf);
        return nullptr;
    }
    if (container) *container = ContainerOf(info.format);
    try {
        return std::make_unique<SndFileSource>(file, sf, info);
    } catch (const std::exception&) {
        sf_close(sf);
        return nullptr;
    }
}

namespace {

// Reads a source from where it stands to its end, `convert` turning each chunk of
// floats into the stored samples. Null when over maxSamples or out of memory.
template <class T, class Convert>
std::shared_ptr<std::vector<T>> DecodeSamples(FrameSource& source, std::int64_t maxSamples, Convert convert) {
    const int ch = source.Channels();
    if (ch <= 0) return nullptr;
    try {
        auto data = std::make_shared<std::vector<T>>();
        // The length a file declares is a hint for the first allocation, never more:
        // it may be unknown, or a lie. The buffer grows with what is decoded.
        constexpr std::int64_t kReserveFrames = 1 << 20;
        const std::int64_t declared = source.Length() - source.Tell();
        if (declared > 0) data->reserve(static_cast<size_t>(std::min(declared, kReserveFrames) * ch));
        std::vector<float> chunk(4096 * static_cast<size_t>(ch));
        for (;;) {
            int n = source.Read(chunk.data(), 4096);
            if (n <= 0) break;
            const size_t values = static_cast<size_t>(n) * static_cast<size_t>(ch);
            if (static_cast<std::int64_t>(data->size() + values) > maxSamples) return nullptr;
            const size_t at = data->size();
            data->resize(at + values);
            convert(chunk.data(), data->data() + at, values);
        }
        data->shrink_to_fit();
        return data;
    } catch (const std::exception&) {
        // Out of memory on a sound too long for it: the load fails, the program goes on.
        return nullptr;
    }
}

}  // namespace

std::unique_ptr<MemoryFrames> DecodeAll(FrameSource& source, std::int64_t maxSamples) {
    auto data = DecodeSamples<float>(source, maxSamples, [](const float* in, float* out, size_t n) {
        std::memcpy(out, in, n * sizeof(float));
    });
    if (!data) return nullptr;
    return std::make_unique<MemoryFrames>(std::move(data), source.Channels(), source.Rate());
}

std::unique_ptr<Pcm16Frames> DecodeAll16(FrameSource& source, std::int64_t maxSamples) {
    auto data = DecodeSamples<std::int16_t>(source, maxSamples, [](const float* in, std::int16_t* out, size_t n) {
        for (size_t i = 0; i < n; ++i) {
            const float v = std::nearbyint(in[i] * 32768.0f);
            out[i] = static_cast<std::int16_t>(v >= 32767.0f ? 32767.0f : v <= -32768.0f ? -32768.0f : v);
        }
    });
    if (!data) return nullptr;
    return std::make_unique<Pcm16Frames>(std::move(data), source.Channels(), source.Rate());
}

// ---- Pcm16Frames ----

namespace {
std::atomic<std::int64_t> gHeldSampleBytes{0};
}

Pcm16Frames::Pcm16Frames(std::shared_ptr<const std::vector<std::int16_t>> data, int channels, int rate)
    : HeldFrames(std::move(data), channels, rate) {
    gHeldSampleBytes += static_cast<std::int64_t>(Data()->size() * sizeof(std::int16_t));
}

Pcm16Frames::~Pcm16Frames() { gHeldSampleBytes -= static_cast<std::int64_t>(Data()->size() * sizeof(std::int16_t)); }

std::int64_t Pcm16Frames::HeldBytes() { return gHeldSampleBytes.load(); }

int Pcm16Frames::Read(float* out, int frames) {
    std::int64_t n = 0;
    const std::int16_t* in = Take(frames, &n);
    const size_t values = static_cast<size_t>(n * Channels());
    for (size_t i = 0; i < values; ++i) out[i] = static_cast<float>(in[i]) * (1.0f / 32768.0f);
    return static_cast<int>(n);
}

// ---- DeferredFrames ----

DeferredFrames::DeferredFrames(std::shared_ptr<FrameSource> decoder, std::int64_t maxSamples)
    : mDecoder(std::move(decoder)), mMaxSamples(maxSamples), mChannels(mDecoder->Channels()),
      mRate(mDecoder->Rate()), mDeclared(std::max<std::int64_t>(mDecoder->Length(), 0)) {}

bool DeferredFrames::Seek(std::int64_t frame) {
    if (mFrames) return mFrames->Seek(frame);
    if (frame < 0 || frame > mDeclared) return false;
    mPos = frame;
    return true;
}

bool DeferredFrames::Decode() {
    if (mFrames) return true;
    if (!mDecoder) return false;
    std::shared_ptr<FrameSource> decoder = std::move(mDecoder);
    if (!decoder->Seek(0)) return false;
    mFrames = DecodeAll16(*decoder, mMaxSamples);
    if (!mFrames) return false;
    mFrames->Seek(std::min(mPos, mFrames->Length()));
    return true;
}

}  // namespace backend::audio
