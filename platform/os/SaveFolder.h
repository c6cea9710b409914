// The one writable per-user folder for everything the game writes.
#pragma once

#include <string>

// The special folders the save folder may live in, tried in this order.
enum : int {
    SAVE_FOLDER_APPDATA = 26,         // the user's application data
    SAVE_FOLDER_COMMON_APPDATA = 35,  // application data shared by all users
    SAVE_FOLDER_LOCAL_APPDATA = 28,   // the user's local application data
};

// The user's own folders that files are saved into.
enum : int {
    SPECIAL_FOLDER_DOCUMENTS = 5,
    SPECIAL_FOLDER_MUSIC = 13,
    SPECIAL_FOLDER_PICTURES = 39,
};

// The special folder of that identifier (any of the above), ending with a separator
// and created when missing if asked. Empty for an identifier this system does not
// know or a folder it cannot name.
std::string SpecialFolderPath(int identifier, bool create);

// The first candidate folder (with the sub-path created below it) that passes the
// write test; else the fallback, with a separator added when it lacks one.
std::string ChooseSaveFolder(const std::string& subPath, const std::string& fallback);

// The special folder followed by the sub-path, ending with a separator; every
// level of the sub-path is created. Empty when the system cannot name the folder.
std::string MakeSaveFolder(int identifier, const std::string& subPath);

// True when a file can be created and written in the folder; the test file is
// removed again. A pipe or device of the test file's name ("writetest.dat") makes the
// folder count as not writable, and stays.
bool TestFolderWritable(std::string folder);
