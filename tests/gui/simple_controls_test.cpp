// The slider, the check box and the text field, driven through the input core frame by
// frame: drags and values, toggles on release, typed characters and their classes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Tarrock/GUI/CheckBox.h"
#include "Tarrock/GUI/Slider.h"
#include "Tarrock/GUI/TextField.h"
#include "gui_fixture.h"

using namespace guitest;
using Tarrock::CCheckBox;
using Tarrock::CSlider;
using Tarrock::CTextField;

namespace {

// Exercises the slider, the check box and the text field in two ways: controls made by the Create
// functions join the entity manager and are driven by frames of input, while controls built on the
// stack are only rendered through Draw and then counted by colour. ControlsTest adds the Lua
// OnFire counter, so each test can see how often a control's action ran. Settle follows each
// creation so the new entity is in the update list before input arrives. Each case loop destroys
// its control and runs a frame, so the next case starts without it.
class ControlsTest : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        if (HasFatalFailure()) return;
        CScriptManager()->RunString("fired = 0 function OnFire() fired = fired + 1 end");
    }
    // Lets the entity manager take its new entities into the update list.
    void Settle() {
        // With the mouse far off, the settling frame hovers over and presses nothing.
        MouseAt(-100, -100);
        Frame();
    }
    int Fired() { return std::stoi(Global("fired")); }
};

TEST_F(ControlsTest, ASliderDragMapsTheMouseOntoItsTrack) {
    struct Case {
        const char* what;
        float width;
        int knob;
        float mouseX;
        float value;
    } cases[] = {
        {"the middle", 205, 5, 202.5f, 0.5f},
        {"left of the track", 205, 5, 50, 0.0f},
        {"right of the track", 205, 5, 400, 1.0f},
        {"a track no longer than the knob", 5, 5, 102, 0.0f},
    };
    // The knob's centre runs from x + knob / 2 over width − knob: for 100, 205 and 5 that is
    // 102.5..302.5, so mouse 202.5 gives (202.5 − 102.5) / 200 = 0.5, and points outside clamp to
    // 0 or 1.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CSlider* slider = Tarrock::CreateSlider();
        slider->SetRect(100, 40, c.width, 20);
        slider->SetKnobSize(c.knob);
        Settle();
        // x 101 is inside the left end of the rectangle, where the knob sits at value 0.
        MouseAt(101, 50);
        input.Press(kLeft);
        Frame();
        EXPECT_TRUE(slider->IsDragging());
        MouseAt(c.mouseX, 50);
        Frame();
        EXPECT_FLOAT_EQ(slider->GetValue(), c.value);
        input.Release(kLeft);
        Frame();
        EXPECT_FALSE(slider->IsDragging());
        EXPECT_FLOAT_EQ(slider->GetValue(), c.value);
        slider->Destroy();
        // The frame after Destroy lets the manager drop the slider before the next case makes
        // another one.
        Frame();
    }
}

TEST_F(ControlsTest, ANonContinuousSliderCommitsOnTheRelease) {
    CSlider* slider = Tarrock::CreateSlider();
    slider->SetRect(100, 40, 205, 20);
    slider->SetContinuous(false);
    slider->SetValue(0.2f);
    slider->SetAction("OnFire");
    Settle();
    // At value 0.2 the knob's centre is 102.5 + 0.2 × 200 = 142.5, so x 141 presses on the knob.
    MouseAt(141, 50);
    input.Press(kLeft);
    Frame();
    MouseAt(262.5f, 50);  // 0.8
    Frame();
    // Extra frames while dragging change only the display value, never the committed value.
    Frame();
    EXPECT_TRUE(slider->IsDragging());
    EXPECT_FLOAT_EQ(slider->GetValue(), 0.2f);
    EXPECT_FLOAT_EQ(slider->GetDisplayValue(), 0.8f);
    EXPECT_EQ(Fired(), 0);
    input.Release(kLeft);
    Frame();
    EXPECT_FLOAT_EQ(slider->GetValue(), 0.8f);
    EXPECT_EQ(Fired(), 1);
}

TEST_F(ControlsTest, AContinuousSliderFiresEveryFrameOfTheDrag) {
    CSlider* slider = Tarrock::CreateSlider();
    slider->SetRect(100, 40, 205, 20);
    slider->SetAction("OnFire");
    Settle();
    MouseAt(150, 50);
    input.Press(kLeft);
    Frame();
    for (int i = 0; i < 3; ++i) Frame();  // held still
    // The press frame fires nothing; each of the three held frames after it fires once.
    EXPECT_EQ(Fired(), 3);
    input.Release(kLeft);
    Frame();
    EXPECT_EQ(Fired(), 5) << "the last drag step and the release";
}

TEST_F(ControlsTest, TheSliderKnobAndNumbersFollowTheValue) {
    CSlider slider;
    slider.SetRect(100, 40, 205, 20);
    slider.SetHorizontal(false);
    // The knob's half length of 2.5 below the rectangle's top at 40 gives 42.5.
    EXPECT_FLOAT_EQ(slider.GetKnobPosition().y, 42.5f) << "a vertical slider's value 0 is at the top";
    slider.SetHorizontal(true);
    // A 100x10 strip cut into 10x10 frames gives ten number frames, 0 to 9.
    slider.SetNumbersTexture(Picture("numbers.png", 100, 10, 0xFFFFFFFFu), 10, 10);
    ASSERT_NE(slider.GetNumbersAnimation(), nullptr);
    struct Case {
        float value;
        int frame;
    } cases[] = {{0.0f, 0}, {0.01f, 1}, {0.5f, 5}, {1.0f, 9}, {-1.0f, 0}};
    for (const Case& c : cases) {
        slider.SetValue(c.value);
        Draw([&] { slider.Render(); });
        // Any positive value moves off frame 0, 1.0 shows the last frame, and -1 clamps to frame
        // 0.
        EXPECT_EQ(slider.GetNumbersAnimation()->GetFrame(), c.frame) << c.value;
    }
}

TEST_F(ControlsTest, TheFillIsClippedAtTheKnobAndAnEmptyClipDrawsNothing) {
    const std::uint32_t kFill = 0xFF00FF00u;
    CSlider slider;
    slider.SetRect(10, 10, 101, 10);
    slider.SetKnobSize(1);
    slider.SetFillTexture(Picture("fill.png", 101, 10, kFill));
    slider.SetValue(0.5f);
    Draw([&] { slider.Render(); });
    // The knob's centre is at 10 + 0.5 + 100 x 0.5: 50 columns of fill, no knob drawn.
    EXPECT_EQ(Count(kFill), 50 * 10);
    // The fill covers columns 10..59, and column 60 is black because the one-pixel knob has no
    // texture.
    EXPECT_EQ(Pixel(59, 15), kFill);
    EXPECT_EQ(Pixel(60, 15), 0xFF000000u);
    // At 0 the clip is 0.5 wide: nothing is drawn (not the whole unclipped fill).
    slider.SetValue(0.0f);
    Draw([&] { slider.Render(); });
    EXPECT_EQ(Count(kFill), 0);
}

TEST_F(ControlsTest, ACheckBoxTogglesOnAReleaseInside) {
    CCheckBox* box = Tarrock::CreateCheckBox();
    box->SetRect(100, 40, 20, 20);
    box->SetAction("OnFire");
    Settle();
    Click(110, 50);
    // The release inside toggles the state from 0 to 1 and runs the action.
    EXPECT_EQ(box->GetState(), 1);
    EXPECT_EQ(Fired(), 1);
    // Pressed inside, released outside: no toggle and no action.
    MouseAt(110, 50);
    input.Press(kLeft);
    Frame();
    MouseAt(200, 50);
    input.Release(kLeft);
    Frame();
    EXPECT_EQ(box->GetState(), 1);
    EXPECT_EQ(Fired(), 1);
    box->SetState(5);
    EXPECT_EQ(Fired(), 1) << "SetState fires nothing";
    Click(110, 50);
    // The box toggles from 5 to 0, so any nonzero state counts as on.
    EXPECT_EQ(box->GetState(), 0);
    EXPECT_EQ(Fired(), 2);
}

TEST_F(ControlsTest, ACheckBoxShowsItsStateAndFadesOnlyTheOnPicture) {
    const std::uint32_t kOn = 0xFFFF0000u, kOff = 0xFF0000FFu;
    CCheckBox box;
    box.SetRect(10, 10, 20, 20);
    box.SetOffTexture(Picture("off.png", 4, 4, kOff));
    Draw([&] { box.Render(); });
    // The 4x4 picture is stretched over the 20x20 rectangle: 400 pixels.
    EXPECT_EQ(Count(kOff), 400);
    box.SetState(5);
    Draw([&] { box.Render(); });
    EXPECT_EQ(Count(kOff), 400) << "no on picture: the off one";
    box.SetOnTexture(Picture("on.png", 4, 4, kOn));
    Draw([&] { box.Render(); });
    EXPECT_EQ(Count(kOn), 400);
    box.SetOpacity(0.0f);
    Draw([&] { box.Render(); });
    // Opacity 0 hides the on picture completely.
    EXPECT_EQ(Count(kOn), 0);
    box.SetState(0);
    Draw([&] { box.Render(); });
    EXPECT_EQ(Count(kOff), 400) << "the off picture does not fade";
}

TEST_F(ControlsTest, ATextFieldTakesThePermittedCharactersAsUtf8) {
    struct Case {
        const char* what;
        std::function<void(CTextField&)> setup;
        std::vector<int> typed;
        std::string text;
    } cases[] = {
        {"letters, digits and separators by default", [](CTextField&) {},
         {'a', 'Z', '7', ' ', '.', '(', ']', '_', '-', '!', '#', '%', 0xE4, 0x436}, "aZ7 .(]_-"},
        {"separators off", [](CTextField& f) { f.SetAcceptsSeparatorCharacters(false); }, {'a', ' ', '.', 'b'}, "ab"},
        {"European letters", [](CTextField& f) { f.SetAcceptsEuropeanCharacters(true); },
         {0xE4, 0xC5, 0xF6, 0xE9, 0x436}, "\xC3\xA4\xC3\x85\xC3\xB6"},
        // The European letters are not Cyrillic: each class is its own set of characters.
        {"Cyrillic letters", [](CTextField& f) { f.SetAcceptsCyrillicCharacters(true); },
         {0x410, 0x44F, 0x401, 0xE4, 0x436}, "\xD0\x90\xD1\x8F\xD0\xB6"},
        {"a limit counts characters", [](CTextField& f) {
             f.SetAcceptsCyrillicCharacters(true);
             f.SetMaxLength(3);
         },
         {0x436, 0x436, 0x436, 0x436, 'a'}, "\xD0\xB6\xD0\xB6\xD0\xB6"},
        {"Backspace takes a whole character", [](CTextField& f) { f.SetAcceptsCyrillicCharacters(true); },
         {'a', 0x436, 8}, "a"},
        {"max length 3", [](CTextField& f) { f.SetMaxLength(3); }, {'a', 'b', 'c', 'd', 8, 'd'}, "abd"},
        {"max length 0", [](CTextField& f) { f.SetMaxLength(0); }, {'a'}, ""},
        {"Backspace on nothing and Escape", [](CTextField&) {}, {8, 27, 'x'}, "x"},
        {"not editable", [](CTextField& f) { f.SetEditable(false); }, {'a'}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CTextField* field = Tarrock::CreateTextField();
        // The field is made editable before setup, so the "not editable" case can switch it off
        // again.
        field->SetEditable(true);
        c.setup(*field);
        Settle();
        for (int ch : c.typed) Type(ch);
        EXPECT_EQ(field->GetText(), c.text);
        field->Destroy();
        Frame();
    }
}

TEST_F(ControlsTest, EnterFiresTheTextFieldsActionAndAClickNever) {
    CTextField* field = Tarrock::CreateTextField();
    field->SetRect(100, 40, 50, 20);
    field->SetEditable(true);
    field->SetAction("OnFire");
    Settle();
    // Clicking inside the field's 100..150 by 40..60 rectangle runs no action.
    Click(120, 50);
    EXPECT_EQ(Fired(), 0);
    Type(13);
    EXPECT_EQ(Fired(), 1) << "even with an empty text";
    EXPECT_EQ(field->GetText(), "");
}

TEST_F(ControlsTest, TheCaretBlinksFromEveryChange) {
    CTextField* field = Tarrock::CreateTextField();
    field->SetEditable(true);
    Settle();
    // From here on each frame advances the blink timing by 0.3.
    input.dt = 0.3f;
    Type('a');
    EXPECT_TRUE(field->IsCaretVisible());
    Frame();  // 0.31
    EXPECT_TRUE(field->IsCaretVisible());
    Frame();  // 0.61
    EXPECT_FALSE(field->IsCaretVisible());
    Type(8);  // a change: on again
    EXPECT_TRUE(field->IsCaretVisible());
    Frame();
    Frame();
    // Backspace on an empty text changes nothing, so it does not restart the blink.
    Type(8);  // nothing to take: the timing runs on
    EXPECT_FALSE(field->IsCaretVisible());
}

TEST_F(ControlsTest, ATextFieldDrawsWithTheFontOfItsAttribute) {
    CTextField field;
    field.SetRect(100, 40, 100, 20);
    field.SetText("a%d");
    Draw([&] { field.Render(); });
    // Without a "Font name" attribute, the field draws no text.
    EXPECT_EQ(Count(0xFFFFFFFFu), 0) << "no font attribute";
    field.SetAttribute("Font name", 3.0f);
    Draw([&] { field.Render(); });
    EXPECT_EQ(Count(0xFFFFFFFFu), 0) << "a number is no font name";
    CTextField named;
    named.SetRect(100, 40, 100, 20);
    named.SetText("a%d");
    named.SetAttribute("Font name", sFont);
    Draw([&] { named.Render(); });
    // "%d" is drawn literally, not used as a format; each glyph is an 8x12 block.
    EXPECT_EQ(Count(0xFFFFFFFFu), 3 * 8 * 12) << "three glyphs, the percent sign among them";
}

TEST_F(ControlsTest, ScriptsMakeControls) {
    CScriptManager()->RunString(
        "held = CreateSlider() held:SetValue(0.25) v = held:GetValue() "
        "box = CreateCheckBox() box:SetState(1) s = box:GetState() "
        "field = CreateTextField() field:SetMaxLength(4) m = field:GetMaxLength() box = nil field = nil");
    EXPECT_EQ(Global("v"), "0.25");
    EXPECT_EQ(Global("s"), "1");
    EXPECT_EQ(Global("m"), "4");
    // Setting box and field to nil leaves all three controls pending in the entity manager; held
    // is cleared by TearDown.
    EXPECT_EQ(engine->mEntityManager->GetPendingList().size(), 3u);
}

}  // namespace
