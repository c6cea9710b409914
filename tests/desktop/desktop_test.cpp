/*
 * Tests the desktop integration: choosing a wallpaper file by desktop shape, recording it in the
 * key store and handing it to gsettings, registering or starting screen savers, copying program
 * files into the user's special folders, and logging failures with their reasons. Each fixture
 * owns a DesktopSandbox, which points HOME and the XDG variables at a temporary folder and hooks
 * the display size and program folder. It also records spawned commands instead of running them.
 * The display hook reads sandbox.width and sandbox.height on every call, so a test sets them
 * before the call it checks. The picture tests also start the core, because the two-picture
 * wallpaper form loads a texture.
 */
#include <SDL.h>
#include <sys/stat.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Tarrock/System/Desktop.h"
#include "desktop/desktop_sandbox.h"
#include "framework/Engine/Engine.h"
#include "platform/os/SaveFolder.h"
#include "platform/utils/TextUtils.h"
#include "support/core_fixture.h"
#include "support/image_files.h"
#include "support/socket_file.h"

using testing_support::DesktopSandbox;
using testing_support::ReadFile;
using testing_support::WriteFile;
using Args = std::vector<std::string>;

namespace {

// The whole URI is one element of the expected arguments, so spaces or ampersands in it must not
// split it into more arguments.
Args GnomeSetting(const char* key, const std::string& uri) {
    return {"gsettings", "set", "org.gnome.desktop.background", key, uri};
}

// Each test gets a fresh sandbox, so the hooks, environment and spawn record never carry over from
// one test to the next.
class DesktopTest : public ::testing::Test {
protected:
    DesktopSandbox sandbox;
};

// Read from the table: exactly 1024x768 keeps its own suffix, 800x600 and smaller sizes such as
// 640x480 get -800x600, and the other 4:3 sizes from 1152x864 to 1600x1200 get -1280x960. Every
// other shape, including 5:4, 16:9, 16:10 and even 0x0, falls to -1280x800.
TEST_F(DesktopTest, TheDesktopsShapeChoosesTheWallpapersSuffix) {
    struct Case {
        int width, height;
        const char* suffix;
    } cases[] = {
        {1024, 768, "-1024x768.bmp"}, {800, 600, "-800x600.bmp"},   {640, 480, "-800x600.bmp"},
        {1152, 864, "-1280x960.bmp"}, {1280, 960, "-1280x960.bmp"}, {1400, 1050, "-1280x960.bmp"},
        {1600, 1200, "-1280x960.bmp"}, {1280, 1024, "-1280x800.bmp"}, {1920, 1080, "-1280x800.bmp"},
        {1280, 800, "-1280x800.bmp"}, {0, 0, "-1280x800.bmp"},
    };
    for (const Case& c : cases) EXPECT_STREQ(WallpaperSuffix(c.width, c.height), c.suffix) << c.width << "x" << c.height;
}

TEST_F(DesktopTest, OneNameWallpaperIsRecordedAndHandedToGnomeAsOneArgument) {
    sandbox.width = 1600;
    sandbox.height = 1200;
    // With a 1600x1200 desktop, the suffix -1280x960.bmp is appended to the bare name, and the
    // backslash in the requested name maps to the folder separator.
    const std::string picture = sandbox.AddProgramFile("Wall Papers/Autumn & Co-1280x960.bmp", "BM");
    SetSystemWallpaper("Wall Papers\\Autumn & Co");

    EXPECT_EQ(sandbox.Stored(kWallpaperValue), picture);
    // The stored value is the plain path, while the URI percent-encodes the space as %20 and the
    // ampersand as %26.
    std::string uri = "file://" + sandbox.program() + "Wall%20Papers/Autumn%20%26%20Co-1280x960.bmp";
    // Two calls are expected, in this order: the light key and then the dark key, both with the
    // same URI.
    EXPECT_EQ(sandbox.spawned, (std::vector<Args>{GnomeSetting("picture-uri", uri), GnomeSetting("picture-uri-dark", uri)}));
}

TEST_F(DesktopTest, WithoutGnomeOrGsettingsTheWallpaperIsStillRecorded) {
    sandbox.AddProgramFile("wall-1024x768.bmp", "BM");
    {
        // This override lasts only for the braces; afterwards the sandbox's GNOME value is back.
        testing_support::ScopedEnv kde("XDG_CURRENT_DESKTOP", "KDE");
        SetSystemWallpaper("wall");
        EXPECT_TRUE(sandbox.spawned.empty()) << "only GNOME's own setting is used";
        EXPECT_EQ(sandbox.Stored(kWallpaperValue), sandbox.program() + "wall-1024x768.bmp");
    }
    // Removing the store means the check below proves the second call wrote the value again,
    // rather than finding the first call's value.
    std::filesystem::remove(sandbox.config() + "OakAdventure/registry.txt");
    // The spawner now reports failure, yet both gsettings calls are still attempted and the value
    // is still recorded.
    sandbox.spawnSucceeds = false;  // no gsettings on this machine
    SetSystemWallpaper("wall");
    EXPECT_EQ(sandbox.spawned.size(), 2u);
    EXPECT_EQ(sandbox.Stored(kWallpaperValue), sandbox.program() + "wall-1024x768.bmp");
}

TEST_F(DesktopTest, AMissingWallpaperFileChangesNothing) {
    SetSystemWallpaper("absent");
    // The four-name form with none of its files present behaves like the missing single name: no
    // spawn and no key written.
    SetSystemWallpaper("a.bmp", "b.bmp", "c.bmp", "d.bmp");
    EXPECT_TRUE(sandbox.spawned.empty());
    EXPECT_EQ(sandbox.Stored(kWallpaperValue), "<none>");
}

// The four names follow the same order as the suffix groups: 1024x768, 800x600, the other 4:3
// sizes, then everything else. So 2560x1440 takes the fourth name.
TEST_F(DesktopTest, FourNamesOneForEachShapeOfDesktop) {
    for (const char* name : {"w1024.bmp", "w800.bmp", "w1280.bmp", "wide.bmp"}) sandbox.AddProgramFile(name, "BM");
    struct Case {
        int width, height;
        const char* chosen;
    } cases[] = {
        {1024, 768, "w1024.bmp"}, {800, 600, "w800.bmp"}, {1600, 1200, "w1280.bmp"}, {1280, 1024, "wide.bmp"},
        {2560, 1440, "wide.bmp"},
    };
    for (const Case& c : cases) {
        sandbox.width = c.width;
        sandbox.height = c.height;
        SetSystemWallpaper("w1024.bmp", "w800.bmp", "w1280.bmp", "wide.bmp");
        EXPECT_EQ(sandbox.Stored(kWallpaperValue), sandbox.program() + c.chosen) << c.width << "x" << c.height;
    }
}

// Files ending in .scr are registered, and so is an upper-case .EXE. Only a lower-case .exe is
// started, and it is not registered.
TEST_F(DesktopTest, AScreenSaverIsRegisteredAndOnlyAnExeIsStarted) {
    const std::string saver = sandbox.AddProgramFile("Savers/Night Sky.scr", "saver");
    const std::string upper = sandbox.AddProgramFile("Savers/Stars.EXE", "saver");
    const std::string program = sandbox.AddProgramFile("My Savers/run saver.exe", "program");

    SetSystemScreenSaver("Savers\\Night Sky.scr");
    EXPECT_EQ(sandbox.Stored(kScreenSaverValue), saver);
    SetSystemScreenSaver("Savers/Stars.EXE");
    EXPECT_EQ(sandbox.Stored(kScreenSaverValue), upper) << "only a lower-case exe is run";
    EXPECT_TRUE(sandbox.spawned.empty());

    SetSystemScreenSaver("My Savers\\run saver.exe");
    EXPECT_EQ(sandbox.spawned, (std::vector<Args>{{program}})) << "the path with spaces is one argument";
    EXPECT_EQ(sandbox.Stored(kScreenSaverValue), upper) << "a started program is not registered";

    SetSystemScreenSaver("Savers/missing.scr");
    EXPECT_EQ(sandbox.Stored(kScreenSaverValue), upper) << "a missing file leaves the setting as it was";
}

TEST_F(DesktopTest, CopiesGoIntoEachUserFolderAndReplaceAFileOfThatName) {
    sandbox.AddProgramFile("extras/art.png", "picture");
    struct Case {
        int identifier;
        const char* folder;
    } cases[] = {
        {SPECIAL_FOLDER_DOCUMENTS, "Documents"},
        {SPECIAL_FOLDER_MUSIC, "Music"},
        {SPECIAL_FOLDER_PICTURES, "Pictures"},
    };
    for (const Case& c : cases) {
        const std::string folder = sandbox.home() + c.folder + "/";
        std::filesystem::create_directories(folder);
        // A file of the same name already exists, so the copy must replace it.
        WriteFile(folder + "art copy.png", "old");
        EXPECT_EQ(CopyIntoSpecialFolder("extras\\art.png", "art copy.png", c.identifier), ECopyResult::Copied);
        EXPECT_EQ(ReadFile(folder + "art copy.png"), "picture") << c.folder;
        // Exactly one entry remains in the folder, so no temporary file left beside the target
        // would go unnoticed.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1) << "no temporary file stays";
    }
}

TEST_F(DesktopTest, ACopyThatCannotBeMadeLeavesEverythingAsItWas) {
    sandbox.AddProgramFile("song.ogg", "music");
    // The Music folder does not exist yet, and the copy must fail without creating it.
    EXPECT_EQ(CopyIntoSpecialFolder("song.ogg", "song.ogg", SPECIAL_FOLDER_MUSIC), ECopyResult::Failed)
        << "the user's folder is not created";
    EXPECT_FALSE(std::filesystem::exists(sandbox.home() + "Music"));

    std::filesystem::create_directories(sandbox.home() + "Music");
    WriteFile(sandbox.home() + "Music/song.ogg", "kept");
    // A missing source fails before touching the existing target, which keeps its content.
    EXPECT_EQ(CopyIntoSpecialFolder("missing.ogg", "song.ogg", SPECIAL_FOLDER_MUSIC), ECopyResult::Failed);
    EXPECT_EQ(ReadFile(sandbox.home() + "Music/song.ogg"), "kept");
    // An identifier that names no special folder gives NoFolder, not Failed.
    EXPECT_EQ(CopyIntoSpecialFolder("song.ogg", "song.ogg", 12345), ECopyResult::NoFolder);

    // Only a regular file is copied; a pipe in its place does not stall the game.
    ASSERT_EQ(mkfifo((sandbox.program() + "pipe.ogg").c_str(), 0600), 0);
    // A directory with a file's name is refused just like the pipe.
    std::filesystem::create_directories(sandbox.program() + "folder.ogg");
    for (const char* source : {"pipe.ogg", "folder.ogg"})
        EXPECT_EQ(CopyIntoSpecialFolder(source, "song.ogg", SPECIAL_FOLDER_MUSIC), ECopyResult::Failed) << source;
    EXPECT_EQ(ReadFile(sandbox.home() + "Music/song.ogg"), "kept");
}

// A copy or a setting that cannot be saved tells the log where and why: a script that
// asked for it cannot, and the player's folder may hold someone's pipe or socket.
TEST_F(DesktopTest, ACopyOrASettingThatCannotBeSavedIsNamedInTheLogWithItsReason) {
    sandbox.AddProgramFile("art.png", "picture");
    const std::string pictures = sandbox.home() + "Pictures/";
    std::filesystem::create_directories(pictures);
    ASSERT_EQ(mkfifo((pictures + "piped.png").c_str(), 0600), 0);
    // A bound Unix socket at the target path gives the second kind of non-regular file; the assert
    // makes sure the socket case really tests something.
    testing_support::SocketFile socket(pictures + "socket.png");
    ASSERT_TRUE(socket.Bound());
    // Each message has the form "Can't save a copy of <source> as <full target path>: <reason>". A
    // missing folder adds the system's error text for ENOENT.
    const struct {
        const char* target;
        int folder;
        ECopyResult result;
        std::string logged;
    } cases[] = {
        {"piped.png", SPECIAL_FOLDER_PICTURES, ECopyResult::Failed,
         "Can't save a copy of art.png as " + pictures + "piped.png: not a regular file"},
        {"socket.png", SPECIAL_FOLDER_PICTURES, ECopyResult::Failed,
         "Can't save a copy of art.png as " + pictures + "socket.png: not a regular file"},
        {"art.png", SPECIAL_FOLDER_MUSIC, ECopyResult::Failed,
         "Can't save a copy of art.png as " + sandbox.home() + "Music/art.png: can't create a file in the folder: " +
             std::strerror(ENOENT)},
        {"art.png", 12345, ECopyResult::NoFolder, "No user folder to copy art.png into; nothing is copied."},
    };
    // The log only grows, so each search covers every earlier case too; SCOPED_TRACE names the
    // expected message in any failure.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.logged);
        EXPECT_EQ(CopyIntoSpecialFolder("art.png", c.target, c.folder), c.result);
        EXPECT_NE(sandbox.Log().find(c.logged), std::string::npos) << sandbox.Log();
    }
    // lstat, unlike stat, does not follow links, so these checks look at the entries themselves
    // and show that the pipe and the socket were not replaced.
    struct stat st;
    EXPECT_TRUE(lstat((pictures + "piped.png").c_str(), &st) == 0 && S_ISFIFO(st.st_mode));
    EXPECT_TRUE(lstat((pictures + "socket.png").c_str(), &st) == 0 && S_ISSOCK(st.st_mode));

    // The user's settings: a pipe where the key store goes.
    sandbox.AddProgramFile("wall-1024x768.bmp", "BM");
    const std::string store = sandbox.config() + "OakAdventure/registry.txt";
    std::filesystem::create_directories(sandbox.config() + "OakAdventure");
    // A pipe takes the key store's place, so writing the setting must fail and be logged instead
    // of blocking.
    ASSERT_EQ(mkfifo(store.c_str(), 0600), 0);
    SetSystemWallpaper("wall");
    EXPECT_NE(sandbox.Log().find("Can't write the setting Wallpaper of Control Panel\\Desktop into the key store " +
                                 store + ": not a regular file"),
              std::string::npos)
        << sandbox.Log();
    EXPECT_TRUE(lstat(store.c_str(), &st) == 0 && S_ISFIFO(st.st_mode));
}

// Documents/sub is created so that a slashed name would find a real folder if it got through. The
// absolute path points at the real .bashrc in the sandbox home.
TEST_F(DesktopTest, TargetsThatAreNotBareFileNamesAreRefused) {
    sandbox.AddProgramFile("payload.txt", "payload");
    std::filesystem::create_directories(sandbox.home() + "Documents/sub");
    const std::string bashrc = sandbox.home() + ".bashrc";
    WriteFile(bashrc, "mine");
    const std::string hostile[] = {
        "../.bashrc",
        "..\\.bashrc",
        "..",
        ".",
        "",
        "sub/x.txt",
        "sub\\x.txt",
        bashrc,
        "/tmp/x.txt",
        "line\nbreak.txt",
        std::string("a.txt\0/../../.bashrc", 20),
    };
    for (const std::string& target : hostile) {
        EXPECT_FALSE(IsBareFileName(target)) << target;
        EXPECT_EQ(CopyIntoSpecialFolder("payload.txt", target, SPECIAL_FOLDER_DOCUMENTS), ECopyResult::RefusedTarget)
            << target;
    }
    EXPECT_EQ(ReadFile(bashrc), "mine");
    EXPECT_FALSE(std::filesystem::exists(sandbox.home() + "Documents/sub/x.txt"));
    EXPECT_NE(sandbox.Log().find("is not a bare file name; nothing is copied."), std::string::npos);

    // Leading or inner dots, spaces and non-ASCII UTF-8 bytes are all allowed, as long as the name
    // is not a path or a dot entry.
    for (const char* fine : {"notes.txt", "..hidden", "a..b", "name with spaces", "\xC3\xA9t\xC3\xA9.txt"}) {
        EXPECT_TRUE(IsBareFileName(fine)) << fine;
        EXPECT_EQ(CopyIntoSpecialFolder("payload.txt", fine, SPECIAL_FOLDER_DOCUMENTS), ECopyResult::Copied) << fine;
    }
}

TEST_F(DesktopTest, ExeFolderEndsWithItsSeparator) {
    // Empty hooks make the real folder lookup run. The old hooks are put back before the checks,
    // so the sandbox destructor restores what it expects.
    SDesktopHooks real = SetDesktopHooks(SDesktopHooks());
    const std::string folder = GetExeFolder();
    const std::u16string wide = GetExeFolderW();
    SetDesktopHooks(real);
    // The expected value is the canonical folder of the running test binary, with a trailing
    // slash.
    EXPECT_EQ(folder, std::filesystem::canonical("/proc/self/exe").parent_path().string() + "/");
    EXPECT_EQ(Tarrock::WideToUtf8(wide), folder);
}

// The two-picture form loads the picture as a texture and saves it as a BMP file.
class PictureWallpaperTest : public testing_support::CoreFixture {
protected:
    void SetUp() override {
        CoreFixture::SetUp();
        // The picture tests need the core started, because the two-picture wallpaper form loads a
        // texture.
        Initiate();
    }
    // A 3x2 picture whose pixels tell where they are.
    std::string AddPicture(const std::string& name, std::uint32_t base) {
        const std::string path = sandbox.file(name);
        // Pixel (x, y) holds base + (y*3+x)*0x10 with full alpha. For example, base 0x102030 at
        // (2,1) is index 5, which gives 0x102080.
        WriteFile(path, testing_support::EncodeImage(testing_support::FileKind::Png, 3, 2, [base](int x, int y) {
                      return 0xFF000000u | (base + static_cast<std::uint32_t>(y * 3 + x) * 0x10);
                  }));
        return path;
    }
    // The BMP's pixels as 0xRRGGBB, row after row.
    std::vector<std::uint32_t> ReadBmp(const std::string& path, int* w, int* h) {
        std::vector<std::uint32_t> pixels;
        SDL_Surface* loaded = SDL_LoadBMP(path.c_str());
        // On load failure the vector is empty and w and h are left untouched, so the caller's size
        // assert catches it.
        if (!loaded) return pixels;
        // Converting to ARGB8888 makes every pixel one uint32 with RGB in the low 24 bits,
        // whatever depth the BMP was saved in.
        SDL_Surface* s = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0);
        SDL_FreeSurface(loaded);
        *w = s->w;
        *h = s->h;
        for (int y = 0; y < s->h; ++y)
            for (int x = 0; x < s->w; ++x)
                pixels.push_back(
                    reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(s->pixels) + y * s->pitch)[x] & 0xFFFFFF);
        SDL_FreeSurface(s);
        return pixels;
    }
    DesktopSandbox sandbox;
};

// A 1280x960 desktop takes the first picture and a 1920x1080 desktop the second. The BMP keeps the
// picture's name, spaces included, with the .bmp extension, and goes into Documents.
TEST_F(PictureWallpaperTest, TheShapesPictureIsSavedIntoTheDocumentsFolderAndApplied) {
    const std::string square = AddPicture("square.png", 0x102030);
    const std::string wide = AddPicture("wide art.png", 0x405060);
    struct Case {
        int width, height;
        const char* file;
        std::uint32_t base;
    } cases[] = {
        {1280, 960, "square.bmp", 0x102030},
        {1920, 1080, "wide art.bmp", 0x405060},
    };
    for (const Case& c : cases) {
        sandbox.width = c.width;
        sandbox.height = c.height;
        // Cleared on each pass, because each call must add exactly two gsettings commands.
        sandbox.spawned.clear();
        EXPECT_TRUE(SetSystemWallpaper(square, wide));
        const std::string saved = sandbox.home() + "Documents/" + c.file;
        int w = 0, h = 0;
        std::vector<std::uint32_t> pixels = ReadBmp(saved, &w, &h);
        ASSERT_EQ(w, 3) << "the picture's own size, not the texture's";
        ASSERT_EQ(h, 2);
        for (int i = 0; i < 6; ++i) EXPECT_EQ(pixels[i], c.base + static_cast<std::uint32_t>(i) * 0x10) << i;
        EXPECT_EQ(sandbox.Stored(kWallpaperValue), saved);
        ASSERT_EQ(sandbox.spawned.size(), 2u);
        EXPECT_EQ(sandbox.spawned[0].back().substr(0, 7), "file://");
    }
    // The wallpaper calls must not keep an extra reference to the core.
    EXPECT_EQ(OAK_Impl::RefCount(), 1) << "the core is released again";
}

TEST_F(PictureWallpaperTest, WhenTheDocumentsFolderCannotBeWrittenTheEnginesSaveFolderTakesThePicture) {
    const std::string square = AddPicture("square.png", 0x102030);
    // A documents folder below a regular file can be neither made nor written.
    WriteFile(sandbox.file("plain-file"), "x");
    std::filesystem::create_directories(sandbox.config());
    // The documents folder lies below a regular file, so it cannot be created, and the saved
    // picture goes to the engine's save folder instead.
    WriteFile(sandbox.config() + "user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"" + sandbox.file("plain-file/Docs") + "\"\n");
    PlinthFramework::CEngine engine;
    engine.mSaveFolder = sandbox.file("saves/");
    std::filesystem::create_directories(engine.mSaveFolder);

    EXPECT_TRUE(SetSystemWallpaper(square, square));
    EXPECT_TRUE(std::filesystem::is_regular_file(engine.mSaveFolder + "square.bmp"));
    EXPECT_EQ(sandbox.Stored(kWallpaperValue), engine.mSaveFolder + "square.bmp");
}

TEST_F(PictureWallpaperTest, APictureThatCannotBeSavedIsNamedInTheLog) {
    const std::string square = AddPicture("square.png", 0x102030);
    const std::string documents = sandbox.home() + "Documents/";
    std::filesystem::create_directories(documents);
    // A pipe holds the target name, so saving must fail without blocking, leave the pipe in place
    // and store no setting.
    ASSERT_EQ(mkfifo((documents + "square.bmp").c_str(), 0600), 0);
    PlinthFramework::CEngine engine;
    engine.mSaveFolder = sandbox.file("saves/");

    EXPECT_FALSE(SetSystemWallpaper(square, square));
    EXPECT_NE(sandbox.Log().find("Can't save the wallpaper picture " + documents + "square.bmp: not a regular file"),
              std::string::npos)
        << sandbox.Log();
    struct stat st;
    EXPECT_TRUE(lstat((documents + "square.bmp").c_str(), &st) == 0 && S_ISFIFO(st.st_mode));
    EXPECT_EQ(sandbox.Stored(kWallpaperValue), "<none>");
}

TEST_F(PictureWallpaperTest, WithoutAPictureOnDiskNothingHappens) {
    // Both files missing: the call returns false.
    EXPECT_FALSE(SetSystemWallpaper(sandbox.file("none.png"), sandbox.file("neither.png")));
    const std::string broken = sandbox.file("broken.png");
    WriteFile(broken, "not a picture");
    sandbox.width = 1920;
    sandbox.height = 1080;
    // At 1920x1080 the second file is chosen, and it cannot be read as a picture, so no BMP is
    // written, nothing is spawned and no setting is stored.
    EXPECT_FALSE(SetSystemWallpaper(sandbox.file("none.png"), broken));
    EXPECT_TRUE(sandbox.spawned.empty());
    EXPECT_EQ(sandbox.Stored(kWallpaperValue), "<none>");
    EXPECT_FALSE(std::filesystem::exists(sandbox.home() + "Documents/broken.bmp"));
}

}  // namespace
