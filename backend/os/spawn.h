// Starting another program. The program and its arguments go to the system as a
// list: no shell ever reads them, so a path with spaces stays one argument and no
// text can become a command.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace backend::os {

// argv[0] names the program: a path, or a name looked up in PATH. Returns whether
// it was started; it runs on its own and nobody waits for it.
using SpawnFunction = std::function<bool(const std::vector<std::string>& argv)>;

bool SpawnProgram(const std::vector<std::string>& argv);

// Starts a program and waits for it to end: true when it ended normally with status 0.
// A spawner put in place by a test stands in here too, and its answer is the result.
bool RunProgram(const std::vector<std::string>& argv);

// The spawner every start goes through; tests put their own in its place and get the
// previous one back. An empty function restores the real one.
SpawnFunction SetSpawner(SpawnFunction spawner);

}  // namespace backend::os
