// The GUI control base: hover arbitration between overlapping controls, presses of both
// mouse buttons, key equivalents and actions into Lua. Input comes from a core whose
// keys, buttons and mouse position the test sets for each frame.
#include <gtest/gtest.h>

extern "C" {
#include <lauxlib.h>
}

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Tarrock/GUI/GUIControl.h"
#include "Tarrock/Scripting/ScriptManager.h"
#include "backend/audio/audio.h"
#include "framework/Audio/AudioManager.h"
#include "framework/Engine/Engine.h"
#include "framework/Entity/EntityManager.h"
#include "platform/log/GameLog.h"
#include "support/fake_audio.h"
#include "support/input_core.h"
#include "support/temp_dir.h"

using PlinthFramework::CEntity;
using Tarrock::CGUIControl;
using Tarrock::CScriptManager;
using testing_support::FakeStream;
using testing_support::InputCore;
using testing_support::RecordingAudio;

namespace {

// Button numbers handed to InputCore's Press and Release.
const int kLeft = 1, kRight = 2;

// Filled by Probe's overrides and its destructor, so a deletion is logged even after the control
// has left every list. Take drains it.
std::vector<std::string> gEvents;

// Records each press, hover and deletion in gEvents. Left-button changes are also passed on to the
// base class; right-button changes are not.
class Probe : public CGUIControl {
public:
    // SetRect is called before SetXY. With the defaults, the control centred on (50, 50) covers
    // 40..60 on both axes.
    explicit Probe(const std::string& name, float x = 50, float y = 50, float w = 20, float h = 20) {
        SetName(name);
        SetRect(0, 0, w, h);
        SetXY(x, y);
    }
    ~Probe() override { gEvents.push_back("delete " + GetName()); }
    void OnPressChanged(bool pressed) override {
        gEvents.push_back((pressed ? "press " : "release ") + GetName());
        CGUIControl::OnPressChanged(pressed);
    }
    void OnRightPressChanged(bool pressed) override {
        gEvents.push_back((pressed ? "right press " : "right release ") + GetName());
    }
    // The handler runs before the unhover is recorded, so events it causes come ahead of
    // "unhover".
    void OnHoverChanged(bool hovered) override {
        if (!hovered && onHoverLost) onHoverLost();
        gEvents.push_back((hovered ? "hover " : "unhover ") + GetName());
    }
    // With circle set, the hit test is a disc of radius 5 (radius squared 25) around the screen
    // position; otherwise it uses the base test.
    bool TestPoint(float x, float y) override { return circle ? (x - GetScrX()) * (x - GetScrX()) + (y - GetScrY()) * (y - GetScrY()) <= 25.0f : CGUIControl::TestPoint(x, y); }

    std::function<void()> onHoverLost;
    bool circle = false;
};

class GUIControlTest : public ::testing::Test {
protected:
    // Builds a fresh engine for each test and swaps in InputCore as its core, so keys, buttons and
    // the mouse come from the test. The real core is kept for TearDown. Frames take no time.
    void SetUp() override {
        gEvents.clear();
        CGameLog::Instance()->SetFile(dir.file("Log.html"));
        engine.reset(new PlinthFramework::CEngine());
        realCore = engine->mOak;
        engine->mOak = &input;
        engine->mEntityManager = new EntityManager();
        input.dt = 0.0f;  // frames take no time: nothing these tests look at is timed
    }
    // Drops the script globals first so no script keeps pointers into freed controls. The real
    // core is put back before the engine is destroyed.
    void TearDown() override {
        CScriptManager::Instance()->RunString("ctl = nil other = nil");
        engine->mOak = realCore;
        engine.reset();
        gEvents.clear();
    }

    // The entity manager takes ownership and frees the probe after Destroy and a frame.
    Probe* Add(Probe* probe) {
        engine->mEntityManager->AddEntity(probe);
        return probe;
    }
    // One frame: the engine caches the mouse and updates every entity in list order.
    void Frame() {
        engine->FrameFunc();
        input.EndFrame();
    }
    void MouseAt(float x, float y) {
        input.mouseX = x;
        input.mouseY = y;
    }
    // Hands back the events gathered so far and leaves the log empty by swapping.
    std::vector<std::string> Take() {
        std::vector<std::string> e;
        e.swap(gEvents);
        return e;
    }
    static bool Has(const std::vector<std::string>& events, const std::string& e) {
        return std::find(events.begin(), events.end(), e) != events.end();
    }
    // Numbers pass lua_isstring too, so a count comes back as text such as "2". Any other value
    // comes back as its type name in angle brackets, such as "<nil>".
    std::string Global(const char* name) {
        lua_State* L = CScriptManager::Instance()->GetState();
        lua_getglobal(L, name);
        std::string v = lua_isstring(L, -1) ? lua_tostring(L, -1) : "<" + std::string(luaL_typename(L, -1)) + ">";
        lua_pop(L, 1);
        return v;
    }

    testing_support::TempDir dir;
    InputCore input;
    OAK* realCore = nullptr;
    std::unique_ptr<PlinthFramework::CEngine> engine;
};

typedef std::vector<std::string> Events;

// The mouse at (55, 45) lies inside both probes. The expectations show the ordering: the higher
// layer wins first, then the greater Z on the same layer, and a child is judged by its parent's
// layer and Z.
TEST_F(GUIControlTest, TheControlDrawnOnTopTakesTheHoverAndThePress) {
    struct Case {
        const char* what;
        std::function<void(Probe* a, Probe* b, CEntity* parent)> setup;
        bool aPressed, bPressed;
        bool aHovered, bHovered;  // at the end of the frame
    } cases[] = {
        {"higher layer", [](Probe* a, Probe* b, CEntity*) { a->SetLayer(2); b->SetLayer(1); }, true, false, true, false},
        {"lower layer", [](Probe* a, Probe* b, CEntity*) { a->SetLayer(1); b->SetLayer(2); }, false, true, false, true},
        {"same layer, deeper", [](Probe* a, Probe* b, CEntity*) { a->SetZ(5); b->SetZ(1); }, true, false, true, false},
        {"same layer, shallower", [](Probe* a, Probe* b, CEntity*) { a->SetZ(1); b->SetZ(5); }, false, true, false, true},
        {"layer before depth", [](Probe* a, Probe* b, CEntity*) { a->SetLayer(1); a->SetZ(10); b->SetLayer(2); },
         false, true, false, true},
        {"the parent's layer and depth",
         [](Probe* a, Probe* b, CEntity* parent) {
             parent->SetLayer(3);
             parent->SetZ(1);
             a->AttachTo(parent);
             a->SetXY(50, 50);
             b->SetLayer(3);
             b->SetZ(0.5f);
         },
         true, false, true, false},
        // Neither yields: both press; the one updated later holds the hover.
        {"a tie", [](Probe*, Probe*, CEntity*) {}, true, true, false, true},
        {"higher but paused", [](Probe* a, Probe* b, CEntity*) { a->SetLayer(1); b->SetLayer(2); b->Stop(); }, true, false,
         true, false},
        // The hidden one is skipped by the visible one, but counts it in its own poll.
        {"higher but hidden", [](Probe* a, Probe* b, CEntity*) { a->SetLayer(1); b->SetLayer(2); b->Hide(); }, true, true,
         false, true},
        {"higher but invisible",
         [](Probe* a, Probe* b, CEntity*) { a->SetLayer(1); b->SetLayer(2); b->SetVisible(false); }, true, true, false,
         true},
    };
    for (const Case& c : cases) {
        CEntity* parent = new CEntity();
        engine->mEntityManager->AddEntity(parent);
        Probe* a = Add(new Probe("a"));
        Probe* b = Add(new Probe("b"));
        c.setup(a, b, parent);
        MouseAt(55, 45);
        Frame();  // admitted
        input.Press(kLeft);
        Frame();
        EXPECT_EQ(a->IsPressed(), c.aPressed) << c.what;
        EXPECT_EQ(b->IsPressed(), c.bPressed) << c.what;
        EXPECT_EQ(a->IsHovered(), c.aHovered) << c.what;
        EXPECT_EQ(b->IsHovered(), c.bHovered) << c.what;
        input.Release(kLeft);
        // Destroys all three and runs a frame so the manager frees them before the next case. Take
        // discards the deletion events.
        parent->Destroy();
        a->Destroy();
        b->Destroy();
        Frame();
        Take();
    }
}

// Lower spans x 40..60 and upper 55..75, and upper wins where they overlap. The press starts at
// 42, over lower alone; the release happens at 58, where upper holds the hover.
TEST_F(GUIControlTest, APressHeldUnderAnUpperControlIsReleasedWhenTheMouseLeavesIt) {
    for (bool endOverLower : {true, false}) {
        Probe* lower = Add(new Probe("lower", 50, 50));
        Probe* upper = Add(new Probe("upper", 65, 50));
        upper->SetLayer(1);
        int clicks = 0;
        CScriptManager::Instance()->RunString("clicks = 0 function CountClick() clicks = clicks + 1 end");
        lower->SetAction("CountClick");
        MouseAt(42, 50);  // over the lower one alone
        Frame();
        input.Press(kLeft);
        Frame();
        ASSERT_TRUE(lower->IsPressed());
        MouseAt(58, 50);  // where both lie
        Frame();
        EXPECT_FALSE(lower->IsHovered());
        input.Release(kLeft);
        Frame();
        EXPECT_TRUE(lower->IsPressed()) << "a losing control processes no release";
        // Back at 42, lower alone is hit and the release counts as a click. At 200 no control is
        // hit, and lower is released without a click.
        MouseAt(endOverLower ? 42 : 200, 50);
        Take();
        Frame();
        EXPECT_FALSE(lower->IsPressed());
        EXPECT_TRUE(Has(Take(), "release lower"));
        clicks = std::stoi(Global("clicks"));
        EXPECT_EQ(clicks, endOverLower ? 1 : 0) << (endOverLower ? "over the lower one: a click" : "over none: no click");
        lower->Destroy();
        upper->Destroy();
        Frame();
    }
}

TEST_F(GUIControlTest, BothButtonsPressAndReleaseAndOnlyALeftClickActs) {
    Probe* probe = Add(new Probe("p"));
    CScriptManager::Instance()->RunString("acted = 0 function Act() acted = acted + 1 end");
    probe->SetAction("Act");
    Frame();  // admitted
    MouseAt(50, 50);
    Frame();
    EXPECT_EQ(Take(), (Events{"hover p"}));

    // Press and release within one frame: a click in that frame.
    input.Press(kLeft);
    input.Release(kLeft);
    Frame();
    EXPECT_EQ(Take(), (Events{"press p", "release p"}));
    EXPECT_EQ(Global("acted"), "1");

    // The right button: its own flag, no action, released whatever the left one does.
    input.Press(kRight);
    Frame();
    input.Press(kLeft);
    Frame();
    input.Release(kLeft);
    Frame();
    EXPECT_TRUE(probe->IsRightPressed());
    input.Release(kRight);
    Frame();
    // The right-button events bracket a full left click, and only the left click runs the action.
    EXPECT_EQ(Take(), (Events{"right press p", "press p", "release p", "right release p"}));
    EXPECT_EQ(Global("acted"), "2");

    // Pressed inside, moved out, released: no action.
    input.Press(kLeft);
    Frame();
    MouseAt(200, 200);
    Frame();
    input.Release(kLeft);
    Frame();
    // The unhover comes between the press and the release, and the release outside runs nothing.
    EXPECT_EQ(Take(), (Events{"press p", "unhover p", "release p"}));
    EXPECT_EQ(Global("acted"), "2");

    // A disabled control still tracks everything but runs nothing.
    probe->SetEnabled(false);
    MouseAt(50, 50);
    input.Press(kLeft);
    input.Release(kLeft);
    Frame();
    EXPECT_EQ(Take(), (Events{"hover p", "press p", "release p"}));
    EXPECT_EQ(Global("acted"), "2");
}

// The cover holds the hover, yet a key equivalent equal to the pressed key still fires once. A
// different key does not fire, and neither do 0 or -1.
TEST_F(GUIControlTest, KeyEquivalentsFireWhereverTheMouseIs) {
    CScriptManager::Instance()->RunString("keyed = 0 function Keyed() keyed = keyed + 1 end");
    struct Case {
        int key;
        int pressed;
        int fired;
    } cases[] = {{0x41, 0x41, 1}, {0x41, 0x42, 0}, {0, 0, 0}, {-1, -1, 0}};
    for (const Case& c : cases) {
        Probe* probe = Add(new Probe("k"));
        Probe* cover = Add(new Probe("cover"));
        cover->SetLayer(5);  // the mouse is over both; the cover wins the hover
        probe->SetAction("Keyed");
        probe->SetKeyEquivalent(c.key);
        MouseAt(50, 50);
        Frame();
        // Resets the counter after the first frame, so only the press frame is counted.
        CScriptManager::Instance()->RunString("keyed = 0");
        input.Press(c.pressed);
        Frame();
        EXPECT_EQ(Global("keyed"), std::to_string(c.fired)) << c.key << " " << c.pressed;
        input.Release(c.pressed);
        MouseAt(300, 300);
        probe->Destroy();
        cover->Destroy();
        Frame();
    }
}

// A quick typist presses a key twice within one slow frame: each press acts, as long as
// the control would still act for it (its first action may close it or pause it).
TEST_F(GUIControlTest, EveryPressOfTheKeyEquivalentInAFrameActsWhileTheControlStillWould) {
    // Every press in the frame acts, unless an earlier action destroyed or stopped the control. A
    // disabled control runs none of them.
    struct Case {
        const char* what;
        int presses;
        const char* then;  // run by each action after counting it
        bool enabled;
        int fired;
    } cases[] = {
        {"one press", 1, "", true, 1},
        {"two presses", 2, "", true, 2},
        {"three presses", 3, "", true, 3},
        {"the first action destroys the control", 2, "ctl:Destroy()", true, 1},
        {"the first action stops the control", 3, "ctl:Stop()", true, 1},
        {"disabled", 2, "", false, 0},
    };
    CScriptManager* scripts = CScriptManager::Instance();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        scripts->RunString(std::string("keyed = 0 function Keyed() keyed = keyed + 1 ") + c.then + " end");
        Probe* probe = Add(new Probe("k"));
        // Exposed to scripts as a CGUIControl, so the action's ctl:Destroy() or ctl:Stop() reaches
        // this probe.
        scripts->SetGlobal("ctl", static_cast<CGUIControl*>(probe));
        probe->SetAction("Keyed");
        probe->SetKeyEquivalent(0x0D);
        probe->SetEnabled(c.enabled);
        // The mouse is far from the control, since key equivalents do not need the hover.
        MouseAt(300, 300);
        Frame();
        for (int i = 0; i < c.presses; ++i) input.Press(0x0D);
        Frame();
        EXPECT_EQ(Global("keyed"), std::to_string(c.fired));
        input.Release(0x0D);
        probe->Destroy();
        Frame();
    }
    scripts->RunString("ctl = nil");
}

TEST_F(GUIControlTest, ActionsAreGlobalNamesOrFunctionValuesAndPlayTheirSound) {
    // RecordingAudio replaces the engine's audio manager, and last is the fake stream of the
    // loaded sound, which counts its plays.
    backend::audio::AudioDevicePtr device = backend::audio::OpenDevice(nullptr, "global=false");
    ASSERT_TRUE(device);
    RecordingAudio* audio = new RecordingAudio(44100, 1000);
    audio->SetDevice(device);
    engine->mAudioManager = audio;
    ASSERT_TRUE(audio->LoadSound("click", "click.wav", 1.0f));
    FakeStream* click = audio->last;

    Probe* probe = Add(new Probe("p"));
    CScriptManager* scripts = CScriptManager::Instance();
    scripts->SetGlobal("ctl", static_cast<CGUIControl*>(probe));
    MouseAt(50, 50);
    Frame();
    auto clickOnce = [&] {
        input.Press(kLeft);
        input.Release(kLeft);
        Frame();
    };

    // An action given as a global name is called with no arguments.
    scripts->RunString("called = '' function ByName(...) called = 'global with ' .. select('#', ...) .. ' arguments' end\n"
                       "ctl:SetAction('ByName') ctl:SetActionSound('click')");
    clickOnce();
    EXPECT_EQ(Global("called"), "global with 0 arguments");
    EXPECT_EQ(click->plays, 1);

    // An action given as a function value is called with the action's name.
    scripts->RunString("ctl:SetAction('First', function(name) called = 'function with ' .. name end)");
    clickOnce();
    EXPECT_EQ(Global("called"), "function with First");
    // A new name alone keeps the function, which now gets the new name.
    scripts->RunString("ctl:SetAction('Second')");
    clickOnce();
    EXPECT_EQ(Global("called"), "function with Second");
    EXPECT_EQ(click->plays, 3);

    // A failing action is reported and the frame goes on.
    scripts->RunString("ctl:SetAction('Broken', function() error('action broke') end)");
    // The error is written to the log and the press is still cleared.
    clickOnce();
    EXPECT_NE(testing_support::ReadFile(dir.file("Log.html")).find("action broke"), std::string::npos);
    EXPECT_FALSE(probe->IsPressed());

    // Only functions (or nil, for none) are handlers.
    scripts->RunString("ok, err = pcall(function() ctl:SetAction('Bad', 42) end) rejected = tostring(not ok)");
    EXPECT_EQ(Global("rejected"), "true");
    scripts->RunString("ctl:SetAction('ByName', nil)");
    clickOnce();
    EXPECT_EQ(Global("called"), "global with 0 arguments");

    // An empty name plays the sound and runs nothing.
    scripts->RunString("called = '' ctl:SetAction('')");
    clickOnce();
    EXPECT_EQ(Global("called"), "");
    // Six clicks, six plays: the sound plays even for the failing action and for the empty name.
    EXPECT_EQ(click->plays, 6);
}

TEST_F(GUIControlTest, ScriptsSetTagsAttributesAndAskTheControlsOwnHitTest) {
    Probe* probe = Add(new Probe("p", 100, 100, 20, 10));
    probe->circle = true;
    CScriptManager* scripts = CScriptManager::Instance();
    scripts->SetGlobal("ctl", static_cast<CGUIControl*>(probe));
    // For each attribute name the first SetAttribute wins, so later calls are ignored. The hit
    // tests call Probe's disc test: (103, 103) lies 18 from the centre squared, inside 25. (109,
    // 104) gives 97, outside the disc though inside the 20 x 10 rectangle.
    scripts->RunString("ctl:SetTag(7) ctl:SetKeyEquivalent(13)\n"
                       "ctl:SetAttribute('Font name', 'serif') ctl:SetAttribute('Font name', 'mono')\n"
                       "ctl:SetAttribute('Size', 12) ctl:SetAttribute('Size', 'big')\n"
                       "ctl:SetEnabled(false)\n"
                       "result = ctl:GetTag() .. ' ' .. ctl:GetKeyEquivalent() .. ' ' .. tostring(ctl:IsEnabled()) ..\n"
                       "  ' ' .. tostring(ctl:TestPoint(103, 103)) .. ' ' .. tostring(ctl:TestPoint(109, 104))");
    EXPECT_EQ(Global("result"), "7 13 false true false");
    std::string font;
    float size = 0;
    EXPECT_TRUE(probe->GetAttribute("Font name", &font));
    EXPECT_EQ(font, "serif") << "the first value stays";
    EXPECT_TRUE(probe->GetAttribute("Size", &size));
    EXPECT_EQ(size, 12.0f);
    EXPECT_FALSE(probe->GetAttribute("Size", &font)) << "read only as the type stored";
    EXPECT_FALSE(probe->GetAttribute("Missing", &size));

    // The rect follows the control's screen position, centred on it.
    scripts->RunString("ctl:SetRect(0, 0, 30, 20) ctl:SetXY(40, 60)");
    EXPECT_EQ(probe->GetRect().x, 25.0f);
    EXPECT_EQ(probe->GetRect().y, 50.0f);
    CEntity* parent = new CEntity();
    engine->mEntityManager->AddEntity(parent);
    probe->AttachTo(parent);
    parent->SetXY(100, 0);
    EXPECT_EQ(probe->GetRect().x, 125.0f);
}

TEST_F(GUIControlTest, HandlersThatMakeOrEndControlsDoNotDisturbTheWalk) {
    Probe* top = Add(new Probe("top"));
    top->SetLayer(3);
    Probe* middle = Add(new Probe("middle"));
    middle->SetLayer(2);
    // A control the entity manager does not own, such as one a script made and keeps.
    Probe* victim = new Probe("victim");
    victim->SetLayer(1);
    Frame();  // admitted
    std::vector<Probe*> made;
    // Losing the hover ends another control at once (as a script's collector may) and
    // makes enough new ones to move the list's storage.
    middle->onHoverLost = [&]() {
        if (victim) {
            delete victim;
            victim = nullptr;
        }
        for (int i = 0; i < 64; ++i) made.push_back(Add(new Probe("made")));
    };
    // The walk for this frame passes middle losing the hover, which deletes victim and adds 64
    // more probes.
    MouseAt(50, 50);
    Frame();
    Events events = Take();
    auto deleted = std::find(events.begin(), events.end(), "delete victim");
    ASSERT_NE(deleted, events.end());
    EXPECT_EQ(std::find(deleted, events.end(), "unhover victim"), events.end()) << "the ended control is passed over";
    // The top one's walk ends with its own hover; controls made during it are not part of it
    // (and never stand in for the ended one).
    auto topHovered = std::find(events.begin(), events.end(), "hover top");
    ASSERT_NE(topHovered, events.end());
    EXPECT_EQ(std::find(events.begin(), topHovered, "unhover made"), topHovered);
    EXPECT_TRUE(top->IsHovered());
    EXPECT_FALSE(middle->IsHovered());
    // After the walk the list holds no null entries, and top still directly precedes middle. The
    // ended control's slot was removed, and the new controls were not placed between them.
    const std::vector<CGUIControl*>& list = CGUIControl::GetControlList();
    EXPECT_EQ(std::count(list.begin(), list.end(), static_cast<CGUIControl*>(nullptr)), 0);
    EXPECT_EQ(std::find(list.begin(), list.end(), static_cast<CGUIControl*>(top)) - list.begin() + 1,
              std::find(list.begin(), list.end(), static_cast<CGUIControl*>(middle)) - list.begin());
    middle->onHoverLost = nullptr;
}

TEST_F(GUIControlTest, AScriptKeepingAnEndedControlGetsAnError) {
    Probe* probe = Add(new Probe("p"));
    Frame();  // admitted
    CScriptManager* scripts = CScriptManager::Instance();
    scripts->SetGlobal("ctl", static_cast<CGUIControl*>(probe));
    scripts->RunString("ctl:SetTag(3)");
    EXPECT_EQ(probe->GetTag(), 3);
    // The frame after Destroy frees the probe, while the script global still holds it.
    probe->Destroy();
    Frame();  // freed by the entity manager
    EXPECT_TRUE(Has(Take(), "delete p"));
    scripts->RunString("result = nil result2 = nil\n""ok, err = pcall(function() ctl:SetTag(4) end) result = tostring(ok) .. ' ' .. err\n"
                       "ok2, err2 = pcall(function() return ctl:GetX() end) result2 = tostring(ok2) .. ' ' .. err2");
    EXPECT_NE(Global("result").find("false"), std::string::npos);
    // Scripts meet every entity as a CEntity first.
    EXPECT_NE(Global("result").find("attempt to use a destroyed CEntity (GUIControl)"), std::string::npos)
        << Global("result");
    EXPECT_NE(Global("result2").find("attempt to use a destroyed CEntity (GUIControl)"), std::string::npos)
        << Global("result2");
}

}  // namespace
