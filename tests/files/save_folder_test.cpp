/*
 * Checks how a save folder is chosen on Linux. The three candidates come from XDG_DATA_HOME,
 * XDG_DATA_DIRS and XDG_STATE_HOME and are tried in that order, with the backslashed sub-path
 * turned into slash-separated folders. Each test points the variables at temp folders that either
 * can be created or lie below a regular file, so usability never depends on permissions. When no
 * candidate works, the caller's fallback comes back and the log gets a warning. MakeSaveFolder and
 * TestFolderWritable are also checked on their own.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "platform/os/SaveFolder.h"
#include "support/process_state.h"
#include "support/temp_dir.h"

using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

namespace {

const char kSubPath[] = "Karvo Game Studios\\Gloamfall\\SE\\";

// Three candidate folders, each either writable or below a regular file (which
// no one can write to, not even root). The candidates are named by the environment,
// and a warning goes to the program's log: both are the test's own.
class SaveFolderTest : public ::testing::Test {
protected:
    // Every Unusable path runs through this regular file, so no folder below it can be created,
    // whoever runs the test.
    void SetUp() override { WriteFile(dir.file("plain-file"), "x"); }
    std::string Usable(const char* name) { return dir.path() + name; }
    std::string Unusable(const char* name) { return dir.path() + "plain-file/" + name; }
    void Candidates(const std::string& roaming, const std::string& common, const std::string& local) {
        setenv("XDG_DATA_HOME", roaming.c_str(), 1);
        setenv("XDG_DATA_DIRS", common.c_str(), 1);
        setenv("XDG_STATE_HOME", local.c_str(), 1);
    }
    testing_support::ScopedEnvironment environment;
    TempDir dir;
    testing_support::ScopedGameLog programsLog;
};

TEST_F(SaveFolderTest, TakesTheFirstWritableCandidateInOrder) {
    struct Case {
        bool roaming, common, local;
        const char* expected;
    } cases[] = {
        {true, true, true, "roaming"},
        {false, true, true, "common"},
        {false, false, true, "local"},
    };
    for (const Case& c : cases) {
        // A candidate is taken only if every earlier one fails: with roaming unusable and common
        // usable the common folder wins, even though local works too.
        Candidates(c.roaming ? Usable("roaming") : Unusable("roaming"),
                   c.common ? Usable("common") : Unusable("common"), c.local ? Usable("local") : Unusable("local"));
        std::string folder = ChooseSaveFolder(kSubPath, ".");
        // The sub-path's backslashes come back as slashes, and the result ends in a separator.
        EXPECT_EQ(folder, dir.path() + c.expected + "/Karvo Game Studios/Gloamfall/SE/") << c.expected;
        EXPECT_TRUE(std::filesystem::is_directory(folder));
        EXPECT_FALSE(std::filesystem::exists(folder + "writetest.dat")) << "the test file is removed";
    }
}

TEST_F(SaveFolderTest, WithoutAWritableCandidateTheFallbackGetsASeparatorAndTheLogAWarning) {
    Candidates(Unusable("a"), Unusable("b"), Unusable("c"));
    {
        const testing_support::ScopedCurrentFolder current;
        ASSERT_EQ(chdir(dir.path().c_str()), 0);
        // The fallback "." gains a trailing slash, "saves/" already has one and stays as it is,
        // and an empty fallback stays empty rather than becoming "/".
        EXPECT_EQ(ChooseSaveFolder(kSubPath, "."), "./");
        EXPECT_EQ(ChooseSaveFolder(kSubPath, "saves/"), "saves/");
        EXPECT_EQ(ChooseSaveFolder(kSubPath, ""), "");
    }
    // No engine has a save folder yet: the warning goes to the current folder's log.
    std::string log = ReadFile(dir.file("Log.html"));
    EXPECT_NE(log.find("Warning:</FONT>\r\n\t\t</STRONG></FONT>Unable to find suitable folder to save data."),
              std::string::npos)
        << log;
}

TEST_F(SaveFolderTest, MakeSaveFolderAddsTheMissingSeparatorAndCreatesEveryLevel) {
    Candidates(Usable("roaming"), Usable("common"), Usable("local"));
    EXPECT_EQ(MakeSaveFolder(SAVE_FOLDER_APPDATA, "Studio/Game"), dir.path() + "roaming/Studio/Game/");
    EXPECT_TRUE(std::filesystem::is_directory(dir.file("roaming/Studio/Game")));
    EXPECT_EQ(MakeSaveFolder(SAVE_FOLDER_LOCAL_APPDATA, "One\\Two\\"), dir.path() + "local/One/Two/");
    EXPECT_TRUE(std::filesystem::is_directory(dir.file("local/One/Two")));
    EXPECT_EQ(MakeSaveFolder(7, kSubPath), "") << "a folder the system cannot name";

    EXPECT_TRUE(TestFolderWritable(dir.path()));
    // A path below a regular file and a folder that does not exist both count as not writable.
    EXPECT_FALSE(TestFolderWritable(dir.path() + "plain-file/"));
    EXPECT_FALSE(TestFolderWritable(dir.path() + "missing/"));
}

}  // namespace
