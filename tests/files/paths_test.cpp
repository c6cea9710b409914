#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "backend/os/paths.h"
#include "support/process_state.h"
#include "support/temp_dir.h"

using testing_support::TempDir;
using testing_support::WriteFile;

namespace {

class ResolvePathTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(dir.file("Data/Levels"));
        std::filesystem::create_directories(dir.file("Data/Scripts"));
        WriteFile(dir.file("Data/Levels/Level1.LUA"), "x");
        WriteFile(dir.file("Data/Levels/level2.lua"), "x");
        WriteFile(dir.file("Dup.txt"), "x");
        WriteFile(dir.file("DUP.txt"), "x");
    }
    TempDir dir;
};

TEST_F(ResolvePathTest, FindsTheEntryThatDiffersOnlyInCase) {
    struct Case {
        const char* asked;
        const char* expected;
    } cases[] = {
        {"Data/Levels/Level1.LUA", "Data/Levels/Level1.LUA"},
        {"data\\levels\\level1.lua", "Data/Levels/Level1.LUA"},
        {"DATA/LEVELS/LEVEL1.LUA", "Data/Levels/Level1.LUA"},
        {"data\\Levels/LEVEL2.Lua", "Data/Levels/level2.lua"},
        {"data\\levels\\", "Data/Levels/"},
        {"data/./levels/../SCRIPTS", "Data/./Levels/../Scripts"},
        // From the first level that matches nothing, the name stays as asked.
        {"data/levels/Missing.lua", "Data/Levels/Missing.lua"},
        {"data/NoSuch/level1.lua", "Data/NoSuch/level1.lua"},
        // An exact name wins; among case variants the first by name is taken.
        {"Dup.txt", "Dup.txt"},
        {"DUP.txt", "DUP.txt"},
        {"dup.TXT", "DUP.txt"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(backend::os::ResolvePath(dir.path() + c.asked), dir.path() + c.expected) << c.asked;
}

TEST_F(ResolvePathTest, RelativeNamesResolveAgainstTheCurrentFolder) {
    const testing_support::ScopedCurrentFolder current;
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    EXPECT_EQ(backend::os::ResolvePath("data\\LEVELS\\level1.lua"), "Data/Levels/Level1.LUA");
    EXPECT_EQ(backend::os::ResolvePath("new\\file.txt"), "new/file.txt");
    EXPECT_EQ(backend::os::ResolvePath(""), "");
}

std::string gSaveFolder;

// The program's own files are named exactly inside the save folder, whether they are
// there or not; elsewhere, and for a path that leaves the folder, the name is looked
// up ignoring case, as the game's data is, wherever it lies.
TEST_F(ResolvePathTest, InsideTheSaveFolderTheProgramsOwnFilesHaveExactNames) {
    std::filesystem::create_directories(dir.file("Save/data"));
    WriteFile(dir.file("Save/data/Bob_state.xml"), "x");
    struct Case {
        const char* folder;  // the save folder the hook gives
        const char* asked;
        const char* expected;
    } cases[] = {
        {"Save/", "Save/data/bob_state.xml", "Save/data/bob_state.xml"},
        {"Save/", "Save\\data\\bob_state.xml", "Save/data/bob_state.xml"},
        {"Save/", "Save/data/Bob_state.xml", "Save/data/Bob_state.xml"},
        {"Save/", "Save/DATA/bob_state.xml", "Save/DATA/bob_state.xml"},
        {"Save", "Save/data/bob_state.xml", "Save/data/bob_state.xml"},
        {"Save\\", "Save/data/bob_state.xml", "Save/data/bob_state.xml"},
        {"Save/data/", "Save/data", "Save/data"},
        // Outside it, or led out of it, the name is looked up.
        {"Save/", "data/levels/level1.lua", "Data/Levels/Level1.LUA"},
        {"Save/", "Save/../data/levels/level1.lua", "Save/../Data/Levels/Level1.LUA"},
        // No save folder.
        {nullptr, "Save/data/bob_state.xml", "Save/data/Bob_state.xml"},
        {"", "Save/data/bob_state.xml", "Save/data/Bob_state.xml"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.folder ? c.folder : "(none)") + " " + c.asked);
        gSaveFolder = c.folder && *c.folder ? dir.path() + c.folder : std::string();
        const backend::os::SaveFolderHook hook = [] { return gSaveFolder; };
        const testing_support::ScopedPathsSaveFolderHook inPlace(c.folder ? hook : nullptr);
        EXPECT_EQ(backend::os::ResolveOwnFilePath(dir.path() + c.asked), dir.path() + c.expected);
        EXPECT_EQ(backend::os::ResolvePath(dir.path() + "save/data/bob_state.xml"),
                  dir.path() + "Save/data/Bob_state.xml");
    }
    // A save folder relative to the current one: the program's own folder, as a fallback.
    const testing_support::ScopedCurrentFolder current;
    ASSERT_EQ(chdir(dir.file("Save").c_str()), 0);
    const testing_support::ScopedPathsSaveFolderHook inPlace([] { return std::string("./"); });
    EXPECT_EQ(backend::os::ResolveOwnFilePath("./data\\bob_state.xml"), "./data/bob_state.xml");
    EXPECT_EQ(backend::os::ResolvePath("./data\\bob_state.xml"), "./data/Bob_state.xml");
}

TEST(AppDataFolders, FollowTheXdgVariablesAndTheirDefaults) {
    const testing_support::ScopedEnvironment environment;
    TempDir dir;
    setenv("HOME", (dir.path() + "home").c_str(), 1);
    setenv("XDG_DATA_HOME", (dir.path() + "data").c_str(), 1);
    setenv("XDG_DATA_DIRS", ("relative/ignored:" + dir.path() + "shared:/usr/share").c_str(), 1);
    setenv("XDG_STATE_HOME", (dir.path() + "state").c_str(), 1);
    using backend::os::AppDataFolder;
    using backend::os::AppDataFolderPath;
    EXPECT_EQ(AppDataFolderPath(AppDataFolder::Roaming, false), dir.path() + "data/");
    EXPECT_EQ(AppDataFolderPath(AppDataFolder::Common, false), dir.path() + "shared/");
    EXPECT_EQ(AppDataFolderPath(AppDataFolder::Local, true), dir.path() + "state/");
    EXPECT_TRUE(std::filesystem::is_directory(dir.file("state"))) << "created when asked";
    EXPECT_FALSE(std::filesystem::exists(dir.file("data")));

    // Unset or relative variables fall back to the defaults below the home folder.
    setenv("XDG_DATA_HOME", "not/absolute", 1);
    unsetenv("XDG_STATE_HOME");
    unsetenv("XDG_DATA_DIRS");
    EXPECT_EQ(AppDataFolderPath(AppDataFolder::Roaming, false), dir.path() + "home/.local/share/");
    EXPECT_EQ(AppDataFolderPath(AppDataFolder::Local, false), dir.path() + "home/.local/state/");
    EXPECT_EQ(AppDataFolderPath(AppDataFolder::Common, false), "/usr/local/share/");
}

}  // namespace
