// Every writer of a file the game writes opens regular files only: a FIFO (with a reader
// or without one), a device, a socket or a folder in the file's place fails at once, as
// that writer fails when its file cannot be written, and is left as it was.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "backend/os/files.h"
#include "backend/os/key_store.h"
#include "platform/log/GameLog.h"
#include "platform/os/SaveFolder.h"
#include "platform/xml/XMLDocument.h"
#include "support/core_fixture.h"
#include "support/fifo_guard.h"
#include "support/process_state.h"
#include "support/scoped_env.h"
#include "support/socket_file.h"

using testing_support::ReadFile;
using testing_support::SocketFile;
using testing_support::TempDir;
using testing_support::WithoutBlocking;
using testing_support::WriteFile;

namespace {

// A FIFO at a path, with a reader that the test holds open or with none. What writers
// put into it is read out again, so that one that writes more than a pipe holds goes on.
class Fifo {
public:
    Fifo(std::string path, bool withReader) : mPath(std::move(path)) {
        mMade = ::mkfifo(mPath.c_str(), 0600) == 0;
        if (mMade && withReader) mReader = ::open(mPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    }
    ~Fifo() {
        if (mReader >= 0) ::close(mReader);
    }
    Fifo(const Fifo&) = delete;
    Fifo& operator=(const Fifo&) = delete;

    bool Ready(bool withReader) const { return mMade && (!withReader || mReader >= 0); }
    const std::string& Path() const { return mPath; }
    // Reads what is waiting in the pipe; the bytes read so far in all.
    std::size_t Drain() {
        char buf[65536];
        for (ssize_t n; mReader >= 0 && (n = ::read(mReader, buf, sizeof buf)) > 0;) mRead += static_cast<std::size_t>(n);
        return mRead;
    }
    bool StillAFifo() const {
        struct stat st;
        return ::lstat(mPath.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
    }

private:
    std::string mPath;
    bool mMade = false;
    int mReader = -1;
    std::size_t mRead = 0;
};

// The kind of what stands at a path, links not followed.
mode_t KindAt(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 ? (st.st_mode & S_IFMT) : 0;
}

// The names in a folder.
std::vector<std::string> Names(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

const bool kReaders[] = {false, true};

const char* ReaderText(bool withReader) { return withReader ? "a FIFO with a reader" : "a FIFO without a reader"; }

}  // namespace

// Whatever the open asks for, what is no regular file is refused, with errno saying why
// as the readers' open does, and stays as it was; a FIFO's reader gets nothing.
TEST(OpenRegularFileForWriting, RefusesWhatIsNoRegularFileAtOnce) {
    TempDir dir;
    Fifo lonely(dir.file("lonely"), false);
    Fifo heard(dir.file("heard"), true);
    ASSERT_TRUE(lonely.Ready(false) && heard.Ready(true));
    std::filesystem::create_directories(dir.file("folder"));
    SocketFile socket(dir.file("socket"));
    ASSERT_TRUE(socket.Bound());
    ASSERT_EQ(::symlink(lonely.Path().c_str(), dir.file("link-to-fifo").c_str()), 0);
    ASSERT_EQ(::symlink("/dev/null", dir.file("link-to-device").c_str()), 0);

    const struct {
        std::string path;
        int error;
        mode_t kind;  // what stays there
    } places[] = {
        {lonely.Path(), EINVAL, S_IFIFO},
        {heard.Path(), EINVAL, S_IFIFO},
        {dir.file("link-to-fifo"), EINVAL, S_IFLNK},
        {dir.file("folder"), EISDIR, S_IFDIR},
        {"/dev/null", EINVAL, S_IFCHR},
        {dir.file("link-to-device"), EINVAL, S_IFLNK},
        {dir.file("socket"), EINVAL, S_IFSOCK},
    };
    const int flagSets[] = {O_WRONLY,          O_WRONLY | O_CREAT | O_TRUNC, O_WRONLY | O_CREAT | O_APPEND,
                            O_RDWR,            O_RDWR | O_CREAT,             O_WRONLY | O_CREAT | O_EXCL};
    WithoutBlocking({lonely.Path(), heard.Path()}, [&] {
        for (const auto& place : places)
            for (const int flags : flagSets) {
                SCOPED_TRACE(place.path + ", flags " + std::to_string(flags));
                struct stat st;
                errno = 0;
                const int fd = backend::os::OpenRegularFileForWriting(place.path, flags, 0666, &st);
                if (fd >= 0) ::close(fd);
                EXPECT_EQ(fd, -1);
                // O_EXCL meets the name first.
                EXPECT_EQ(errno, flags & O_EXCL ? EEXIST : place.error) << std::strerror(errno);
            }
    }, 10, [&] { heard.Drain(); });
    for (const auto& place : places) EXPECT_EQ(KindAt(place.path), place.kind) << place.path;
    EXPECT_EQ(heard.Drain(), 0u);
}

// A regular file opens as the flags ask, with the permissions asked for a new one, and
// the descriptor is an ordinary one: blocking, closed on exec.
TEST(OpenRegularFileForWriting, OpensARegularFileAsTheFlagsAsk) {
    TempDir dir;
    const testing_support::ScopedUmask mask(022);
    const struct {
        const char* name;
        const char* before;  // null: no file there
        int flags;
        mode_t mode;
        const char* after;  // null: the open fails
        int error;
        mode_t permissions;  // of a file the open made
    } cases[] = {
        {"created", nullptr, O_WRONLY | O_CREAT, 0666, "new", 0, 0644},
        {"created private", nullptr, O_WRONLY | O_CREAT | O_TRUNC, 0600, "new", 0, 0600},
        {"missing", nullptr, O_WRONLY, 0666, nullptr, ENOENT, 0},
        {"truncated", "old text", O_WRONLY | O_CREAT | O_TRUNC, 0666, "new", 0, 0},
        {"appended", "old ", O_WRONLY | O_CREAT | O_APPEND, 0666, "old new", 0, 0},
        {"written over", "old text", O_WRONLY, 0666, "new text", 0, 0},
        {"read and written", "old text", O_RDWR, 0666, "new text", 0, 0},
        {"exclusive", "old", O_WRONLY | O_CREAT | O_EXCL, 0666, nullptr, EEXIST, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file(c.name);
        if (c.before) WriteFile(path, c.before);
        struct stat st;
        errno = 0;
        const int fd = backend::os::OpenRegularFileForWriting(path, c.flags, c.mode, &st);
        if (!c.after) {
            EXPECT_EQ(fd, -1);
            EXPECT_EQ(errno, c.error) << std::strerror(errno);
            if (fd >= 0) ::close(fd);
            continue;
        }
        ASSERT_GE(fd, 0) << std::strerror(errno);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_size, static_cast<off_t>(c.flags & O_TRUNC || !c.before ? 0 : std::strlen(c.before)));
        EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
        EXPECT_EQ(::fcntl(fd, F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
        EXPECT_EQ(::write(fd, "new", 3), 3);
        ::close(fd);
        EXPECT_EQ(ReadFile(path), c.after);
        if (c.permissions) {
            EXPECT_EQ(st.st_mode & 07777, c.permissions);
        }
    }

    // A link to a regular file is written through, as an open writes through it.
    WriteFile(dir.file("target"), "old");
    ASSERT_EQ(::symlink(dir.file("target").c_str(), dir.file("link").c_str()), 0);
    const int fd = backend::os::OpenRegularFileForWriting(dir.file("link"), O_WRONLY | O_TRUNC);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(::write(fd, "new", 3), 3);
    ::close(fd);
    EXPECT_EQ(ReadFile(dir.file("target")), "new");
}

// A whole-file replacement renames its new file over the old one: a pipe, device or
// socket there (or a link to one) is not an old file of ours, and the save fails,
// leaving it and the folder as they were.
TEST(WholeFileReplacement, APathThatIsNoRegularFileIsNotReplaced) {
    TempDir dir;
    WriteFile(dir.file("source"), "copied text");
    for (const bool withReader : kReaders) {
        SCOPED_TRACE(ReaderText(withReader));
        TempDir folder;
        Fifo fifo(folder.file("fifo"), withReader);
        ASSERT_TRUE(fifo.Ready(withReader));
        SocketFile socket(folder.file("socket"));
        ASSERT_TRUE(socket.Bound());
        ASSERT_EQ(::symlink(fifo.Path().c_str(), folder.file("link-to-fifo").c_str()), 0);
        ASSERT_EQ(::symlink("/dev/null", folder.file("link-to-device").c_str()), 0);
        std::filesystem::create_directories(folder.file("folder"));
        const std::vector<std::string> before = Names(folder.path());

        const struct {
            std::string name;
            mode_t kind;
            std::string reason;
            int error;
        } places[] = {
            {"fifo", S_IFIFO, "not a regular file", EINVAL},
            {"link-to-fifo", S_IFLNK, "not a regular file", EINVAL},
            {"link-to-device", S_IFLNK, "not a regular file", EINVAL},
            {"socket", S_IFSOCK, "not a regular file", EINVAL},
            // As before: the rename over it would fail.
            {"folder", S_IFDIR, "can't replace the file: " + std::string(std::strerror(EISDIR)), EISDIR},
        };
        WithoutBlocking({fifo.Path()}, [&] {
            for (const auto& place : places) {
                const std::string path = folder.file(place.name);
                std::string reason;
                errno = 0;
                EXPECT_FALSE(backend::os::ReplaceFileContents(path, "new text", &reason)) << place.name;
                EXPECT_EQ(reason, place.reason) << place.name;
                EXPECT_EQ(errno, place.error) << place.name;
                reason.clear();
                EXPECT_FALSE(backend::os::ReplaceFileWithCopy(dir.file("source"), path, &reason)) << place.name;
                EXPECT_EQ(reason, place.reason) << place.name;
            }
        }, 10, [&] { fifo.Drain(); });
        for (const auto& place : places) EXPECT_EQ(KindAt(folder.file(place.name)), place.kind) << place.name;
        EXPECT_EQ(Names(folder.path()), before) << "the folder is as it was";
        EXPECT_EQ(fifo.Drain(), 0u);
    }

    // A regular file, a missing one and a link to nothing are replaced as before.
    WriteFile(dir.file("old"), "old text");
    ASSERT_EQ(::symlink(dir.file("nowhere").c_str(), dir.file("dangling").c_str()), 0);
    for (const char* name : {"old", "new", "dangling"}) {
        EXPECT_TRUE(backend::os::ReplaceFileContents(dir.file(name), "new text")) << name;
        EXPECT_EQ(ReadFile(dir.file(name)), "new text") << name;
    }
}

namespace {

class Writers : public testing_support::CoreFixture {
protected:
    void SetUp() override {
        // A writer that waited on a FIFO and was freed by the guard writes into a pipe
        // whose reader has gone: that fails the test with EPIPE rather than ending it.
        std::signal(SIGPIPE, SIG_IGN);
        CoreFixture::SetUp();
        CGameLog::Instance()->SetFile(dir.file("Log.html"));
    }

private:
    // The program's log writes into the test's folder, and goes before the folder does.
    testing_support::ScopedGameLog mLog;
    testing_support::ScopedSignalAction mPipeAction{SIGPIPE};
};

}  // namespace

// Each writer against a FIFO in its file's place, with a reader and without: it fails at
// once as it does when its file cannot be written, writes nothing into the pipe, and
// leaves the FIFO where it was.
TEST_F(Writers, EachWriterFailsAtOnceAsWhenItsFileCannotBeWritten) {
    struct Writer {
        const char* what;
        const char* name;  // of its file below its folder
        // Writes to the file of that name in the folder; what came of it.
        std::function<std::string(const std::string& folder, const std::string& file)> write;
        std::string failed;  // what comes of it when its file cannot be written
    };
    const std::vector<Writer> writers = {
        {"the core's log, started", "app.log",
         [&](const std::string&, const std::string& file) {
             oak->System_SetStateString(OAK_LOGFILE, file.c_str());
             oak->System_Log("a line");
             const char* log = oak->System_GetStateString(OAK_LOGFILE);
             return std::string(log ? "log kept" : "no log");
         },
         "no log"},
        {"the core's log, a file that became a FIFO since", "app.log",
         [&](const std::string&, const std::string& file) {
             oak->szLogFile = file;
             oak->System_Log("a line");
             oak->System_Log("another line");
             return std::string("logged");
         },
         "logged"},
        {"the HTML log", "Log.html",
         [&](const std::string&, const std::string& file) {
             CGameLog log;
             log.SetFile(file);
             log.Info("a row");
             log.Error("another row");
             return std::string("logged");
         },
         "logged"},
        {"a player file", "Ann_state.xml",
         [&](const std::string&, const std::string& file) {
             Tarrock::XMLDocument doc("State");
             std::string why;
             const bool saved = doc.Save(file, &why);
             return std::string(saved ? "saved" : "not saved: " + why);
         },
         "not saved: not a regular file"},
        {"the settings", "app.ini",
         [&](const std::string&, const std::string& file) {
             oak->System_SetStateString(OAK_INIFILE, file.c_str());
             oak->Ini_SetString("SYSTEM", "Name", "value");
             return std::string(oak->Ini_GetString("SYSTEM", "Name", "default"));
         },
         "default"},
        {"the key store", "OakAdventure/registry.txt",
         [&](const std::string& folder, const std::string&) {
             testing_support::ScopedEnv config("XDG_CONFIG_HOME", folder.c_str());
             return std::string(backend::os::KeyStoreWrite("Key", "v", "1") ? "written" : "not written");
         },
         "not written"},
        {"the save folder's write test", "writetest.dat",
         [&](const std::string& folder, const std::string&) {
             return std::string(TestFolderWritable(folder) ? "writable" : "not writable");
         },
         "not writable"},
    };
    for (const Writer& writer : writers)
        for (const bool withReader : kReaders) {
            SCOPED_TRACE(std::string(writer.what) + ", " + ReaderText(withReader));
            TempDir folder;
            std::filesystem::create_directories(std::filesystem::path(folder.file(writer.name)).parent_path());
            Fifo fifo(folder.file(writer.name), withReader);
            ASSERT_TRUE(fifo.Ready(withReader));
            std::string outcome;
            WithoutBlocking({fifo.Path()}, [&] { outcome = writer.write(folder.path(), fifo.Path()); }, 10,
                            [&] { fifo.Drain(); });
            EXPECT_EQ(outcome, writer.failed);
            EXPECT_TRUE(fifo.StillAFifo());
            EXPECT_EQ(fifo.Drain(), 0u) << "bytes went into the pipe";
        }
    // A failed save says why in the log, as other failed saves do.
    EXPECT_NE(ReadFile(dir.file("Log.html")).find("Ann_state.xml: not a regular file"), std::string::npos);
}

// A log that cannot be kept says so once on standard error, naming its file and why,
// however many lines are written to it after; whether what stands there was there at the
// start or came since.
TEST_F(Writers, ALogThatCannotBeKeptSaysSoOnceOnStandardError) {
    enum When { kAtTheStart, kSince };
    const struct {
        const char* what;
        When when;
        // Starts the log on the file, then writes two lines when told to.
        std::function<void(const std::string& file, const std::function<void()>& inTheWay)> log;
    } logs[] = {
        {"the core's log", kAtTheStart,
         [&](const std::string& file, const std::function<void()>& inTheWay) {
             inTheWay();
             oak->System_SetStateString(OAK_LOGFILE, file.c_str());
             oak->System_Log("a line");
             oak->System_Log("another line");
         }},
        {"the core's log", kSince,
         [&](const std::string& file, const std::function<void()>& inTheWay) {
             oak->System_SetStateString(OAK_LOGFILE, file.c_str());
             oak->System_Log("a line");
             inTheWay();
             oak->System_Log("another line");
             oak->System_Log("a third line");
         }},
        {"the HTML log", kAtTheStart,
         [&](const std::string& file, const std::function<void()>& inTheWay) {
             inTheWay();
             CGameLog log;
             log.SetFile(file);
             log.Info("a row");
             log.Error("another row");
         }},
        {"the HTML log", kSince,
         [&](const std::string& file, const std::function<void()>& inTheWay) {
             CGameLog log;
             log.SetFile(file);
             log.Info("a row");
             inTheWay();
             log.Error("another row");
             log.Warning("a third row");
         }},
    };
    const struct {
        const char* what;
        std::function<bool(const std::string& path)> make;
        std::string why;
    } places[] = {
        {"a FIFO", [](const std::string& path) { return ::mkfifo(path.c_str(), 0600) == 0; }, "not a regular file"},
        {"a link to a device", [](const std::string& path) { return ::symlink("/dev/null", path.c_str()) == 0; },
         "not a regular file"},
        {"a folder", [](const std::string& path) { return std::filesystem::create_directory(path); },
         std::strerror(EISDIR)},
    };
    for (const auto& log : logs)
        for (const auto& place : places) {
            SCOPED_TRACE(std::string(log.what) + ", " + place.what + (log.when == kSince ? " since" : " at the start"));
            TempDir folder;
            const std::string file = folder.file("the log");
            bool made = false;
            testing::internal::CaptureStderr();
            WithoutBlocking({file}, [&] {
                log.log(file, [&] {
                    std::filesystem::remove(file);
                    made = place.make(file);
                });
            });
            const std::string said = testing::internal::GetCapturedStderr();
            ASSERT_TRUE(made);
            EXPECT_EQ(said, "cannot keep the log " + file + ": " + place.why + "\n");
        }
    oak->System_SetStateString(OAK_LOGFILE, static_cast<const char*>(nullptr));
}

// A screenshot is larger than a pipe holds: a FIFO with a reader would take part of it
// and then hold the frame up, and one without a reader would hold it up at once.
TEST_F(Writers, AScreenshotIsNotWrittenIntoAFifo) {
    Initiate();
    ASSERT_TRUE(oak->Gfx_BeginScene());
    oak->Gfx_Clear(0xFF336699);
    oak->Gfx_EndScene();
    for (const bool withReader : kReaders) {
        SCOPED_TRACE(ReaderText(withReader));
        TempDir folder;
        Fifo fifo(folder.file("shot.bmp"), withReader);
        ASSERT_TRUE(fifo.Ready(withReader));
        WithoutBlocking({fifo.Path()}, [&] { oak->System_Snapshot(fifo.Path().c_str()); }, 10, [&] { fifo.Drain(); });
        EXPECT_TRUE(fifo.StillAFifo());
        EXPECT_EQ(fifo.Drain(), 0u) << "bytes went into the pipe";
    }
    // A regular file still gets the picture.
    oak->System_Snapshot(dir.file("shot.bmp").c_str());
    EXPECT_EQ(ReadFile(dir.file("shot.bmp")).size(), 54u + kWidth * 3u * kHeight);
}
