// A clock for the frame loop that moves only when a test moves it (and by one
// millisecond when the loop would otherwise spin on it forever).
#pragma once

#include "backend/os/time_source.h"

namespace testing_support {

class FakeClock : public backend::os::TimeSource {
public:
    FakeClock() { backend::os::SetTimeSource(this); }
    ~FakeClock() override { backend::os::SetTimeSource(nullptr); }

    std::uint32_t NowMs() override {
        if (++mSpins > 1000) {
            ++now;
            mSpins = 0;
        }
        return now;
    }
    void SleepMs(std::uint32_t ms) override {
        now += ms;
        ++sleeps;
        mSpins = 0;
    }
    void Advance(std::uint32_t ms) {
        now += ms;
        mSpins = 0;
    }

    std::uint32_t now = 1000;
    int sleeps = 0;

private:
    int mSpins = 0;
};

}  // namespace testing_support
