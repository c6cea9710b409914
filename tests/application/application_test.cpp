// The application object: start-up and shutdown in order with their log rows (seen
// through a recording core), the resolution policy with its messages, the mode-switch
// guard, focus changes pausing movies and music, and the cursor display modes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Tarrock/Application/Application.h"
#include "Tarrock/Render/RenderContext.h"
#include "Tarrock/Resources/ResourcePreloadManager.h"
#include "Tarrock/Scripting/ScriptManager.h"
#include "backend/os/spawn.h"
#include "framework/Audio/AudioManager.h"
#include "framework/Entity/Entity.h"
#include "framework/Entity/EntityManager.h"
#include "framework/Entity/MovieRegistry.h"
#include "platform/log/GameLog.h"
#include "platform/oak/oak_impl.h"
#include "platform/strings/StringTable.h"
#include "platform/utils/Singleton.h"
#include "support/core_fixture.h"
#include "support/end_core.h"
#include "support/fake_audio.h"
#include "support/fake_display.h"
#include "support/fifo_guard.h"
#include "support/temp_dir.h"

namespace {

using PlinthFramework::CCountBase;
using PlinthFramework::CEntity;
using Tarrock::CApplication;
using testing_support::FakeDisplay;
using testing_support::FakeStream;
using testing_support::KeyMsg;
using testing_support::ReadFile;
using testing_support::RecordingAudio;
using testing_support::TempDir;
using testing_support::WriteFile;

// One list shared by the recording core, ScreenLike and TestMovie, so their calls can be checked
// in a single order; SetUp clears it before each test.
std::vector<std::string> gEvents;

void Record(const std::string& e) { gEvents.push_back(e); }

// The real core, telling what the engine asked of it and when.
class RecordingCore : public OAK_Impl {
public:
    // When set, System_Initiate records the call and returns false without running the real start.
    bool failInitiate = false;
    // When set, Resource_AttachPack records the call and returns false without attaching anything.
    bool failPack = false;

    // A line longer than the 1024-byte buffer is cut short. It is recorded with the prefix "log "
    // and is still passed to _LogLine, so the core's own log file also gets it.
    void System_Log(const char* format, ...) override {
        char line[1024];
        va_list ap;
        va_start(ap, format);
        std::vsnprintf(line, sizeof line, format, ap);
        va_end(ap);
        Record(std::string("log ") + line);
        _LogLine(line);
    }
    bool System_Initiate() override {
        Record("Initiate");
        return !failInitiate && OAK_Impl::System_Initiate();
    }
    void System_Shutdown() override {
        // Records the live entity and track counts at the moment of shutdown; the first test
        // expects both to be zero by then.
        Record("Shutdown with " + std::to_string(CCountBase::GetCount()) + " entities, " +
               std::to_string(PlinthFramework::CTrack::GetLiveCount()) + " tracks");
        OAK_Impl::System_Shutdown();
    }
    void Release() override {
        Record("Release");
        OAK_Impl::Release();
    }
    bool Resource_AttachPack(const char* filename, const char* password) override {
        Record("AttachPack");
        return !failPack && OAK_Impl::Resource_AttachPack(filename, password);
    }
    float Ini_GetFloat(const char* section, const char* name, float def) override {
        // Recording the key name lets the test check when the sound and music volumes are read
        // relative to the other start-up steps.
        Record(std::string("Ini ") + name);
        return OAK_Impl::Ini_GetFloat(section, name, def);
    }
};

// Index of the first event starting with `prefix` at or after `from`; -1 when none.
int Find(const std::vector<std::string>& events, const std::string& prefix, int from = 0) {
    // Returns -1 when from is already past the end of the list.
    for (size_t i = static_cast<size_t>(from); i < events.size(); ++i)
        if (events[i].compare(0, prefix.size(), prefix) == 0) return static_cast<int>(i);
    return -1;
}

// Each prefix found after the one before it.
void ExpectInOrder(const std::vector<std::string>& events, const std::vector<std::string>& prefixes) {
    int at = 0;
    for (const std::string& p : prefixes) {
        int found = Find(events, p, at);
        // An ASSERT here returns only from this helper, but gtest still marks the test as failed.
        ASSERT_GE(found, 0) << "missing or out of order: " << p;
        // The next search starts after this match, so a prefix listed twice needs two events.
        at = found + 1;
    }
}

// Rows of the HTML log in the order given.
void ExpectRowsInOrder(const std::string& html, const std::vector<std::string>& rows) {
    size_t at = 0;
    for (const std::string& r : rows) {
        size_t found = html.find(r, at);
        ASSERT_NE(found, std::string::npos) << "missing or out of order: " << r;
        // Searches the HTML as plain text; each row must begin after the end of the row before it.
        at = found + r.size();
    }
}

class TestApp : public CApplication {
public:
    int framesToRun = 0;
    int refreshes = 0;
    std::vector<std::string> messages;

    // Counts down the frames and sets mQuit when it reaches zero. With framesToRun at 3, the third
    // frame sets mQuit; left at 0, the first frame does.
    bool OnFrame(float dt) override {
        CApplication::OnFrame(dt);
        if (--framesToRun <= 0) mQuit = true;
        return false;
    }
    void ShowMessage(const std::string& title, const std::string& text) override {
        // Records the box as "title/text" instead of showing it, e.g. "Warning/cannot switch to a
        // window".
        messages.push_back(title + "/" + text);
    }
    using CApplication::mCursorMode;
    using CApplication::OnFrame;

protected:
    // Counts refreshes only, so the cursor tests can tell whether a mode change triggered one.
    void RefreshCursor() override { ++refreshes; }
};

// An entity standing for a screen: its destructor still needs the application whole
// and calls into Lua.
class ScreenLike : public CEntity {
public:
    ~ScreenLike() override {
        // Running Lua and looking at the render context and the core's window here shows, in the
        // recorded line, whether the entity was destroyed before or after those were torn down.
        Tarrock::CScriptManager::Instance()->RunString("screenGone = true");
        Record(std::string("screen destroyed; render context ") +
               (Tarrock::CRenderContext::GetDefault() ? "alive" : "gone") + "; core " +
               (OAK_Impl::Instance() && OAK_Impl::Instance()->window ? "running" : "gone"));
    }
};

class ApplicationTest : public ::testing::Test {
protected:
    void SetUp() override {
        gEvents.clear();
        auto* table = Tarrock::CSingleton<StringTable>::Instance();
        // The expectations below match these English texts. For example, the core log's "Warning:
        // forcing full screen" is built from WARNING and FORCING_FULLSCREEN.
        for (auto kv : {std::make_pair("WARNING", "Warning"), std::make_pair("ERRORS", "Errors"),
                        std::make_pair("FORCING_FULLSCREEN", "forcing full screen"),
                        std::make_pair("FORCING_WINDOW", "forcing a window"),
                        std::make_pair("CANNOT_SWITCH_WINDOWED", "cannot switch to a window"),
                        std::make_pair("FULLSCREEN_NOT_SUPPORTED", "full screen not supported"),
                        std::make_pair("RESOLUTION_NOT_SUPPORTED", "resolution not supported")})
            table->Set(kv.first, kv.second);
    }
    void TearDown() override {
        // Runs after every test, including those that handed their own RecordingCore to the core
        // singleton.
        testing_support::EndCore();
    }

    // An application for a 1024x768 game on the display given, with the save folder's
    // ini holding `ini`.
    void Prepare(TestApp& app, const std::string& ini) {
        // The ini is written into the save folder, so the settings are read from there.
        WriteFile(dir.file("app.ini"), ini);
        // An empty resource script.
        WriteFile(dir.file("main.res"), "");
        app.mSaveFolder = dir.path();
        app.mScreenWidth = 1024;
        app.mScreenHeight = 768;
        app.mDeviceWidth = 1920;
        app.mDeviceHeight = 1080;
        app.mTitle = u"Test";
        app.mVersion = u"1.2";
        app.mResourceScript = dir.file("main.res");
        app.mOak->System_SetStateBool(OAK_DONTSUSPEND, true);
    }
    // The core's log file, where the resolution policy writes its warnings and errors.
    std::string CoreLog() { return ReadFile(dir.file("app.log")); }

    TempDir dir;
};

TEST_F(ApplicationTest, StartsInOrderAndTearsDownWithNothingLeftAlive) {
    // The display offers 1024x768 and 1920x1080 on a 1920x1080 desktop.
    FakeDisplay display(FakeDisplay::Make({{1024, 768}, {1920, 1080}}, 1920, 1080));
    auto* core = new RecordingCore();
    // The core is adopted before TestApp is built, so the application's mOak is this core, as the
    // next check confirms.
    ASSERT_TRUE(OAK_Impl::AdoptInstance(core));
    {
        TestApp app;
        ASSERT_EQ(app.mOak, core);
        Prepare(app, "[SYSTEM]\nWindowed=1\n");
        ASSERT_TRUE(app.Init());

        ExpectInOrder(gEvents, {"log Production name: Test ( version: 1.2 )", "Initiate", "log OAK Started..",
                                "log Init done.", "log ----HINT: OAK is created.",
                                "log ----HINT: AudioManager is created.", "Ini SoundVolume", "Ini MusicVolume",
                                "log ----HINT: Audio device is created.",
                                "log ----HINT: ResourceManager is created. Resource file: " + dir.file("main.res"),
                                "log ----HINT: Init resource group is loaded.",
                                "log ----HINT: EntityManager is created."});
        // The first row ends at "/": only the start of an absolute path is checked.
        ExpectRowsInOrder(ReadFile(dir.file("Log.html")),
                          {"Executable file path: /", "Production name: Test ( version: 1.2 )", "OAK is created.",
                           "AudioManager is created.", "Audio device is created.", "ResourceManager is created.",
                           "Init resource group is loaded.", "EntityManager is created.", "mDeviceWidth = 1920",
                           "mDeviceHeight = 1080"});
        EXPECT_TRUE(app.mOak->System_GetStateBool(OAK_WINDOWED)) << "the saved window mode";
        EXPECT_FALSE(app.mOak->System_GetStateBool(OAK_ZBUFFER));
        EXPECT_EQ(app.mOak->System_GetStateInt(OAK_FPS), 0);
        ASSERT_NE(Tarrock::CRenderContext::GetDefault(), nullptr);
        EXPECT_EQ(Tarrock::CRenderContext::GetCurrent(), Tarrock::CRenderContext::GetDefault());
        EXPECT_NE(CResourcePreloadManager::Existing(), nullptr);

        // Added to the entity manager, which is expected to destroy it when the loop ends.
        app.mEntityManager->AddEntity(new ScreenLike());
        // An entity the script made with its class's own constructor belongs to Lua.
        Tarrock::CScriptManager::Instance()->RunString("kept = CParticleSystemEntity()");
        // The count includes both the ScreenLike and the script's particle system entity.
        EXPECT_EQ(CCountBase::GetCount(), 2);

        app.framesToRun = 3;
        app.Run();
        EXPECT_EQ(Tarrock::CRenderContext::GetDefault()->GetFrameNumber(), 2) << "one advance per rendered frame";
        // The entities went as soon as the loop ended, with everything they use still there.
        EXPECT_EQ(app.mEntityManager, nullptr);
        EXPECT_GE(Find(gEvents, "screen destroyed; render context alive; core running"), 0);
        EXPECT_EQ(CCountBase::GetCount(), 1) << "only the script's own entity is left";
        // Cleared so that the checks after the scope see only the destruction events.
        gEvents.clear();
    }
    // The default render context has gone together with the application.
    EXPECT_EQ(Tarrock::CRenderContext::GetDefault(), nullptr);
    EXPECT_EQ(CCountBase::GetCount(), 0);
    // The script's entity went with the Lua state, before the core was shut down.
    ExpectInOrder(gEvents, {"log ----HINT: EntityManager is destroyed (0).", "log ----HINT: AudioManager is destroyed (0).",
                            "log ----HINT: ResourceManager is destroyed.", "Shutdown with 0 entities, 0 tracks",
                            "log ----HINT: OAK is destroyed.", "Release"});
    ExpectRowsInOrder(ReadFile(dir.file("Log.html")), {"EntityManager is destroyed: 0", "AudioManager is destroyed: 0",
                                                       "ResourceManager is destroyed.", "OAK is destroyed."});
    // A Lua state opened afterwards has every binding again.
    Tarrock::CScriptManager::Instance()->RunString("boundAgain = type(CEntity)");
    lua_State* L = Tarrock::CScriptManager::Instance()->GetState();
    // lua_getglobal pushes the value onto the stack, and the pop afterwards leaves the stack as it
    // was found.
    lua_getglobal(L, "boundAgain");
    EXPECT_STREQ(lua_tostring(L, -1), "userdata");
    lua_pop(L, 1);
}

// what is the label for failure output, the two flags are passed to RecordingCore, and the two
// rows are looked for in the recorded core log and in Log.html.
struct FatalCase {
    const char* what;
    bool failInitiate, failPack;
    const char* coreRow;
    const char* htmlRow;
};

class FatalStartUp : public ApplicationTest, public ::testing::WithParamInterface<FatalCase> {};

TEST_P(FatalStartUp, StopsWithItsRowsAndStillTearsDown) {
    const FatalCase& c = GetParam();
    FakeDisplay display(FakeDisplay::Make({{1024, 768}}, 1920, 1080));
    auto* core = new RecordingCore();
    core->failInitiate = c.failInitiate;
    core->failPack = c.failPack;
    ASSERT_TRUE(OAK_Impl::AdoptInstance(core));
    {
        TestApp app;
        Prepare(app, "[SYSTEM]\nWindowed=1\n");
        // A pack name is set only in the pack case, so that Init has a pack to attach.
        if (c.failPack) app.mPackName = dir.file("data.pak");
        EXPECT_FALSE(app.Init()) << c.what;
        // A failed start leaves no default render context behind.
        EXPECT_EQ(Tarrock::CRenderContext::GetDefault(), nullptr);
        EXPECT_GE(Find(gEvents, std::string("log ") + c.coreRow), 0) << c.what;
        EXPECT_NE(ReadFile(dir.file("Log.html")).find(c.htmlRow), std::string::npos) << c.what;
        gEvents.clear();
    }
    // Only the order of these rows is checked; other rows may appear between them.
    ExpectInOrder(gEvents, {"log ----HINT: EntityManager is destroyed (0).", "log ----HINT: AudioManager is destroyed (0).",
                            "log ----HINT: OAK is destroyed.", "Release"});
}

INSTANTIATE_TEST_SUITE_P(Failures, FatalStartUp,
                         ::testing::Values(FatalCase{"no window or device", true, false, "ERORR: Error OAK creating.",
                                                     "Error OAK creating."},
                                           FatalCase{"the pack does not attach", false, true,
                                                     "ERORR: Error ResPack attaching.", "Error ResPack attaching."}));

// ---- the resolution policy ----

struct PolicyCase {
    const char* what;
    std::vector<std::pair<int, int>> modes;
    int workW, workH;
    const char* ini;
    bool starts;
    bool windowed, widescreen;
    const char* message;  // in the core's log, or "" for none
};

class ResolutionPolicy : public ApplicationTest, public ::testing::WithParamInterface<PolicyCase> {};

TEST_P(ResolutionPolicy, DecidesBetweenWindowAndFullScreen) {
    const PolicyCase& c = GetParam();
    FakeDisplay display(FakeDisplay::Make(c.modes, 1920, 1080));
    display.info().workWidth = c.workW;
    display.info().workHeight = c.workH;
    TestApp app;
    Prepare(app, c.ini);
    EXPECT_EQ(app.Init(), c.starts) << c.what;
    EXPECT_EQ(app.mOak->System_GetStateBool(OAK_WINDOWED), c.windowed) << c.what;
    EXPECT_EQ(app.mOak->System_GetStateBool(OAK_WIDESCREEN), c.widescreen) << c.what;
    std::string log = CoreLog();
    // An empty message means none is expected.
    if (*c.message) {
        EXPECT_NE(log.find(c.message), std::string::npos) << c.what;
    }
    for (const char* m : {"forcing", "resolution not supported"}) {
        // Each of the two texts must be absent unless it is part of the expected message. The
        // first case, with "", checks both. The second, "Warning: forcing full screen", contains
        // "forcing", so only "resolution not supported" is checked.
        if (!*c.message || std::string(c.message).find(m) == std::string::npos) {
            EXPECT_EQ(log.find(m), std::string::npos) << c.what << ": " << m;
        }
    }
    // The policy's messages do not go through ShowMessage.
    EXPECT_TRUE(app.messages.empty()) << "the policy's own boxes are shown directly";
}

INSTANTIATE_TEST_SUITE_P(
    Table, ResolutionPolicy,
    ::testing::Values(
        PolicyCase{"a window that fits", {{1024, 768}}, 1920, 1040, "[SYSTEM]\nWindowed=1\n", true, true, false, ""},
        PolicyCase{"a desktop too small for the window forces full screen", {{1024, 768}}, 1000, 700,
                   "[SYSTEM]\nWindowed=1\n", true, false, false, "Warning: forcing full screen"},
        PolicyCase{"full screen without a usable mode falls back to a window", {{800, 600}}, 1920, 1040,
                   "[SYSTEM]\nWindowed=0\n", true, true, false, "Warning: forcing a window"},
        PolicyCase{"neither the desktop nor a mode fits", {{800, 600}}, 1000, 700, "", false, false, false,
                   "Errors: resolution not supported"},
        PolicyCase{"no mode of the logical size turns wide on", {{1920, 1080}}, 1920, 1040,
                   "[SYSTEM]\nWindowed=0\nWidescreen=0\n", true, false, true, ""},
        PolicyCase{"no mode of the wide size turns wide off", {{1024, 768}}, 1920, 1040,
                   "[SYSTEM]\nWindowed=0\nWidescreen=1\n", true, false, false, ""}),
    [](const ::testing::TestParamInfo<PolicyCase>& info) { return std::to_string(info.index); });

TEST_F(ApplicationTest, ForcedFullScreenRefusesTheWindowOnAltEnterAndQuietSwitchesSayNothing) {
    FakeDisplay display(FakeDisplay::Make({{1024, 768}}, 1920, 1080));
    // A 1000x700 work area cannot hold the 1024x768 window, so start-up forces full screen even
    // though the ini says Windowed=1.
    display.info().workWidth = 1000;
    display.info().workHeight = 700;
    TestApp app;
    Prepare(app, "[SYSTEM]\nWindowed=1\n");
    ASSERT_TRUE(app.Init());
    ASSERT_FALSE(app.mOak->System_GetStateBool(OAK_WINDOWED));
    ASSERT_TRUE(app.mForcedFullScreen);

    // The second argument marks a quiet switch: the window is refused and no message is shown.
    app.SetFullScreen(false, true);
    EXPECT_TRUE(app.messages.empty());
    EXPECT_FALSE(app.mOak->System_GetStateBool(OAK_WINDOWED));
    // The same request made loudly shows the warning box once.
    app.SetFullScreen(false, false);
    EXPECT_EQ(app.messages, std::vector<std::string>{"Warning/cannot switch to a window"});

    app.messages.clear();
    EXPECT_FALSE(app.mOak->System_ToggleFullscreen()) << "what Alt+Enter calls";
    EXPECT_EQ(app.messages, std::vector<std::string>{"Warning/cannot switch to a window"});
    EXPECT_FALSE(app.mOak->System_GetStateBool(OAK_WINDOWED));
}

// The frames run as the program's loop runs them, with the window's key messages as their
// input. Alt counts as the Enter press carried it.
TEST_F(ApplicationTest, AltEnterTogglesOnlyOnTheFrameEnterGoesDown) {
    using backend::os::MsgType;
    FakeDisplay display(FakeDisplay::Make({{1024, 768}}, 1920, 1080));
    TestApp app;
    Prepare(app, "[SYSTEM]\nWindowed=1\n");
    ASSERT_TRUE(app.Init());
    auto* core = static_cast<OAK_Impl*>(app.mOak);
    // Each frame feeds its messages to the window procedure, runs one FrameFunc and then clears
    // the frame's input, so a key press counts on that frame only.
    auto frame = [&](std::initializer_list<backend::os::Message> messages) {
        for (const backend::os::Message& m : messages) core->_WndProc(m);
        app.FrameFunc();
        core->_InputClearFrame();
    };
    const int alt = backend::os::MOD_ALT;
    // Enter alone, without Alt, leaves the window mode unchanged.
    frame({KeyMsg(MsgType::KeyDown, 0x0D, 13)});
    EXPECT_TRUE(core->System_GetStateBool(OAK_WINDOWED)) << "Enter alone";
    // Alt goes down first, then Enter with the Alt modifier set, and the game switches to full
    // screen.
    frame({KeyMsg(MsgType::SysKeyDown, 0x12, 0, alt), KeyMsg(MsgType::SysKeyDown, 0x0D, 13, alt)});
    EXPECT_FALSE(core->System_GetStateBool(OAK_WINDOWED));
    frame({KeyMsg(MsgType::SysKeyDown, 0x0D, 13, alt, true)});  // both still held, no new press
    EXPECT_FALSE(core->System_GetStateBool(OAK_WINDOWED));
    // Enter goes up and down again while Alt is still held, which is a new press, so the game
    // switches back to a window.
    frame({KeyMsg(MsgType::SysKeyUp, 0x0D, 13, alt), KeyMsg(MsgType::SysKeyDown, 0x0D, 13, alt)});
    EXPECT_TRUE(core->System_GetStateBool(OAK_WINDOWED));
}

// From a window on a display without a mode of the logical size, Alt+Enter takes the
// wide mode whether wide screen was on or off, as the start-up in full screen does.
TEST_F(ApplicationTest, AltEnterFromAWindowWithoutAModeOfTheLogicalSizeTakesTheWideMode) {
    // Both wide screen settings must give the same result.
    for (const char* ini : {"[SYSTEM]\nWindowed=1\nWidescreen=0\n", "[SYSTEM]\nWindowed=1\nWidescreen=1\n"}) {
        SCOPED_TRACE(ini);
        // The only mode is the wide one, so there is no 1024x768 full-screen mode.
        FakeDisplay display(FakeDisplay::Make({{1920, 1080}}, 1920, 1080));
        TestApp app;
        Prepare(app, ini);
        ASSERT_TRUE(app.Init());
        ASSERT_TRUE(app.mOak->System_GetStateBool(OAK_WINDOWED));
        EXPECT_TRUE(app.mOak->System_ToggleFullscreen()) << "what Alt+Enter calls";
        EXPECT_FALSE(app.mOak->System_GetStateBool(OAK_WINDOWED));
        EXPECT_TRUE(app.mOak->System_GetStateBool(OAK_WIDESCREEN));
        EXPECT_TRUE(app.messages.empty());
        // The players' full-screen setting, from the window again, asks no differently.
        app.SetFullScreen(false, false);
        ASSERT_TRUE(app.mOak->System_GetStateBool(OAK_WINDOWED));
        app.SetFullScreen(true, false);
        EXPECT_FALSE(app.mOak->System_GetStateBool(OAK_WINDOWED));
        EXPECT_TRUE(app.messages.empty());
    }
}

// Restoring the device in the middle of a switch calls back into the application;
// the policy must not start another switch from there.
class ReentrantApp : public TestApp {
public:
    int restores = 0;
    bool guardSeen = false;
    // Calls the policy steps from inside a restore; guardSeen records whether mModeSwitchGuard was
    // set during any of these calls.
    bool OnGfxRestore() override {
        ++restores;
        guardSeen = guardSeen || mModeSwitchGuard;
        ApplyWindowPolicy();
        ForceWidescreenOn();
        ForceWidescreenOff();
        return true;
    }
};

TEST_F(ApplicationTest, ThePolicysOwnSwitchDoesNotRunThePolicyAgain) {
    FakeDisplay display(FakeDisplay::Make({{1024, 768}, {1920, 1080}}, 1920, 1080));
    ReentrantApp app;
    Prepare(app, "[SYSTEM]\nWindowed=1\n");
    ASSERT_TRUE(app.Init());
    ASSERT_TRUE(app.mOak->System_GetStateBool(OAK_WINDOWED));
    // The desktop shrinks: the next focus gain forces full screen.
    display.info().workWidth = 1000;
    display.info().workHeight = 700;
    app.FocusLost();
    app.OnFocusGain();
    EXPECT_FALSE(app.mOak->System_GetStateBool(OAK_WINDOWED));
    // A second switch started from inside OnGfxRestore would have shown up as a second restore.
    EXPECT_EQ(app.restores, 1) << "one switch, no second one from inside it";
    EXPECT_TRUE(app.guardSeen);
    // The guard is cleared again once the switch is over.
    EXPECT_FALSE(app.mModeSwitchGuard);
    EXPECT_FALSE(app.mOak->System_GetStateBool(OAK_WIDESCREEN)) << "the guarded widescreen step did nothing";
    std::string log = CoreLog();
    size_t first = log.find("Warning: forcing full screen");
    ASSERT_NE(first, std::string::npos);
    // The search starts after the first match, so finding none means the warning was written only
    // once.
    EXPECT_EQ(log.find("Warning: forcing full screen", first + 1), std::string::npos) << "one message";
}

TEST_F(ApplicationTest, FocusGainRechecksTheResolutionExceptRightAfterStartOrAnUnlock) {
    FakeDisplay display(FakeDisplay::Make({{1024, 768}}, 1920, 1080));
    TestApp app;
    Prepare(app, "[SYSTEM]\nWindowed=1\n");
    ASSERT_TRUE(app.Init());
    display.info().workWidth = 1000;
    display.info().workHeight = 700;
    // A 1000x700 work area cannot hold the window, yet this first focus gain leaves it windowed.
    app.OnFocusGain();
    EXPECT_TRUE(app.mOak->System_GetStateBool(OAK_WINDOWED)) << "the first focus gain skips the check";
    app.FocusLost();
    app.OnSessionUnlock();
    app.OnFocusGain();
    EXPECT_TRUE(app.mOak->System_GetStateBool(OAK_WINDOWED)) << "an unlock skips the next check";
    app.FocusLost();
    app.OnFocusGain();
    // An ordinary loss and gain does run the check, and the smaller work area forces full screen.
    EXPECT_FALSE(app.mOak->System_GetStateBool(OAK_WINDOWED));
}

// ---- focus loss: movies and music ----

class TestMovie : public CEntity {
public:
    explicit TestMovie(const std::string& name) {
        SetName(name);
        // Registered as a movie, so focus loss considers it; the destructor unregisters it.
        PlinthFramework::RegisterMovieEntity(this);
    }
    ~TestMovie() override { PlinthFramework::UnregisterMovieEntity(this); }
    void Stop() override {
        CEntity::Stop();
        Record("stop " + GetName());
    }
    void Go() override {
        CEntity::Go();
        Record("go " + GetName());
    }
};

TEST_F(ApplicationTest, FocusLossPausesMoviesUnderRunningParentsAndTheMusic) {
    TestApp app;
    // No Init here: the test builds only an entity manager and the audio.
    app.mEntityManager = new EntityManager();
    auto* audio = new RecordingAudio(44100, 1000);
    audio->SetDevice(backend::audio::OpenDevice(nullptr, "global=false"));
    ASSERT_TRUE(audio->GetDevice());
    app.mAudioManager = audio;
    ASSERT_TRUE(audio->LoadMusic("theme", "theme.ogg", 1.0f));
    FakeStream* music = audio->last;
    audio->PlayMusic("theme", false);
    // Taken after PlayMusic, so that the check at 932 shows the focus gain started the music
    // again.
    int playsBefore = music->plays;

    CEntity* running = new CEntity();
    CEntity* stopped = new CEntity();
    CEntity* inner = new CEntity();
    stopped->Stop();
    // The tree is: running holds shown and notMovie; stopped holds hidden and inner; inner holds
    // deep; loose has no parent.
    inner->AttachTo(stopped);
    TestMovie* shown = new TestMovie("shown");
    TestMovie* hidden = new TestMovie("underStopped");
    TestMovie* deep = new TestMovie("underStoppedGrandparent");
    TestMovie* loose = new TestMovie("noParent");
    CEntity* notMovie = new CEntity();
    shown->AttachTo(running);
    hidden->AttachTo(stopped);
    deep->AttachTo(inner);
    notMovie->AttachTo(running);
    for (CEntity* e : std::vector<CEntity*>{running, stopped, inner, shown, hidden, deep, loose, notMovie})
        app.mEntityManager->AddEntity(e);
    app.mEntityManager->Update(0.0f);

    gEvents.clear();
    app.FocusLost();
    // Only shown is stopped. hidden and deep sit under a stopped parent or grandparent, loose has
    // no parent, and notMovie is not a movie.
    EXPECT_EQ(gEvents, std::vector<std::string>{"stop shown"});
    EXPECT_TRUE(shown->GetPausedFlag());
    EXPECT_FALSE(notMovie->GetPausedFlag()) << "only movies are stopped";
    EXPECT_TRUE(audio->GetMusicTrack("theme")->mPaused);
    EXPECT_GE(music->stops, 1);
    // The custom cursor is off while the game has no focus, and the focus gain turns it back on.
    EXPECT_FALSE(app.mDrawCustomCursor);

    gEvents.clear();
    app.OnFocusGain();
    // Only the movie that focus loss stopped is started again.
    EXPECT_EQ(gEvents, std::vector<std::string>{"go shown"});
    EXPECT_FALSE(shown->GetPausedFlag());
    EXPECT_FALSE(audio->GetMusicTrack("theme")->mPaused);
    EXPECT_GT(music->plays, playsBefore) << "the music goes on";
    EXPECT_TRUE(app.mDrawCustomCursor);
}

// ---- cursor ----

struct CursorCase {
    Tarrock::ECursorDisplayMode mode;
    bool hideMouse;
    bool objectsCursor;  // the core shows the cursor object's own system cursor
};

class CursorModes : public ApplicationTest, public ::testing::WithParamInterface<CursorCase> {};

TEST_P(CursorModes, SetTheSystemCursorAndRefreshOnlyOnAChange) {
    const CursorCase& c = GetParam();
    TestApp app;
    auto* core = static_cast<OAK_Impl*>(app.mOak);
    int objectCursor = 0;
    boost::shared_ptr<Tarrock::CCursor> cursor(new Tarrock::CCursor());
    // The cursor's system cursor is the address of a local, so the check at 964 can tell this
    // cursor apart from null.
    cursor->mSystemCursor = &objectCursor;
    app.SetCursor(cursor);
    // Setting a cursor leaves the mode at the system arrow, which does not show the cursor
    // object's own system cursor.
    ASSERT_EQ(app.GetCursorMode(), Tarrock::CURSOR_SYSTEM_ARROW);
    EXPECT_EQ(core->hCursor, nullptr) << "mode 2 shows the arrow, not the object's cursor";

    // From the other side of the hidden flag, so that every mode has something to set.
    core->System_SetStateBool(OAK_HIDEMOUSE, !c.hideMouse);
    app.refreshes = 0;
    app.SetCursorMode(c.mode);
    // The arrow mode is already the current mode, so it sets nothing and the flag is not checked.
    if (c.mode != Tarrock::CURSOR_SYSTEM_ARROW) {
        EXPECT_EQ(core->System_GetStateBool(OAK_HIDEMOUSE), c.hideMouse);
    }
    EXPECT_EQ(core->hCursor, c.objectsCursor ? static_cast<oakCursor>(&objectCursor) : nullptr);
    // One refresh for each mode that differs from the current arrow mode, and none for the arrow
    // mode itself.
    EXPECT_EQ(app.refreshes, c.mode == Tarrock::CURSOR_SYSTEM_ARROW ? 0 : 1);
    app.SetCursorMode(c.mode);
    EXPECT_EQ(app.refreshes, c.mode == Tarrock::CURSOR_SYSTEM_ARROW ? 0 : 1) << "the same mode again: no refresh";
}

INSTANTIATE_TEST_SUITE_P(Modes, CursorModes,
                         ::testing::Values(CursorCase{Tarrock::CURSOR_HIDDEN, true, false},
                                           CursorCase{Tarrock::CURSOR_ANIMATED, true, false},
                                           CursorCase{Tarrock::CURSOR_SYSTEM_ARROW, false, false},
                                           CursorCase{Tarrock::CURSOR_SYSTEM_CUSTOM, false, true},
                                           CursorCase{Tarrock::CURSOR_ARROW_WITH_ICON, false, false}));

TEST_F(ApplicationTest, ANewModeRefreshesEvenWhenTheCoreStateStaysTheSame) {
    TestApp app;
    // The hidden flag is already false, yet the change of mode alone causes the refresh.
    app.SetCursorMode(Tarrock::CURSOR_ARROW_WITH_ICON);
    EXPECT_EQ(app.refreshes, 1);
    EXPECT_FALSE(app.mOak->System_GetStateBool(OAK_HIDEMOUSE));
}

TEST_F(ApplicationTest, LeavingTheWindowShowsTheArrowAndComingBackRestoresTheMode) {
    TestApp app;
    auto* core = static_cast<OAK_Impl*>(app.mOak);
    app.SetCursorMode(Tarrock::CURSOR_ANIMATED);
    // Marks the mouse as outside the window for the next frame.
    core->bMouseOver = false;
    app.OnFrame(0.0f);
    EXPECT_FALSE(core->System_GetStateBool(OAK_HIDEMOUSE)) << "the arrow outside";
    // While the mouse is outside, the mode reads as hidden and the system arrow is shown; the
    // animated mode comes back on return.
    EXPECT_EQ(app.GetCursorMode(), Tarrock::CURSOR_HIDDEN);
    app.OnFrame(0.0f);
    EXPECT_FALSE(core->System_GetStateBool(OAK_HIDEMOUSE));
    core->bMouseOver = true;
    app.OnFrame(0.0f);
    EXPECT_TRUE(core->System_GetStateBool(OAK_HIDEMOUSE)) << "the drawn cursor again";
    EXPECT_EQ(app.GetCursorMode(), Tarrock::CURSOR_ANIMATED);

    // Hidden stays hidden over the client area after a trip outside.
    app.SetCursorMode(Tarrock::CURSOR_HIDDEN);
    core->bMouseOver = false;
    app.OnFrame(0.0f);
    core->bMouseOver = true;
    app.OnFrame(0.0f);
    EXPECT_TRUE(core->System_GetStateBool(OAK_HIDEMOUSE));
    EXPECT_EQ(app.GetCursorMode(), Tarrock::CURSOR_HIDDEN);
}

// ---- render context ----

TEST(RenderContext, CountsOneToAThousandAndKeepsAStackOfStates) {
    Tarrock::CRenderContext context;
    EXPECT_EQ(context.GetFrameNumber(), 0);
    // Every one of the first 1000 advances reports true.
    for (int i = 0; i < 1000; ++i) EXPECT_TRUE(context.NextFrame());
    EXPECT_EQ(context.GetFrameNumber(), 1000);
    // After 1000 the count goes back to 1, not 0.
    context.NextFrame();
    EXPECT_EQ(context.GetFrameNumber(), 1);
    context.NextFrame();
    EXPECT_EQ(context.GetFrameNumber(), 2);

    EXPECT_EQ(context.GetTopState(), nullptr);
    context.PushState();
    ASSERT_NE(context.GetTopState(), nullptr);
    // A pushed state starts with an empty rectangle.
    EXPECT_EQ(context.GetTopState()->mRect.width, 0.0f);
    context.SetTopStateRect(Tarrock::SRect(1, 2, 3, 4));
    // The fourth SRect argument, 4, is read back as the height.
    EXPECT_EQ(context.GetTopState()->mRect.height, 4.0f);
    context.PopState();
    EXPECT_FALSE(context.HasStates());
    context.PopState();  // empty: nothing happens
    // With no application running there is no current context.
    EXPECT_EQ(Tarrock::CRenderContext::GetCurrent(), nullptr) << "no application, no context";
}

// ---- opening a web address from a file ----

TEST_F(ApplicationTest, OpenUrlFromFileOpensOnlyWebAddressesWithoutAShell) {
    std::vector<std::vector<std::string>> spawned;
    // The spawner only records each argument list, so nothing is started; the previous spawner is
    // put back at the end.
    backend::os::SpawnFunction previous = backend::os::SetSpawner([&](const std::vector<std::string>& argv) {
        spawned.push_back(argv);
        return true;
    });
    TestApp app;
    struct {
        const char* content;
        const char* opened;  // null: nothing is started
    } cases[] = {
        {"https://example.com/buy?x=1&y=2\r\nsecond line\n", "https://example.com/buy?x=1&y=2"},
        {"\xEF\xBB\xBFHTTP://example.com/\n", "HTTP://example.com/"},
        {"file:///etc/passwd\n", nullptr},
        {"/usr/bin/xterm\n", nullptr},
        {"https://example.com/a b\n", nullptr},
        {"https://\n", nullptr},
        {"-e https://example.com\n", nullptr},
        {"", nullptr},
    };
    for (auto& c : cases) {
        spawned.clear();
        WriteFile(dir.file("url.txt"), c.content);
        app.OpenUrlFromFile(dir.file("url.txt"));
        if (c.opened) {
            ASSERT_EQ(spawned.size(), 1u) << c.content;
            // The address is passed to xdg-open as a single argument of its own, with no shell in
            // between.
            EXPECT_EQ(spawned[0], (std::vector<std::string>{"xdg-open", c.opened}));
        } else {
            EXPECT_TRUE(spawned.empty()) << c.content;
        }
    }
    spawned.clear();
    app.OpenUrlFromFile(dir.file("missing.txt"));
    // A missing file starts nothing either.
    EXPECT_TRUE(spawned.empty());
    backend::os::SetSpawner(previous);
}

// A FIFO, a folder or a device in the file's place is refused at once, as a missing file
// is: nothing is read, started or said.
TEST_F(ApplicationTest, OpenUrlFromFileRefusesAPathThatIsNoRegularFileAtOnce) {
    std::vector<std::vector<std::string>> spawned;
    backend::os::SpawnFunction previous = backend::os::SetSpawner([&](const std::vector<std::string>& argv) {
        spawned.push_back(argv);
        return true;
    });
    // Log.html is set up so that the check at 1090 can show nothing was written about these paths.
    CGameLog::Instance()->SetFile(dir.file("Log.html"));
    ASSERT_EQ(::mkfifo(dir.file("fifo.txt").c_str(), 0600), 0);
    std::filesystem::create_directories(dir.file("folder.txt"));
    TestApp app;
    // Opening a FIFO for reading waits for a writer. WithoutBlocking, around the calls, keeps the
    // test from hanging if the FIFO is ever opened.
    testing_support::WithoutBlocking({dir.file("fifo.txt")}, [&] {
        for (const std::string& path : {dir.file("fifo.txt"), dir.file("folder.txt"), std::string("/dev/null"),
                                        dir.file("missing.txt")})
            app.OpenUrlFromFile(path);
    });
    EXPECT_TRUE(spawned.empty());
    EXPECT_EQ(ReadFile(dir.file("Log.html")).find("Not a web address"), std::string::npos);
    backend::os::SetSpawner(previous);
}

}  // namespace
