// Runs every benchmark and prints one table: the case, the engine's time, the
// reference's time, their ratio, the goal for that ratio and whether it is met.
// Times are medians of interleaved repetitions, engine and reference taking turns.
#include <cstdio>
#include <cstring>
#include <vector>

#include "bench/bench.h"

// With arguments, only the named groups run: sprites, script, textures, video, game.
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
    if (wanted("video")) ran &= bench::RunVideoDecode(&rows);
    if (wanted("game")) ran &= bench::RunGame(&rows);

    // Times are medians over the turns. The ratio judged is that of the process's CPU
    // time: on a shared machine the wall clock also measures everyone else's load.
    // The wall-clock ratio stands beside it.
    std::printf("\n%-42s %14s %14s %7s %6s %4s  %s\n", "case (CPU time of the process)", "engine", "reference",
                "ratio", "goal", "met", "wall-clock ratio");
    bool allMet = ran;
    for (const bench::Row& r : rows) {
        const double e = bench::Median(r.engine, &bench::Sample::cpu);
        const double f = bench::Median(r.reference, &bench::Sample::cpu);
        const double we = bench::Median(r.engine, &bench::Sample::wall);
        const double wf = bench::Median(r.reference, &bench::Sample::wall);
        const double ratio = f > 0 ? e / f : 0.0;
        const bool met = f > 0 && ratio <= r.goal;
        allMet &= met;
        char es[32], fs[32];
        std::snprintf(es, sizeof es, "%.3f %s", e, r.unit.c_str());
        std::snprintf(fs, sizeof fs, "%.3f %s", f, r.unit.c_str());
        std::printf("%-42s %14s %14s %7.3f %6.2f %4s  %.3f (%.3f / %.3f %s)\n", r.name.c_str(), es, fs, ratio, r.goal,
                    met ? "yes" : "NO", wf > 0 ? we / wf : 0.0, we, wf, r.unit.c_str());
    }
    std::printf("%s\n", allMet ? "every goal met" : "some goal not met");
    return 0;
}
