// What the game's scripts may change on the user's desktop: the wallpaper, the
// screen saver, and copies of the program's files in the user's own folders.
#pragma once

#include <functional>
#include <string>

// The folder of the program's executable, ending with "/".
std::string GetExeFolder();
std::u16string GetExeFolderW();

// Where a wallpaper made from a picture is saved: the user's documents folder when
// it can be written to, else the engine's save folder.
std::string GetWallpaperFolder();

// The desktop is 4:3 when its width divided by its height is 4/3 exactly.
bool IsDesktop4x3(int width, int height);
// The suffix of the wallpaper file made for a desktop of that size.
const char* WallpaperSuffix(int width, int height);

// The picture GetExeFolder() + base name + the suffix of the desktop's size.
void SetSystemWallpaper(const std::string& baseName);
// One of four pictures of the program's folder, by the desktop's size.
void SetSystemWallpaper(const std::string& name1024x768, const std::string& name800x600,
                        const std::string& name1280x960, const std::string& nameOther);
// The 4:3 or the wide picture (of the game's data), saved as a BMP file in
// GetWallpaperFolder(); false when neither is a file or it cannot be loaded or saved.
bool SetSystemWallpaper(const std::string& picture4x3, const std::string& pictureWide);

// A file of the program's folder: a program whose extension is "exe" is started; any
// other existing file is registered as the user's screen saver.
void SetSystemScreenSaver(const std::string& fileName);

// A copy of a file of the program's folder (source) in one of the user's folders
// (SPECIAL_FOLDER_DOCUMENTS, _MUSIC or _PICTURES) under the name target, replacing a
// file of that name. Only a bare file name is accepted as the target.
enum class ECopyResult { Copied, RefusedTarget, NoFolder, Failed };
ECopyResult CopyIntoSpecialFolder(const std::string& source, const std::string& target, int identifier);

// A name of one element: not empty, not "." or "..", free of separators and of bytes
// below 0x20.
bool IsBareFileName(const std::string& name);

// The key of the user's desktop settings and its values.
extern const char kDesktopKey[];
extern const char kWallpaperValue[];
extern const char kScreenSaverValue[];

// What these functions ask of the machine besides files; tests put their own in
// place (empty members fall back to the real ones) and get the previous ones back.
// Programs are started through backend::os::SpawnProgram, whose spawner tests
// replace in the same way.
struct SDesktopHooks {
    std::function<void(int* width, int* height)> displaySize;
    std::function<std::string()> exeFolder;
};
SDesktopHooks SetDesktopHooks(SDesktopHooks hooks);
