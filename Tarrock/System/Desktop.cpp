/*
 * Carries out the desktop changes that scripts ask for. It picks a wallpaper by the shape of the
 * display, turns a game picture into a BMP file, registers or starts a screen saver, and copies
 * program files into the user's folders. Names from the program's folder go through ProgramFile,
 * and every wallpaper ends in ApplyWallpaper. ApplyWallpaper writes the desktop settings key and,
 * under GNOME, also runs gsettings. The display size and the executable folder come from gHooks
 * when set, so tests can replace them through SetDesktopHooks.
 */
#include "Tarrock/System/Desktop.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include "backend/gfx/surface_save.h"
#include "backend/os/files.h"
#include "backend/os/paths.h"
#include "backend/os/spawn.h"
#include "backend/os/window.h"
#include "framework/Engine/Engine.h"
#include "platform/log/GameLog.h"
#include "platform/oak/oak_impl.h"
#include "platform/os/RegistryKey.h"
#include "platform/os/SaveFolder.h"
#include "platform/utils/FileUtils.h"
#include "platform/utils/TextUtils.h"

const char kDesktopKey[] = "Control Panel\\Desktop";
const char kWallpaperValue[] = "Wallpaper";
const char kScreenSaverValue[] = "SCRNSAVE.EXE";

namespace {

// Empty by default; DisplaySize and GetExeFolder use the real system for any member left empty.
SDesktopHooks gHooks;

// Callers set both to 0 first. A size that is never filled therefore reads as 0x0, which
// IsDesktop4x3 treats as not 4:3, so the wide picture is chosen.
void DisplaySize(int* width, int* height) {
    if (gHooks.displaySize)
        gHooks.displaySize(width, height);
    else
        backend::os::PrimaryDisplaySize(width, height);
}

// A name of the program's folder as a path of this system: either separator, any case.
std::string ProgramFile(const std::string& name) { return backend::os::ResolvePath(GetExeFolder() + name); }

// The error_code overload does not throw: a missing or unreadable path simply counts as not a
// regular file.
bool IsRegularFile(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

// XDG_CURRENT_DESKTOP holds names separated by colons. Any entry equal to GNOME, ignoring case,
// counts: "ubuntu:GNOME" gives true, and an unset variable gives false.
bool RunsGnome() {
    const char* desktops = std::getenv("XDG_CURRENT_DESKTOP");
    if (!desktops) return false;
    std::string list = desktops;
    size_t pos = 0;
    // Using <= lets the entry after the last colon be checked too; pos then becomes size()+1 and
    // the loop ends.
    while (pos <= list.size()) {
        size_t end = list.find(':', pos);
        if (end == std::string::npos) end = list.size();
        if (backend::os::NamesEqualNoCase(list.substr(pos, end - pos), "GNOME")) return true;
        pos = end + 1;
    }
    return false;
}

std::string FileUri(const std::string& path) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string uri = "file://";
    for (unsigned char c : path) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (plain || c == '/' || c == '-' || c == '.' || c == '_' || c == '~') {
            uri += static_cast<char>(c);
        } else {
            uri += '%';
            // c is unsigned, so a UTF-8 byte such as 0xC3 gives the nibbles C and 3, each byte of
            // a character encoded on its own.
            uri += kHex[c >> 4];
            uri += kHex[c & 15];
        }
    }
    return uri;
}

// Makes the picture the desktop's wallpaper: in the user's settings always, and on a
// running desktop that has a setting of its own for it. A file that is not there
// changes nothing, as the system refuses it.
void ApplyWallpaper(const std::string& picture) {
    if (!IsRegularFile(picture)) return;
    std::error_code ec;
    // The setting gets an absolute path with "." and ".." removed textually, without following
    // links; an error here leaves every setting as it was.
    std::string path = std::filesystem::absolute(picture, ec).lexically_normal().string();
    if (ec) return;
    CRegistryKey key(kDesktopKey);
    key.WriteString(kWallpaperValue, path);
    // GNOME keeps a picture for its light and for its dark style; older versions lack
    // the second key and refuse it, which changes nothing. Without gsettings nothing starts.
    if (RunsGnome()) {
        // Both settings get the same URI, each through its own gsettings process.
        const std::string uri = FileUri(path);
        for (const char* setting : {"picture-uri", "picture-uri-dark"})
            backend::os::SpawnProgram({"gsettings", "set", "org.gnome.desktop.background", setting, uri});
    }
}

}  // namespace

// Hooks are swapped, not merged: the caller gets the previous set back so it can restore it later.
SDesktopHooks SetDesktopHooks(SDesktopHooks hooks) {
    SDesktopHooks previous = std::move(gHooks);
    gHooks = std::move(hooks);
    return previous;
}

std::string GetExeFolder() {
    if (gHooks.exeFolder) return gHooks.exeFolder();
    char buf[PATH_MAX];
    // readlink adds no terminating NUL, so the string is built from the returned length; one byte
    // of the buffer is kept spare, and a failure (n <= 0) gives an empty folder.
    ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
    if (n <= 0) return std::string();
    std::string path(buf, static_cast<size_t>(n));
    // Keeps the trailing slash: "/opt/game/tarrock" gives "/opt/game/". With no slash, npos + 1
    // wraps to 0 and the result is empty.
    return path.substr(0, path.find_last_of('/') + 1);
}

std::u16string GetExeFolderW() { return Tarrock::Utf8ToWide(GetExeFolder()); }

std::string GetWallpaperFolder() {
    std::string folder = MakeSaveFolder(SPECIAL_FOLDER_DOCUMENTS, "\\");
    // The documents folder is used only when it is non-empty and passes TestFolderWritable; with
    // no engine either, the result is empty.
    if (!folder.empty() && TestFolderWritable(folder)) return folder;
    PlinthFramework::CEngine* engine = GetEngine();
    return engine ? engine->GetSaveFolder() : std::string();
}

bool IsDesktop4x3(int width, int height) {
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    // Height 0 is refused before the division. Since IEEE division rounds correctly, every exact
    // 4:3 pair gives the same double as 4.0/3.0: 1024x768, 800x600 and 1600x1200 match, and
    // 1280x800 does not.
    return h != 0.0f && static_cast<double>(w) / static_cast<double>(h) == 4.0 / 3.0;
}

const char* WallpaperSuffix(int width, int height) {
    // Every shape other than 4:3 shares one file. A 4:3 desktop goes by width: exactly 1024 gives
    // -1024x768, 800 or 640 give -800x600, and 1600 gives -1280x960.
    if (!IsDesktop4x3(width, height)) return "-1280x800.bmp";
    if (width == 1024) return "-1024x768.bmp";
    return width < 1024 ? "-800x600.bmp" : "-1280x960.bmp";
}

void SetSystemWallpaper(const std::string& baseName) {
    int width = 0, height = 0;
    DisplaySize(&width, &height);
    // For base name "wall" on a 1920x1080 display, this applies ProgramFile("wall-1280x800.bmp"),
    // if that file exists.
    ApplyWallpaper(ProgramFile(baseName + WallpaperSuffix(width, height)));
}

void SetSystemWallpaper(const std::string& name1024x768, const std::string& name800x600,
                        const std::string& name1280x960, const std::string& nameOther) {
    int width = 0, height = 0;
    DisplaySize(&width, &height);
    // Same choice as WallpaperSuffix, but between whole file names; nameOther covers every shape
    // other than 4:3, including 0x0.
    const std::string* name = &nameOther;
    if (IsDesktop4x3(width, height))
        name = width == 1024 ? &name1024x768 : width < 1024 ? &name800x600 : &name1280x960;
    ApplyWallpaper(ProgramFile(*name));
}

bool SetSystemWallpaper(const std::string& picture4x3, const std::string& pictureWide) {
    // Returns early only when neither picture exists; the one chosen by shape may still be the
    // missing one, and then Texture_Load decides.
    if (!Tarrock::IsFileExists(picture4x3) && !Tarrock::IsFileExists(pictureWide)) return false;
    OAK* oak = oakCreate(OAK_VERSION);
    if (!oak) return false;
    // The core is released on every way out.
    std::unique_ptr<OAK, void (*)(OAK*)> release(oak, [](OAK* o) { o->Release(); });

    int width = 0, height = 0;
    DisplaySize(&width, &height);
    const std::string& chosen = IsDesktop4x3(width, height) ? picture4x3 : pictureWide;
    // The BMP's name is the chosen picture's ExtractFileName result with ".bmp" appended, placed
    // in GetWallpaperFolder().
    const std::string target = GetWallpaperFolder() + Tarrock::ExtractFileName(chosen) + ".bmp";

    HTEXTURE tex = oak->Texture_Load(chosen.c_str(), 0, false);
    if (!tex) return false;
    bool saved = false;
    // _LookupTexture gives the backend texture behind the handle; if it finds none, saved stays
    // false and nothing is applied.
    if (std::shared_ptr<backend::gfx::Texture> texture = static_cast<OAK_Impl*>(oak)->_LookupTexture(tex)) {
        // The picture's own size, not the texture's rounded-up one.
        backend::gfx::LockRect rect{0, 0, oak->Texture_GetWidth(tex, true), oak->Texture_GetHeight(tex, true)};
        std::string why;
        saved = backend::gfx::SaveTextureAsBmp(*texture, rect, backend::os::ResolveOwnFilePath(target), &why);
        if (!saved)
            CGameLog::Instance()->Warning("Can't save the wallpaper picture " + HtmlEscape(target) + ": " +
                                          HtmlEscape(why));
    }
    // The texture is freed before either return, whether or not the BMP was written.
    oak->Texture_Free(tex);
    if (!saved) return false;
    // The same resolved path that SaveTextureAsBmp wrote to is the one applied.
    ApplyWallpaper(backend::os::ResolveOwnFilePath(target));
    return true;
}

void SetSystemScreenSaver(const std::string& fileName) {
    const std::string path = ProgramFile(fileName);
    if (Tarrock::ExtractFileExtention(path) == "exe") {
        // The program alone, as one argument: its path is never read by a shell.
        backend::os::SpawnProgram({path});
        return;
    }
    // Any other file must exist; otherwise the registered screen saver stays as it was.
    if (!IsRegularFile(path)) return;
    CRegistryKey key(kDesktopKey);
    // The value is written only when the key could be opened.
    if (key.IsOpened()) key.WriteString(kScreenSaverValue, path);
}

// Bytes from 0x80 up pass, so UTF-8 names are accepted. "notes.txt" passes, while "a\\b", "..", ""
// or a name holding a newline or tab fails.
bool IsBareFileName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (unsigned char c : name)
        if (c == '/' || c == '\\' || c < 0x20) return false;
    return true;
}

ECopyResult CopyIntoSpecialFolder(const std::string& source, const std::string& target, int identifier) {
    // A target with a folder in it ("../.bashrc", "/etc/x", "a\\..\\..\\b") would put the
    // file outside the user's folder, over whatever is there.
    if (!IsBareFileName(target)) {
        CGameLog::Instance()->Warning("The file name \"" + HtmlEscape(target) +
                                      "\" is not a bare file name; nothing is copied.");
        return ECopyResult::RefusedTarget;
    }
    // The checks run in this order: target name, then folder, then the copy. Each refusal logs and
    // returns its own ECopyResult.
    const std::string folder = SpecialFolderPath(identifier, false);
    if (folder.empty()) {
        CGameLog::Instance()->Warning("No user folder to copy " + HtmlEscape(source) + " into; nothing is copied.");
        return ECopyResult::NoFolder;
    }
    std::string why;
    // The source is looked up in the program's folder and the target is the folder plus the bare
    // name; on failure the reason comes back through why for the log.
    if (backend::os::ReplaceFileWithCopy(ProgramFile(source), folder + target, &why)) return ECopyResult::Copied;
    CGameLog::Instance()->Warning("Can't save a copy of " + HtmlEscape(source) + " as " + HtmlEscape(folder + target) +
                                  ": " + HtmlEscape(why));
    return ECopyResult::Failed;
}
