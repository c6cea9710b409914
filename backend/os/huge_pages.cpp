#include "backend/os/huge_pages.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace backend::os {

const char kHugePagesTunable[] = "glibc.malloc.hugetlb";

namespace {

constexpr char kTunables[] = "GLIBC_TUNABLES";
// Set for the second start only: GLIBC_TUNABLES as it was, "=" and its value, or "-"
// when it was not set.
constexpr char kBefore[] = "OAK_TUNABLES_BEFORE";

void PutBack(const char* before) {
    if (before[0] == '=')
        setenv(kTunables, before + 1, 1);
    else
        unsetenv(kTunables);
    unsetenv(kBefore);
}

}  // namespace

bool KernelGivesHugePagesOnRequest() {
    std::ifstream in("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string setting;
    std::getline(in, setting);
    return setting.find("[madvise]") != std::string::npos;
}

void UseHugePagesForLargeBlocks() {
    if (const char* before = std::getenv(kBefore)) {
        const std::string kept = before;
        PutBack(kept.c_str());
        return;
    }
    const char* current = std::getenv(kTunables);
    if (current && std::strstr(current, kHugePagesTunable)) return;  // whoever started us chose
    if (!KernelGivesHugePagesOnRequest()) return;

    // The arguments as the program got them.
    std::ifstream cmdline("/proc/self/cmdline", std::ios::binary);
    const std::string all((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
    std::vector<char*> argv;
    std::vector<std::string> args;
    for (size_t at = 0; at < all.size();) {
        const size_t end = all.find('\0', at);
        args.push_back(all.substr(at, end == std::string::npos ? std::string::npos : end - at));
        if (end == std::string::npos) break;
        at = end + 1;
    }
    if (args.empty()) return;
    for (std::string& a : args) argv.push_back(&a[0]);
    argv.push_back(nullptr);

    const std::string before = current ? std::string("=") + current : std::string("-");
    const std::string value = std::string(current && *current ? std::string(current) + ":" : "") + kHugePagesTunable + "=1";
    setenv(kBefore, before.c_str(), 1);
    setenv(kTunables, value.c_str(), 1);
    execv("/proc/self/exe", argv.data());
    PutBack(before.c_str());
}

}  // namespace backend::os
