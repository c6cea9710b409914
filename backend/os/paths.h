// File names as the game's data writes them: "\" or "/" between folders, and
// names whose case need not match the files on disk (the data was made on a
// case-insensitive file system). Every open of a data file resolves its name here.
#pragma once

#include <string>

namespace backend::os {

// Turns every "\" into "/". When the exact name does not exist, each folder level
// is looked up in turn and a missing one is replaced by the entry of that folder
// whose name differs only in ASCII case (the first by name when there are
// several). From the first level that matches nothing, the rest stays as given,
// so the result also names a file that is about to be created.
std::string ResolvePath(const std::string& path);

// The folder whose files the program names itself: its save folder. A path inside
// it is taken exactly as given (separators aside), as is a file about to be created
// there, so that two names differing only in case are two files and writing or
// removing one never reaches the other. The hook gives the folder's absolute path,
// or anything else (an empty or relative path) when there is none; it may be called
// from any thread. Without a hook every path is resolved as above.
using ExactNamesFolderHook = std::string (*)();
void SetExactNamesFolderHook(ExactNamesFolderHook hook);

// True when the two names are equal ignoring ASCII case.
bool NamesEqualNoCase(const std::string& a, const std::string& b);

// The per-user and shared folders for application data (XDG base directories).
enum class AppDataFolder {
    Roaming,  // $XDG_DATA_HOME, default ~/.local/share
    Common,   // the first entry of $XDG_DATA_DIRS, default /usr/local/share
    Local,    // $XDG_STATE_HOME, default ~/.local/state
};

// The folder's path ending with "/", created when missing if asked; empty when the
// system cannot name it (no home folder).
std::string AppDataFolderPath(AppDataFolder which, bool create);

// The user's configuration folder, $XDG_CONFIG_HOME (default ~/.config), ending with
// "/"; empty when the system cannot name it.
std::string ConfigFolderPath();

// The user's own folders, as the XDG user directories name them in
// $XDG_CONFIG_HOME/user-dirs.dirs (defaults: ~/Documents, ~/Music, ~/Pictures).
enum class UserFolder { Documents, Music, Pictures };

// The folder's path ending with "/", created when missing if asked; empty when the
// system cannot name it (no home folder).
std::string UserFolderPath(UserFolder which, bool create);

}  // namespace backend::os
