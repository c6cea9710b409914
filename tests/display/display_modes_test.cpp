// The monitor's shape and the wide display mode chosen for it, from EDID blocks and
// mode lists of our own making.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/os/DisplayModes.h"
#include "support/fake_display.h"
#include "support/temp_dir.h"

namespace {

using testing_support::EdidBlock;
using testing_support::FakeDisplay;
using Sizes = std::vector<std::pair<int, int>>;

// One row of the chooser table: what the fake display reports (EDID block, mode list, desktop
// size), whether the monitor's shape is tried before the design size, and the size expected back.
struct ChooserCase {
    const char* what;
    std::vector<std::uint8_t> edid;
    Sizes modes;
    int desktopW, desktopH;
    bool aspectFirst;
    float expectW, expectH;
};

class Chooser : public ::testing::TestWithParam<ChooserCase> {};

TEST_P(Chooser, PicksTheModeForTheMonitorsShape) {
    const ChooserCase& c = GetParam();
    // The fake display answers the display queries made by the code under test for the rest of the
    // case.
    FakeDisplay display(FakeDisplay::Make(c.modes, c.desktopW, c.desktopH, c.edid));
    // No row expects -7, so the last row can show that the outputs were never written.
    float w = -7.0f, h = -7.0f;
    // Every row asks for the same 1024x768 design size.
    ChooseDisplayMode(1024.0f, 768.0f, &w, &h, c.aspectFirst);
    EXPECT_EQ(w, c.expectW) << c.what;
    EXPECT_EQ(h, c.expectH) << c.what;
}

// 1024x768 is 4:3 and the other two modes are 16:9.
const Sizes kWideModes = {{1024, 768}, {1280, 720}, {1920, 1080}};

// Rows are named by their index, since their descriptions contain spaces and cannot serve as test
// names. In the portrait row the chosen mode is 1080x1920, a size the list really holds.
INSTANTIATE_TEST_SUITE_P(
    Table, Chooser,
    ::testing::Values(
        ChooserCase{"16:9 monitor, aspect first: the 16:9 mode nearest the design height", EdidBlock(1920, 1080),
                    kWideModes, 1920, 1080, true, 1280, 720},
        ChooserCase{"16:9 monitor, size first: the design size itself", EdidBlock(1920, 1080), kWideModes, 1920,
                    1080, false, 1024, 768},
        ChooserCase{"5:4 monitor, size first: the widest mode", EdidBlock(1280, 1024),
                    {{1024, 768}, {1280, 1024}, {800, 600}}, 1280, 1024, false, 1280, 1024},
        ChooserCase{"a 1366x768 desktop caps a larger wide choice", EdidBlock(1920, 1080), {{1920, 1080}}, 1366,
                    768, true, 1366, 768},
        ChooserCase{"a 4:3 desktop does not cap a wide choice", EdidBlock(1920, 1080), {{1920, 1080}}, 1024, 768,
                    true, 1920, 1080},
        ChooserCase{"no EDID: the largest mode gives the aspect", {}, {{1280, 800}, {1024, 768}, {1440, 900}},
                    1440, 900, true, 1280, 800},
        ChooserCase{"EDID without a detailed timing: the largest mode gives the aspect",
                    EdidBlock(1920, 1080, false), {{1680, 1050}, {1024, 768}}, 1680, 1050, true, 1680, 1050},
        ChooserCase{"portrait desktop: the aspect is inverted, yet a real mode is chosen", EdidBlock(1920, 1080),
                    {{1080, 1920}, {768, 1024}}, 1080, 1920, true, 1080, 1920},
        ChooserCase{"EDID but no modes: the desktop size", EdidBlock(1920, 1080), {}, 1600, 900, true, 1600, 900},
        ChooserCase{"ties keep the earlier mode", EdidBlock(1920, 1080), {{1280, 720}, {1280, 720}}, 1920, 1080,
                    true, 1280, 720},
        ChooserCase{"nothing known: the outputs stay as they were", {}, {}, 0, 0, true, -7, -7}),
    [](const ::testing::TestParamInfo<ChooserCase>& info) { return std::to_string(info.index); });

TEST(MonitorAspect, NativeFromTheEdidElseTheLargestModeElseTheDesktop) {
    // The EDID's 2560x1440 matches neither mode nor the 800x600 desktop, so each answer shows
    // which source was used.
    FakeDisplay display(FakeDisplay::Make({{1024, 768}, {1280, 1024}}, 800, 600, EdidBlock(2560, 1440)));
    unsigned w = 0, h = 0;
    ASSERT_TRUE(GetMonitorNativeResolution(&w, &h));
    EXPECT_EQ(w, 2560u);
    EXPECT_EQ(h, 1440u);
    EXPECT_FLOAT_EQ(GetMonitorAspect(), 2560.0f / 1440.0f);

    // Changes made through info() take effect for the following calls without a new fake.
    display.info().edid = EdidBlock(1920, 1080, false);
    w = h = 5;
    EXPECT_FALSE(GetMonitorNativeResolution(&w, &h));
    EXPECT_EQ(w, 5u) << "outputs untouched";
    // Without a usable EDID, the largest mode, 1280x1024, gives 1280 / 1024 = 1.25.
    EXPECT_FLOAT_EQ(GetMonitorAspect(), 1.25f);

    display.info().edid = std::vector<std::uint8_t>(61, 0xFF);  // cut short before the sizes end
    EXPECT_FALSE(GetMonitorNativeResolution(&w, &h));

    display.info().modes.clear();
    // With no modes left, the 800x600 desktop gives the aspect.
    EXPECT_FLOAT_EQ(GetMonitorAspect(), 800.0f / 600.0f);
    display.info().desktop = {};
    // With nothing known, the aspect is zero.
    EXPECT_EQ(GetMonitorAspect(), 0.0f);
}

TEST(LargestMode, ComparesByAreaThenWidthWhateverTheOrder) {
    // A mode counts as larger by pixels, not by either side: 1600x900 has fewer
    // pixels than 1280x1024 although it is wider.
    for (const Sizes& modes : {Sizes{{1280, 1024}, {1600, 900}, {1024, 768}}, Sizes{{1600, 900}, {1280, 1024}},
                               Sizes{{1024, 768}, {1600, 900}, {1280, 1024}}}) {
        // Each of the three orders must give the same answer.
        FakeDisplay display(FakeDisplay::Make(modes, 1024, 768));
        unsigned w = 0, h = 0;
        GetLargestDisplayMode(&w, &h);
        EXPECT_EQ(w, 1600u) << "1600x900 = 1440000 px, 1280x1024 = 1310720 px";
        EXPECT_EQ(h, 900u);
    }
    // All three modes have 1440000 pixels, so only the width decides.
    FakeDisplay equalArea(FakeDisplay::Make({{1200, 1200}, {1600, 900}, {1440, 1000}}, 1024, 768));
    unsigned w = 0, h = 0;
    GetLargestDisplayMode(&w, &h);
    EXPECT_EQ(w, 1600u) << "equal areas: the wider one";
    // Portrait modes are taken larger side first.
    FakeDisplay portrait(FakeDisplay::Make({{768, 1024}}, 768, 1024));
    // The mode is 768 wide and 1024 high, yet it is reported as 1024 by 768.
    w = h = 0;
    GetLargestDisplayMode(&w, &h);
    EXPECT_EQ(w, 1024u);
    EXPECT_EQ(h, 768u);
}

TEST(DisplayModeQueries, SupportedSizesAndTheWidescreenThreshold) {
    FakeDisplay display(FakeDisplay::Make({{1024, 768}, {1920, 1080}}, 1920, 1080));
    // Only exact sizes count: a mode is not found with its sides swapped, nor one pixel off.
    EXPECT_TRUE(IsDisplayModeSupported(1024, 768));
    EXPECT_FALSE(IsDisplayModeSupported(1024, 769));
    EXPECT_FALSE(IsDisplayModeSupported(768, 1024));

    struct {
        float w, h;
        bool wide;
    } cases[] = {{1024, 768, false}, {1280, 800, true}, {1280, 960, false}, {1920, 1080, true},
                 {1280, 1024, false}, {1366, 768, true}, {100, 0, false}};
    // The rows fit a threshold above 4:3 (1.333) and at or below 16:10 (1.6). 1280x960 is 4:3 and
    // 1280x1024 is 1.25, so neither is wide, and a zero height is never wide.
    for (auto& c : cases) EXPECT_EQ(IsWidescreenAspect(c.w, c.h), c.wide) << c.w << "x" << c.h;
}

TEST(ConnectedEdid, ComesFromTheFirstConnectedOutputWithASaneBlock) {
    namespace fs = std::filesystem;
    testing_support::TempDir drm;
    // Builds one output folder holding a status line and its EDID bytes.
    auto output = [&](const std::string& name, const std::string& status, const std::string& edid) {
        fs::create_directories(drm.file(name));
        testing_support::WriteFile(drm.file(name + "/status"), status + "\n");
        testing_support::WriteFile(drm.file(name + "/edid"), edid);
    };
    std::vector<std::uint8_t> good = EdidBlock(1920, 1200);
    // The good block sits on a disconnected output, so it must be passed over there.
    output("card0-DP-1", "disconnected", std::string(good.begin(), good.end()));
    output("card0-DP-2", "connected", "");                          // empty: no monitor data
    output("card0-DP-3", "connected", std::string(2000, '\x01'));  // beyond any EDID
    output("card0-HDMI-A-1", "connected", std::string(good.begin(), good.end()));
    output("card0-HDMI-A-2", "connected", std::string(256, '\x02'));
    // Of the five outputs, only card0-HDMI-A-1 is connected and holds the good block.
    EXPECT_EQ(backend::os::ReadConnectedEdid(drm.path().c_str()), good);
    // A directory that does not exist gives an empty block.
    EXPECT_TRUE(backend::os::ReadConnectedEdid(drm.file("missing").c_str()).empty());
}

}  // namespace
