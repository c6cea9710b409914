// SDL's audio thread replaced by the test: while a HandMix lives, every output device
// stays paused and mixes only the frames the test asks for, which are kept for
// reading back. Sound time is frames mixed, so nothing waits on the real clock.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "backend/audio/mixer.h"

namespace audio_test {

// Frames as the mixer made them: 32-bit float stereo.
struct Mixed {
    std::vector<float> left, right;
    // Index of the first frame whose magnitude passes `threshold`, or -1.
    long FirstAbove(float threshold, long from = 0) const {
        for (long i = from; i < static_cast<long>(left.size()); ++i) {
            if (std::fabs(left[i]) > threshold || std::fabs(right[i]) > threshold) return i;
        }
        return -1;
    }
    long LastAbove(float threshold) const {
        for (long i = static_cast<long>(left.size()) - 1; i >= 0; --i) {
            if (std::fabs(left[i]) > threshold || std::fabs(right[i]) > threshold) return i;
        }
        return -1;
    }
};

class HandMix {
public:
    // The device the code under test opens by name (empty: the default one).
    explicit HandMix(std::string deviceName = std::string()) : mName(std::move(deviceName)) {
        backend::audio::Mixer::SetMixedByHand(true);
    }
    ~HandMix() { backend::audio::Mixer::SetMixedByHand(false); }
    HandMix(const HandMix&) = delete;
    HandMix& operator=(const HandMix&) = delete;

    // Mixes `frames` more frames on the open device and keeps them. Fails the test
    // (and returns false) when no device is open.
    bool Frames(int frames) {
        std::shared_ptr<backend::audio::Mixer> mixer = backend::audio::Mixer::Find(mName);
        if (!mixer) {
            ADD_FAILURE() << "no output device is open to mix on";
            return false;
        }
        mRate = mixer->Rate();
        mBuffer.resize(static_cast<size_t>(frames) * 2);
        mixer->MixByHand(mBuffer.data(), frames);
        for (int i = 0; i < frames; ++i) {
            mixed.left.push_back(mBuffer[2 * i]);
            mixed.right.push_back(mBuffer[2 * i + 1]);
        }
        return true;
    }
    // Mixes `ms` milliseconds of sound at the device's rate; the fractions carry over,
    // so many short steps add up to the same frames as one long one.
    void Ms(double ms) {
        if (std::shared_ptr<backend::audio::Mixer> mixer = backend::audio::Mixer::Find(mName)) mRate = mixer->Rate();
        mMs += ms;
        const long total = std::lround(mMs * mRate / 1000.0);
        Frames(static_cast<int>(total - mMsFrames));
        mMsFrames = total;
    }
    // Mixes a device buffer at a time until `done` says so, at most `capSeconds` of
    // sound (which only guards against a fault that would never end). Whether `done`
    // came true.
    bool Until(const std::function<bool()>& done, double capSeconds = 30.0) {
        const long cap = std::lround(capSeconds * mRate);
        for (long mixedFrames = 0; !done(); mixedFrames += kStep) {
            if (mixedFrames >= cap) return false;
            if (!Frames(kStep)) return false;
        }
        return true;
    }

    Mixed mixed;

private:
    static constexpr int kStep = 1024;
    std::string mName;
    std::vector<float> mBuffer;
    int mRate = 44100;
    double mMs = 0.0;
    long mMsFrames = 0;
};

}  // namespace audio_test
