/*
 * Tests the settings key store through CRegistryKey and the backend::os KeyStore functions, each
 * case in a fresh DesktopSandbox whose config folder holds the store file. The cases check where
 * the file lives and that key and value names match whatever their case. They also check what the
 * file holds after writes, how reads treat buffer size and zero bytes, and that lines the store
 * cannot parse are kept. A store that is too large, a folder, a FIFO or a device must be refused
 * and left unchanged.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <string>

#include "backend/os/key_store.h"
#include "backend/os/paths.h"
#include "desktop/desktop_sandbox.h"
#include "support/fifo_guard.h"
#include "platform/os/RegistryKey.h"

using testing_support::DesktopSandbox;
using testing_support::ReadFile;
using testing_support::WriteFile;

namespace {

class KeyStoreTest : public ::testing::Test {
protected:
    // Every case expects the store file at this path under the sandbox's configuration folder.
    std::string StoreFile() const { return sandbox.config() + "OakAdventure/registry.txt"; }
    DesktopSandbox sandbox;
};

TEST_F(KeyStoreTest, LivesInTheUsersConfigurationFolder) {
    EXPECT_EQ(backend::os::KeyStoreFile(), StoreFile());
    // With XDG_CONFIG_HOME unset for the rest of the case, the store falls back to .config under
    // the home folder.
    testing_support::ScopedEnv noConfig("XDG_CONFIG_HOME", nullptr);
    EXPECT_EQ(backend::os::KeyStoreFile(), sandbox.home() + ".config/OakAdventure/registry.txt");
}

TEST_F(KeyStoreTest, AKeyIsCreatedOnceAndOpenedAfterwards) {
    {
        CRegistryKey key("Control Panel\\Desktop");
        EXPECT_TRUE(key.IsOpened());
        EXPECT_TRUE(key.IsCreated());
    }
    CRegistryKey again("Control Panel\\Desktop");
    EXPECT_TRUE(again.IsOpened());
    EXPECT_FALSE(again.IsCreated());
    CRegistryKey otherCase("control panel\\DESKTOP");
    EXPECT_FALSE(otherCase.IsCreated()) << "key paths ignore case";
    // The file holds one section, in its first spelling: neither the second open nor the
    // differently cased one added another.
    EXPECT_EQ(ReadFile(StoreFile()), "[Control Panel\\Desktop]\n");
}

TEST_F(KeyStoreTest, WrittenTextsReadBackAndSurviveANewOpen) {
    {
        CRegistryKey key("Software\\Studio");
        EXPECT_TRUE(key.WriteString("Name", "first"));
        // Only the latest value is kept, under the first spelling of its name, as the file check
        // below shows.
        EXPECT_TRUE(key.WriteString("name", "second")) << "one value, whatever the case of its name";
        EXPECT_TRUE(key.WriteString("Other", ""));
    }
    CRegistryKey key("Software\\Studio");
    EXPECT_EQ(key.ReadString("NAME"), "second");
    EXPECT_EQ(key.ReadString("Other"), "");
    // A missing value and an empty one both read back as the empty string.
    EXPECT_EQ(key.ReadString("Missing"), "");
    CRegistryKey elsewhere("Software\\Else");
    EXPECT_EQ(elsewhere.ReadString("Name"), "") << "values belong to their key";
    // Here keys appear in the order they were first opened, and a key with no values still gets
    // its section line.
    EXPECT_EQ(ReadFile(StoreFile()), "[Software\\Studio]\nName=second\nOther=\n[Software\\Else]\n");
}

TEST_F(KeyStoreTest, TextsThatLookLikeTheFilesOwnLinesStayTexts) {
    // Each text holds a line break, a section header, an equals sign, a percent sign or control
    // characters, and each serves both as a name and as a value.
    const std::string texts[] = {
        "line\nbreak", "[Control Panel\\Desktop]", "a=b", "100%", "\r\n[Other]\nx=y", "tab\tand\x7f",
    };
    CRegistryKey key("Keys");
    for (const std::string& text : texts) {
        ASSERT_TRUE(key.WriteString(text, text));
        EXPECT_EQ(key.ReadString(text), text);
    }
    // One key, one line per value: nothing broke out into a key or value of its own.
    std::string file = ReadFile(StoreFile());
    // There is one line for the section and one per value, so six texts give seven line breaks and
    // no text's own break reached the file as one.
    EXPECT_EQ(std::count(file.begin(), file.end(), '\n'), 1 + static_cast<long>(std::size(texts))) << file;
    EXPECT_EQ(std::count(file.begin(), file.end(), '['), 1) << file;
    // Other is created here, so the text holding "[Other]" made no such section.
    CRegistryKey other("Other");
    EXPECT_TRUE(other.IsCreated());
}

TEST_F(KeyStoreTest, AReadTakesWhatFitsItsBufferAndStopsAtAZeroByte) {
    CRegistryKey key("Sizes");
    // Each row writes one text and names what a read must give: 254 characters with their
    // terminating zero fit, 255 and more give the empty string, and a zero byte ends the read at
    // ab.
    struct Case {
        std::string written, read;
    } cases[] = {
        {std::string(254, 'x'), std::string(254, 'x')},
        {std::string(255, 'x'), ""},  // with its terminating zero it does not fit: no cut-off text
        {std::string(1000, 'x'), ""},
        {std::string("ab\0cd", 5), "ab"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(key.WriteString("v", c.written));
        EXPECT_EQ(key.ReadString("v"), c.read) << c.written.size();
    }
}

TEST_F(KeyStoreTest, LinesTheStoreCannotReadAreKept) {
    std::filesystem::create_directories(sandbox.config() + "OakAdventure");
    // A comment line and a line without an equals sign sit in or before the key's section and must
    // come through unchanged.
    WriteFile(StoreFile(), "# a note\n[Keep]\nnot a value\nv=1\n");
    CRegistryKey key("Keep");
    // The file already held a [Keep] section, so the key is opened, not created.
    EXPECT_FALSE(key.IsCreated());
    EXPECT_EQ(key.ReadString("v"), "1");
    EXPECT_TRUE(key.WriteString("w", "2"));
    // The new value is appended after the last line of its key.
    EXPECT_EQ(ReadFile(StoreFile()), "# a note\n[Keep]\nnot a value\nv=1\nw=2\n");
}

TEST_F(KeyStoreTest, AStoreThatCannotBeReadIsNeitherUsedNorOverwritten) {
    std::filesystem::create_directories(sandbox.config() + "OakAdventure");
    // Far larger than any settings file of ours.
    const std::string huge = "[Big]\n" + std::string(5 * 1024 * 1024, 'x') + "\n";
    WriteFile(StoreFile(), huge);
    {
        CRegistryKey key("Big");
        EXPECT_FALSE(key.IsOpened());
        EXPECT_FALSE(key.WriteString("v", "1"));
        EXPECT_EQ(key.ReadString("v"), "");
    }
    // The file is byte for byte what was written, so the failed open and write left it alone.
    EXPECT_EQ(ReadFile(StoreFile()), huge);

    std::filesystem::remove(StoreFile());
    // A directory now stands at the store's path.
    std::filesystem::create_directories(StoreFile());
    CRegistryKey key("Folder");
    EXPECT_FALSE(key.IsOpened());
    EXPECT_FALSE(key.WriteString("v", "1"));
    EXPECT_TRUE(std::filesystem::is_directory(StoreFile()));
}

// A FIFO or a device in the store's place is a store that cannot be read: refused at
// once, never waited on, and left as it is.
TEST_F(KeyStoreTest, AStoreThatIsNoRegularFileIsRefusedAtOnce) {
    std::filesystem::create_directories(sandbox.config() + "OakAdventure");
    const std::string fifo = sandbox.file("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& target : {fifo, std::string("/dev/null")}) {
        SCOPED_TRACE(target);
        std::filesystem::remove(StoreFile());
        std::filesystem::create_symlink(target, StoreFile());
        // The three backend calls are made inside WithoutBlocking, which is given the FIFO's path.
        testing_support::WithoutBlocking({fifo}, [&] {
            std::string text;
            EXPECT_FALSE(backend::os::KeyStoreRead("Key", "v", &text));
            // Starts true, so the check below proves the failed create sets it to false.
            bool created = true;
            EXPECT_FALSE(backend::os::KeyStoreCreateKey("Key", &created));
            EXPECT_FALSE(created);
            EXPECT_FALSE(backend::os::KeyStoreWrite("Key", "v", "1"));
        });
        // The link itself is still in place after all three calls.
        EXPECT_TRUE(std::filesystem::is_symlink(StoreFile()));
    }
}

}  // namespace
