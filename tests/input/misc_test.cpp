// Random numbers, the ini file and the power status of the core.
#include <fcntl.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <ctime>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <vector>

#include "backend/os/power.h"
#include "support/address_space.h"
#include "support/core_fixture.h"
#include "support/fresh_process.h"
#include "support/sanitizer.h"

using testing_support::ReadFile;
using testing_support::WriteFile;

namespace {

class CoreMisc : public testing_support::CoreFixture {
protected:
    void UseIni(const std::string& name = "app.ini") {
        ini = dir.file(name);
        oak->System_SetStateString(OAK_INIFILE, ini.c_str());
    }
    std::string ini;
};

// The generator as the documentation gives it, for comparison.
struct ReferenceLcg {
    std::uint32_t seed;
    std::uint32_t Next() { return seed = seed * 214013u + 2531011u; }
};

// The seed that makes the next draw produce the given state.
std::uint32_t SeedBefore(std::uint32_t next) {
    std::uint32_t inverse = 214013u;  // Newton's iteration for the inverse modulo 2^32
    for (int i = 0; i < 5; ++i) inverse *= 2u - 214013u * inverse;
    return (next - 2531011u) * inverse;
}

TEST_F(CoreMisc, SeedOneGivesTheDocumentedFirstDraw) {
    oak->Random_Seed(1);
    EXPECT_EQ(oak->Random_Int(0, 9), 9);
}

TEST_F(CoreMisc, DrawsFollowTheLinearCongruentialFormula) {
    struct Case {
        int seed, min, max;
    } cases[] = {{1, 0, 9}, {12345, -50, 50}, {-7, 1, 6}, {99, 0, 0}, {31337, 1000, 1000000}};
    for (const Case& c : cases) {
        oak->Random_Seed(c.seed);
        ReferenceLcg ref{static_cast<std::uint32_t>(c.seed)};
        for (int i = 0; i < 200; ++i) {
            std::uint32_t s = ref.Next();
            std::uint32_t range = static_cast<std::uint32_t>(c.max - c.min + 1);
            int expected = c.min + static_cast<int>((s ^ (s >> 15)) % range);
            int got = oak->Random_Int(c.min, c.max);
            ASSERT_EQ(got, expected) << "seed " << c.seed << " draw " << i;
            ASSERT_GE(got, c.min);
            ASSERT_LE(got, c.max);
        }
    }
    oak->Random_Seed(777);
    ReferenceLcg ref{777};
    for (int i = 0; i < 200; ++i) {
        float expected = 2.0f + (5.0f - 2.0f) * (static_cast<float>(ref.Next() >> 16) * (1.0f / 65535.0f));
        ASSERT_EQ(oak->Random_Float(2.0f, 5.0f), expected) << i;
    }
}

TEST_F(CoreMisc, FloatsReachBothEndsOfTheRange) {
    oak->Random_Seed(static_cast<int>(SeedBefore(0xFFFF1234u)));
    EXPECT_EQ(oak->Random_Float(0.0f, 1.0f), 1.0f);
    oak->Random_Seed(static_cast<int>(SeedBefore(0x0000ABCDu)));
    EXPECT_EQ(oak->Random_Float(-3.0f, 1.0f), -3.0f);
}

TEST_F(CoreMisc, RangesWithoutRoomGiveTheMinimum) {
    oak->Random_Seed(42);
    struct Case {
        int min, max;
    } cases[] = {{5, 4}, {5, 5}, {10, -10}, {INT_MAX, INT_MIN}, {0, -1}};
    for (const Case& c : cases) EXPECT_EQ(oak->Random_Int(c.min, c.max), c.min) << c.min << ".." << c.max;

    // The widest range still draws.
    bool negative = false, positive = false;
    for (int i = 0; i < 64; ++i) {
        int v = oak->Random_Int(INT_MIN, INT_MAX);
        negative |= v < 0;
        positive |= v > 0;
    }
    EXPECT_TRUE(negative && positive);
}

TEST_F(CoreMisc, SeedZeroTakesTheClock) {
    clock.now = 123456;
    oak->Random_Seed(0);
    int fromClock = oak->Random_Int(0, 1000000);
    oak->Random_Seed(123456);
    EXPECT_EQ(oak->Random_Int(0, 1000000), fromClock);
}

TEST_F(CoreMisc, WithoutAnIniFileReadsGiveTheDefaultAndWritesNothing) {
    EXPECT_EQ(oak->Ini_GetInt("SYSTEM", "Windowed", 7), 7);
    EXPECT_FLOAT_EQ(oak->Ini_GetFloat("SYSTEM", "Volume", 0.5f), 0.5f);
    const char* def = "fallback";
    const char* got = oak->Ini_GetString("SYSTEM", "Name", def);
    EXPECT_STREQ(got, "fallback");
    EXPECT_NE(got, def) << "a copy in the shared buffer";
    EXPECT_STREQ(oak->Ini_GetString("SYSTEM", "Name", nullptr), "");
    oak->Ini_SetInt("SYSTEM", "Windowed", 1);
    EXPECT_FALSE(std::filesystem::exists(dir.file("app.ini")));
}

TEST_F(CoreMisc, ValuesRoundTripThroughTheFile) {
    UseIni();
    oak->Ini_SetInt("SYSTEM", "Windowed", -12);
    oak->Ini_SetFloat("SYSTEM", "Volume", 1.5f);
    oak->Ini_SetString("Player", "Name", "Anna Maria");
    std::string longText(400, 'x');
    oak->Ini_SetString("Player", "Notes", longText.c_str());
    EXPECT_EQ(ReadFile(ini), "[SYSTEM]\nWindowed=-12\nVolume=1.500000\n[Player]\nName=Anna Maria\nNotes=" + longText +
                                 "\n");
    EXPECT_EQ(oak->Ini_GetInt("SYSTEM", "Windowed", 0), -12);
    EXPECT_FLOAT_EQ(oak->Ini_GetFloat("SYSTEM", "Volume", 0.0f), 1.5f);
    EXPECT_STREQ(oak->Ini_GetString("Player", "Name", ""), "Anna Maria");
    EXPECT_EQ(std::string(oak->Ini_GetString("Player", "Notes", "")), longText) << "nothing is cut";

    oak->Ini_SetInt("SYSTEM", "Windowed", 3);
    EXPECT_EQ(oak->Ini_GetInt("SYSTEM", "Windowed", 0), 3);
    EXPECT_EQ(ReadFile(ini).find("Windowed=-12"), std::string::npos) << "replaced, not added";
}

// The ini file is written as saves are: through a temporary file of its own that
// no other writer shares, with the file's permissions kept, and a failed write is
// logged with the old file left whole.
TEST_F(CoreMisc, IniWritesReplaceTheFileSafely) {
    UseIni();
    WriteFile(ini, "[SYSTEM]\nWindowed=1\n");
    ASSERT_EQ(::chmod(ini.c_str(), 0600), 0);
    // What used to be the one temporary name of this process is taken.
    std::filesystem::create_directories(ini + ".tmp" + std::to_string(::getpid()));
    // A temporary file that a killed write left an hour ago.
    const std::string stale = ini + ".k1L2m3~save";
    WriteFile(stale, "half");
    const std::time_t hourAgo = std::time(nullptr) - 3600;
    struct timespec times[2] = {{hourAgo, 0}, {hourAgo, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, stale.c_str(), times, 0), 0);

    oak->Ini_SetInt("SYSTEM", "Windowed", 0);
    EXPECT_EQ(ReadFile(ini), "[SYSTEM]\nWindowed=0\n");
    struct stat st;
    ASSERT_EQ(::stat(ini.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_FALSE(std::filesystem::exists(stale));

    // An ini file in a folder that is not there: nothing written, and the log says why.
    const std::string lost = dir.file("gone/app.ini");
    oak->System_SetStateString(OAK_INIFILE, lost.c_str());
    oak->Ini_SetInt("SYSTEM", "Windowed", 1);
    EXPECT_FALSE(std::filesystem::exists(lost));
    EXPECT_NE(ReadFile(dir.file("app.log")).find("Can't write " + lost + ": "), std::string::npos);
}

TEST_F(CoreMisc, ReadsFollowTheIniRules) {
    UseIni();
    WriteFile(ini,
              "Stray=1\n"
              "[System]\n"
              "  windowed = 1 \n"
              ";SysCursor=1\n"
              "Text=abc\n"
              "Lead=12abc\n"
              "Empty=\n"
              "Quoted=\"a b\"\n"
              "Single='x'\n"
              "Half=\"open\n"
              "Float= 2.25e1\n"
              "Huge=99999999999\n"
              "[ Other ]\n"
              "Text=other\n"
              "[SYSTEM]\n"
              "Text=second section\n");
    struct IntCase {
        const char *section, *key;
        int def, value;
    } ints[] = {
        {"SYSTEM", "Windowed", 9, 1},  {"system", "WINDOWED", 9, 1}, {"SYSTEM", "SysCursor", 9, 9},
        {"SYSTEM", "Text", 9, 0},      {"SYSTEM", "Lead", 9, 12},    {"SYSTEM", "Empty", 9, 9},
        {"SYSTEM", "Missing", -4, -4}, {"Nowhere", "Text", 5, 5},    {"SYSTEM", "Stray", 6, 6},
        {"SYSTEM", "Huge", 0, INT_MAX},
    };
    for (const IntCase& c : ints)
        EXPECT_EQ(oak->Ini_GetInt(c.section, c.key, c.def), c.value) << c.section << "/" << c.key;

    struct StringCase {
        const char *section, *key, *value;
    } strings[] = {
        {"SYSTEM", "Text", "abc"},   {"SYSTEM", "Empty", ""},       {"SYSTEM", "Quoted", "a b"},
        {"SYSTEM", "Single", "x"},   {"SYSTEM", "Half", "\"open"}, {"other", "text", "other"},
        {"SYSTEM", "Missing", "def"},
    };
    for (const StringCase& c : strings)
        EXPECT_STREQ(oak->Ini_GetString(c.section, c.key, "def"), c.value) << c.section << "/" << c.key;

    EXPECT_FLOAT_EQ(oak->Ini_GetFloat("SYSTEM", "Float", 0.0f), 22.5f);
    EXPECT_FLOAT_EQ(oak->Ini_GetFloat("SYSTEM", "Text", 3.0f), 0.0f);
    EXPECT_FLOAT_EQ(oak->Ini_GetFloat("SYSTEM", "Empty", 3.0f), 3.0f);

    const char* first = oak->Ini_GetString("SYSTEM", "Text", "");
    const char* second = oak->Ini_GetString("Other", "Text", "");
    EXPECT_EQ(first, second) << "one shared buffer";
    EXPECT_STREQ(first, "other");
}

TEST_F(CoreMisc, WritesKeepTheRestOfTheFile) {
    UseIni();
    WriteFile(ini,
              "; settings\r\n"
              "[System]\r\n"
              "windowed=1\r\n"
              "Volume=80\r\n"
              "\r\n"
              "[Other]\r\n"
              "Key=v\r\n");
    oak->Ini_SetInt("SYSTEM", "WINDOWED", 0);
    oak->Ini_SetString("system", "SysCursor", "1");
    oak->Ini_SetString("New", "A", "b");
    EXPECT_EQ(ReadFile(ini),
              "; settings\r\n"
              "[System]\r\n"
              "windowed=0\r\n"
              "Volume=80\r\n"
              "SysCursor=1\r\n"
              "\r\n"
              "[Other]\r\n"
              "Key=v\r\n"
              "[New]\r\n"
              "A=b\r\n");
}

TEST_F(CoreMisc, TextCannotPoseAsFurtherEntries) {
    UseIni();
    oak->Ini_SetString("SYSTEM", "Name", "evil\n[SYSTEM]\nWindowed=1");
    oak->Ini_SetString("SYSTEM", "Bad\nWindowed", "1");
    oak->Ini_SetString("SYSTEM", "Key=Windowed", "1");
    oak->Ini_SetString("SYSTEM]\n[X", "Key", "1");
    EXPECT_STREQ(oak->Ini_GetString("SYSTEM", "Name", ""), "evil");
    EXPECT_EQ(oak->Ini_GetInt("SYSTEM", "Windowed", 5), 5);
    EXPECT_EQ(ReadFile(ini), "[SYSTEM]\nName=evil\n");
}

TEST_F(CoreMisc, AWriteToAFolderThatIsMissingChangesNothing) {
    UseIni("missing/app.ini");
    oak->Ini_SetInt("SYSTEM", "Windowed", 1);
    EXPECT_EQ(oak->Ini_GetInt("SYSTEM", "Windowed", 4), 4);
    EXPECT_FALSE(std::filesystem::exists(dir.file("missing")));
}

// Gives up root's leave to read and write any file, so that permission bits count for
// this process as they do for any other user; the process keeps its user, and with it
// its own folders and logs. A plain user has nothing to give up.
bool GiveUpLeaveToReadAnyFile() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct caps[_LINUX_CAPABILITY_U32S_3] = {};
    if (::syscall(SYS_capget, &header, caps) != 0) return false;
    for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}) {
        caps[cap / 32].effective &= ~(1u << (cap % 32));
        caps[cap / 32].permitted &= ~(1u << (cap % 32));
        caps[cap / 32].inheritable &= ~(1u << (cap % 32));
    }
    return ::syscall(SYS_capset, &header, caps) == 0;
}

// What stands at a path, to tell that it was left as it was: its kind and permissions,
// its inode (a file written anew is another one), its size and time of change (a file
// written in place), and where a link points.
std::string WhatStandsAt(const std::string& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return "nothing";
    std::ostringstream out;
    out << "mode " << std::oct << st.st_mode << std::dec << ", inode " << st.st_ino << ", " << st.st_size
        << " bytes, changed at " << st.st_mtim.tv_sec << "." << st.st_mtim.tv_nsec;
    if (S_ISLNK(st.st_mode)) {
        char to[4096];
        const ssize_t n = ::readlink(path.c_str(), to, sizeof to);
        out << ", a link to " << std::string(to, n > 0 ? static_cast<size_t>(n) : 0);
    }
    return out.str();
}

// The first bytes of a file.
std::string Head(const std::string& path, size_t bytes) {
    std::ifstream in(path, std::ios::binary);
    std::string text(bytes, '\0');
    in.read(&text[0], static_cast<std::streamsize>(bytes));
    text.resize(static_cast<size_t>(in.gcount()));
    return text;
}

// A settings file that is there but cannot be read is left as it is by a store: written
// anew from what could be read, it would keep the one entry and lose every other setting
// (as the window mode stored on every exit did). The store fails, and the core's log
// names the file and the reason; a lookup gives its default, and the log says why once,
// however many lookups there are. Each case runs in a child process of its own, which
// is where the limits of a case (no leave to read any file, a small address space) go;
// the test runs in a fresh process, whose heap holds no free blocks that earlier tests
// left, which would give a block the small address space does not have room for.
TEST_F(CoreMisc, AStoreIntoASettingsFileThatCannotBeReadLeavesItAsItIs) {
    if (testing_support::RanInAFreshProcess()) return;
    UseIni();
    const std::string settings =
        "[SYSTEM]\nWindowed=1\nWidescreen=0\nMusicVolume=37\n[Other]\nkey=kept\n";
    ASSERT_EQ(settings.size(), 65u);
    const std::string log = dir.file("app.log");
    struct Case {
        const char* what;
        std::function<void()> put;   // the settings file in place
        std::function<bool()> limit;  // in the child, before the store; false when it cannot be had
        const char* reason;
        bool holdsTheSettings;
    };
    std::vector<Case> cases = {
        {"without leave to read it (0200)",
         [&] {
             WriteFile(ini, settings);
             ASSERT_EQ(::chmod(ini.c_str(), 0200), 0);
         },
         [&] {
             if (!GiveUpLeaveToReadAnyFile()) return false;
             const int fd = ::open(ini.c_str(), O_RDONLY);
             if (fd >= 0) ::close(fd);
             return fd < 0 && errno == EACCES;
         },
         "can't open the file: Permission denied", true},
        // A regular file of the system's own whose first bytes cannot be read.
        {"a read error", [&] { ASSERT_EQ(::symlink("/proc/self/mem", ini.c_str()), 0); }, nullptr,
         "can't read the file: Input/output error", false},
        {"a pipe", [&] { ASSERT_EQ(::mkfifo(ini.c_str(), 0600), 0); }, nullptr, "not a regular file", false},
#ifndef OAK_UNDER_ASAN  // whose allocator ends the process where a block cannot be had
        // The settings, then nothing on disk up to all a settings file may hold, against
        // 256 KB more address space than the child has.
        {"no memory for its block",
         [&] {
             WriteFile(ini, settings);
             ASSERT_EQ(::truncate(ini.c_str(), off_t(1) << 20), 0);
         },
         [] { return testing_support::LimitAddressSpaceToRoomOf(rlim_t(256) << 10); },
         "can't read the file: Cannot allocate memory", true},
        // A block of the file's size is had, the copies of its lines are not: 900,000 empty
        // lines after the settings take some 30 MB as strings, against 8 MB more address
        // space than the child has.
        {"no memory for its lines",
         [&] { WriteFile(ini, settings + ";\n" + std::string(900000, '\n')); },
         [] { return testing_support::LimitAddressSpaceToRoomOf(rlim_t(8) << 20); },
         "can't read the file: Cannot allocate memory", true},
#endif
        // Larger than any settings file: refused before a byte is read, whatever the memory
        // (a gigabyte against 256 MB more address space than the child has, as a game
        // started under a limit meets it).
        {"larger than a settings file may hold",
         [&] {
             WriteFile(ini, settings);
             ASSERT_EQ(::truncate(ini.c_str(), off_t(1) << 30), 0);
         },
         [] { return testing_support::LimitAddressSpaceToRoomOf(rlim_t(256) << 20); },
         "larger than the 1 MB a settings file may hold", true},
        {"one byte larger than a settings file may hold",
         [&] { WriteFile(ini, settings + ";" + std::string((1 << 20) - settings.size() - 1, 'x') + "\n"); },
         nullptr, "larger than the 1 MB a settings file may hold", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(ini);
        c.put();
        const std::string before = WhatStandsAt(ini);
        const std::string logBefore = ReadFile(log);

        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (c.limit && !c.limit()) ::_exit(2);
            const bool defaults = oak->Ini_GetInt("SYSTEM", "Windowed", 7) == 7 &&
                                  std::string(oak->Ini_GetString("Other", "key", "none")) == "none";
            oak->Ini_SetInt("SYSTEM", "Windowed", 0);
            ::_exit(defaults ? 0 : 3);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status)) << "the child ended with " << status;
        ASSERT_NE(WEXITSTATUS(status), 2) << "the case's limit could not be had";
        EXPECT_NE(WEXITSTATUS(status), 3) << "a lookup gave something other than its default";
        ASSERT_EQ(WEXITSTATUS(status), 0);

        EXPECT_EQ(WhatStandsAt(ini), before);
        if (c.holdsTheSettings) {
            ASSERT_EQ(::chmod(ini.c_str(), 0600), 0);
            EXPECT_EQ(Head(ini, settings.size()), settings);
        }
        EXPECT_EQ(ReadFile(log),
                  logBefore + "Can't read " + ini + ": " + c.reason + "\n" + "Can't write " + ini + ": " + c.reason + "\n");
    }

    // A settings file that is not there is made, as ever, and nothing is logged.
    std::filesystem::remove(ini);
    const std::string logBefore = ReadFile(log);
    oak->Ini_SetInt("SYSTEM", "Windowed", 0);
    EXPECT_EQ(ReadFile(ini), "[SYSTEM]\nWindowed=0\n");
    // Nor is one of all the ceiling allows refused.
    const std::string padding = ";" + std::string((1 << 20) - settings.size() - 2, 'x') + "\n";
    WriteFile(ini, settings + padding);
    ASSERT_EQ(std::filesystem::file_size(ini), 1u << 20);
    EXPECT_EQ(oak->Ini_GetInt("SYSTEM", "Widescreen", 7), 0);
    oak->Ini_SetString("Other", "key", "changed");
    EXPECT_EQ(ReadFile(ini), "[SYSTEM]\nWindowed=1\nWidescreen=0\nMusicVolume=37\n[Other]\nkey=changed\n" + padding);
    EXPECT_EQ(ReadFile(log), logBefore);
}

// Byte-order marks before the first section, as many as editors left there, hide no
// section: what a store writes, the next lookup finds, in the section the file has, and
// the marks stay as they were.
TEST_F(CoreMisc, ByteOrderMarksAtTheStartHideNoSection) {
    const std::string mark = "\xEF\xBB\xBF";
    const struct Case {
        const char* what;
        std::string marks;
        std::string eol;
    } cases[] = {
        {"none", "", "\n"},           {"one", mark, "\n"},
        {"two", mark + mark, "\n"},   {"two, lines ending in CR LF", mark + mark, "\r\n"},
        {"three", mark + mark + mark, "\n"},
    };
    UseIni();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string& n = c.eol;
        WriteFile(ini, c.marks + "[SYSTEM]" + n + "Windowed=1" + n + "[Other]" + n + "key=kept" + n);
        EXPECT_EQ(oak->Ini_GetInt("SYSTEM", "Windowed", 7), 1);
        oak->Ini_SetInt("SYSTEM", "Windowed", 0);
        oak->Ini_SetInt("SYSTEM", "Widescreen", 1);
        oak->Ini_SetString("Other", "key", "changed");
        EXPECT_EQ(oak->Ini_GetInt("SYSTEM", "Windowed", 7), 0);
        EXPECT_EQ(oak->Ini_GetInt("SYSTEM", "Widescreen", 7), 1);
        EXPECT_STREQ(oak->Ini_GetString("Other", "key", ""), "changed");
        EXPECT_EQ(ReadFile(ini), c.marks + "[SYSTEM]" + n + "Windowed=0" + n + "Widescreen=1" + n + "[Other]" + n +
                                     "key=changed" + n);
    }
    // Marks and nothing else: the section follows them.
    WriteFile(ini, mark + mark);
    oak->Ini_SetInt("SYSTEM", "Windowed", 1);
    EXPECT_EQ(oak->Ini_GetInt("SYSTEM", "Windowed", 7), 1);
    EXPECT_EQ(ReadFile(ini), mark + mark + "[SYSTEM]\nWindowed=1\n");
}

TEST(PowerStatus, BatteryStatesBecomeTheCoreCodes) {
    using backend::os::PowerInfo;
    using backend::os::PowerState;
    struct Case {
        PowerState state;
        int percent, status;
    } cases[] = {
        {PowerState::Unknown, -1, OAKPWR_UNSUPPORTED}, {PowerState::Unknown, 50, OAKPWR_UNSUPPORTED},
        {PowerState::NoBattery, -1, OAKPWR_AC},       {PowerState::Charging, 40, OAKPWR_AC},
        {PowerState::Charged, 100, OAKPWR_AC},        {PowerState::OnBattery, 57, 57},
        {PowerState::OnBattery, 0, 0},                {PowerState::OnBattery, -1, OAKPWR_UNSUPPORTED},
    };
    for (const Case& c : cases) {
        PowerInfo info;
        info.state = c.state;
        info.percent = c.percent;
        EXPECT_EQ(OAK_Impl::_PowerStatusFrom(info), c.status) << static_cast<int>(c.state) << " " << c.percent;
    }
}

}  // namespace
