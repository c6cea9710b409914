// Random numbers, the ini file and the power status of the core.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <ctime>
#include <cstdint>
#include <filesystem>

#include "backend/os/power.h"
#include "support/core_fixture.h"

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
