#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "backend/os/paths.h"
#include "desktop/desktop_sandbox.h"
#include "platform/os/SaveFolder.h"

using backend::os::UserFolder;
using backend::os::UserFolderPath;
using testing_support::DesktopSandbox;
using testing_support::WriteFile;

namespace {

class UserFoldersTest : public ::testing::Test {
protected:
    void UserDirs(const std::string& text) {
        std::filesystem::create_directories(sandbox.config());
        WriteFile(sandbox.config() + "user-dirs.dirs", text);
    }
    DesktopSandbox sandbox;
};

TEST_F(UserFoldersTest, WithoutTheDesktopsListTheUsualFoldersOfTheHomeApply) {
    EXPECT_EQ(UserFolderPath(UserFolder::Documents, false), sandbox.home() + "Documents/");
    EXPECT_EQ(UserFolderPath(UserFolder::Music, false), sandbox.home() + "Music/");
    EXPECT_EQ(UserFolderPath(UserFolder::Pictures, false), sandbox.home() + "Pictures/");
    EXPECT_FALSE(std::filesystem::exists(sandbox.home() + "Music")) << "not created unless asked";
    EXPECT_EQ(SpecialFolderPath(SPECIAL_FOLDER_MUSIC, true), sandbox.home() + "Music/");
    EXPECT_TRUE(std::filesystem::is_directory(sandbox.home() + "Music"));
    EXPECT_EQ(SpecialFolderPath(12345, true), "");
}

TEST_F(UserFoldersTest, EntriesOfTheDesktopsListAreReadAsTheShellWouldRead) {
    struct Case {
        const char* line;
        std::string expected;  // the pictures folder
    } cases[] = {
        {"XDG_PICTURES_DIR=\"$HOME/Bilder\"", sandbox.home() + "Bilder/"},
        {"XDG_PICTURES_DIR=\"/srv/art\"", "/srv/art/"},
        {"  XDG_PICTURES_DIR=\"$HOME/My \\\"Best\\\" Art\"", sandbox.home() + "My \"Best\" Art/"},
        {"XDG_PICTURES_DIR=\"$HOME\"", sandbox.home()},
        {"# XDG_PICTURES_DIR=\"/commented\"", sandbox.home() + "Pictures/"},
        {"XDG_PICTURES_DIR=\"relative/art\"", sandbox.home() + "Pictures/"},
        {"XDG_PICTURES_DIR=\"$HOME/unterminated", sandbox.home() + "Pictures/"},
        {"XDG_PICTURES_DIRECTORY=\"/other\"", sandbox.home() + "Pictures/"},
        {"XDG_PICTURES_DIR=\"/first\"\nXDG_PICTURES_DIR=\"/second\"", "/second/"},
    };
    for (const Case& c : cases) {
        UserDirs(std::string("XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n") + c.line + "\nXDG_MUSIC_DIR=\"$HOME/Tunes\"\n");
        EXPECT_EQ(UserFolderPath(UserFolder::Pictures, false), c.expected) << c.line;
        EXPECT_EQ(UserFolderPath(UserFolder::Music, false), sandbox.home() + "Tunes/") << c.line;
    }
}

}  // namespace
