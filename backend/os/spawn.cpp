#include "backend/os/spawn.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <mutex>
#include <thread>

extern char** environ;

namespace backend::os {
namespace {

// The started program's id, or 0 when it could not be started.
pid_t Start(const std::vector<std::string>& argv) {
    if (argv.empty() || argv[0].empty()) return 0;
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return 0;
    return pid;
}

// The program's exit status as waitpid gives it; false when it cannot be had.
bool Wait(pid_t pid, int* status) {
    while (waitpid(pid, status, 0) < 0)
        if (errno != EINTR) return false;
    return true;
}

bool RealSpawn(const std::vector<std::string>& argv) {
    const pid_t pid = Start(argv);
    if (pid == 0) return false;
    // Nobody waits for the program; this reaps it when it ends, so it leaves no zombie.
    std::thread([pid] {
        int status = 0;
        Wait(pid, &status);
    }).detach();
    return true;
}

bool RealRun(const std::vector<std::string>& argv) {
    const pid_t pid = Start(argv);
    int status = 0;
    return pid != 0 && Wait(pid, &status) && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::mutex gSpawnerMutex;
SpawnFunction gSpawner;

SpawnFunction CurrentSpawner() {
    std::lock_guard<std::mutex> lock(gSpawnerMutex);
    return gSpawner;
}

}  // namespace

bool SpawnProgram(const std::vector<std::string>& argv) {
    SpawnFunction spawner = CurrentSpawner();
    return spawner ? spawner(argv) : RealSpawn(argv);
}

bool RunProgram(const std::vector<std::string>& argv) {
    SpawnFunction spawner = CurrentSpawner();
    return spawner ? spawner(argv) : RealRun(argv);
}

SpawnFunction SetSpawner(SpawnFunction spawner) {
    std::lock_guard<std::mutex> lock(gSpawnerMutex);
    SpawnFunction previous = std::move(gSpawner);
    gSpawner = std::move(spawner);
    return previous;
}

}  // namespace backend::os
