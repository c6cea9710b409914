// The script helper functions: string splitting, spline keys, the tools folder scan and
// absolute paths; and the render frame number the compositions read.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "Tarrock/Effectors/AnimationEffectorEx.h"
#include "Tarrock/Render/RenderContext.h"
#include "Tarrock/Scripting/ScriptHelpers.h"
#include "support/temp_dir.h"

using namespace Tarrock;
using Strings = std::vector<std::string>;

namespace {

// Each character of the first argument is a delimiter on its own, as the ",;" case shows. A run of
// delimiters yields no empty pieces, yet the piece after the last delimiter is always kept. So the
// trailing space of "  a b  c " gives a final "", and an empty text gives {""} rather than
// nothing.
TEST(ScriptHelpersTest, ExplodeStringDropsEmptyPiecesButTheLast) {
    struct Case {
        const char* delimiters;
        const char* text;
        Strings pieces;
    } cases[] = {
        {" ", "  a b  c ", {"a", "b", "c", ""}},
        {" ", "abc", {"abc"}},
        {" ", "", {""}},
        {",;", "a,b;;c", {"a", "b", "c"}},
        {"", "a b", {"a b"}},  // no delimiters: nothing to split at, and no endless loop
    };
    for (const Case& c : cases) EXPECT_EQ(ExplodeString(c.delimiters, c.text), c.pieces) << '"' << c.text << '"';
}

// Each piece ends with the separator that closed it and keeps its own leading space, as " Yes..."
// shows. The spaces around the whole text are dropped, and an all-space text yields no pieces.
// Where "." and "..." both match at one position the longer is taken, so "..." closes one piece
// instead of making three.
TEST(ScriptHelpersTest, SplitKeepingSeparatorsPrefersTheLongerAtOnePosition) {
    struct Case {
        const char* text;
        Strings separators;
        Strings pieces;
    } cases[] = {
        {"Hi. Yes... No", {".", "..."}, {"Hi.", " Yes...", " No"}},
        {"  one!  ", {"!"}, {"one!"}},
        {"a.b", {"", "."}, {"a.", "b"}},  // an empty separator is passed over
        {"plain", {}, {"plain"}},
        {"   ", {"."}, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(SplitKeepingSeparators(c.text, c.separators), c.pieces) << c.text;
}

// The arguments are start, first control, end, second control, step count, duration and start
// time. With n = 4, duration 2 and start 1, key i sits at 1 + 2 * i / 4, which gives five keys
// from 1.0 to 3.0.
TEST(ScriptHelpersTest, SplineKeysRunFromTheStartToTheThirdArgument) {
    CAnimationEffectorEx effector;
    const oakVector p0(0, 0), c1(0, 40), end(40, 40), c2(40, 0);
    ASSERT_TRUE(MakePositionKeysBySpline(&effector, p0, c1, end, c2, 4, 2.0f, 1.0f));
    // Channel 1 holds the x keys and channel 2 the y keys, as the n = 0 case with start (3, 4)
    // confirms.
    for (int channel = 1; channel <= 2; ++channel) {
        const auto& keys = effector.GetChannel(channel)->keys;
        ASSERT_EQ(keys.size(), 5u);
        std::vector<float> times;
        for (const auto& k : keys) times.push_back(k.time);
        EXPECT_EQ(times, (std::vector<float>{1.0f, 1.5f, 2.0f, 2.5f, 3.0f}));
    }
    const auto& x = effector.GetChannel(1)->keys;
    const auto& y = effector.GetChannel(2)->keys;
    EXPECT_FLOAT_EQ(x.front().value, 0.0f);
    EXPECT_FLOAT_EQ(x.back().value, 40.0f);
    EXPECT_FLOAT_EQ(y.back().value, 40.0f);
    // At t = 0.5: weights 1/8, 3/8 (first control), 3/8 (second control), 1/8 (end).
    EXPECT_NEAR(x[2].value, 0.375f * 40 + 0.125f * 40, 1e-4f);
    // For y the first 3/8 weight falls on a control whose y is 40 and the second control adds
    // nothing; for x it is the other way round. So both come to 15 + 5 = 20.
    EXPECT_NEAR(y[2].value, 0.375f * 40 + 0.125f * 40, 1e-4f);

    // n = 0: the one key of the start point, at the start time.
    CAnimationEffectorEx single;
    ASSERT_TRUE(MakePositionKeysBySpline(&single, oakVector(3, 4), c1, end, c2, 0, 2.0f, 1.0f));
    for (int channel = 1; channel <= 2; ++channel) {
        const auto& keys = single.GetChannel(channel)->keys;
        ASSERT_EQ(keys.size(), 1u) << channel;
        EXPECT_EQ(keys[0].time, 1.0f);
        EXPECT_EQ(keys[0].value, channel == 1 ? 3.0f : 4.0f);
    }

    struct Bad {
        unsigned n;
    } bad[] = {{kMaxSplineKeys + 1}, {4294967295u}};  // -1 from a script
    // A step count above kMaxSplineKeys, -1 included, makes the call fail and leaves the effector
    // without any key, so no partial run is written. A null effector is refused the same way.
    for (const Bad& b : bad) {
        CAnimationEffectorEx untouched;
        EXPECT_FALSE(MakePositionKeysBySpline(&untouched, p0, c1, end, c2, b.n, 1.0f, 0.0f)) << b.n;
        EXPECT_TRUE(untouched.GetChannel(1)->keys.empty());
    }
    EXPECT_FALSE(MakePositionKeysBySpline(nullptr, p0, c1, end, c2, 4, 1.0f, 0.0f));
}

// A subfolder becomes a tool only if it holds both an inventory icon and a window icon, matched
// without regard to case ("saw_invicon.PNG"), and a ".tool" suffix is cut from its name. A missing
// gray icon falls back to the inventory icon and a missing shadow icon to the gray one. A missing
// use icon stays an empty string.
TEST(ScriptHelpersTest, ToolFoldersNeedBothIconsAndAreScannedOnce) {
    testing_support::TempDir dir;
    namespace fs = std::filesystem;
    const std::string root = dir.file("Tools");
    auto touch = [&](const std::string& rel) {
        fs::create_directories(fs::path(root + "/" + rel).parent_path());
        testing_support::WriteFile(root + "/" + rel, "x");
    };
    touch("Hammer/Hammer_InvIcon.png");
    touch("Hammer/Hammer_WndIcon.png");
    touch("Saw.tool/saw_invicon.PNG");
    touch("Saw.tool/saw_wndicon.png");
    touch("Saw.tool/saw_InvGrayIcon.png");
    touch("Saw.tool/saw_EmptyIcon.png");
    touch("Rope/Rope_InvIcon.png");  // no window icon: skipped
    std::vector<SToolInfo>* tools = ParseToolsDirectory(root);
    ASSERT_EQ(tools->size(), 2u);
    // Sorting by name makes the checks independent of the order in which the scan returns the
    // folders.
    std::sort(tools->begin(), tools->end(), [](const SToolInfo& a, const SToolInfo& b) { return a.toolName < b.toolName; });
    // The expected paths use backslashes throughout, so the root is converted the same way before
    // folder and file names are appended.
    const std::string native = [&] {
        std::string r = root;
        std::replace(r.begin(), r.end(), '/', '\\');
        return r;
    }();
    const SToolInfo& hammer = (*tools)[0];
    EXPECT_EQ(hammer.toolName, "Hammer");
    EXPECT_EQ(hammer.toolInvPath, native + "\\Hammer\\Hammer_InvIcon.png");
    EXPECT_EQ(hammer.toolWindowPath, native + "\\Hammer\\Hammer_WndIcon.png");
    EXPECT_EQ(hammer.toolInvGrayPath, hammer.toolInvPath);
    EXPECT_EQ(hammer.toolInvShadowPath, hammer.toolInvPath);
    const SToolInfo& saw = (*tools)[1];
    EXPECT_EQ(saw.toolName, "Saw");
    EXPECT_EQ(saw.toolInvPath, native + "\\Saw.tool\\saw_invicon.PNG");
    EXPECT_EQ(saw.toolInvGrayPath, native + "\\Saw.tool\\saw_InvGrayIcon.png");
    EXPECT_EQ(saw.toolInvShadowPath, saw.toolInvGrayPath);
    EXPECT_EQ(saw.toolEmptyPath, native + "\\Saw.tool\\saw_EmptyIcon.png");
    EXPECT_TRUE(saw.toolUsePath.empty());

    touch("Rope/Rope_WndIcon.png");
    // A later call for the same root returns the same vector, unchanged even though Rope now has
    // both icons and whatever the extra arguments. A folder that does not exist gives an empty
    // list, not null.
    EXPECT_EQ(ParseToolsDirectory(root, "X", "Y"), tools) << "the first scan stays";
    EXPECT_EQ(ParseToolsDirectory(root)->size(), 2u);
    EXPECT_TRUE(ParseToolsDirectory(dir.file("Missing"))->empty());
}

TEST(ScriptHelpersTest, AbsolutePathsGetTheProgramFolderAndBackslashes) {
    // The program folder is the folder of the running executable, read from the Linux /proc link,
    // with backslashes and a trailing separator.
    std::string exe = std::filesystem::read_symlink("/proc/self/exe").parent_path().string() + "/";
    std::replace(exe.begin(), exe.end(), '/', '\\');
    struct Case {
        const char* path;
        std::string absolute;
    } cases[] = {
        {"D:/data/x.xml", "D:\\data\\x.xml"},
        {"data/x.xml", exe + "data\\x.xml"},
        {"/var/x.xml", "\\var\\x.xml"},
        {"", exe},
        {"a", exe + "a"},  // one character: nothing read past its end
    };
    // A path with a drive letter or a leading slash only has its slashes turned into backslashes.
    // Any other path, the empty one included, gets the program folder in front.
    for (const Case& c : cases) {
        std::string p = c.path;
        MakeAbsolutePath(p);
        EXPECT_EQ(p, c.absolute) << c.path;
    }
}

// The frame number starts at 0 and counts up to 1000, after which the next NextFrame brings it to
// 1, not 0.
TEST(RenderContextTest, FramesCountOneToAThousandAndRoundAgain) {
    EXPECT_EQ(CRenderContext::GetCurrent(), nullptr);
    CRenderContext context;
    EXPECT_EQ(context.GetFrameNumber(), 0);
    for (int i = 0; i < 1000; ++i) context.NextFrame();
    EXPECT_EQ(context.GetFrameNumber(), 1000);
    context.NextFrame();
    EXPECT_EQ(context.GetFrameNumber(), 1);
    // The state stack starts empty and a pushed state has a zero rectangle. A second pop on the
    // already empty stack still leaves no top state.
    EXPECT_EQ(context.GetTopState(), nullptr);
    context.PushState();
    ASSERT_NE(context.GetTopState(), nullptr);
    EXPECT_TRUE(context.GetTopState()->mRect.IsZero());
    context.PopState();
    context.PopState();
    EXPECT_EQ(context.GetTopState(), nullptr);
}

}  // namespace
