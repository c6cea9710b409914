// Screens: the fade state machine driven by the frame time alone, Stop and Go reaching
// only the movie and sound children, the scripted screen's single finish, its listeners
// and missing callbacks, and the ownership of entities that scripts build.
#include <gtest/gtest.h>

extern "C" {
#include <lauxlib.h>
}

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "Tarrock/Application/Application.h"
#include "Tarrock/Entity/AutoRegisterEntity.h"
#include "Tarrock/Scripting/ScriptBindingQueue.h"
#include "Tarrock/Screens/ScreenController.h"
#include "Tarrock/Screens/ScreenEx.h"
#include "Tarrock/Scripting/ScriptManager.h"
#include "framework/Entity/EntityManager.h"
#include "platform/log/GameLog.h"
#include "support/scoped_scripts.h"
#include "support/temp_dir.h"

using PlinthFramework::CEntity;
using PlinthFramework::EEntityKind;
using Tarrock::CScreenController;
using Tarrock::CScreenEx;
using Tarrock::CScriptManager;

namespace {

// Records, in call order, what children, recording screens and delegates are told; Take drains it.
std::vector<std::string> gEvents;
// Counts destructor runs of the test's children, screens and script-built entities.
int gDeleted = 0;

// A child that records what its screen tells it; its kind stands in for sound and movie
// entities.
class Child : public CEntity {
public:
    // The kind is chosen per child, so one class can stand in for plain, sound and movie entities.
    // Stop and Go record and then call the base, so the pause state still changes.
    Child(const std::string& name, EEntityKind kind = EEntityKind::Plain) : mKind(kind) { SetName(name); }
    ~Child() override { ++gDeleted; }
    EEntityKind GetEntityKind() const override { return mKind; }
    void Stop() override {
        gEvents.push_back("stop " + GetName());
        CEntity::Stop();
    }
    void Go() override {
        gEvents.push_back("go " + GetName());
        CEntity::Go();
    }

private:
    EEntityKind mKind;
};

class RecordingScreen : public CScreenEx {
public:
    explicit RecordingScreen(const std::string& name) : CScreenEx(name) {}
    ~RecordingScreen() override { ++gDeleted; }
    // Recording the hooks shows whether and when the screen runs them relative to its children and
    // delegate.
    void OnFinish() override { gEvents.push_back("OnFinish " + GetName()); }
    void OnShow() override { gEvents.push_back("OnShow " + GetName()); }
};

class RecordingDelegate : public Tarrock::CScreenExDelegate {
public:
    // Records both delegate calls by screen name, so a test can check that each comes exactly once
    // and in order.
    void ScreenDidFinish(CScreenEx* screen) override { gEvents.push_back("did finish " + screen->GetName()); }
    void ScreenDestroyed(CScreenEx* screen) override { gEvents.push_back("destroyed " + screen->GetName()); }
};

class ScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        gEvents.clear();
        gDeleted = 0;
        CGameLog::Instance()->SetFile(dir.file("Log.html"));
        app.reset(new Tarrock::CApplication());
        app->mEntityManager = new EntityManager();
    }
    // Clears the Lua globals and callbacks and collects first. DetachScreens then runs before the
    // application goes, so screens freed with it report to no delegate.
    void TearDown() override {
        CScriptManager::Instance()->RunString("screen = nil other = nil seen = nil ScreenDidFinish = nil "
                                              "ScreenButtonMouseEnter = nil ScreenButtonMouseLeave = nil");
        lua_gc(CScriptManager::Instance()->GetState(), LUA_GCCOLLECT, 0);
        controller.DetachScreens();
        app.reset();
        gEvents.clear();
    }

    EntityManager* Manager() { return app->mEntityManager; }
    // One pass of the entity manager with a frame time the test chooses.
    void Frame(float dt = 0.0f) { Manager()->Update(dt); }
    // No test calls AddEntity on a screen; one zero-time frame is what admits it before the test
    // uses it.
    template <class T>
    T* Screen(const std::string& name) {
        T* s = new T(name);
        Frame();  // admitted
        return s;
    }
    // AttachElement both parents the child and registers it with the entity manager.
    Child* AddChild(CScreenEx* screen, const std::string& name, EEntityKind kind = EEntityKind::Plain) {
        Child* c = new Child(name, kind);
        screen->AttachElement(c);
        return c;
    }
    bool InRenderList(CEntity* e) {
        const auto& r = Manager()->GetRenderList();
        return std::find(r.begin(), r.end(), e) != r.end();
    }
    // Swapping out the events means each check sees only what happened since the last Take.
    std::vector<std::string> Take() {
        std::vector<std::string> e;
        e.swap(gEvents);
        return e;
    }
    std::string Global(const char* name) {
        lua_State* L = CScriptManager::Instance()->GetState();
        lua_getglobal(L, name);
        std::string v = lua_isstring(L, -1) ? lua_tostring(L, -1) : "<" + std::string(luaL_typename(L, -1)) + ">";
        lua_pop(L, 1);
        return v;
    }
    // Rereads the log file on each call and counts non-overlapping occurrences of the text.
    size_t LogCount(const std::string& text) {
        std::string log = testing_support::ReadFile(dir.file("Log.html"));
        size_t n = 0;
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + text.size())) ++n;
        return n;
    }

    testing_support::TempDir dir;
    testing_support::ScopedScripts scripts;
    std::unique_ptr<Tarrock::CApplication> app;
    CScreenController controller;
};

typedef std::vector<std::string> Events;

// In each case the opacity moves by dt × multiplier per frame. Hiding at four times the speed in
// 1/8-second frames goes 1 → 0.5 → 0, two frames. Showing from 0 at twice the speed adds 0.25 per
// frame, four frames. A screen already at full opacity ends its show on the first frame.
TEST_F(ScreenTest, FadesLastOneSecondOverTheMultiplier) {
    struct Case {
        const char* what;
        float multiplier;
        float startOpacity;
        bool show;
        int updates;  // frames of 1/8 s until the fade has ended
    } cases[] = {
        {"hide at the default speed", 1.0f, 1.0f, false, 8},
        {"hide four times as fast", 4.0f, 1.0f, false, 2},
        {"show from nothing at twice the speed", 2.0f, 0.0f, true, 4},
        {"show of a screen already shown", 1.0f, 1.0f, true, 1},
        {"hide from halfway", 1.0f, 0.5f, false, 4},
    };
    for (const Case& c : cases) {
        CScreenEx* s = Screen<CScreenEx>("s");
        s->SetFadeSpeedMultiplier(c.multiplier);
        s->SetOpacity(c.startOpacity);
        if (c.show) s->ScreenShow();
        else s->ScreenHide();
        int updates = 0;
        // The cap of 100 frames turns a fade that never ends into a failure instead of a hang.
        while ((s->IsShowing() || s->IsHiding()) && updates < 100) {
            Frame(0.125f);
            ++updates;
        }
        EXPECT_EQ(updates, c.updates) << c.what;
        EXPECT_FLOAT_EQ(s->GetOpacity(), c.show ? 1.0f : 0.0f) << c.what;
        EXPECT_EQ(s->IsHidden(), !c.show) << c.what;
        EXPECT_EQ(s->GetPausedFlag(), !c.show) << c.what;
        EXPECT_EQ(InRenderList(s), c.show) << c.what;
        EXPECT_FALSE(s->IsDestroyed()) << c.what;
        // Freeing each screen before the next case keeps one "s" alive at a time.
        s->Destroy();
        Frame();
    }
}

// With no speed, 20 frames of 0.25 s, five seconds in all, still leave the screen hiding. At zero
// the opacity holds at 0.5, and at -1 a hide raises it until it stops at 1.0.
TEST_F(ScreenTest, AFadeWithoutSpeedNeverEnds) {
    for (float multiplier : {0.0f, -1.0f}) {
        CScreenEx* s = Screen<CScreenEx>("s");
        s->SetFadeSpeedMultiplier(multiplier);
        s->SetOpacity(0.5f);
        s->ScreenHide();
        for (int i = 0; i < 20; ++i) Frame(0.25f);
        EXPECT_TRUE(s->IsHiding()) << multiplier;
        EXPECT_FLOAT_EQ(s->GetOpacity(), multiplier == 0.0f ? 0.5f : 1.0f) << multiplier;
        s->Destroy();
        Frame();
    }
}

// Hiding tells the children to stop at once, in attach order. For the second of fade the screen
// stays unpaused and in the render list, and only at the end does it drop out with its children.
TEST_F(ScreenTest, HidingStopsTheChildrenAndShowingBringsEverythingBack) {
    CScreenEx* s = Screen<CScreenEx>("s");
    Child* a = AddChild(s, "a");
    Child* b = AddChild(s, "b", EEntityKind::Sound);
    Frame();
    Take();
    s->ScreenHide();
    EXPECT_EQ(Take(), (Events{"stop a", "stop b"}));
    Frame(0.5f);
    EXPECT_FALSE(s->GetPausedFlag()) << "the screen's own fade keeps running";
    EXPECT_TRUE(InRenderList(s));
    Frame(0.5f);
    EXPECT_TRUE(s->GetPausedFlag());
    EXPECT_TRUE(s->IsHidden());
    EXPECT_FALSE(InRenderList(s));
    EXPECT_FALSE(InRenderList(a));
    EXPECT_TRUE(Take().empty()) << "the end of the fade tells no child";

    // Showing restarts the children at once, puts the screen and its children back in the render
    // list, and fades in from zero.
    s->ScreenShow();
    EXPECT_EQ(Take(), (Events{"go a", "go b"}));
    EXPECT_FALSE(s->GetPausedFlag());
    EXPECT_TRUE(InRenderList(s));
    EXPECT_TRUE(InRenderList(b));
    Frame(0.25f);
    EXPECT_FLOAT_EQ(s->GetOpacity(), 0.25f) << "fades in from nothing";
}

// Opacity 0 makes the show a real fade, so IsShowing can be checked. Show runs OnShow before the
// children are told to go, and ScreenShow skips the hook.
TEST_F(ScreenTest, ShowRunsTheHookThenTheScreensOwnShow) {
    RecordingScreen* s = Screen<RecordingScreen>("s");
    AddChild(s, "a");
    s->SetOpacity(0.0f);
    Take();
    CScriptManager::Instance()->SetGlobal("screen", static_cast<CScreenEx*>(s));
    CScriptManager::Instance()->RunString("screen:Show()");
    EXPECT_EQ(Take(), (Events{"OnShow s", "go a"}));
    EXPECT_TRUE(s->IsShowing());
    CScriptManager::Instance()->RunString("screen:ScreenShow()");  // without the hook
    EXPECT_EQ(Take(), (Events{"go a"}));
}

// Stop and Go are forwarded only to the sound and movie kinds. The plain child is paused only
// through its parent, and its own flag stays clear.
TEST_F(ScreenTest, StopAndGoReachOnlyTheMovieAndSoundChildren) {
    CScreenEx* s = Screen<CScreenEx>("s");
    Child* plain = AddChild(s, "plain");
    AddChild(s, "sound", EEntityKind::Sound);
    AddChild(s, "movie", EEntityKind::Movie);
    Frame();
    Take();
    s->Stop();
    EXPECT_EQ(Take(), (Events{"stop sound", "stop movie"}));
    EXPECT_TRUE(plain->IsPaused()) << "through its paused parent";
    EXPECT_FALSE(plain->GetPausedFlag());
    s->Go();
    EXPECT_EQ(Take(), (Events{"go sound", "go movie"}));
    EXPECT_FALSE(plain->IsPaused());

    // Scripts reach the same overrides.
    CScriptManager::Instance()->SetGlobal("screen", s);
    CScriptManager::Instance()->RunString("screen:Stop() screen:Go()");
    EXPECT_EQ(Take(), (Events{"stop sound", "stop movie", "go sound", "go movie"}));
}

// The fade starts from the screen's opacity times the parent's, not from the screen's own 0.5.
TEST_F(ScreenTest, AFadeUnderAHalfOpaqueParentStartsFromHalfTheOwnOpacity) {
    CEntity* parent = new CEntity();
    Manager()->AddEntity(parent);
    parent->SetOpacity(0.5f);
    CScreenEx* s = Screen<CScreenEx>("s");
    s->AttachTo(parent);
    s->SetOpacity(0.5f);
    s->ScreenShow();
    Frame(0.25f);
    EXPECT_FLOAT_EQ(s->GetOpacity(), 0.5f);  // 0.5 x 0.5 + 0.25
}

// ScreenDestroy sets the destroy flag at once and starts a hide. A show midway turns the fade
// around, but the flag stays and the show ends with nothing destroyed. A later full hide of 4 ×
// 0.25 s then destroys the screen and its child, and one more frame deletes both.
TEST_F(ScreenTest, ADestroyingFadeEndsInDeletionEvenWhenAShowTurnedItAround) {
    RecordingScreen* s = Screen<RecordingScreen>("s");
    Child* c = AddChild(s, "c");
    Frame();
    s->ScreenDestroy();
    EXPECT_TRUE(s->IsDestroy()) << "from the moment it is called";
    Frame(0.5f);
    s->ScreenShow();
    EXPECT_TRUE(s->IsDestroy());
    Frame(0.5f);
    EXPECT_FALSE(s->IsShowing());
    EXPECT_FALSE(s->IsDestroyed()) << "a show ends without destroying";
    s->ScreenHide();
    for (int i = 0; i < 4; ++i) Frame(0.25f);
    EXPECT_TRUE(s->IsDestroyed());
    EXPECT_TRUE(c->IsDestroyed());
    Frame();
    EXPECT_EQ(gDeleted, 2) << "the screen and its child";
}

// Finishing twice runs the hook and the delegate once. Five frames of 0.25 s complete the destroy
// fade and the deletion, and only then does the delegate hear "destroyed".
TEST_F(ScreenTest, AScreenFinishesExactlyOnce) {
    RecordingDelegate delegate;
    {
        RecordingScreen* s = Screen<RecordingScreen>("twice");
        s->SetDelegate(&delegate);
        s->Finish();
        s->Finish();
        EXPECT_EQ(Take(), (Events{"OnFinish twice", "did finish twice"}));
        s->ScreenDestroy();
        EXPECT_TRUE(Take().empty()) << "destroying a finished screen does not finish it again";
        for (int i = 0; i < 5; ++i) Frame(0.25f);
        EXPECT_EQ(Take(), (Events{"destroyed twice"}));
    }
    {
        // Destroyed past ScreenDestroy: its destructor finishes it, with its own empty
        // hook, before it reports its end.
        RecordingScreen* s = Screen<RecordingScreen>("plain");
        // By the time the base destructor finishes the screen, RecordingScreen's OnFinish override
        // no longer applies, so only the delegate's call is recorded.
        s->SetDelegate(&delegate);
        s->Destroy();
        Frame();
        EXPECT_EQ(Take(), (Events{"did finish plain", "destroyed plain"}));
    }
    {
        RecordingScreen* s = Screen<RecordingScreen>("detached");
        s->SetDelegate(&delegate);
        // Clearing the delegate before the screen is destroyed means neither of its calls is made.
        s->SetDelegate(nullptr);
        s->Destroy();
        Frame();
        EXPECT_TRUE(Take().empty());
    }
}

// ScreenDestroy stops the children, finishes, then stops the children again, and the second round
// reaches the child that the finish handler attached.
TEST_F(ScreenTest, ScreenDestroyStopsTheChildrenAroundTheFinish) {
    RecordingScreen* s = Screen<RecordingScreen>("s");
    AddChild(s, "a");
    // A finish handler that attaches one more child.
    struct Attacher : Tarrock::CScreenExDelegate {
        void ScreenDidFinish(CScreenEx* screen) override {
            gEvents.push_back("did finish");
            screen->AttachElement(new Child("late"));
        }
    } attacher;
    s->SetDelegate(&attacher);
    Take();
    s->ScreenDestroy();
    EXPECT_EQ(Take(), (Events{"stop a", "OnFinish s", "did finish", "stop a", "stop late"}));
    // The handler is a local that the screen outlives, so it is cleared before the test returns.
    s->SetDelegate(nullptr);
}

// While the timer is paused its action waits but the fade goes on: two 0.25-second frames take the
// opacity from 1 to 0.5. The first frame after unpausing runs the action once.
TEST_F(ScreenTest, ThePausedTimerHoldsItsActionsWhileTheFadeGoesOn) {
    CScreenEx* s = Screen<CScreenEx>("s");
    int calls = 0;
    s->GetTimer().Add([&calls]() { ++calls; }, 0.0f, "", true, 0.0f, -8.0f, false);
    s->GetTimer().SetPaused(true);
    s->ScreenHide();
    Frame(0.25f);
    Frame(0.25f);
    EXPECT_EQ(calls, 0);
    EXPECT_FLOAT_EQ(s->GetOpacity(), 0.5f);
    s->GetTimer().SetPaused(false);
    Frame(0.25f);
    EXPECT_EQ(calls, 1);
}

// Each entity enters the pending list once. "fresh" is added by its first attach, and "self" was
// added by its constructor and is not added again. A repeated attach and a null are ignored.
TEST_F(ScreenTest, AttachElementRegistersAnEntityOnlyOnce) {
    CScreenEx* s = Screen<CScreenEx>("s");
    Child* fresh = new Child("fresh");
    Tarrock::CAutoRegisterEntity* self = new Tarrock::CAutoRegisterEntity();  // registered by its constructor
    s->AttachElement(fresh);
    s->AttachElement(self);
    s->AttachElement(fresh);  // again
    s->AttachElement(nullptr);
    const auto& pending = Manager()->GetPendingList();
    EXPECT_EQ(std::count(pending.begin(), pending.end(), fresh), 1);
    EXPECT_EQ(std::count(pending.begin(), pending.end(), self), 1);
    EXPECT_EQ(fresh->GetParent(), s);
    EXPECT_EQ(self->GetParent(), s);
    Frame();
    s->Destroy();
    Frame();  // each deleted once (a second delete would be caught under AddressSanitizer)
    // Only Child counts deletions, so 1 here; the empty update list shows that "self" went with
    // the screen as well.
    EXPECT_EQ(gDeleted, 1);
    EXPECT_TRUE(Manager()->GetUpdateList().empty());
}

// DisableControls recurses only through controls. A control below the plain child is never
// reached, and the screen's own state is left alone. SetControlsEnabled(true) undoes it along the
// same path.
TEST_F(ScreenTest, ControlsAreEnabledThroughControlsOnly) {
    CScreenEx* s = Screen<CScreenEx>("s");
    CScreenEx* control = new CScreenEx("control");  // any control will do
    CScreenEx* inner = new CScreenEx("inner");
    Child* plain = AddChild(s, "plain");
    CScreenEx* hidden = new CScreenEx("under plain");
    s->AttachElement(control);
    control->AttachElement(inner);
    hidden->AttachTo(plain);
    s->DisableControls();
    EXPECT_FALSE(control->IsEnabled());
    EXPECT_FALSE(inner->IsEnabled());
    EXPECT_TRUE(hidden->IsEnabled()) << "below an entity that is not a control";
    EXPECT_TRUE(s->IsEnabled()) << "the screen itself is left alone";
    s->SetControlsEnabled(true);
    EXPECT_TRUE(control->IsEnabled());
    EXPECT_TRUE(inner->IsEnabled());
}

// The controller

TEST_F(ScreenTest, TheControllerMovesTheFocusAlongItsStack) {
    // SetCurrentScreen pushes the screen, gives it the focus and becomes its delegate. Choosing
    // the current screen again does nothing, and choosing an earlier screen pushes it once more.
    // Null leaves no screen current but pops nothing, and destroying a screen removes each of its
    // entries, so the screen now on top becomes current.
    CScreenEx* a = Screen<CScreenEx>("a");
    CScreenEx* b = Screen<CScreenEx>("b");
    controller.SetCurrentScreen(a);
    EXPECT_TRUE(a->HasFocus());
    EXPECT_EQ(a->GetDelegate(), &controller);
    controller.SetCurrentScreen(b);
    EXPECT_FALSE(a->HasFocus());
    EXPECT_TRUE(b->HasFocus());
    EXPECT_EQ(controller.GetScreenStack(), (std::vector<CScreenEx*>{a, b}));

    size_t focusEntries = Manager()->GetFocusStack().size();
    controller.SetCurrentScreen(b);  // already current: nothing
    EXPECT_EQ(Manager()->GetFocusStack().size(), focusEntries);
    EXPECT_EQ(controller.GetScreenStack().size(), 2u);

    controller.SetCurrentScreen(a);  // on the stack, not on top: pushed again
    EXPECT_EQ(controller.GetScreenStack(), (std::vector<CScreenEx*>{a, b, a}));
    EXPECT_TRUE(a->HasFocus());
    EXPECT_FALSE(b->HasFocus());

    controller.SetCurrentScreen(nullptr);
    EXPECT_EQ(controller.GetCurrentScreen(), nullptr);
    EXPECT_FALSE(a->HasFocus());
    EXPECT_EQ(controller.GetScreenStack().size(), 3u);

    controller.SetCurrentScreen(a);
    a->Destroy();  // every entry of it leaves the stack; b below becomes current
    Frame();
    EXPECT_EQ(controller.GetScreenStack(), (std::vector<CScreenEx*>{b}));
    EXPECT_EQ(controller.GetCurrentScreen(), b);
    EXPECT_TRUE(b->HasFocus());
    EXPECT_EQ(Manager()->GetFocusStack().back(), b);
}

// The fallback gives the focus to the screen below and makes the controller its delegate again,
// even after the test has cleared it. Five frames of 0.25 s carry "second" through its destroy
// fade to deletion.
TEST_F(ScreenTest, DestroyingTheCurrentScreenFallsBackToTheOneBelow) {
    CScreenEx* first = Screen<CScreenEx>("first");
    CScreenEx* second = Screen<CScreenEx>("second");
    controller.SetCurrentScreen(first);
    controller.SetCurrentScreen(second);
    first->SetDelegate(nullptr);  // the fallback gives the controller back to it
    second->ScreenDestroy();
    for (int i = 0; i < 5; ++i) Frame(0.25f);
    EXPECT_EQ(controller.GetCurrentScreen(), first);
    EXPECT_TRUE(first->HasFocus());
    EXPECT_EQ(first->GetDelegate(), &controller);

    // A screen that is not current only leaves the stack.
    CScreenEx* third = Screen<CScreenEx>("third");
    controller.SetCurrentScreen(third);
    controller.SetCurrentScreen(first);
    third->Destroy();
    Frame();
    EXPECT_EQ(controller.GetCurrentScreen(), first);
    EXPECT_TRUE(first->HasFocus());

    // The last one: nobody is current, and the controller hands the focus to nobody.
    size_t entries = std::count(controller.GetScreenStack().begin(), controller.GetScreenStack().end(), first);
    EXPECT_EQ(entries, 2u);
    first->Destroy();
    Frame();
    EXPECT_EQ(controller.GetCurrentScreen(), nullptr);
    EXPECT_TRUE(controller.GetScreenStack().empty());
    EXPECT_TRUE(Manager()->GetFocusStack().empty());
}

// The global ScreenDidFinish runs once per screen, however often Finish is called and even when
// ScreenDestroy follows. When "menu" is deleted, the controller has no screen left to fall back
// to.
TEST_F(ScreenTest, ScreenDidFinishRunsInLuaExactlyOnce) {
    CScriptManager::Instance()->RunString(
        "seen = '' function ScreenDidFinish(s) seen = seen .. s:GetName() .. ';' end");
    CScreenEx* s = Screen<CScreenEx>("menu");
    controller.SetCurrentScreen(s);
    CScriptManager::Instance()->SetGlobal("screen", s);
    CScriptManager::Instance()->RunString("screen:Finish() screen:Finish() screen:ScreenDestroy()");
    EXPECT_EQ(Global("seen"), "menu;");
    for (int i = 0; i < 5; ++i) Frame(0.25f);
    EXPECT_EQ(Global("seen"), "menu;");
    EXPECT_EQ(controller.GetCurrentScreen(), nullptr);

    // Nil or false is skipped without a word; an error is reported and the controller goes on.
    CScriptManager::Instance()->RunString("ScreenDidFinish = false");
    CScreenEx* quiet = Screen<CScreenEx>("quiet");
    controller.SetCurrentScreen(quiet);
    quiet->Finish();
    CScriptManager::Instance()->RunString("function ScreenDidFinish(s) error('finish broke') end");
    CScreenEx* loud = Screen<CScreenEx>("loud");
    controller.SetCurrentScreen(loud);
    loud->Finish();
    // The script error is logged once. After "loud" is deleted the controller still falls back to
    // "quiet", so a failing handler does not stop the fallback.
    EXPECT_EQ(LogCount("finish broke"), 1u);
    loud->Destroy();
    Frame();
    EXPECT_EQ(controller.GetCurrentScreen(), quiet);
}

// DetachScreens clears each screen's delegate. Afterwards neither a destroyed nor a finished
// screen reaches the Lua handler, and no screen gets the focus back.
TEST_F(ScreenTest, DetachedScreensReportToNobody) {
    CScriptManager::Instance()->RunString("seen = '' function ScreenDidFinish(s) seen = seen .. 'x' end");
    CScreenEx* a = Screen<CScreenEx>("a");
    CScreenEx* b = Screen<CScreenEx>("b");
    controller.SetCurrentScreen(a);
    controller.SetCurrentScreen(b);
    controller.DetachScreens();
    EXPECT_EQ(a->GetDelegate(), nullptr);
    b->Destroy();
    Frame();
    EXPECT_EQ(Global("seen"), "");
    EXPECT_FALSE(a->HasFocus()) << "no fallback";
    a->Finish();
    EXPECT_EQ(Global("seen"), "");
}

// A controller that goes out of scope clears the delegate of the screens it held.
TEST_F(ScreenTest, AControllerThatGoesFirstLeavesNoScreenPointingAtIt) {
    CScreenEx* s = Screen<CScreenEx>("s");
    {
        CScreenController shortLived;
        shortLived.SetCurrentScreen(s);
    }
    EXPECT_EQ(s->GetDelegate(), nullptr);
    s->Destroy();
    Frame();  // reports to nobody (a dangling delegate would be caught under AddressSanitizer)
}

// The scripts reach the same controller through the bindings, and passing nil leaves no screen
// current. The global is then cleared because it points at a fixture member.
TEST_F(ScreenTest, ScriptsSetAndReadTheCurrentScreen) {
    CScreenEx* s = Screen<CScreenEx>("title");
    CScriptManager::Instance()->SetGlobal("controller", &controller);
    CScriptManager::Instance()->SetGlobal("screen", s);
    CScriptManager::Instance()->RunString(
        "controller:SetCurrentScreen(screen) seen = controller:GetCurrentScreen():GetName()");
    EXPECT_EQ(Global("seen"), "title");
    CScriptManager::Instance()->RunString("controller:SetCurrentScreen(nil) seen = tostring(controller:GetCurrentScreen())");
    EXPECT_EQ(Global("seen"), "nil");
    CScriptManager::Instance()->RunString("controller = nil");
}

// Listeners and callbacks

// A screen that forwards the remaining listener calls to methods of its Lua object, as
// the game's scripted screens do.
class LuaDrivenScreen : public CScreenEx {
public:
    explicit LuaDrivenScreen(const std::string& name) : CScreenEx(name) {}
    // Each forwarded call goes to a method of the Lua table held in "object". Tests reset it to an
    // empty object before dropping the table.
    void ButtonPressed(const std::string& name) override { CallScriptMethod(object, "OnDefaultButtonPress", name); }
    void ItemSelected(const std::string& listbox, const std::string& item) override {
        CallScriptMethod(object, "OnListboxClicked", listbox, item);
    }
    // The base Update runs first, so the fade still advances before the script hears the frame.
    void Update(float dt) override {
        CScreenEx::Update(dt);
        CallScriptMethod(object, "OnDefaultUpdate", dt);
    }
    luabind::object object;
};

// Mouse enter and leave go to the global Lua functions, while press and list pick go to the
// methods of the screen's table. ButtonReleased reaches neither.
TEST_F(ScreenTest, ALuaDrivenScreenHearsItsButtonsAndListBoxes) {
    CScriptManager::Instance()->RunString(R"(
        seen = ''
        function ScreenButtonMouseEnter(name) seen = seen .. 'enter ' .. name .. ';' end
        function ScreenButtonMouseLeave(name) seen = seen .. 'leave ' .. name .. ';' end
        logic = {}
        function logic:OnDefaultButtonPress(name) seen = seen .. 'press ' .. name .. ';' end
        function logic:OnListboxClicked(box, item) seen = seen .. 'pick ' .. box .. ' ' .. item .. ';' end
        function logic:OnDefaultUpdate(dt) end
    )");
    LuaDrivenScreen* s = Screen<LuaDrivenScreen>("menu");
    lua_State* L = CScriptManager::Instance()->GetState();
    s->object = luabind::globals(L)["logic"];
    // What a button and a list box hold: the listener interfaces.
    PlinthFramework::CButtonListener* buttons = s;
    PlinthFramework::CListboxListener* lists = s;
    buttons->ButtonMouseEnter("play");
    buttons->ButtonPressed("play");
    buttons->ButtonReleased("play");  // the scripted screen leaves it empty
    buttons->ButtonMouseLeave("play");
    lists->ItemSelected("players", "11111");
    EXPECT_EQ(Global("seen"), "enter play;press play;leave play;pick players 11111;");
    EXPECT_EQ(buttons->mEnabled, 1);
    s->object = luabind::object();
    CScriptManager::Instance()->RunString("logic = nil");
}

// Five rounds on "a" log each missing callback once, and "b" adds its own entry. A number in place
// of a function is reported the same way. Both screens share one table, so OnDefaultUpdate's two
// entries show that the once-only rule is kept per screen, not per table.
TEST_F(ScreenTest, AMissingCallbackIsReportedOncePerScreenThenSkipped) {
    CScriptManager::Instance()->RunString("logic = {} ScreenButtonMouseEnter = nil ScreenButtonMouseLeave = 3");
    LuaDrivenScreen* a = Screen<LuaDrivenScreen>("a");
    LuaDrivenScreen* b = Screen<LuaDrivenScreen>("b");
    lua_State* L = CScriptManager::Instance()->GetState();
    a->object = luabind::globals(L)["logic"];
    b->object = a->object;
    for (int i = 0; i < 5; ++i) {
        a->ButtonMouseEnter("play");
        a->ButtonMouseLeave("play");
        Frame(0.1f);  // OnDefaultUpdate, missing, on both screens
    }
    b->ButtonMouseEnter("play");
    EXPECT_EQ(LogCount("attempt to call global 'ScreenButtonMouseEnter' (a nil value)"), 2u) << "once for each screen";
    EXPECT_EQ(LogCount("ScreenButtonMouseLeave"), 1u) << "a number is no function either";
    EXPECT_EQ(LogCount("OnDefaultUpdate"), 2u);

    // Once defined, the calls go through.
    CScriptManager::Instance()->RunString(
        "seen = '' function ScreenButtonMouseEnter(n) seen = seen .. n end function logic:OnDefaultUpdate() seen = seen .. 'u' end");
    // Once defined, the same calls run: "x" from the mouse enter and one "u" from each screen's
    // update make "xuu".
    a->ButtonMouseEnter("x");
    Frame(0.1f);
    EXPECT_EQ(Global("seen"), "xuu");
    a->object = luabind::object();
    b->object = luabind::object();
    CScriptManager::Instance()->RunString("logic = nil");
}

// Ownership of what scripts build with class constructors

// A control that enters the entity manager when it is built, as buttons do.
class SelfRegisteringControl : public Tarrock::CGUIControl {
public:
    // Adds itself to the entity manager in its constructor, so an entity built by a script is
    // already held by the manager before the script lets it go.
    explicit SelfRegisteringControl(const std::string& name) {
        SetName(name);
        GetEngine()->mEntityManager->AddEntity(this);
    }
    ~SelfRegisteringControl() override { ++gDeleted; }
};

// An entity that stays with the script unless something registers it.
class LooseEntity : public CEntity {
public:
    // Never registers itself, so only a script or an attach decides who deletes it.
    LooseEntity() { SetName("loose"); }
    ~LooseEntity() override { ++gDeleted; }
};

// Binds both classes with ScriptHandle holders and a constructor each. It returns a bool so its
// result can initialise the static in SetUp.
bool RegisterScreenTestClasses() {
    using namespace luabind;
    module(CScriptManager::Instance()->GetState())
        [class_<SelfRegisteringControl, Tarrock::CGUIControl, Tarrock::ScriptHandle<SelfRegisteringControl> >(
             "SelfRegisteringControl")
             .def(constructor<const std::string&>()),
         class_<LooseEntity, CEntity, Tarrock::ScriptHandle<LooseEntity> >("LooseEntity").def(constructor<>())];
    return true;
}

class ScriptOwnershipTest : public ScreenTest {
protected:
    // The static runs the queueing once for the whole test program, however many tests use this
    // fixture.
    void SetUp() override {
        // Through the queue, as the program binds its classes: every Lua state opened from
        // here on gets them, not only the one open now (an application closes its state).
        static bool queued =
            BindingAutoRegistration(MakeBindingFunction(&RegisterScreenTestClasses), "RegisterScreenTestClasses");
        (void)queued;
        ScreenTest::SetUp();
    }
    void Collect() { lua_gc(CScriptManager::Instance()->GetState(), LUA_GCCOLLECT, 0); }
    void Run(const std::string& chunk) { CScriptManager::Instance()->RunString(chunk); }
};

// Collection leaves an entity that the manager holds to the manager, which deletes it once it is
// destroyed. When the manager deletes first, the script's handle raises an error naming the
// destruction, and collecting that handle later deletes nothing more.
TEST_F(ScriptOwnershipTest, TheEntityManagerAloneDeletesWhatItWasHanded) {
    // Collected first, destroyed later.
    Run("local c = SelfRegisteringControl('a') c = nil");
    Collect();
    EXPECT_EQ(gDeleted, 0) << "the collector left it to the entity manager";
    Frame();
    ASSERT_EQ(Manager()->GetUpdateList().size(), 1u);
    Manager()->GetUpdateList()[0]->Destroy();
    Frame();
    EXPECT_EQ(gDeleted, 1);

    // Deleted by the manager first, collected later: the script's hold is a dead handle.
    Run("kept = SelfRegisteringControl('b')");
    Frame();
    Run("kept:Destroy()");
    Frame();
    EXPECT_EQ(gDeleted, 2);
    Run("ok, err = pcall(function() return kept:GetName() end) seen = err");
    EXPECT_NE(Global("seen").find("destroyed"), std::string::npos) << Global("seen");
    Run("kept = nil ok = nil err = nil");
    Collect();
    EXPECT_EQ(gDeleted, 2);
}

// Attaching to a screen passes ownership to the entity manager, so collection leaves the entity
// and the screen's destruction frees it. An entity the script never hands on is deleted by
// collection.
TEST_F(ScriptOwnershipTest, AnEntityAScriptHandsToAScreenPassesToTheEntityManager) {
    CScreenEx* s = Screen<CScreenEx>("s");
    CScriptManager::Instance()->SetGlobal("screen", s);
    Run("local e = LooseEntity() screen:AttachElement(e) e = nil");
    Collect();
    EXPECT_EQ(gDeleted, 0);
    ASSERT_EQ(s->GetChildren().size(), 1u);
    s->Destroy();
    Frame();
    Frame();
    EXPECT_EQ(gDeleted, 1);

    // One the script keeps to itself is the script's to delete.
    Run("local e = LooseEntity() e = nil");
    Collect();
    EXPECT_EQ(gDeleted, 2);
}

// A script-made screen survives collection of its only script reference and stays in the update
// list under the name the script gave it.
TEST_F(ScriptOwnershipTest, ScreensMadeByScriptsOutliveTheScriptsHold) {
    Run("local s = CreateScreen() s:SetName('made') s = nil");
    Collect();
    Frame();
    ASSERT_EQ(Manager()->GetUpdateList().size(), 1u);
    EXPECT_EQ(Manager()->GetUpdateList()[0]->GetName(), "made");
}

// Collecting the entity deletes it, and deletion takes it off the focus stack, so "below" regains
// the focus.
TEST_F(ScriptOwnershipTest, AnEntityLeavesTheFocusStackWhenItIsDeleted) {
    CScreenEx* below = Screen<CScreenEx>("below");
    Manager()->PushFocus(below);
    Run("loose = LooseEntity()");
    lua_State* L = CScriptManager::Instance()->GetState();
    CEntity* loose = luabind::object_cast<CEntity*>(luabind::globals(L)["loose"]);
    ASSERT_NE(loose, nullptr) << "the class is bound";
    Manager()->PushFocus(loose);
    EXPECT_FALSE(below->HasFocus());
    Run("loose = nil");
    Collect();
    EXPECT_EQ(gDeleted, 1);
    EXPECT_EQ(Manager()->GetFocusStack().size(), 1u);
    EXPECT_TRUE(below->HasFocus()) << "the entity below is on top again";
}

// Nothing handed where an entity belongs (a nil, a global never set) is the script's
// mistake: a script error, and the focus stays where it was.
TEST_F(ScriptOwnershipTest, GivingTheFocusToNothingOrTakingItFromNothingIsAScriptError) {
    CScreenEx* below = Screen<CScreenEx>("below");
    Manager()->PushFocus(below);
    const struct {
        const char* call;
        const char* error;
    } cases[] = {
        {"SetFocusTo(nil)", "SetFocusTo: no entity given"},
        {"ReleaseFocus(nil)", "ReleaseFocus: no entity given"},
        {"SetFocusTo(neverSet)", "SetFocusTo: no entity given"},
        {"ReleaseFocus()", "ReleaseFocus"},
    };
    // Each call must fail under pcall with an error naming the function, and the focus stack must
    // be left exactly as it was. A call without an argument is matched only by the function name.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        Run(std::string("ok, err = pcall(function() ") + c.call + " end) seen = tostring(ok) .. ': ' .. tostring(err)");
        EXPECT_EQ(Global("seen").rfind("false: ", 0), 0u) << Global("seen");
        EXPECT_NE(Global("seen").find(c.error), std::string::npos) << Global("seen");
        ASSERT_EQ(Manager()->GetFocusStack().size(), 1u);
        EXPECT_EQ(Manager()->GetFocusStack().back(), below);
        EXPECT_TRUE(below->HasFocus());
    }
    // Lua fills the missing right-hand values with nil, so this one assignment clears all three
    // globals.
    Run("ok, err, seen = nil");
}

}  // namespace
