// Sound files made on the spot.
#pragma once

#include <sndfile.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace audio_test {

constexpr double kPi = 3.14159265358979323846;

// Interleaved frames; returns false when libsndfile cannot write that format here.
inline bool WriteSound(const std::string& path, const std::vector<float>& samples, int channels, int rate,
                       int format = SF_FORMAT_WAV | SF_FORMAT_FLOAT) {
    SF_INFO info{};
    info.channels = channels;
    info.samplerate = rate;
    info.format = format;
    SNDFILE* sf = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!sf) return false;
    sf_count_t frames = static_cast<sf_count_t>(samples.size()) / channels;
    sf_count_t written = sf_writef_float(sf, samples.data(), frames);
    sf_close(sf);
    return written == frames;
}

inline std::vector<float> Sine(int frames, int rate, double hz, float amplitude, int channels = 1) {
    std::vector<float> out;
    out.reserve(static_cast<size_t>(frames) * channels);
    for (int i = 0; i < frames; ++i) {
        float v = amplitude * static_cast<float>(std::sin(2.0 * kPi * hz * i / rate));
        for (int c = 0; c < channels; ++c) out.push_back(v);
    }
    return out;
}

inline std::vector<float> Constant(int frames, float value) { return std::vector<float>(static_cast<size_t>(frames), value); }

inline std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A four-channel tracker module (the classic 31-sample layout): one pattern in
// which a square-wave instrument plays one note on every row of channel 0.
inline std::vector<unsigned char> TinyModule(int orders = 2) {
    std::vector<unsigned char> mod(20, 0);
    const char title[] = "oak test";
    std::copy(title, title + sizeof(title) - 1, mod.begin());
    const int sampleWords = 32;  // 64 bytes of sample data
    for (int s = 0; s < 31; ++s) {
        unsigned char rec[30] = {};
        if (s == 0) {
            rec[22] = 0;
            rec[23] = sampleWords;  // length in words, big endian
            rec[25] = 64;           // volume
            rec[26] = 0;
            rec[27] = 0;            // loop start
            rec[28] = 0;
            rec[29] = sampleWords;  // loop length: the whole sample loops
        } else {
            rec[29] = 1;
        }
        mod.insert(mod.end(), rec, rec + 30);
    }
    mod.push_back(static_cast<unsigned char>(orders));  // song length
    mod.push_back(127);
    for (int i = 0; i < 128; ++i) mod.push_back(0);  // every order plays pattern 0
    mod.push_back('M');
    mod.push_back('.');
    mod.push_back('K');
    mod.push_back('.');
    for (int row = 0; row < 64; ++row) {
        for (int ch = 0; ch < 4; ++ch) {
            if (ch == 0) {
                const int period = 428;  // C-2
                mod.push_back(static_cast<unsigned char>((period >> 8) & 0x0F));  // sample 1: high bits 0
                mod.push_back(static_cast<unsigned char>(period & 0xFF));
                mod.push_back(0x10);  // sample number low nibble 1
                mod.push_back(0x00);
            } else {
                for (int b = 0; b < 4; ++b) mod.push_back(0);
            }
        }
    }
    for (int i = 0; i < sampleWords * 2; ++i) mod.push_back(i < sampleWords ? 100 : static_cast<unsigned char>(-100));
    return mod;
}

// A FLAC file's bytes with another total-samples count in its stream header (0 is
// the format's "unknown").
inline std::string WithFlacTotalSamples(std::string flac, std::uint64_t total) {
    // "fLaC", a metadata block header, then the stream info: its total is the 36 bits
    // that start in the low half of byte 13.
    const size_t at = 8 + 13;
    if (flac.size() < at + 5 || flac.compare(0, 4, "fLaC") != 0) return std::string();
    flac[at] = static_cast<char>((static_cast<unsigned char>(flac[at]) & 0xF0) | ((total >> 32) & 0x0F));
    for (int i = 0; i < 4; ++i) flac[at + 1 + i] = static_cast<char>((total >> (24 - 8 * i)) & 0xFF);
    return flac;
}

}  // namespace audio_test
