// The millisecond clock the frame loop runs on. Tests install a clock of their own
// to drive the loop's timing rules deterministically.
#pragma once

#include <cstdint>

namespace backend::os {

class TimeSource {
public:
    virtual ~TimeSource() = default;
    // Milliseconds since an arbitrary start; wraps like a 32-bit tick count.
    virtual std::uint32_t NowMs() = 0;
    virtual void SleepMs(std::uint32_t ms) = 0;
};

// The clock in force: the system clock unless a test installed another one.
TimeSource& Time();
// Installs a clock (not owned); null restores the system clock.
void SetTimeSource(TimeSource* source);

}  // namespace backend::os
