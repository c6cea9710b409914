// Every reader of a file that the game names reads regular files only: a FIFO, a folder
// or a device in the file's place fails at once, with the reader's usual failure for a
// file that is missing, and nothing waits for a writer.
#include <gtest/gtest.h>
#include <SDL.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "backend/audio/file.h"
#include "backend/os/window.h"
#include "backend/video/video.h"
#include "platform/csv/CSVData.h"
#include "platform/fonts/FontFormats.h"
#include "platform/log/GameLog.h"
#include "support/core_fixture.h"
#include "support/fifo_guard.h"

using testing_support::ReadFile;
using testing_support::WithoutBlocking;
using testing_support::WriteFile;

namespace {

// Hands out a texture for every picture asked for.
class AnyTextures : public FontFormats::IFontTextures {
public:
    HTEXTURE Load(const std::string&, bool) override { return 7; }
    void Free(HTEXTURE) override {}
};

// The text with every occurrence of path written as "<path>".
std::string Named(std::string text, const std::string& path) {
    for (std::size_t at; (at = text.find(path)) != std::string::npos;) text.replace(at, path.size(), "<path>");
    return text;
}

class NoRegularFile : public testing_support::CoreTestBase {
protected:
    void SetUp() override {
        CoreTestBase::SetUp();
        ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
        std::filesystem::create_directories(dir.file("folder"));
    }
    void TearDown() override {
        // SDL's video goes back to what the test found.
        if (!mVideoBefore && SDL_WasInit(SDL_INIT_VIDEO)) SDL_QuitSubSystem(SDL_INIT_VIDEO);
        CoreTestBase::TearDown();
    }
    // What the core's log got since the last call.
    std::string NewLogLines() {
        const std::string log = ReadFile(dir.file("app.log"));
        std::string added = log.substr(std::min(logSeen, log.size()));
        logSeen = log.size();
        return added;
    }
    // Where the places that are no regular file stand, and the missing file they are compared with.
    std::vector<std::string> Refused() const { return {dir.file("fifo"), dir.file("folder"), "/dev/null"}; }
    std::string Missing() const { return dir.file("missing"); }
    // A small window for the readers that need one (the icon's).
    std::unique_ptr<backend::os::Window> OpenWindow() {
        if (!backend::os::InitVideo()) return nullptr;
        backend::os::WindowDesc desc;
        desc.width = 32;
        desc.height = 32;
        desc.openGL = false;
        return std::unique_ptr<backend::os::Window>(backend::os::Window::Create(desc));
    }

    std::size_t logSeen = 0;

private:
    const bool mVideoBefore = SDL_WasInit(SDL_INIT_VIDEO) != 0;
};

TEST_F(NoRegularFile, EveryReaderFailsAtOnceAsForAMissingFile) {
    std::unique_ptr<backend::os::Window> window = OpenWindow();
    ASSERT_TRUE(window);

    // Each reader's outcome for a path, the path itself written as "<path>".
    struct Reader {
        const char* name;
        std::function<std::string(const std::string&)> outcome;
    };
    const std::vector<Reader> readers = {
        {"CSV table",
         [](const std::string& path) {
             CCSVData csv;
             const bool loaded = csv.Load(path);
             return std::string(loaded ? "loaded " : "failed ") + std::to_string(csv.GetRows().size()) + " rows";
         }},
        {"font",
         [&](const std::string& path) {
             AnyTextures textures;
             FontFormats::SFontDescription font;
             FontFormats::LoadFont(oak, textures, path, nullptr, 0, 0, false, font);
             return std::to_string(font.glyphs.size()) + " glyphs; " + Named(NewLogLines(), path);
         }},
        {"ini file",
         [&](const std::string& path) {
             oak->System_SetStateString(OAK_INIFILE, path.c_str());
             return std::string(oak->Ini_GetString("SYSTEM", "Name", "default")) + " " +
                    std::to_string(oak->Ini_GetInt("SYSTEM", "Count", 5));
         }},
        {"sound",
         [](const std::string& path) { return backend::audio::OpenDiskFile(path) ? "opened" : "null"; }},
        {"video read as it plays",
         [](const std::string& path) {
             try {
                 backend::video::FileDataSource source(path);
                 return std::string("opened");
             } catch (const backend::video::VideoError& e) {
                 return Named(e.what(), path);
             }
         }},
        {"video read whole",
         [](const std::string& path) {
             try {
                 backend::video::MemoryDataSource source(path);
                 return std::string("read");
             } catch (const backend::video::VideoError& e) {
                 return Named(e.what(), path);
             }
         }},
        {"window icon", [&](const std::string& path) { return window->SetIconFromFile(path) ? "set" : "not set"; }},
    };

    WithoutBlocking({dir.file("fifo")}, [&] {
        for (const Reader& reader : readers) {
            NewLogLines();
            const std::string usual = reader.outcome(Missing());
            for (const std::string& path : Refused())
                EXPECT_EQ(reader.outcome(path), usual) << reader.name << " of " << path;
        }
    });
    for (const std::string& path : Refused()) {
        struct stat st;
        EXPECT_EQ(::stat(path.c_str(), &st), 0) << path << " is left where it was";
    }
}

// The readers above still read what is there: an icon goes through the same checked read
// and is decoded as before, its type hinted by its extension.
TEST_F(NoRegularFile, ARegularFileIsReadAsBefore) {
    std::unique_ptr<backend::os::Window> window = OpenWindow();
    ASSERT_TRUE(window);
    SDL_Surface* picture = SDL_CreateRGBSurfaceWithFormat(0, 16, 16, 32, SDL_PIXELFORMAT_RGBA32);
    ASSERT_NE(picture, nullptr);
    ASSERT_EQ(SDL_SaveBMP(picture, dir.file("icon.bmp").c_str()), 0);
    SDL_FreeSurface(picture);
    EXPECT_TRUE(window->SetIconFromFile(dir.file("icon.bmp")));
    WriteFile(dir.file("icon.png"), "no picture");
    EXPECT_FALSE(window->SetIconFromFile(dir.file("icon.png")));

    WriteFile(dir.file("t.csv"), "a;b\r\nc\n");
    CCSVData csv;
    ASSERT_TRUE(csv.Load(dir.file("t.csv")));
    EXPECT_EQ(csv.GetRows().size(), 2u);

    WriteFile(dir.file("sound.wav"), "0123456789");
    backend::audio::FilePtr sound = backend::audio::OpenDiskFile(dir.file("sound.wav"));
    ASSERT_TRUE(sound);
    EXPECT_EQ(sound->Size(), 10);
}

// The log reads its earlier runs back before it writes: a FIFO in its place is neither
// read nor waited on for a reader, and stays as it was.
TEST_F(NoRegularFile, TheLogNeitherReadsNorWaitsOnAPipeInItsPlace) {
    WithoutBlocking({dir.file("fifo")}, [&] {
        CGameLog log;
        log.SetFile(dir.file("fifo"));
        log.Info("a row");
    });
    struct stat st;
    ASSERT_EQ(::stat(dir.file("fifo").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

}  // namespace
