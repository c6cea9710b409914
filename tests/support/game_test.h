// The game's application in the test's process, started as the program starts it: in a
// game folder (the built one, or one a test makes from the repository's data), on a
// display and a clock of the test's own. Its players' files and logs go to a save folder
// the test gives, or else where the user's data folder of the environment says. The Lua
// helpers read the scripts' state; the HTML log's warning and error rows tell what the
// game complained of.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <lauxlib.h>
}

#include "Base/GameApp/GameApp.h"
#include "Tarrock/Resources/ResourceManager.h"
#include "Tarrock/Scripting/ScriptManager.h"
#include "platform/log/GameLog.h"
#include "platform/oak/oak_impl.h"
#include "support/fake_clock.h"
#include "support/fake_display.h"
#include "support/temp_dir.h"

namespace testing_support {

// Links entries of the repository's data folder (folders or files: "Texture",
// "Scripts/GameInit.lua") into the game folder's data folder, making the folders between.
inline void LinkGameData(const std::string& gameFolder, std::initializer_list<const char*> entries) {
    namespace fs = std::filesystem;
    const fs::path repo = fs::path(OAK_SOURCE_DIR) / "data";
    for (const char* entry : entries) {
        const fs::path link = fs::path(gameFolder) / "data" / entry;
        fs::create_directories(link.parent_path());
        fs::create_symlink(repo / entry, link);
    }
}

// Links the repository's whole data folder into the game folder's data folder, except the
// entries the test writes itself (paths under data: "Scripts/Levels/Study.lua"). The
// folders that lead to those are made, not linked, and their other entries are linked one
// by one; so whatever the game adds to its data (a script another one runs with dofile) is
// in the test's game too, and what the test writes never lands in the repository.
inline void LinkWholeGameData(const std::string& gameFolder, const std::vector<std::string>& own = {}) {
    namespace fs = std::filesystem;
    const fs::path repo = fs::path(OAK_SOURCE_DIR) / "data";
    std::vector<fs::path> ownPaths;
    for (const std::string& entry : own) ownPaths.push_back(fs::path(entry).lexically_normal());
    // Whether the relative path is one of the test's own, or a folder that holds one.
    auto isOwn = [&](const fs::path& relative) {
        return std::find(ownPaths.begin(), ownPaths.end(), relative) != ownPaths.end();
    };
    auto holdsOwn = [&](const fs::path& relative) {
        const std::string prefix = relative.generic_string() + "/";
        for (const fs::path& p : ownPaths)
            if (p.generic_string().rfind(prefix, 0) == 0) return true;
        return false;
    };
    std::vector<fs::path> folders = {fs::path()};
    fs::create_directories(fs::path(gameFolder) / "data");
    while (!folders.empty()) {
        const fs::path folder = folders.back();
        folders.pop_back();
        for (const fs::directory_entry& entry : fs::directory_iterator(repo / folder)) {
            const fs::path relative = folder / entry.path().filename();
            const fs::path target = fs::path(gameFolder) / "data" / relative;
            if (isOwn(relative)) continue;
            if (entry.is_directory() && holdsOwn(relative)) {
                fs::create_directories(target);
                folders.push_back(relative);
            } else {
                fs::create_symlink(entry.path(), target);
            }
        }
    }
    // The test's own entries in folders the repository lacks get their folders here.
    for (const fs::path& p : ownPaths) fs::create_directories((fs::path(gameFolder) / "data" / p).parent_path());
}

// The warning and error rows of an HTML log in the order they were written, or the rows of
// one kind ("Warning:" or "Error:"); each from its kind to the end of its cell, 400
// characters at the most.
inline std::vector<std::string> LogComplaints(const std::string& log, const std::string& kind = std::string()) {
    std::vector<std::size_t> starts;
    for (const std::string mark : {"Warning:", "Error:"}) {
        if (!kind.empty() && kind != mark) continue;
        const std::string marker = mark + "</FONT>";
        for (std::size_t at = log.find(marker); at != std::string::npos; at = log.find(marker, at + 1))
            starts.push_back(at);
    }
    std::sort(starts.begin(), starts.end());
    std::vector<std::string> rows;
    for (std::size_t at : starts) {
        const std::size_t end = log.find("</TD>", at);
        rows.push_back(log.substr(at, std::min<std::size_t>(end == std::string::npos ? 400 : end - at, 400)));
    }
    return rows;
}

class GameTest : public ::testing::Test {
protected:
    explicit GameTest(backend::os::DisplayInfo screens = FakeDisplay::Make({{1024, 768}}, 1024, 768))
        : display(std::move(screens)) {}

    void SetUp() override { previous = std::filesystem::current_path(); }
    void TearDown() override {
        EndGame();
        std::filesystem::current_path(previous);
    }

    // Ends the game, and the engine's cache of fonts and pictures with it: the cache
    // outlives the game, and a game started after it would draw its texts with the
    // textures of a GL context that has gone.
    void EndGame() {
        app.reset();
        Tarrock::CResourceManager::DestroyInstance();
    }

    // Starts the application in the game folder. With a save folder of the test's own, the
    // players' files, "app.ini" (a window) and "Log.html" go there, the log from its first
    // row on; without one, the application chooses its folder as the program does.
    void StartGame(const std::string& gameFolder, const std::string& ownSaveFolder = std::string()) {
        if (!ownSaveFolder.empty()) {
            WriteFile(ownSaveFolder + "app.ini", "[SYSTEM]\nWindowed=1\n");
            CGameLog::Instance()->SetFile(ownSaveFolder + "Log.html");
        }
        EndGame();
        std::filesystem::current_path(gameFolder);
        app.reset(new GameApp());
        oak = static_cast<OAK_Impl*>(app->mOak);
        oak->szAppPath = gameFolder;
        if (!ownSaveFolder.empty()) app->mSaveFolder = ownSaveFolder;
        saveFolder = app->mSaveFolder;
        ASSERT_TRUE(app->Init());
    }

    static Tarrock::CScriptManager* Scripts() { return Tarrock::CScriptManager::Instance(); }
    static void Run(const std::string& chunk) { Scripts()->RunString(chunk); }
    // The expression's value as Lua's tostring gives it; "<error: ...>" when it fails.
    static std::string Lua(const std::string& expression) {
        lua_State* L = Scripts()->GetState();
        if (luaL_dostring(L, ("return tostring(" + expression + ")").c_str()) != 0) {
            std::string error = lua_tostring(L, -1) ? lua_tostring(L, -1) : "?";
            lua_pop(L, 1);
            return "<error: " + error + ">";
        }
        std::string value = lua_tostring(L, -1) ? lua_tostring(L, -1) : "";
        lua_pop(L, 1);
        return value;
    }

    // The values of the Lua list the expression gives, each as tostring gives it; a single
    // "<error: ...>" when the expression fails or is no table.
    static std::vector<std::string> LuaList(const std::string& expression) {
        lua_State* L = Scripts()->GetState();
        const int top = lua_gettop(L);
        std::vector<std::string> values;
        if (luaL_dostring(L, ("return " + expression).c_str()) != 0 || !lua_istable(L, -1)) {
            const char* error = lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : "not a table";
            values.push_back(std::string("<error: ") + error + ">");
            lua_settop(L, top);
            return values;
        }
        const int list = lua_gettop(L);
        for (int i = 1; i <= static_cast<int>(lua_objlen(L, list)); ++i) {
            lua_getglobal(L, "tostring");
            lua_rawgeti(L, list, i);
            lua_call(L, 1, 1);
            values.push_back(lua_tostring(L, -1) ? lua_tostring(L, -1) : "");
            lua_pop(L, 1);
        }
        lua_settop(L, top);
        return values;
    }

    std::string Log() const { return ReadFile(saveFolder + "Log.html"); }

    FakeDisplay display;
    FakeClock clock;
    std::filesystem::path previous;
    std::unique_ptr<GameApp> app;
    OAK_Impl* oak = nullptr;
    // Where the game keeps its players' files and logs, once started.
    std::string saveFolder;
};

}  // namespace testing_support
