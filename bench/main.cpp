// Runs every benchmark and prints one table: the case, the engine's time, the
// reference's time, the ratio judged with its spread and rounds, the goal for that ratio,
// whether it is met, and the CPU time beside it.
//
// Each row runs in a process of its own, started afresh from this program, so that it
// runs as the program and the reference run: nothing a row before it did to the process
// (the C library's heap grown, trimmed or tuned, GL state, caches) reaches it. A group
// that asks RowWanted before each of its rows gets one process per row; any other group
// runs whole in one process. The rows come back over a pipe and are printed here.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench.h"

namespace bench {

namespace {

int gWantedRow = -1;  // the row of its group this process runs; -1: every row
int gRowsAsked = 0;

}  // namespace

bool RowWanted() {
    const int row = gRowsAsked++;
    return gWantedRow < 0 || row == gWantedRow;
}

}  // namespace bench

namespace {

struct Group {
    const char* name;
    bool (*run)(std::vector<bench::Row>*);
};

const Group kGroups[] = {
    {"sprites", &bench::RunSprites},    {"script", &bench::RunScriptCalls}, {"textures", &bench::RunTextureLoads},
    {"video", &bench::RunVideoDecode}, {"game", &bench::RunGame},
};

// What a row's process hands back: its rows, how many rows its group asked about, and
// whether the group ran.
struct Outcome {
    std::vector<bench::Row> rows;
    int asked = 0;
    bool ran = false;
};

void WriteOutcome(FILE* out, const Outcome& o) {
    for (const bench::Row& r : o.rows) {
        std::fprintf(out, "row %.17g %d %d %zu %zu\n%s\n%s\n", r.goal, r.capped ? 1 : 0, r.valid ? 1 : 0,
                     r.engine.size(), r.reference.size(), r.name.c_str(), r.unit.c_str());
        for (const auto* side : {&r.engine, &r.reference})
            for (const bench::Sample& s : *side) std::fprintf(out, "%.17g %.17g\n", s.wall, s.cpu);
    }
    std::fprintf(out, "asked %d\nran %d\n", o.asked, o.ran ? 1 : 0);
}

bool ReadLine(FILE* in, std::string* line) {
    line->clear();
    for (int c; (c = std::fgetc(in)) != EOF;) {
        if (c == '\n') return true;
        line->push_back(static_cast<char>(c));
    }
    return !line->empty();
}

// False when what came back is not a whole outcome (the process died on the way).
bool ReadOutcome(FILE* in, Outcome* o) {
    std::string line;
    while (ReadLine(in, &line)) {
        double goal = 0;
        int capped = 0, valid = 0, asked = 0, ran = 0;
        std::size_t ne = 0, nr = 0;
        if (std::sscanf(line.c_str(), "row %lg %d %d %zu %zu", &goal, &capped, &valid, &ne, &nr) == 5) {
            bench::Row r;
            r.goal = goal;
            r.capped = capped != 0;
            r.valid = valid != 0;
            if (!ReadLine(in, &r.name) || !ReadLine(in, &r.unit)) return false;
            for (auto* side : {&r.engine, &r.reference})
                for (std::size_t i = 0, n = side == &r.engine ? ne : nr; i < n; ++i) {
                    bench::Sample s{};
                    if (!ReadLine(in, &line) || std::sscanf(line.c_str(), "%lg %lg", &s.wall, &s.cpu) != 2)
                        return false;
                    side->push_back(s);
                }
            o->rows.push_back(r);
        } else if (std::sscanf(line.c_str(), "asked %d", &asked) == 1) {
            o->asked = asked;
        } else if (std::sscanf(line.c_str(), "ran %d", &ran) == 1) {
            o->ran = ran != 0;
            return true;
        } else {
            return false;
        }
    }
    return false;
}

// The process of row `row` of `group`, this program started again; its outcome.
bool RunRowProcess(const char* self, const Group& group, int row, Outcome* o) {
    int fds[2];
    if (pipe(fds) != 0) return false;
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return false;
    }
    if (pid == 0) {
        close(fds[0]);
        const std::string rowText = std::to_string(row), fdText = std::to_string(fds[1]);
        execl(self, self, "--row", group.name, rowText.c_str(), fdText.c_str(), static_cast<char*>(nullptr));
        std::fprintf(stderr, "bench: cannot start %s: %s\n", self, std::strerror(errno));
        _exit(127);
    }
    close(fds[1]);
    FILE* in = fdopen(fds[0], "r");
    const bool whole = in && ReadOutcome(in, o);
    if (in)
        std::fclose(in);
    else
        close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return whole && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// In a row's process: runs the group for that row and writes the outcome to `fd`.
int RunRow(const char* groupName, int row, int fd) {
    FILE* out = fdopen(fd, "w");
    if (!out) return 1;
    for (const Group& g : kGroups) {
        if (std::strcmp(g.name, groupName) != 0) continue;
        bench::gWantedRow = row;
        Outcome o;
        o.ran = g.run(&o.rows);
        o.asked = bench::gRowsAsked;
        std::fflush(stdout);
        WriteOutcome(out, o);
        std::fclose(out);
        return 0;
    }
    std::fclose(out);
    return 1;
}

}  // namespace

// With arguments, only the named groups run: sprites, script, textures, video, game.
int main(int argc, char** argv) {
    if (argc == 5 && std::strcmp(argv[1], "--row") == 0) return RunRow(argv[2], std::atoi(argv[3]), std::atoi(argv[4]));
    auto wanted = [&](const char* group) {
        if (argc < 2) return true;
        for (int i = 1; i < argc; ++i)
            if (std::strcmp(argv[i], group) == 0) return true;
        return false;
    };
    // The program itself, whatever name it was started by.
    std::vector<char> self(4096);
    const ssize_t len = readlink("/proc/self/exe", self.data(), self.size() - 1);
    if (len <= 0) {
        std::fprintf(stderr, "bench: cannot find the program's own file\n");
        return 1;
    }
    self[static_cast<std::size_t>(len)] = '\0';

    std::vector<bench::Row> rows;
    bool ran = true;
    for (const Group& g : kGroups) {
        if (!wanted(g.name)) continue;
        // The first process says how many rows the group has; each further row gets one more.
        int count = 1;
        for (int row = 0; row < count; ++row) {
            Outcome o;
            if (!RunRowProcess(self.data(), g, row, &o)) {
                std::fprintf(stderr, "bench: the %s group's row %d ended badly\n", g.name, row);
                ran = false;
            }
            ran &= o.ran;
            rows.insert(rows.end(), o.rows.begin(), o.rows.end());
            if (row == 0) count = std::max(1, o.asked);
        }
    }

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
        char es[32], fs[32], cs[40], rs[24];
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
