// Runs every benchmark and prints one table: the case, the engine's time, the
// reference's time, the ratio judged with its spread and rounds, the goal for that ratio,
// whether it is met, and the CPU time beside it.
//
// Each row runs in a process of its own, started afresh from this program, so that it
// runs as the program and the reference run: nothing a row before it did to the process
// (the C library's heap grown, trimmed or tuned, GL state, caches) reaches it. A group
// that asks RowWanted before each of its rows gets one process per row; any other group
// runs whole in one process. The rows come back over a pipe and are printed here.
//
// The sprite, texture, pack, file and font rows are judged as the program runs: their
// process first applies the settings the program's launcher applies, through the
// launcher's own function, so both sides run under them. Each such row runs once more in a plain
// process, whose figures stand beside the judged ones.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "backend/os/launch_settings.h"
#include "bench/bench.h"

namespace bench {

namespace {

int gWantedRow = -1;  // the row of its group this process runs; -1: every row
int gRowsAsked = 0;
bool gAsProgram = false;  // the launcher's settings applied to this process

}  // namespace

bool RowWanted() {
    const int row = gRowsAsked++;
    return gWantedRow < 0 || row == gWantedRow;
}

const char* HowThisProcessRuns() { return gAsProgram ? "as the program runs" : "in a plain process"; }

}  // namespace bench

namespace {

struct Group {
    const char* name;
    bool (*run)(std::vector<bench::Row>*);
    // Judged as the program runs, with a plain process's figures beside.
    bool asProgram;
};

const Group kGroups[] = {
    {"sprites", &bench::RunSprites, true},  {"script", &bench::RunScriptCalls, false},
    {"textures", &bench::RunTextureLoads, true}, {"packs", &bench::RunPackLoads, true},
    {"files", &bench::RunFileReads, true},  {"fonts", &bench::RunFontLoads, true},
    {"video", &bench::RunVideoDecode, false},
    {"game", &bench::RunGame, false},
};

// How a row's process is started, the argument that says so.
constexpr char kAsProgram[] = "program";
constexpr char kPlain[] = "plain";

// The columns a text takes: its UTF-8 characters.
std::size_t Columns(const std::string& text) {
    std::size_t n = 0;
    for (char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

std::string PadRight(std::string text, std::size_t columns) {
    for (std::size_t n = Columns(text); n < columns; ++n) text.push_back(' ');
    return text;
}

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

// The process of row `row` of `group`, this program started again, as the program runs
// or plain (`how`); its outcome.
bool RunRowProcess(const char* self, const Group& group, int row, const char* how, Outcome* o) {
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
        execl(self, self, "--row", group.name, rowText.c_str(), fdText.c_str(), how, static_cast<char*>(nullptr));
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

// With arguments, only the named groups run: sprites, script, textures, packs, files, fonts, video,
// game.
int main(int argc, char** argv) {
    // The plain IMG_Load a texture row sets its loads against, in a process of its own.
    if (argc >= 2 && std::strcmp(argv[1], bench::kPlainImgLoadArgument) == 0)
        return bench::ServePlainImgLoads(argc - 2, argv + 2);
    if (argc == 6 && std::strcmp(argv[1], "--row") == 0) {
        // First thing, as in the launcher: it may start this process again, arguments and all.
        if (std::strcmp(argv[5], kAsProgram) == 0) {
            backend::os::ApplyLaunchSettings();
            bench::gAsProgram = true;
        }
        return RunRow(argv[2], std::atoi(argv[3]), std::atoi(argv[4]));
    }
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
            if (g.asProgram) std::printf("[%s, row %d, as the program runs]\n", g.name, row + 1);
            if (!RunRowProcess(self.data(), g, row, g.asProgram ? kAsProgram : kPlain, &o)) {
                std::fprintf(stderr, "bench: the %s group's row %d ended badly\n", g.name, row);
                ran = false;
            }
            ran &= o.ran;
            if (g.asProgram) {
                // The same row in a plain process, beside the judged one.
                std::printf("[%s, row %d, in a plain process]\n", g.name, row + 1);
                Outcome plain;
                if (!RunRowProcess(self.data(), g, row, kPlain, &plain))
                    std::fprintf(stderr, "bench: the %s group's row %d ended badly in a plain process\n", g.name,
                                 row);
                for (std::size_t i = 0; i < o.rows.size(); ++i) {
                    o.rows[i].name += ", as the program runs";
                    if (i < plain.rows.size()) {
                        o.rows[i].plainEngine = plain.rows[i].engine;
                        o.rows[i].plainReference = plain.rows[i].reference;
                    }
                }
            }
            rows.insert(rows.end(), o.rows.begin(), o.rows.end());
            if (row == 0) count = std::max(1, o.asked);
        }
    }

    // The ratio judged is the median of the rounds' wall-clock ratios; its spread is the
    // 95% confidence interval of that median. Times are each side's median wall clock.
    // The CPU time of the process (all threads) stands beside them: the median of the
    // rounds' CPU ratios and each side's median; and for rows run as the program runs, the
    // same row's wall-clock ratio and times in a plain process, and the engine's time as
    // the program runs over the reference's in a plain process (medians of separate runs).
    std::size_t caseColumns = 66;
    for (const bench::Row& r : rows) caseColumns = std::max(caseColumns, Columns(r.name));
    std::printf("\n%s %13s %13s %7s %15s %6s %6s %4s   %-40s %s\n",
                PadRight("case (wall clock, median of rounds)", caseColumns).c_str(), "engine", "reference", "ratio",
                "95% CI of ratio", "rounds", "goal", "met", "CPU ratio (engine / reference)",
                "plain process ratio (engine / reference); engine here / reference plain");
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
        char cpu[64];
        std::snprintf(cpu, sizeof cpu, "%.3f (%.3f / %.3f %s)", cpuRatio, bench::Median(r.engine, &bench::Sample::cpu),
                      bench::Median(r.reference, &bench::Sample::cpu), r.unit.c_str());
        std::string plain;
        if (!r.plainEngine.empty() && !r.plainReference.empty()) {
            bench::Row p;
            p.engine = r.plainEngine;
            p.reference = r.plainReference;
            const double plainReference = bench::Median(r.plainReference, &bench::Sample::wall);
            char text[128];
            std::snprintf(text, sizeof text, "%.3f (%.3f / %.3f %s); %.3f",
                          bench::Median(bench::RoundRatios(p, &bench::Sample::wall)),
                          bench::Median(r.plainEngine, &bench::Sample::wall), plainReference, r.unit.c_str(),
                          plainReference > 0 ? bench::Median(r.engine, &bench::Sample::wall) / plainReference : 0.0);
            plain = text;
        }
        std::printf("%s %13s %13s %7.3f %15s %6s %6.2f %4s   %-40s %s\n", PadRight(r.name, caseColumns).c_str(), es,
                    fs, ratio, cs, rs, r.goal, met ? "yes" : "NO", cpu, plain.c_str());
    }
    if (anyCapped)
        std::printf("* the cap on rounds or time was hit before the interval narrowed under %.2f\n",
                    bench::kSpreadLimit);
    std::printf("%s\n", allMet ? "every goal met" : "some goal not met");
    return 0;
}
