// The script functions that change the user's desktop.
#include <utf8.h>

#include <luabind/luabind.hpp>
#include <stdexcept>

#include "Tarrock/Scripting/ScriptBindingQueue.h"
#include "Tarrock/Scripting/ScriptManager.h"
#include "Tarrock/System/Desktop.h"
#include "platform/os/SaveFolder.h"

namespace {

// Names from scripts are UTF-8; anything else is the script's mistake.
void RequireUtf8(const std::string& text) {
    // The check runs before any file work, so a name with invalid bytes stops the script call with
    // an exception, and nothing is copied.
    if (!utf8::is_valid(text.begin(), text.end())) throw std::invalid_argument("invalid utf-8 in a file name");
}

void Copy(const std::string& source, const std::string& target, int identifier) {
    RequireUtf8(source);
    RequireUtf8(target);
    // The ECopyResult is dropped, so a script learns of a refused or failed copy only through the
    // game log.
    CopyIntoSpecialFolder(source, target, identifier);
}

void SaveResourceIntoMyPicturesFolder(const std::string& source, const std::string& target) {
    Copy(source, target, SPECIAL_FOLDER_PICTURES);
}
void SaveResourceIntoMyMusicFolder(const std::string& source, const std::string& target) {
    Copy(source, target, SPECIAL_FOLDER_MUSIC);
}
void SaveResourceIntoMyDocumetsFolder(const std::string& source, const std::string& target) {
    Copy(source, target, SPECIAL_FOLDER_DOCUMENTS);
}

}  // namespace

bool RegisterSystemBinding() {
    using namespace luabind;
    lua_State* L = Tarrock::CScriptManager::Instance()->GetState();
    // The three SetSystemWallpaper overloads share one script name, and luabind chooses among them
    // by the arguments a script passes. The casts pick each overload out, since the bare
    // overloaded name is ambiguous.
    module(L)[def("SaveResourceIntoMyPicturesFolder", &SaveResourceIntoMyPicturesFolder),
              def("SaveResourceIntoMyMusicFolder", &SaveResourceIntoMyMusicFolder),
              def("SaveResourceIntoMyDocumetsFolder", &SaveResourceIntoMyDocumetsFolder),
              def("SetSystemScreenSaver", &SetSystemScreenSaver),
              def("SetSystemWallpaper", static_cast<bool (*)(const std::string&, const std::string&)>(&SetSystemWallpaper)),
              def("SetSystemWallpaper",
                  static_cast<void (*)(const std::string&, const std::string&, const std::string&, const std::string&)>(
                      &SetSystemWallpaper)),
              def("SetSystemWallpaper", static_cast<void (*)(const std::string&)>(&SetSystemWallpaper))];
    return true;
}

OAK_AUTO_REGISTER_BINDING(RegisterSystemBinding)
