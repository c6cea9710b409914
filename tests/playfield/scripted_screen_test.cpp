// The scripted game screen: a Lua class made from a script file drives it; it reports its
// update, focus, buttons, list boxes and the mouse over its objects to that object.
#include "playfield/playfield_fixture.h"

namespace playfield_test {
namespace {

// Each CShelf handler appends one word list to screen_calls. The screen's constructor calls
// CShelfClass with the screen, and CShelf_new keeps that screen in the object's screen field.
// collectgarbage is wrapped so that every call is recorded along with its argument; real_collect
// keeps the original, so loading the script twice does not wrap the wrapper.
constexpr const char* kScreenScript = R"lua(
screen_calls = {}
local function name(o) if o == nil then return 'nil' end return o:GetName() end
local function note(text) screen_calls[#screen_calls + 1] = text end
CShelf = {}
CShelf.__index = CShelf
function CShelf:OnDefaultUpdate(dt) end
function CShelf:OnDefaultObjectMouseEnter(o) note('enter ' .. name(o)) end
function CShelf:OnDefaultObjectMouseLeave(o) note('leave ' .. name(o)) end
function CShelf:OnObjectMouseDown(o) note('down ' .. name(o)) end
function CShelf:OnDefaultObjectMouseUp(o) note('up ' .. name(o)) end
function CShelf:OnDefaultGainFocus() note('gain') end
function CShelf:OnDefaultLostFocus() note('lost') end
function CShelf:OnDefaultButtonPress(b) note('press ' .. b) end
function CShelf:OnDefaultButtonDepress(b) note('depress ' .. b) end
function CShelf:OnDefaultButtonMouseEnter(b) note('benter ' .. b) end
function CShelf:OnDefaultButtonMouseLeave(b) note('bleave ' .. b) end
function CShelf:OnListboxClicked(list, item) note('list ' .. list .. ' ' .. item) end
function CShelf:OnDefaultBeforeDestroy() note('before destroy') end
real_collect = real_collect or collectgarbage
collectgarbage = function(what) note('collect ' .. tostring(what)) return real_collect(what) end
function CShelf_new(screen) return setmetatable({screen = screen}, CShelf) end
CShelfClass = setmetatable({}, {__call = function(_, screen) return CShelf_new(screen) end})
)lua";

class ScriptedScreenTest : public PlayFieldFixture {
protected:
    void SetUp() override {
        PlayFieldFixture::SetUp();
        // A fatal failure in the base setup leaves no running application, so the script file is
        // not written.
        if (HasFatalFailure()) return;
        testing_support::WriteFile(dir.file("Shelf.lua"), kScreenScript);
    }
    void TearDown() override {
        // The real collectgarbage goes back before the base TearDown runs its own collection, so
        // nothing is recorded then.
        Run("if real_collect then collectgarbage = real_collect end screen_calls = {}");
        PlayFieldFixture::TearDown();
    }
    // The record is read and emptied in one chunk, so each check sees only what happened since the
    // last one.
    static std::string ScreenCalls() {
        Run("seen = table.concat(screen_calls, '; ') screen_calls = {}");
        return Global("seen");
    }
    CScriptedGameScreen* MakeScreen() {
        CScriptedGameScreen* screen = new CScriptedGameScreen(dir.file("Shelf.lua"), "CShelfClass");
        // The frame lets the entity manager take in the new screen.
        Frame();
        return screen;
    }
};

TEST_F(ScriptedScreenTest, TheLuaObjectIsMadeWithTheScreen) {
    CScriptedGameScreen* screen = MakeScreen();
    EXPECT_EQ(screen->GetName(), "CShelfClass");
    EXPECT_EQ(screen->GetScreenClassName(), "CShelfClass");
    EXPECT_EQ(screen->GetScriptFileName(), dir.file("Shelf.lua"));
    Tarrock::CScriptManager::Instance()->SetGlobal("shelf", screen);
    Run("seen = tostring(shelf:GetAssociatedLuaObject().screen == shelf) .. ' ' .. shelf:GetScreenClassName()");
    EXPECT_EQ(Global("seen"), "true CShelfClass");
    Run("shelf = nil");

    // A missing class leaves the object empty: the screen runs without calls.
    CScriptedGameScreen* bare = new CScriptedGameScreen(dir.file("Shelf.lua"), "NoSuchClass");
    // The script defines no global called NoSuchClass, so the screen gets no Lua object.
    EXPECT_FALSE(bare->GetAssociatedLuaObject().is_valid());
    // Anything left over from the first screen is cleared before checking that the bare one
    // reports nothing.
    ScreenCalls();
    Frame();
    Frame();
    bare->OnActivate();
    EXPECT_EQ(ScreenCalls(), "");
}

TEST_F(ScriptedScreenTest, TheMouseOverObjectsIsReportedWhenItMoves) {
    CScriptedGameScreen* screen = MakeScreen();
    // cup and plate share one place and depth. jar sits at depth 2 and its left half is
    // transparent. pot lies under jar and is ignored for hit tests.
    screen->CreateObject("cup", Opaque(), 50, 50, 1, 0, 1, 1);
    screen->CreateObject("plate", Opaque(), 50, 50, 1, 0, 1, 1);
    screen->CreateObject("jar", RightHalf(), 60, 50, 2, 0, 1, 1);
    screen->CreateObject("pot", Opaque(), 60, 50, 1, 0, 1, 1);
    screen->IgnoreOnTestPoint("pot");
    Frame();

    MoveTo(50, 50);
    EXPECT_EQ(ScreenCalls(), "enter cup") << "equal depth: the first registered";
    EXPECT_EQ(screen->GetObjectUnderMouse()->GetName(), "cup");
    // jar is 4 wide and centred at 60, so it covers 58 to 62. Its opaque columns are 60 and 61,
    // which puts 61 on jar.
    MoveTo(61, 50);
    EXPECT_EQ(ScreenCalls(), "leave cup; enter jar");
    // 59 falls in jar's transparent half, pot is ignored, and cup only reaches 52, so nothing is
    // under the mouse.
    MoveTo(59, 50);
    EXPECT_EQ(ScreenCalls(), "leave jar") << "the transparent half over an ignored object";

    // An object that appears under a still mouse is not seen until the mouse moves.
    MoveTo(80, 80);
    screen->CreateObject("lid", Opaque(), 80, 80, 1, 0, 1, 1);
    Frame();
    // The mouse was already at 80,80 before lid existed, so the click reaches no object.
    Click(kLeft, 80, 80);
    EXPECT_EQ(ScreenCalls(), "");
    // 81 is still inside lid, which covers 78 to 82, and moving there triggers the hover check.
    MoveTo(81, 80);
    EXPECT_EQ(ScreenCalls(), "enter lid");
    Click(kLeft, 81, 80);
    EXPECT_EQ(ScreenCalls(), "down lid; up lid");
    Click(kRight, 81, 80);
    EXPECT_EQ(ScreenCalls(), "") << "the right button is not reported";

    // The object under the mouse is freed: nothing is called on it.
    screen->DeleteObject("lid");
    // Two frames let the deletion finish, after which the object under the mouse reads null.
    Frame();
    Frame();
    EXPECT_EQ(screen->GetObjectUnderMouse(), nullptr);
    Click(kLeft, 81, 80);
    EXPECT_EQ(ScreenCalls(), "");
}

TEST_F(ScriptedScreenTest, FocusButtonsAndListBoxesReachTheScript) {
    CScriptedGameScreen* screen = MakeScreen();
    // OnActivate and OnDeactivate change HasFocus and also reach the script as gain and lost.
    screen->OnActivate();
    EXPECT_TRUE(screen->HasFocus());
    screen->OnDeactivate();
    EXPECT_FALSE(screen->HasFocus());
    screen->ButtonPressed("ok");
    screen->ButtonReleased("ok");
    screen->ButtonMouseEnter("ok");
    screen->ButtonMouseLeave("ok");
    screen->ItemSelected("levels", "11111");
    EXPECT_EQ(ScreenCalls(), "gain; lost; press ok; depress ok; benter ok; bleave ok; list levels 11111");
}

TEST_F(ScriptedScreenTest, DestructionTellsTheScriptThenCollectsTwice) {
    CScriptedGameScreen* screen = MakeScreen();
    ScreenCalls();
    screen->Destroy();
    Frame();
    // The record shows the script hears about the end before the two collections, and each
    // collection is passed the argument collect.
    EXPECT_EQ(ScreenCalls(), "before destroy; collect collect; collect collect");
}

TEST_F(ScriptedScreenTest, ScriptsMakeScriptedScreens) {
    // The screen made from Lua has nothing under the mouse yet, and tostring of that is nil.
    Run("local s = CreateScriptedScreen('" + dir.file("Shelf.lua") + "', 'CShelfClass') "
        "seen = s:GetScriptFileName() .. ' ' .. tostring(s:GetObjectUnderMouse()) s:IgnoreOnTestPoint('x')");
    EXPECT_EQ(Global("seen"), dir.file("Shelf.lua") + " nil");
}

}  // namespace
}  // namespace playfield_test
