// Screens that scripts keep past their end: from the moment a screen's deletion starts,
// whatever its destructors still tell the scripts (the controller's "ScreenDidFinish", the
// focus the screen below gets back) runs while the screen itself is out of their reach.
#include "Tarrock/Screens/ScreenController.h"
#include "playfield/playfield_fixture.h"

namespace playfield_test {
namespace {

// Two screen classes: the one on top, which the scripts keep in the global g, and the one
// below it, which reaches for g whenever it gets the focus.
constexpr const char* kScreens = R"lua(
notes = {}
function note(text) notes[#notes + 1] = text end
function TakeNotes() local text = table.concat(notes, '; ') notes = {} return text end
local Top = {}
Top.__index = Top
function Top:OnDefaultUpdate(dt) end
function Top:OnDefaultGainFocus() end
function Top:OnDefaultLostFocus() end
function Top:OnDefaultBeforeDestroy() end
CTop = setmetatable({}, {__call = function(_, screen) return setmetatable({}, Top) end})
local Below = setmetatable({}, {__index = Top})
Below.__index = Below
function Below:OnDefaultLostFocus() note('lost') end
function Below:OnDefaultGainFocus()
  note('gain')
  if g then g:IgnoreOnTestPoint('vase') note('reached g') end
end
CBelow = setmetatable({}, {__call = function(_, screen) return setmetatable({}, Below) end})
local Keeper = setmetatable({}, {__index = Top})
Keeper.__index = Keeper
function Keeper:OnDefaultBeforeDestroy()
  note('before destroy')
  self.screen:GetScriptFileName()
  note('went on')
end
CKeeper = setmetatable({}, {__call = function(_, screen) return setmetatable({screen = screen}, Keeper) end})
)lua";

class ScreenLifetimeTest : public PlayFieldFixture {
protected:
    void SetUp() override {
        PlayFieldFixture::SetUp();
        if (HasFatalFailure()) return;
        testing_support::WriteFile(dir.file("Screens.lua"), kScreens);
    }
    void TearDown() override {
        Run("g = nil ScreenDidFinish = nil notes = {}");
        controller.DetachScreens();
        PlayFieldFixture::TearDown();
    }
    CScriptedGameScreen* MakeScreen(const char* luaClass) {
        auto* screen = new CScriptedGameScreen(dir.file("Screens.lua"), luaClass);
        Frame();
        return screen;
    }
    static std::string Notes() {
        Run("seen = TakeNotes()");
        return Global("seen");
    }
    // How often the log reports a script's use of a destroyed scripted screen, each time
    // with its traceback.
    size_t DeadUses() {
        const std::string log = Log();
        const std::string text = "attempt to use a destroyed CEntity (CScriptedGameScreen)";
        size_t count = 0;
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + text.size())) {
            ++count;
            EXPECT_NE(log.find("stack traceback:", at), std::string::npos) << log.substr(at, 400);
        }
        return count;
    }

    Tarrock::CScreenController controller;
};

TEST_F(ScreenLifetimeTest, ScreenDidFinishFromTheDestructorCannotReachTheScreen) {
    struct Case {
        const char* call;
    } cases[] = {
        {"g:GetScriptFileName()"},
        {"g:IgnoreOnTestPoint('vase')"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        CScriptedGameScreen* screen = MakeScreen("CTop");
        controller.SetCurrentScreen(screen);
        Tarrock::CScriptManager::Instance()->SetGlobal("g", screen);
        // What the handler gets is the screen the script keeps, dead or alive.
        Run(std::string("function ScreenDidFinish(s) note('finished ' .. tostring(s == g)) ") + c.call +
            " note('went on') end");
        const size_t before = DeadUses();
        screen->Destroy();  // no Finish: the screen finishes in its destructor
        Frame();
        EXPECT_EQ(Notes(), "finished true");
        EXPECT_EQ(DeadUses(), before + 1);
        EXPECT_EQ(controller.GetCurrentScreen(), nullptr);
        Run("g = nil");
    }
}

TEST_F(ScreenLifetimeTest, TheScreenBelowGetsTheFocusBackWithoutReachingTheDyingOne) {
    CScriptedGameScreen* below = MakeScreen("CBelow");
    CScriptedGameScreen* top = MakeScreen("CTop");
    controller.SetCurrentScreen(below);
    controller.SetCurrentScreen(top);
    Tarrock::CScriptManager::Instance()->SetGlobal("g", top);
    Notes();
    const size_t before = DeadUses();
    top->Destroy();
    Frame();
    // The controller's fall-back runs inside the top screen's destructor.
    EXPECT_EQ(Notes(), "gain");
    EXPECT_EQ(DeadUses(), before + 1);
    EXPECT_EQ(controller.GetCurrentScreen(), below);
    EXPECT_TRUE(below->HasFocus());
}

TEST_F(ScreenLifetimeTest, TheLastCallToTheLuaObjectComesWhenTheScreenIsOutOfReach) {
    CScriptedGameScreen* screen = MakeScreen("CKeeper");
    const size_t before = DeadUses();
    screen->Destroy();
    Frame();
    EXPECT_EQ(Notes(), "before destroy");
    EXPECT_EQ(DeadUses(), before + 1);
}

}  // namespace
}  // namespace playfield_test
