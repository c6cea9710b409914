// Reads a whole data file the way the core finds resources: resource packs first,
// then the file relative to the program's folder.
#pragma once

#include <string>

class OAK;

// False when the file is found nowhere; out is then empty.
bool ReadResourceFile(OAK* oak, const std::string& name, std::string& out);
