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

// The name of a file that the program writes itself, for writing, removing or reading
// it back. Inside the save folder, where all such files go, it is the path exactly as
// given ("\\" turned into "/"): players called "Bob" and "bob" keep a file each, and
// nothing done to one reaches the other. Elsewhere, and for a path whose ".." leads
// out of the save folder, it is ResolvePath's. The game's own data is looked for
// with ResolvePath, wherever it lies.
std::string ResolveOwnFilePath(const std::string& path);

// The save folder for ResolveOwnFilePath, given by a hook that may be called from any
// thread: a path ending with a separator, absolute or relative to the current folder.
// An empty path, or no hook, is no save folder.
using SaveFolderHook = std::string (*)();
// The hook it replaces comes back.
SaveFolderHook SetSaveFolderHook(SaveFolderHook hook);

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
