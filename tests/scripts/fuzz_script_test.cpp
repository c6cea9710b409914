// scripts/fuzz.sh over stand-ins for fuzz targets, which print what libFuzzer prints for
// a finding and end as it ends: every kind of finding fails the run, whether the targets
// run one after another or side by side.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/temp_dir.h"

namespace {

struct StandIn {
    const char* name;
    const char* output;  // what it prints
    int status;          // how it ends
};

// As libFuzzer reports each kind of finding (and a run without one).
const StandIn kStandIns[] = {
    {"quiet_fuzz", "Done 1234 runs in 1 second(s)\nstat::number_of_executed_units: 1234\n", 0},
    {"crash_fuzz",
     "==42==ERROR: AddressSanitizer: heap-buffer-overflow on address 0x602000000011\n"
     "SUMMARY: AddressSanitizer: heap-buffer-overflow\nTest unit written to ./crash-da39a3ee\n",
     1},
    {"leak_fuzz",
     "==42==ERROR: LeakSanitizer: detected memory leaks\nSUMMARY: AddressSanitizer: 64 byte(s) leaked in 1 "
     "allocation(s).\nTest unit written to ./leak-da39a3ee\n",
     1},
    {"timeout_fuzz",
     "==42== ERROR: libFuzzer: timeout after 30 seconds\nSUMMARY: libFuzzer: timeout\n"
     "Test unit written to ./timeout-da39a3ee\n",
     70},
    {"oom_fuzz",
     "==42== ERROR: libFuzzer: out-of-memory (used: 2100Mb; exceeds: 2048Mb)\nSUMMARY: libFuzzer: out-of-memory\n"
     "Test unit written to ./oom-da39a3ee\n",
     71},
    // A unit slower than libFuzzer's report threshold: written out, and the run ends well.
    {"slow_fuzz",
     "Slowest unit: 12 s:\nTest unit written to ./slow-unit-da39a3ee\nDone 10 runs in 13 second(s)\n"
     "stat::number_of_executed_units: 10\n",
     0},
};

class FuzzScriptTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(dir.file("fuzz"));
        for (const StandIn& s : kStandIns) {
            const std::string path = dir.file(std::string("fuzz/") + s.name);
            testing_support::WriteFile(path, "#!/bin/sh\nprintf '%s' '" + std::string(s.output) + "'\nexit " +
                                                 std::to_string(s.status) + "\n");
            std::filesystem::permissions(path, std::filesystem::perms::owner_all);
        }
    }
    // Runs the script over the targets already built; its status, its output in `out`.
    int Run(const std::string& targets, int jobs, std::string* out) {
        const std::string log = dir.file("run.log");
        const std::string command = "FUZZ_BUILD=0 FUZZ_JOBS=" + std::to_string(jobs) + " BUILD_DIR='" + dir.path() +
                                    "' bash '" OAK_SOURCE_DIR "/scripts/fuzz.sh' 1 " + targets + " >'" + log +
                                    "' 2>&1";
        const int status = std::system(command.c_str());
        *out = testing_support::ReadFile(log);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    testing_support::TempDir dir;
};

TEST_F(FuzzScriptTest, AnyFindingFailsTheRun) {
    for (int jobs : {1, 3}) {
        std::string out;
        EXPECT_EQ(Run("quiet_fuzz", jobs, &out), 0) << jobs << " jobs\n" << out;
        EXPECT_NE(out.find("1234 runs  no finding"), std::string::npos) << out;
        for (const StandIn& s : kStandIns) {
            if (std::string(s.name) == "quiet_fuzz") continue;
            EXPECT_NE(Run(std::string(s.name) + " quiet_fuzz", jobs, &out), 0)
                << s.name << ", " << jobs << " jobs\n" << out;
            EXPECT_NE(out.find(std::string("  ") + s.name), std::string::npos) << out;
            EXPECT_NE(out.find("FINDING, see its log"), std::string::npos) << s.name << "\n" << out;
        }
    }
}

}  // namespace
