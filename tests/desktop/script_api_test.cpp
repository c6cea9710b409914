/*
 * Tests the five desktop functions that CScriptManager offers to Lua scripts, each case in a fresh
 * DesktopSandbox. Each case runs a chunk through Run and then reads what it left behind: Lua
 * globals, files in the user folders, the sandbox's stored settings or its list of spawned
 * processes. Errors that a script can catch with pcall are told apart from refusals that let the
 * chunk go on.
 */
#include <gtest/gtest.h>

extern "C" {
#include <lauxlib.h>
}

#include <filesystem>
#include <string>
#include <vector>

#include "Tarrock/Scripting/ScriptManager.h"
#include "Tarrock/System/Desktop.h"
#include "desktop/desktop_sandbox.h"

using Tarrock::CScriptManager;
using testing_support::DesktopSandbox;
using testing_support::ReadFile;
using testing_support::WriteFile;

namespace {

class DesktopScriptTest : public ::testing::Test {
protected:
    // Reads a global from the shared Lua state as text: strings and numbers as Lua converts them,
    // booleans as true or false, and anything else as its type name in angle brackets. The value
    // is popped so the stack is left as found.
    std::string Global(const char* name) {
        lua_State* L = CScriptManager::Instance()->GetState();
        lua_getglobal(L, name);
        std::string v = lua_isstring(L, -1) ? lua_tostring(L, -1)
                        : lua_isboolean(L, -1) ? (lua_toboolean(L, -1) ? "true" : "false")
                                               : "<" + std::string(luaL_typename(L, -1)) + ">";
        lua_pop(L, 1);
        return v;
    }
    void Run(const std::string& chunk) { CScriptManager::Instance()->RunString(chunk); }
    DesktopSandbox sandbox;
};

TEST_F(DesktopScriptTest, TheFiveFunctionsAreThereForScripts) {
    Run("kinds = ''\n"
        "for _, name in ipairs({'SetSystemWallpaper', 'SetSystemScreenSaver', 'SaveResourceIntoMyPicturesFolder',\n"
        "                       'SaveResourceIntoMyMusicFolder', 'SaveResourceIntoMyDocumetsFolder'}) do\n"
        "  kinds = kinds .. type(_G[name]) .. ' '\n"
        "end");
    // Each type name is followed by a space, because the chunk appends one.
    EXPECT_EQ(Global("kinds"), "function function function function function ");
}

TEST_F(DesktopScriptTest, ScriptsCopyIntoEachUserFolder) {
    sandbox.AddProgramFile("extras/art.png", "picture");
    for (const char* folder : {"Pictures", "Music", "Documents"})
        std::filesystem::create_directories(sandbox.home() + folder);
    // In the Lua source the doubled backslash becomes a single one, so the Music copy names its
    // resource with a backslash separator. The name that climbs out of Documents is refused, yet
    // the chunk still reaches the line that sets copiesDone.
    Run("SaveResourceIntoMyPicturesFolder('extras/art.png', 'art.png')\n"
        "SaveResourceIntoMyMusicFolder('extras\\\\art.png', 'cover.png')\n"
        "SaveResourceIntoMyDocumetsFolder('extras/art.png', 'copy.png')\n"
        "SaveResourceIntoMyDocumetsFolder('extras/art.png', '../escaped.png')\n"
        "copiesDone = true");
    EXPECT_EQ(Global("copiesDone"), "true") << "a refused name is no script error";
    EXPECT_EQ(ReadFile(sandbox.home() + "Pictures/art.png"), "picture");
    EXPECT_EQ(ReadFile(sandbox.home() + "Music/cover.png"), "picture");
    EXPECT_EQ(ReadFile(sandbox.home() + "Documents/copy.png"), "picture");
    EXPECT_FALSE(std::filesystem::exists(sandbox.home() + "escaped.png"));
}

TEST_F(DesktopScriptTest, ScriptsSetTheWallpaperAndTheScreenSaver) {
    sandbox.AddProgramFile("wall-1024x768.bmp", "BM");
    sandbox.AddProgramFile("four.bmp", "BM");
    sandbox.AddProgramFile("night.scr", "saver");
    // Given only the bare name, the stored wallpaper is the program's wall-1024x768.bmp.
    Run("SetSystemWallpaper('wall')");
    EXPECT_EQ(sandbox.Stored(kWallpaperValue), sandbox.program() + "wall-1024x768.bmp");
    // With four names, the first one is stored.
    Run("SetSystemWallpaper('four.bmp', 'x.bmp', 'y.bmp', 'z.bmp')");
    EXPECT_EQ(sandbox.Stored(kWallpaperValue), sandbox.program() + "four.bmp");
    // When none of the names exists, the function returns false.
    Run("pictureResult = SetSystemWallpaper('no-such.png', 'nor-this.png')");
    EXPECT_EQ(Global("pictureResult"), "false");
    Run("SetSystemScreenSaver('night.scr')");
    EXPECT_EQ(sandbox.Stored(kScreenSaverValue), sandbox.program() + "night.scr");
    // Two wallpaper calls succeeded; the failed one and the screen saver add no processes.
    EXPECT_EQ(sandbox.spawned.size(), 4u) << "two GNOME settings for each wallpaper";
}

TEST_F(DesktopScriptTest, MalformedNamesAndWrongArgumentsAreScriptErrors) {
    sandbox.AddProgramFile("a.txt", "a");
    std::filesystem::create_directories(sandbox.home() + "Music");
    // In the Lua source \255 and \192 each become a single byte of that value, one in the target
    // name and one in the resource name. The other three calls pass one name too few, a table, or
    // three names.
    Run("results = ''\n"
        "for _, call in ipairs({\n"
        "  function() SaveResourceIntoMyMusicFolder('a.txt', 'bad\\255name.txt') end,\n"
        "  function() SaveResourceIntoMyMusicFolder('a\\192.txt', 'fine.txt') end,\n"
        "  function() SaveResourceIntoMyMusicFolder('a.txt') end,\n"
        "  function() SetSystemScreenSaver({}) end,\n"
        "  function() SetSystemWallpaper('a', 'b', 'c') end,\n"
        "}) do\n"
        "  results = results .. tostring(pcall(call)) .. ' '\n"
        "end");
    EXPECT_EQ(Global("results"), "false false false false false ");
    // None of the failing calls left a file behind.
    EXPECT_TRUE(std::filesystem::is_empty(sandbox.home() + "Music"));
}

}  // namespace
