/*
 * Keeps the process-wide clock: a steady-clock implementation plus a replaceable pointer that
 * Time() dereferences and SetTimeSource swaps, null restoring the system clock.
 */
#include "backend/os/time_source.h"

#include <chrono>
#include <thread>

namespace backend::os {
namespace {

class SystemTime : public TimeSource {
public:
    std::uint32_t NowMs() override {
        using namespace std::chrono;
        static const steady_clock::time_point start = steady_clock::now();
        // Counts from the first call; the 32-bit cast wraps after 2^32 ms, about 49.7 days.
        return static_cast<std::uint32_t>(duration_cast<milliseconds>(steady_clock::now() - start).count());
    }
    void SleepMs(std::uint32_t ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
};

SystemTime gSystemTime;
TimeSource* gCurrent = &gSystemTime;

}  // namespace

TimeSource& Time() { return *gCurrent; }

void SetTimeSource(TimeSource* source) { gCurrent = source ? source : &gSystemTime; }

}  // namespace backend::os
