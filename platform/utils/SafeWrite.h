// Whole-file saves that never leave a half-written file behind.
#pragma once

#include <string>

namespace Tarrock {

// Writes data to a new file beside path and renames it over path: a unique
// temporary file, flushed to the disk before the rename, the folder flushed after
// it, and the permissions of the file it replaces (or the usual ones for a new
// file). Temporary files of this naming that an earlier, killed save left in the
// folder are removed first. False when the file was not replaced, with the reason
// in *reason; the old file is then untouched.
bool ReplaceFileContents(const std::string& path, const std::string& data, std::string* reason = nullptr);

// Whether a file name is one of the temporary files ReplaceFileContents makes.
bool IsSaveTemporaryName(const std::string& name);

}  // namespace Tarrock
