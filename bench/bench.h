// What every benchmark hands the table: one row per case.
#pragma once

#include <time.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

struct SDL_Window;

namespace bench {

// One turn's cost of one side: wall-clock time, and the CPU time of the whole process
// (every thread, the GL driver's included), each per unit of work.
struct Sample {
    double wall;
    double cpu;
};

struct Row {
    std::string name;                // the case
    std::string unit;                // of the times
    std::vector<Sample> engine;      // through the engine, one per turn
    std::vector<Sample> reference;   // the reference doing the same work, one per turn
    double goal;                     // the ratio engine / reference must stay at or below this
};

inline double Median(std::vector<double> v) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
}

inline double Median(const std::vector<Sample>& v, double Sample::*field) {
    std::vector<double> x;
    for (const Sample& s : v) x.push_back(s.*field);
    return Median(x);
}

inline double Seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

inline double ProcessCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

class Stopwatch {
public:
    Stopwatch() : mWall(std::chrono::steady_clock::now()), mCpu(ProcessCpuSeconds()) {}
    // Both times since the start, divided by `units` and multiplied by `scale`.
    Sample Stop(double units, double scale) const {
        double cpu = ProcessCpuSeconds() - mCpu;
        double wall = Seconds(mWall, std::chrono::steady_clock::now());
        return Sample{wall * scale / units, cpu * scale / units};
    }

private:
    std::chrono::steady_clock::time_point mWall;
    double mCpu;
};

// Each adds its rows; false when it could not run at all (the reason on stderr).
bool RunSprites(std::vector<Row>* rows);
bool RunScriptCalls(std::vector<Row>* rows);
bool RunTextureLoads(std::vector<Row>* rows);
bool RunVideoDecode(std::vector<Row>* rows);
// The sample game: start-up to the menu and a frame of the level, printed above the table.
bool RunGame(std::vector<Row>* rows);

// The raw-GL floor of the sprite cases drawing nothing: a clear and a present of the
// window, in a GL context of its own; ms per frame, one sample per turn.
std::vector<Sample> FloorEmptyFrames(SDL_Window* window, int turns, int frames);

}  // namespace bench
