#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "backend/os/huge_pages.h"

extern char** environ;

namespace {

// THPeligible of the mapping that holds `address`, from /proc/self/smaps; -1 when not found.
int HugePagesEligible(const void* address) {
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    bool inside = false;
    while (std::getline(smaps, line)) {
        std::uintptr_t start = 0, end = 0;
        if (std::sscanf(line.c_str(), "%lx-%lx ", &start, &end) == 2 && line.find(':') > line.find(' ')) {
            inside = start <= at && at < end;
            continue;
        }
        if (inside && line.rfind("THPeligible:", 0) == 0) return std::atoi(line.c_str() + 12);
    }
    return -1;
}

// Runs this test program's child case below with `tunables` (null: unset) and returns
// its report line.
std::string RunChild(const char* tunables) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "GLIBC_TUNABLES=", 15) != 0) env.push_back(*e);
    if (tunables) env.push_back(std::string("GLIBC_TUNABLES=") + tunables);
    env.push_back("OAK_HUGE_PAGES_CHILD=1");
    std::vector<char*> envp;
    for (std::string& v : env) envp.push_back(&v[0]);
    envp.push_back(nullptr);
    std::string self = "/proc/self/exe", all = "--gtest_also_run_disabled_tests",
                filter = "--gtest_filter=HugePages.DISABLED_ChildReport";
    char* argv[] = {&self[0], &all[0], &filter[0], nullptr};

    int fds[2];
    if (pipe(fds) != 0) return std::string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, "/proc/self/exe", &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    std::string out;
    char buffer[4096];
    ssize_t n;
    while (spawned == 0 && (n = read(fds[0], buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<size_t>(n));
    close(fds[0]);
    if (spawned == 0) waitpid(pid, nullptr, 0);
    const size_t at = out.find("huge-pages ");
    return at == std::string::npos ? out : out.substr(at, out.find('\n', at) - at);
}

}  // namespace

// Not a test of its own: the process the test below starts, which reports what the
// program's first call made of its memory and its environment.
TEST(HugePages, DISABLED_ChildReport) {
    if (!std::getenv("OAK_HUGE_PAGES_CHILD")) GTEST_SKIP();
    backend::os::UseHugePagesForLargeBlocks();
    const size_t bytes = 32u << 20;
    char* block = static_cast<char*>(std::malloc(bytes));
    ASSERT_NE(block, nullptr);
    std::memset(block, 1, bytes);
    const char* tunables = std::getenv("GLIBC_TUNABLES");
    std::printf("huge-pages eligible=%d tunables=%s marker=%s\n", HugePagesEligible(block),
                tunables ? tunables : "(unset)",
                std::getenv("OAK_TUNABLES_BEFORE") || std::getenv("OAK_NAME_BEFORE") ? "left" : "gone");
    std::fflush(stdout);
    std::free(block);
}

// The program asks for huge pages for its large blocks where the kernel gives them on
// request, and leaves the environment as it found it, for the programs it starts; a
// setting of the library's huge pages made by whoever started it is kept.
TEST(HugePages, LargeBlocksAskForHugePagesAndTheEnvironmentStaysAsItWas) {
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer's own allocator stands in for the C library's, whose setting this is.
    GTEST_SKIP() << "the C library's allocator is not in use";
#endif
    std::ifstream setting("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string kernel;
    std::getline(setting, kernel);
    // A kernel that gives them to all memory, or to none, leaves nothing to ask.
    const bool always = kernel.find("[always]") != std::string::npos;
    const int on = always || backend::os::KernelGivesHugePagesOnRequest() ? 1 : 0;
    struct Case {
        const char* tunables;
        int eligible;
        const char* seen;
    } cases[] = {
        {nullptr, on, "(unset)"},
        {"glibc.malloc.tcache_count=7", on, "glibc.malloc.tcache_count=7"},
        {"glibc.malloc.hugetlb=0", always ? 1 : 0, "glibc.malloc.hugetlb=0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tunables ? c.tunables : "(unset)");
        std::ostringstream want;
        want << "huge-pages eligible=" << c.eligible << " tunables=" << c.seen << " marker=gone";
        EXPECT_EQ(RunChild(c.tunables), want.str());
    }
}
