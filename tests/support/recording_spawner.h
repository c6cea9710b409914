// A spawner that records what would have been started instead of starting it, for as
// long as it lives; the spawner it replaced comes back afterwards.
#pragma once

#include <string>
#include <vector>

#include "backend/os/spawn.h"

namespace testing_support {

class RecordingSpawner {
public:
    RecordingSpawner() {
        mPrevious = backend::os::SetSpawner([this](const std::vector<std::string>& argv) {
            spawned.push_back(argv);
            return succeeds;
        });
    }
    ~RecordingSpawner() { backend::os::SetSpawner(mPrevious); }
    RecordingSpawner(const RecordingSpawner&) = delete;
    RecordingSpawner& operator=(const RecordingSpawner&) = delete;

    // Each start's program and arguments, in order.
    std::vector<std::vector<std::string>> spawned;
    // What every start answers.
    bool succeeds = true;

private:
    backend::os::SpawnFunction mPrevious;
};

}  // namespace testing_support
