// Runs every benchmark and prints one table: the case, the engine's time, the
// reference's time, the ratio judged with its spread and rounds, the goal for that ratio,
// whether it is met, and the CPU time beside it.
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

    // The ratio judged is the median of the rounds' wall-clock ratios; its spread is the
    // 95% confidence interval of that median. Times are each side's median wall clock.
    // The CPU time of the process (all threads) stands beside them: the median of the
    // rounds' CPU ratios and each side's median.
    std::printf("\n%-44s %13s %13s %7s %15s %6s %6s %4s   %s\n", "case (wall clock, median of rounds)", "engine",
                "reference", "ratio", "95% CI of ratio", "rounds", "goal", "met", "CPU ratio (engine / reference)");
    bool allMet = ran, anyCapped = false;
    for (const bench::Row& r : rows) {
        const std::vector<double> wall = bench::RoundRatios(r, &bench::Sample::wall);
        const double ratio = bench::Median(wall);
        const bench::Interval spread = bench::MedianInterval(wall);
        const double cpuRatio = bench::Median(bench::RoundRatios(r, &bench::Sample::cpu));
        const bool met = r.valid && !wall.empty() && ratio <= r.goal;
        allMet &= met;
        anyCapped |= r.capped;
        char es[32], fs[32], cs[40], rs[16];
        std::snprintf(es, sizeof es, "%.3f %s", bench::Median(r.engine, &bench::Sample::wall), r.unit.c_str());
        std::snprintf(fs, sizeof fs, "%.3f %s", bench::Median(r.reference, &bench::Sample::wall), r.unit.c_str());
        std::snprintf(cs, sizeof cs, "%.3f-%.3f", spread.low, spread.high);
        std::snprintf(rs, sizeof rs, "%zu%s", wall.size(), r.capped ? "*" : "");
        std::printf("%-44s %13s %13s %7.3f %15s %6s %6.2f %4s   %.3f (%.3f / %.3f %s)\n", r.name.c_str(), es, fs, ratio,
                    cs, rs, r.goal, met ? "yes" : "NO", cpuRatio, bench::Median(r.engine, &bench::Sample::cpu),
                    bench::Median(r.reference, &bench::Sample::cpu), r.unit.c_str());
    }
    if (anyCapped)
        std::printf("* the cap on rounds or time was hit before the interval narrowed under %.2f\n",
                    bench::kSpreadLimit);
    std::printf("%s\n", allMet ? "every goal met" : "some goal not met");
    return 0;
}
