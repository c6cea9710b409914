/*
 * Tests where the Documents, Music and Pictures folders are found. The desktop's user-dirs.dirs
 * list in the sandbox's config folder is used when it has a usable entry; otherwise the usual
 * folder names under home apply. UserFolderPath and SpecialFolderPath give paths ending in a slash
 * and create the folder only when asked. The last case puts things that are no regular file where
 * the list goes, and checks that lookup and CopyIntoSpecialFolder still go ahead with the
 * defaults.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "Tarrock/System/Desktop.h"
#include "backend/os/paths.h"
#include "desktop/desktop_sandbox.h"
#include "platform/os/SaveFolder.h"
#include "support/fifo_guard.h"
#include "support/socket_file.h"

using backend::os::UserFolder;
using backend::os::UserFolderPath;
using testing_support::DesktopSandbox;
using testing_support::ReadFile;
using testing_support::WriteFile;

namespace {

// A file the test holds open until the case ends.
struct HeldOpen {
    // Takes the descriptor as given; a negative one, from a failed open, is never closed.
    explicit HeldOpen(int descriptor) : fd(descriptor) {}
    ~HeldOpen() {
        if (fd >= 0) close(fd);
    }
    // Copying is forbidden, so the descriptor is closed only once.
    HeldOpen(const HeldOpen&) = delete;
    HeldOpen& operator=(const HeldOpen&) = delete;
    int fd;
};

class UserFoldersTest : public ::testing::Test {
protected:
    // Replaces the whole list with the given text, creating the config folder first.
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
    // Passing true creates the folder, as the next check shows.
    EXPECT_EQ(SpecialFolderPath(SPECIAL_FOLDER_MUSIC, true), sandbox.home() + "Music/");
    EXPECT_TRUE(std::filesystem::is_directory(sandbox.home() + "Music"));
    // An unknown folder number gives the empty string.
    EXPECT_EQ(SpecialFolderPath(12345, true), "");
}

TEST_F(UserFoldersTest, EntriesOfTheDesktopsListAreReadAsTheShellWouldRead) {
    // Each row is one line of the list and the Pictures folder it should give. $HOME at the start
    // is replaced by the home folder, leading spaces are skipped, escaped quotes become plain
    // ones, and a slash is added at the end. $HOME alone gives the home folder itself. A comment,
    // a path neither absolute nor from $HOME, a missing closing quote or a longer variable name is
    // ignored, and the default applies. Of two entries, the later one wins.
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
        // Each list has valid lines before and after the row's line, so a bad line must not stop
        // the Music line after it from being read.
        UserDirs(std::string("XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n") + c.line + "\nXDG_MUSIC_DIR=\"$HOME/Tunes\"\n");
        EXPECT_EQ(UserFolderPath(UserFolder::Pictures, false), c.expected) << c.line;
        EXPECT_EQ(UserFolderPath(UserFolder::Music, false), sandbox.home() + "Tunes/") << c.line;
    }
}

// What can stand where the desktop's list of folders goes, none of it a file: the list is
// passed over as a missing one is, at once, and the folders' defaults apply; a copy into
// one of them is made there.
TEST_F(UserFoldersTest, NoFileInTheListsPlaceIsPassedOverWithoutWaiting) {
    sandbox.AddProgramFile("extras/art.png", "picture");
    const std::string list = sandbox.config() + "user-dirs.dirs";
    const std::string elsewhere = sandbox.file("elsewhere");
    std::filesystem::create_directories(elsewhere);
    struct Case {
        const char* what;
        // Puts it in place; what it returns is held open until the case ends.
        std::function<std::shared_ptr<void>()> make;
    } cases[] = {
        {"a FIFO", [&] { return mkfifo(list.c_str(), 0600) == 0 ? std::make_shared<int>(0) : nullptr; }},
        {"a FIFO with a reader",
         [&]() -> std::shared_ptr<void> {
             if (mkfifo(list.c_str(), 0600) != 0) return nullptr;
             // Opening a FIFO read-only with O_NONBLOCK returns at once instead of waiting for a
             // writer.
             auto reader = std::make_shared<HeldOpen>(open(list.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
             return reader->fd < 0 ? nullptr : reader;
         }},
        {"a FIFO with a writer that never writes",
         [&]() -> std::shared_ptr<void> {
             if (mkfifo(list.c_str(), 0600) != 0) return nullptr;
             // On Linux, opening a FIFO for both reading and writing does not wait; this
             // descriptor is the writer that never writes.
             auto writer = std::make_shared<HeldOpen>(open(list.c_str(), O_RDWR | O_CLOEXEC));
             return writer->fd < 0 ? nullptr : writer;
         }},
        {"a link to a FIFO",
         [&]() -> std::shared_ptr<void> {
             const std::string fifo = elsewhere + "/fifo";
             // The link sits in the list's place, and the FIFO it points to sits in the elsewhere
             // folder.
             if (mkfifo(fifo.c_str(), 0600) != 0 || symlink(fifo.c_str(), list.c_str()) != 0) return nullptr;
             return std::make_shared<int>(0);
         }},
        {"a socket",
         [&]() -> std::shared_ptr<void> {
             // The socket is kept only when bound; a failed bind makes the case count as not made.
             auto socket = std::make_shared<testing_support::SocketFile>(list);
             return socket->Bound() ? socket : nullptr;
         }},
        {"a folder", [&] { return std::filesystem::create_directory(list) ? std::make_shared<int>(0) : nullptr; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from an empty Pictures folder, no FIFO in the elsewhere folder, and
        // nothing in the list's place.
        std::filesystem::remove_all(sandbox.home() + "Pictures");
        std::filesystem::create_directories(sandbox.home() + "Pictures");
        std::filesystem::remove_all(elsewhere + "/fifo");
        std::filesystem::create_directories(sandbox.config());
        std::filesystem::remove_all(list);
        // Held until the case ends, so an open descriptor or bound socket stays in place during
        // the lookup and copy.
        std::shared_ptr<void> held = c.make();
        ASSERT_TRUE(held) << "could not be made";
        std::string folder;
        // Starts as Failed, so only a real copy passes the check below.
        ECopyResult copied = ECopyResult::Failed;
        // A reader held up by the writer that never writes goes on once the writer is gone.
        testing_support::WithoutBlocking(
            {list, elsewhere + "/fifo"},
            [&] {
                folder = UserFolderPath(UserFolder::Pictures, false);
                copied = CopyIntoSpecialFolder("extras/art.png", "art.png", SPECIAL_FOLDER_PICTURES);
            },
            10, [&] { held.reset(); });
        EXPECT_EQ(folder, sandbox.home() + "Pictures/");
        EXPECT_EQ(copied, ECopyResult::Copied);
        EXPECT_EQ(ReadFile(sandbox.home() + "Pictures/art.png"), "picture");
        struct stat st;
        EXPECT_EQ(lstat(list.c_str(), &st), 0) << "what stood there is gone";
    }
    // Clears what the last case left in the list's place.
    std::filesystem::remove_all(list);
}

}  // namespace
