// What every benchmark hands the table: one row per case.
#pragma once

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace bench {

struct Row {
    std::string name;   // the case
    std::string unit;   // of the two times
    double engine;      // median time through the engine
    double reference;   // median time of the reference doing the same work
    double goal;        // the ratio engine / reference must stay at or below this
};

inline double Median(std::vector<double> v) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
}

inline double Seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

// Each adds its rows; false when it could not run at all (the reason on stderr).
bool RunSprites(std::vector<Row>* rows);
bool RunScriptCalls(std::vector<Row>* rows);
bool RunTextureLoads(std::vector<Row>* rows);

}  // namespace bench
