// Runs every benchmark and prints one table: the case, the engine's time, the
// reference's time, their ratio, the goal for that ratio and whether it is met.
// Times are medians of interleaved repetitions, engine and reference taking turns.
#include <cstdio>
#include <cstring>
#include <vector>

#include "bench/bench.h"

// With arguments, only the named groups run: sprites, script, textures.
int main(int argc, char** argv) {
    auto wanted = [&](const char* group) {
        if (argc < 2) return true;
        for (int i = 1; i < argc; ++i)
            if (std::strcmp(argv[i], group) == 0) return true;
        return false;
    };
    std::vector<bench::Row> rows;
    bool ran = true;
    if (wanted("sprites")) ran &= bench::RunSprites(&rows);
    if (wanted("script")) ran &= bench::RunScriptCalls(&rows);
    if (wanted("textures")) ran &= bench::RunTextureLoads(&rows);

    std::printf("\n%-40s %14s %14s %7s %6s  %s\n", "case", "engine", "reference", "ratio", "goal", "met");
    bool allMet = ran;
    for (const bench::Row& r : rows) {
        double ratio = r.reference > 0 ? r.engine / r.reference : 0.0;
        bool met = r.reference > 0 && ratio <= r.goal;
        allMet &= met;
        char e[32], f[32];
        std::snprintf(e, sizeof e, "%.3f %s", r.engine, r.unit.c_str());
        std::snprintf(f, sizeof f, "%.3f %s", r.reference, r.unit.c_str());
        std::printf("%-40s %14s %14s %7.3f %6.2f  %s\n", r.name.c_str(), e, f, ratio, r.goal, met ? "yes" : "NO");
    }
    std::printf("%s\n", allMet ? "every goal met" : "some goal not met");
    return 0;
}
