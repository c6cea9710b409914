// Whole-file replacement that never leaves a half-written file behind: the new
// contents go into a private neighbour, reach the disk, and are renamed over the
// old file. A failure leaves the old file as it was.
#pragma once

#include <string>

namespace backend::os {

// Replaces (or creates) the file at path with data.
bool ReplaceFileContents(const std::string& path, const std::string& data);

// Replaces (or creates) the file at to with a copy of the regular file at from.
bool ReplaceFileWithCopy(const std::string& from, const std::string& to);

}  // namespace backend::os
