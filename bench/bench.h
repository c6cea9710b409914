// What every benchmark hands the table: one row per case, judged by the wall clock.
//
// A row sets the engine against a reference doing the same work. Both run in short
// turns, one of each per round, the order swapped every round, so that the machine's
// changing load falls on both alike. Each round gives one ratio, engine / reference;
// the row is judged by the median of those ratios. Rounds go on until the median is
// known to within kSpreadLimit (see Spread) or the row's cap is hit.
#pragma once

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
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
    std::vector<Sample> engine;      // through the engine, one per round
    std::vector<Sample> reference;   // the reference doing the same work, in the same rounds
    double goal;                     // the ratio engine / reference must stay at or below this
    bool capped = false;             // the cap was hit before the spread fell under kSpreadLimit
    bool valid = true;               // false when the reference was seen not to do the same work
    // The same row run in a plain process, printed beside it and not judged (rows of
    // groups run as the program runs; empty otherwise).
    std::vector<Sample> plainEngine;
    std::vector<Sample> plainReference;
};

// One short run of one side; its cost per unit of work. Whatever the side needs around
// its work (its own GL context made current) belongs in the turn.
using Turn = std::function<Sample()>;

// How long a row may go on: at least `min` rounds; no more than `max` rounds or `seconds`.
struct Rounds {
    int min = 15;
    int max = 400;
    double seconds = 30.0;
};

// The width below which the spread of a row's median ratio counts as settled.
constexpr double kSpreadLimit = 0.1;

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

// The ratio engine / reference of each round, in wall-clock or CPU time.
inline std::vector<double> RoundRatios(const Row& row, double Sample::*field) {
    std::vector<double> r;
    for (size_t i = 0; i < row.engine.size() && i < row.reference.size(); ++i)
        if (row.reference[i].*field > 0) r.push_back(row.engine[i].*field / row.reference[i].*field);
    return r;
}

// The spread of a median: the 95% confidence interval of the median of the values, read
// off the sorted values themselves (the ranks n/2 -/+ 0.98 sqrt(n)), so it holds whatever
// the distribution of a round's noise. Unlike the spread of the values, it narrows as
// rounds are added.
struct Interval {
    double low;
    double high;
    double Width() const { return high - low; }
};

inline Interval MedianInterval(std::vector<double> v) {
    if (v.empty()) return Interval{0.0, 0.0};
    std::sort(v.begin(), v.end());
    const double n = static_cast<double>(v.size());
    const double half = 0.98 * std::sqrt(n);
    // 1-based ranks, clamped to the values there are.
    const long lowRank = std::max(1L, static_cast<long>(std::floor(n / 2.0 - half)));
    const long highRank = std::min(static_cast<long>(v.size()), static_cast<long>(std::ceil(n / 2.0 + half)) + 1);
    return Interval{v[static_cast<size_t>(lowRank - 1)], v[static_cast<size_t>(highRank - 1)]};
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

// Runs a row: an untimed turn of each side first (uploads, caches, buffers growing), then
// rounds until the spread of the median wall-clock ratio is under kSpreadLimit or the cap.
inline Row Compare(const std::string& name, const std::string& unit, double goal, const Turn& engine,
                   const Turn& reference, Rounds rounds = Rounds()) {
    Row row;
    row.name = name;
    row.unit = unit;
    row.goal = goal;
    engine();
    reference();
    const auto start = std::chrono::steady_clock::now();
    for (int k = 0;; ++k) {
        if (k % 2 == 0) {
            row.engine.push_back(engine());
            row.reference.push_back(reference());
        } else {
            row.reference.push_back(reference());
            row.engine.push_back(engine());
        }
        if (k + 1 < rounds.min) continue;
        if (MedianInterval(RoundRatios(row, &Sample::wall)).Width() < kSpreadLimit) break;
        if (k + 1 >= rounds.max || Seconds(start, std::chrono::steady_clock::now()) >= rounds.seconds) {
            row.capped = true;
            break;
        }
    }
    return row;
}

// Asked by a group before each row it could run, in order: whether this process runs
// that row. Each row of a group that asks runs in a process of its own (see main.cpp).
bool RowWanted();

// How this row's process runs, for the lines a row prints: "as the program runs" (the
// launcher's settings applied, as for every judged sprite and texture row) or "in a
// plain process".
const char* HowThisProcessRuns();

// Each adds its rows; false when it could not run at all (the reason on stderr).
bool RunSprites(std::vector<Row>* rows);
bool RunScriptCalls(std::vector<Row>* rows);
bool RunTextureLoads(std::vector<Row>* rows);
bool RunVideoDecode(std::vector<Row>* rows);
bool RunPackLoads(std::vector<Row>* rows);
bool RunFileReads(std::vector<Row>* rows);
bool RunFontLoads(std::vector<Row>* rows);
// The sample game: start-up to the menu and a frame of the level, printed above the table.
bool RunGame(std::vector<Row>* rows);

// The files of the pictures the sample game's level holds once its preloads are in, as
// the game bench's memory rows find them: the level played in a process of its own.
bool LevelPictures(std::vector<std::string>* files);

// In a process of its own, started as `oak_bench --img-load-plain FILE...` without the
// launcher's settings: for every line on standard input, one turn of bare IMG_Load of
// the files, answered on standard output with "<wall> <cpu> <page faults> <ok>" (the
// times in ms a load).
int ServePlainImgLoads(int count, char** files);
constexpr char kPlainImgLoadArgument[] = "--img-load-plain";

// The raw-GL floor of the sprite cases drawing nothing: a clear and a present of the
// window, in a GL context of its own; ms per frame, one sample per turn.
std::vector<Sample> FloorEmptyFrames(SDL_Window* window, int turns, int frames);

}  // namespace bench
