// Buttons, the game's animated button and list boxes: what they draw in each state,
// what they tell their listeners and scripts, and that they keep the textures they draw.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ButtonEntityEx.h"
#include "Tarrock/Animation/Animation.h"
#include "Tarrock/GUI/ButtonEntity.h"
#include "Tarrock/GUI/ListboxEntityEx.h"
#include "Tarrock/GUI/TextEntity.h"
#include "gui_fixture.h"

using namespace guitest;
using Tarrock::CAnimation;
using Tarrock::CButtonEntity;

namespace {

// Drives buttons, the animated button and list boxes through GuiTest's input core frame by frame,
// then checks which sprite colour fills how many pixels after DrawScene, which events the
// RecordingListener hears, and how often the Lua function OnFire ran, read through the fired
// global. ButtonTest writes three solid 20x20 pictures in distinct colours, so each drawn state
// can be told apart by counting its colour. A button from Button() is settled with the mouse far
// away, so its first update sees no hover. ListboxTest reuses that setup and adds a box with four
// items.
typedef std::vector<std::string> Events;

// Each callback is turned into a "verb name" string and appended in arrival order, so tests can
// compare whole event sequences.
class RecordingListener : public PlinthFramework::CButtonListener, public PlinthFramework::CListboxListener {
public:
    void ButtonPressed(const std::string& name) override { events.push_back("pressed " + name); }
    void ButtonReleased(const std::string& name) override { events.push_back("released " + name); }
    void ButtonMouseEnter(const std::string& name) override { events.push_back("enter " + name); }
    void ButtonMouseLeave(const std::string& name) override { events.push_back("leave " + name); }
    void ItemSelected(const std::string& box, const std::string& item) override {
        events.push_back("selected " + box + " " + item);
    }
    // The swap leaves events empty, so the next Take returns only what arrived after this one.
    Events Take() {
        Events e;
        e.swap(events);
        return e;
    }
    Events events;
};

// The three state colours are distinct, so Count tells which sprite a button drew; kBlack is the
// cleared screen.
const std::uint32_t kUp = 0xFFFF0000u, kOver = 0xFF00FF00u, kDown = 0xFF0000FFu, kBlack = 0xFF000000u;

class ButtonTest : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        // If the core failed to start, the base setup has already failed, and building pictures
        // would be pointless.
        if (HasFatalFailure()) return;
        // OnFire and its counter must exist before any button names OnFire as its action.
        CScriptManager()->RunString("fired = 0 function OnFire() fired = fired + 1 end");
        up.reset(Tarrock::CreateAnimationByTextureName(Picture("up.png", 20, 20, kUp)));
        over.reset(Tarrock::CreateAnimationByTextureName(Picture("over.png", 20, 20, kOver)));
        down.reset(Tarrock::CreateAnimationByTextureName(Picture("down.png", 20, 20, kDown)));
    }
    void TearDown() override {
        // The animations are released while the engine and its entity manager still exist; the
        // base TearDown deletes those afterwards.
        up.reset();
        over.reset();
        down.reset();
        GuiTest::TearDown();
    }
    // A button at (100, 50) over 90..110 x 40..60, updated from the next frame on.
    CButtonEntity* Button(const std::string& name = "ok") {
        CButtonEntity* b = Tarrock::CreateButton(up.get(), over.get(), down.get(), name, &listener);
        b->SetXY(100, 50);
        b->SetAction("OnFire");
        // Settling moves the mouse to (-100, -100) and runs a frame, so the new button starts in
        // its up state.
        Settle();
        return b;
    }
    void Settle() {
        MouseAt(-100, -100);
        Frame();
    }
    // stoi throws if fired is not a numeric string, which would end the test.
    int Fired() { return std::stoi(Global("fired")); }

    std::unique_ptr<CAnimation> up, over, down;
    RecordingListener listener;
};

TEST_F(ButtonTest, EachStateDrawsItsSprite) {
    CButtonEntity* b = Button();
    struct Step {
        const char* what;
        std::function<void()> act;
        std::uint32_t color;
        int pixels;
    } steps[] = {
        {"up", [] {}, kUp, 400},
        {"over", [&] { MouseAt(100, 50); Frame(); }, kOver, 400},
        {"down", [&] { input.Press(kLeft); Frame(); }, kDown, 400},
        {"over after the release", [&] { input.Release(kLeft); Frame(); }, kOver, 400},
        {"over enlarged", [&] { b->SetMouseOverScale(1.5f); }, kOver, 900},
        {"disabled: down, grey", [&] { b->SetEnabled(false); }, 0xFF0000A5u, 400},
        {"up when the mouse leaves, disabled: still down", [&] { MouseAt(10, 10); Frame(); }, 0xFF0000A5u, 400},
    };
    // Each step acts, redraws the scene and counts its colour: 400 is the 20x20 sprite, and 900 is
    // the sprite at 30x30 with scale 1.5.
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.act();
        DrawScene();
        EXPECT_EQ(Count(s.color), s.pixels);
    }
    // Only the one release over the enabled button ran the action; the disabled steps add nothing.
    EXPECT_EQ(Fired(), 1);
}

TEST_F(ButtonTest, TheListenerHearsEveryEnterPressReleaseAndLeave) {
    Button("ok");
    MouseAt(100, 50);
    Frame();
    input.Press(kLeft);
    Frame();
    input.Release(kLeft);
    Frame();
    MouseAt(10, 10);
    Frame();
    // A full press and release over the button runs OnFire once, between the pressed and released
    // events.
    EXPECT_EQ(listener.Take(), (Events{"enter ok", "pressed ok", "released ok", "leave ok"}));
    EXPECT_EQ(Fired(), 1);
    // Pressed on the button, released away from it: heard, but no action.
    MouseAt(100, 50);
    input.Press(kLeft);
    Frame();
    MouseAt(10, 10);
    Frame();
    input.Release(kLeft);
    Frame();
    // Leaving while held reports leave before released, and the release away from the button does
    // not run the action.
    EXPECT_EQ(listener.Take(), (Events{"enter ok", "pressed ok", "leave ok", "released ok"}));
    EXPECT_EQ(Fired(), 1);
}

TEST_F(ButtonTest, ADisabledButtonStillTellsButRunsNothing) {
    CButtonEntity* b = Button("off");
    b->SetEnabled(false);
    Click(100, 50);
    // Click never moves the mouse away, so no leave is heard.
    EXPECT_EQ(listener.Take(), (Events{"enter off", "pressed off", "released off"}));
    EXPECT_EQ(Fired(), 0);
}

TEST_F(ButtonTest, TransparentTexelsLetTheMouseThrough) {
    testing_support::WriteImage(dir.file("hole.png"), testing_support::FileKind::Png, 20, 20,
                                [](int x, int y) { return x >= 5 && x < 15 && y >= 5 && y < 15 ? 0u : kOver; });
    std::unique_ptr<CAnimation> hole(Tarrock::CreateAnimationByTextureName(dir.file("hole.png")));
    CButtonEntity* b = Tarrock::CreateButton(up.get(), hole.get(), down.get(), "holed", &listener);
    b->SetXY(100, 50);
    Settle();
    // (92, 42) is texel (2, 2) of the sprite centred at (100, 50), which is opaque; (100, 50) is
    // texel (10, 10), inside the transparent 5..14 hole.
    MouseAt(92, 42);
    Frame();
    EXPECT_TRUE(b->IsMouseOver());
    MouseAt(100, 50);
    Frame();
    EXPECT_FALSE(b->IsMouseOver()) << "the hole in the middle";
    // In rectangle mode the texels are ignored, yet (92, 42) misses below, so the tested rectangle
    // is not the sprite's 20x20 area.
    b->UseRectTestpointOnly(true);
    MouseAt(100, 50);
    Frame();
    EXPECT_TRUE(b->IsMouseOver()) << "a zero rectangle at the button's position holds that point";
    MouseAt(92, 42);
    Frame();
    EXPECT_FALSE(b->IsMouseOver());
    b->UseRectTestpointOnly(false);
    // The opaque texel at (92, 42) still misses once opacity is this low.
    b->SetOpacity(0.0005f);
    MouseAt(92, 42);
    Frame();
    EXPECT_FALSE(b->IsMouseOver()) << "an all but transparent button is never hit";
}

TEST_F(ButtonTest, TheTitleNeverTakesTheMouseFromItsButton) {
    CButtonEntity* b = Button("titled");
    b->SetTitle("ok");
    EXPECT_EQ(b->GetTitle(), "ok");
    Tarrock::CTextEntity* title = b->GetCaption();
    title->SetFont(sFont);
    title->SetHighlightColor("FFFFFF00");
    Frame();
    // The title's empty rectangle sits exactly on the button's centre, one depth above it.
    Click(100, 50);
    EXPECT_EQ(listener.Take(), (Events{"enter titled", "pressed titled", "released titled"}));
    EXPECT_EQ(Fired(), 1);
    EXPECT_EQ(title->GetCurrentColor(), 0xFFFFFF00u) << "the button passes its hover to the title";
}

TEST_F(ButtonTest, HoverHandlersRunByNameOrAsFunctions) {
    CButtonEntity* b = Button("h");
    CScriptManager()->SetGlobal("held", b);
    CScriptManager()->RunString(
        "log = '' function Entered() log = log .. 'entered;' end "
        "held:SetEventHandlerOnEnter('Entered') "
        "held:SetEventHandlerOnLeave('Left', function(name) log = log .. 'left ' .. name .. ';' end)");
    // Two frames with the mouse over add only one "entered;": the handler runs on the change into
    // hover, not on every frame.
    MouseAt(100, 50);
    Frame();
    Frame();
    MouseAt(10, 10);
    Frame();
    // The leave handler was registered under the name 'Left', and its function receives that name.
    EXPECT_EQ(Global("log"), "entered;left Left;");
    // Stop while hovered leaves; Go with the mouse over enters again.
    MouseAt(100, 50);
    Frame();
    listener.Take();
    // Stop and Go take effect at once, without a frame, firing both the script handlers and the
    // listener.
    b->Stop();
    b->Go();
    EXPECT_EQ(Global("log"), "entered;left Left;entered;left Left;entered;");
    EXPECT_EQ(listener.Take(), (Events{"leave h", "enter h"}));
}

TEST_F(ButtonTest, AButtonKeepsTheTexturesOfTheAnimationsItWasBuiltFrom) {
    CButtonEntity* b = Button("kept");
    Tarrock::CResourceManager::TextureHandle texture = cache->GetTexture(dir.file("up.png"));
    // The count includes the handle just taken, so later values are compared to it.
    const int before = texture.GetRefCount();
    // Freeing the animation drops one reference, and the button's own reference keeps the texture
    // drawable.
    up.reset();  // the script frees the animation
    EXPECT_EQ(texture.GetRefCount(), before - 1) << "the button's reference stays";
    DrawScene();
    EXPECT_EQ(Count(kUp), 400);
    // The cast selects the sprite overload; clearing the sprite drops the button's reference.
    b->SetSpriteUp(static_cast<oakSprite*>(nullptr));
    EXPECT_EQ(texture.GetRefCount(), before - 2);
    DrawScene();
    EXPECT_EQ(Count(kUp), 0) << "a button without all three sprites draws nothing";
}

TEST_F(ButtonTest, TheAnimatedButtonDrawsTheChosenAnimationOrNothing) {
    std::unique_ptr<CAnimation> white(Tarrock::CreateAnimationByTextureName(Picture("white.png", 20, 20, 0xFFFFFFFFu)));
    // There is no over animation, and the white picture serves as the down animation.
    CButtonEntityEx* b = CreateButtonEx(up.get(), nullptr, white.get(), "ex", &listener);
    b->SetXY(100, 50);
    Settle();
    DrawScene();
    EXPECT_EQ(Count(kUp), 400);
    MouseAt(100, 50);
    Frame();
    DrawScene();
    // Hovering an animated button without an over animation draws neither the up nor the over
    // colour.
    EXPECT_EQ(Count(kUp) + Count(kOver), 0) << "no over animation: nothing";
    b->SetEnabled(false);
    DrawScene();
    EXPECT_EQ(Count(0xFFA5A5A5u), 400) << "disabled and hovered: the down animation, grey";
    b->SetEnabled(true);
    MouseAt(10, 10);
    Frame();
    b->SetOpacity(0.5f);
    DrawScene();
    // Red at alpha 127 over the black clear leaves 0x7F red at the centre.
    EXPECT_EQ(Pixel(100, 50), 0xFF7F0000u) << "alpha 255 at opacity 0.5 is 127";
    b->SetOpacity(1.0f);
    up.reset();  // the script frees the up animation
    // Freeing the up animation clears the button's pointer to it, but the down animation is
    // untouched.
    EXPECT_EQ(b->GetAnimationUp(), nullptr);
    DrawScene();
    EXPECT_EQ(Count(kUp), 0);
    EXPECT_EQ(b->GetAnimationDown(), white.get());
}

TEST_F(ButtonTest, ScriptsBuildButtons) {
    CScriptManager()->SetGlobal("up", up.get());
    CScriptManager()->SetGlobal("over", over.get());
    CScriptManager()->SetGlobal("down", down.get());
    CScriptManager()->RunString(
        "held = CreateButton(up, over, down, 'scripted', nil) name = held:GetName() "
        "held:SetTitle('go') title = held:GetTitle() "
        "ex = CButtonEntityEx(up, over, down, 'animated', nil) exname = ex:GetName() ex = nil "
        "collectgarbage('collect')");
    EXPECT_EQ(Global("name"), "scripted");
    EXPECT_EQ(Global("title"), "go");
    EXPECT_EQ(Global("exname"), "animated");
    // Both buttons and the title belong to the entity manager, not to the script.
    EXPECT_EQ(engine->mEntityManager->GetPendingList().size(), 3u);
    // The frame runs with the scripted entities still pending, before TearDown deletes the
    // manager.
    Frame();
}

TEST_F(ButtonTest, AScriptedScreenHearsTheButtonsAndListBoxesItIsGiven) {
    CScriptManager()->SetGlobal("up", up.get());
    CScriptManager()->SetGlobal("over", over.get());
    CScriptManager()->SetGlobal("down", down.get());
    CScriptManager()->RunString(
        "seen = '' function ScreenButtonMouseEnter(name) seen = seen .. 'enter ' .. name .. ';' end "
        "function ScreenButtonMouseLeave(name) seen = seen .. 'leave ' .. name .. ';' end "
        "held = CreateScreen() "
        "local b = CreateButton(up, over, down, 'play', held) b:SetXY(100, 50) "
        "local l = CreateListBoxEntityEx('names', held) l:SetXY(200, 60) l:SetRectSize(100, 100) l:AddItem('ann', 1) "
        "made = l:GetLineHeight()");
    // Global gets the number as the string "35", the same value as the default line height checked
    // in RowsThatFitAreDrawnInTheirColours.
    EXPECT_EQ(Global("made"), "35") << "a screen is a list box's listener";
    Settle();
    MouseAt(100, 50);
    Frame();
    // The list box spans 150..250 by 10..110, so this press lands inside it; seen holds only the
    // button's enter and leave.
    MouseAt(200, 20);
    input.Press(kLeft);
    Frame();
    EXPECT_EQ(Global("seen"), "enter play;leave play;");
    // Dropping the screen here is repeated harmlessly by TearDown.
    CScriptManager()->RunString("held = nil");
}

class ListboxTest : public ButtonTest {
protected:
    // Three items in 50..150 x 10..110, rows 20 high, updated from the next frame on.
    Tarrock::CListboxEntityEx* Box(const std::string& name = "list") {
        Tarrock::CListboxEntityEx* box = Tarrock::CreateListBoxEntityEx(name, &listener);
        box->SetXY(100, 60);
        box->SetRectSize(100, 100);
        box->SetLineHeight(20);
        box->AddItem("aa", 1);
        // This empty item is skipped, so "bb" and "cc" become rows 1 and 2.
        box->AddItem("", 9);
        box->AddItem("bb", 2);
        box->AddItem("cc", 3);
        Settle();
        return box;
    }
};

TEST_F(ListboxTest, PressesSelectRowsAndAreReported) {
    Tarrock::CListboxEntityEx* box = Box();
    // Items are counted after the empty text was dropped.
    EXPECT_EQ(box->GetItemCount(), 3) << "an empty text adds nothing";
    EXPECT_EQ(box->GetSelectedName(), "");
    struct Step {
        float x, y;
        std::string selected;
        bool heard;
    } steps[] = {
        {100, 10, "aa", true},    // the top edge
        {60, 51, "cc", true},     // row 2
        {100, 95, "cc", true},    // below the last item: kept, still reported
        {150, 30, "cc", false},   // the right edge is outside
        {100, 110, "cc", false},  // and the bottom one
        {100, 30, "bb", true},
    };
    // Rows start at y 10 and are 20 high: y 10 is row 0, y 51 gives (51 − 10) / 20 = 2.05, which
    // is row 2, and y 95 is row 4, past the three items.
    for (const Step& s : steps) {
        SCOPED_TRACE(s.y);
        Click(s.x, s.y);
        EXPECT_EQ(box->GetSelectedName(), s.selected);
        // Every reported event has the same item text whatever row was pressed, so only whether an
        // event arrived is really compared.
        EXPECT_EQ(listener.Take(), s.heard ? Events{"selected list 11111"} : Events{});
    }
    // A negative position leaves the current selection in place; only RemoveAllItems clears it.
    box->SetSelectedPos(-1);
    EXPECT_EQ(box->GetSelectedName(), "bb");
    box->RemoveAllItems();
    EXPECT_EQ(box->GetSelectedName(), "");
}

TEST_F(ListboxTest, TheListBoxOnTopTakesThePress) {
    Tarrock::CListboxEntityEx* low = Box("low");
    Tarrock::CListboxEntityEx* high = Box("high");
    // Both boxes share the same rectangle, so depth alone decides which one takes the press.
    high->SetZ(2);
    Click(100, 30);
    EXPECT_EQ(listener.Take(), (Events{"selected high 11111"}));
    EXPECT_EQ(low->GetSelectedName(), "");
    high->SetZ(0);
    Click(100, 30);
    EXPECT_EQ(listener.Take().size(), 2u) << "equal depths: both react";
}

TEST_F(ListboxTest, RowsThatFitAreDrawnInTheirColours) {
    Tarrock::CListboxEntityEx* box = Box();
    // A box made without the "Main" font falls back to a line height of 35.
    EXPECT_FLOAT_EQ(Tarrock::CListboxEntityEx("new", nullptr).GetLineHeight(), 35.0f)
        << "no resource script font \"Main\"";
    box->SetFont(sFont);
    box->SetColor("FFFF0000");
    box->SetRectSize(100, 60);  // rows 0 and 1 only (2 < 3)
    box->SetSelectedPos(1);
    DrawScene();
    // Row 0 red at y 30..; row 1 (selected) white; row 2 not drawn.
    int red = Count(0xFFFF0000u), white = Count(0xFFFFFFFFu);
    // Each item is two 8x12 glyphs: "aa" in red and the selected "bb" in white.
    EXPECT_EQ(red, 2 * 8 * 12);
    EXPECT_EQ(white, 2 * 8 * 12);
    box->SetRectSize(100, 100);
    DrawScene();
    // At full height "cc" is drawn too, so the red rows are "aa" and "cc", four glyphs in all.
    EXPECT_EQ(Count(0xFFFF0000u), 4 * 8 * 12);
}

}  // namespace
