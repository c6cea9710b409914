#include "backend/os/huge_pages.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

// Written on the C library alone: the program's launcher calls it before the game's
// library, and with it the C++ library, is loaded.

namespace backend::os {

const char kHugePagesTunable[] = "glibc.malloc.hugetlb";

namespace {

constexpr char kTunables[] = "GLIBC_TUNABLES";
// Set for the second start only: GLIBC_TUNABLES as it was, "=" and its value, or "-"
// when it was not set.
constexpr char kBefore[] = "OAK_TUNABLES_BEFORE";
// Set for the second start only: the process's name in the first. A start through
// /proc/self/exe would otherwise be called "exe" by ps, top and pgrep.
constexpr char kNameBefore[] = "OAK_NAME_BEFORE";

void PutBack(const char* before) {
    if (before[0] == '=')
        setenv(kTunables, before + 1, 1);
    else
        unsetenv(kTunables);
    unsetenv(kBefore);
    unsetenv(kNameBefore);
}

// Takes the first start's name back, before any thread is started: threads take the
// name of the thread that starts them.
void TakeNameBack() {
    const char* name = std::getenv(kNameBefore);
    if (name && *name) prctl(PR_SET_NAME, name, 0, 0, 0);
}

// The whole of a small file, null-terminated, in memory the caller frees; null when
// it cannot be read.
char* ReadSmallFile(const char* path, size_t* length) {
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    size_t size = 0, capacity = 4096;
    char* data = static_cast<char*>(std::malloc(capacity + 1));
    while (data) {
        if (size == capacity) {
            capacity *= 2;
            char* bigger = static_cast<char*>(std::realloc(data, capacity + 1));
            if (!bigger) std::free(data);
            data = bigger;
            if (!data) break;
        }
        const ssize_t n = read(fd, data + size, capacity - size);
        if (n < 0) {
            std::free(data);
            data = nullptr;
        } else if (n == 0) {
            data[size] = '\0';
            if (length) *length = size;
            break;
        } else {
            size += static_cast<size_t>(n);
        }
    }
    close(fd);
    return data;
}

}  // namespace

bool KernelGivesHugePagesOnRequest() {
    char* setting = ReadSmallFile("/sys/kernel/mm/transparent_hugepage/enabled", nullptr);
    const bool onRequest = setting && std::strstr(setting, "[madvise]");
    std::free(setting);
    return onRequest;
}

void UseHugePagesForLargeBlocks() {
    if (const char* before = std::getenv(kBefore)) {
        TakeNameBack();
        char* kept = strdup(before);
        if (kept) PutBack(kept);
        std::free(kept);
        return;
    }
    const char* current = std::getenv(kTunables);
    if (current && std::strstr(current, kHugePagesTunable)) return;  // whoever started us chose
    if (!KernelGivesHugePagesOnRequest()) return;

    // The arguments as the program got them.
    size_t length = 0;
    char* all = ReadSmallFile("/proc/self/cmdline", &length);
    if (!all || length == 0) {
        std::free(all);
        return;
    }
    size_t count = 0;
    for (size_t at = 0; at < length; at += std::strlen(all + at) + 1) ++count;
    char** argv = static_cast<char**>(std::calloc(count + 1, sizeof(char*)));
    // "=" or "-", the old value, "\0"; and "<old>:" before the setting, "=1\0".
    const size_t oldLength = current ? std::strlen(current) : 0;
    char* before = static_cast<char*>(std::malloc(oldLength + 2));
    char* value = static_cast<char*>(std::malloc(oldLength + sizeof kHugePagesTunable + 3));
    if (argv && before && value) {
        size_t i = 0;
        for (size_t at = 0; at < length; at += std::strlen(all + at) + 1) argv[i++] = all + at;
        if (current) {
            before[0] = '=';
            std::memcpy(before + 1, current, oldLength + 1);
        } else {
            std::strcpy(before, "-");
        }
        value[0] = '\0';
        if (current && *current) {
            std::strcpy(value, current);
            std::strcat(value, ":");
        }
        std::strcat(value, kHugePagesTunable);
        std::strcat(value, "=1");
        // The kernel's name for the process, as the start by its own path gave it
        // (the program's file name, cut to 15 bytes).
        char name[16] = {};
        if (prctl(PR_GET_NAME, name, 0, 0, 0) == 0 && name[0]) setenv(kNameBefore, name, 1);
        setenv(kBefore, before, 1);
        setenv(kTunables, value, 1);
        execv("/proc/self/exe", argv);
        PutBack(before);
    }
    std::free(value);
    std::free(before);
    std::free(argv);
    std::free(all);
}

}  // namespace backend::os
