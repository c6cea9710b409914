#include "backend/os/spawn.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <mutex>
#include <thread>

extern char** environ;

namespace backend::os {
namespace {

bool RealSpawn(const std::vector<std::string>& argv) {
    if (argv.empty() || argv[0].empty()) return false;
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return false;
    // Nobody waits for the program; this reaps it when it ends, so it leaves no zombie.
    std::thread([pid] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
}

std::mutex gSpawnerMutex;
SpawnFunction gSpawner;

}  // namespace

bool SpawnProgram(const std::vector<std::string>& argv) {
    SpawnFunction spawner;
    {
        std::lock_guard<std::mutex> lock(gSpawnerMutex);
        spawner = gSpawner;
    }
    return spawner ? spawner(argv) : RealSpawn(argv);
}

SpawnFunction SetSpawner(SpawnFunction spawner) {
    std::lock_guard<std::mutex> lock(gSpawnerMutex);
    SpawnFunction previous = std::move(gSpawner);
    gSpawner = std::move(spawner);
    return previous;
}

}  // namespace backend::os
