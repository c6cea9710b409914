// SDL keys as Windows virtual-key codes, and the character each key press carries.
#include <SDL.h>

#include <cstring>
#include <memory>
#include <set>
#include <vector>

#include "support/core_fixture.h"

using backend::os::Message;
using backend::os::MsgType;
using backend::os::VirtualKeyFromSdl;

namespace {

TEST(KeyMap, SdlKeysBecomeVirtualKeyCodes) {
    // The table shows the keycode deciding where it names a Latin letter or punctuation key
    // (SDLK_a on the Q position is 'A', comma on the M position is the comma code), and the
    // scancode deciding where it does not (a Cyrillic letter on the A position is 'A', '&' on the
    // 1 position is '1'); keys with no code give 0.
    struct Case {
        const char* what;
        int keycode, scancode, vk;
    } cases[] = {
        {"letter", SDLK_a, SDL_SCANCODE_A, 'A'},
        {"letter on a French layout", SDLK_a, SDL_SCANCODE_Q, 'A'},
        {"comma on a French layout", SDLK_COMMA, SDL_SCANCODE_M, 0xBC},
        {"Cyrillic letter", 0x0444, SDL_SCANCODE_A, 'A'},
        {"digit", SDLK_7, SDL_SCANCODE_7, '7'},
        {"French digit row", '&', SDL_SCANCODE_1, '1'},
        {"zero", SDLK_0, SDL_SCANCODE_0, '0'},
        {"F1", SDLK_F1, SDL_SCANCODE_F1, 0x70},
        {"F12", SDLK_F12, SDL_SCANCODE_F12, 0x7B},
        {"F13", SDLK_F13, SDL_SCANCODE_F13, 0x7C},
        {"keypad 0", SDLK_KP_0, SDL_SCANCODE_KP_0, 0x60},
        {"keypad 5", SDLK_KP_5, SDL_SCANCODE_KP_5, 0x65},
        {"keypad Enter", SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER, 0x0D},
        {"keypad divide", SDLK_KP_DIVIDE, SDL_SCANCODE_KP_DIVIDE, 0x6F},
        {"Enter", SDLK_RETURN, SDL_SCANCODE_RETURN, 0x0D},
        {"Escape", SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, 0x1B},
        {"Space", SDLK_SPACE, SDL_SCANCODE_SPACE, 0x20},
        {"right Shift", SDLK_RSHIFT, SDL_SCANCODE_RSHIFT, 0x10},
        {"right Ctrl", SDLK_RCTRL, SDL_SCANCODE_RCTRL, 0x11},
        {"AltGr", SDLK_RALT, SDL_SCANCODE_RALT, 0x12},
        {"left Windows", SDLK_LGUI, SDL_SCANCODE_LGUI, 0x5B},
        {"right Windows", SDLK_RGUI, SDL_SCANCODE_RGUI, 0x5C},
        {"menu", SDLK_APPLICATION, SDL_SCANCODE_APPLICATION, 0x5D},
        {"Delete", SDLK_DELETE, SDL_SCANCODE_DELETE, 0x2E},
        {"Pause", SDLK_PAUSE, SDL_SCANCODE_PAUSE, 0x13},
        {"Num Lock", SDLK_NUMLOCKCLEAR, SDL_SCANCODE_NUMLOCKCLEAR, 0x90},
        {"grave", SDLK_BACKQUOTE, SDL_SCANCODE_GRAVE, 0xC0},
        {"apostrophe", SDLK_QUOTE, SDL_SCANCODE_APOSTROPHE, 0xDE},
        {"ISO extra key", SDLK_LESS, SDL_SCANCODE_NONUSBACKSLASH, 0xE2},
        {"volume key", SDLK_VOLUMEUP, SDL_SCANCODE_VOLUMEUP, 0},
        {"unknown", SDLK_UNKNOWN, SDL_SCANCODE_UNKNOWN, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(VirtualKeyFromSdl(c.keycode, c.scancode), c.vk) << c.what;
}

// Every code from 8 to 255 that Input_GetKeyName names (anything but "?") must come out of
// VirtualKeyFromSdl for some scancode under the keycodes the current layout gives.
TEST(KeyMap, EveryNamedKeyCanBeTyped) {
    ASSERT_TRUE(backend::os::InitVideo());
    std::set<int> reachable;
    // SDL_GetKeyFromScancode supplies the active layout's keycode for each scancode, paired with
    // that scancode as a key event would carry them.
    for (int sc = 0; sc < SDL_NUM_SCANCODES; ++sc)
        reachable.insert(VirtualKeyFromSdl(SDL_GetKeyFromScancode(static_cast<SDL_Scancode>(sc)), sc));
    // A separate system instance, used only for its key names and released at the end.
    OAK_Impl* oak = static_cast<OAK_Impl*>(oakCreate(OAK_VERSION));
    for (int vk = 8; vk < 256; ++vk) {
        if (std::strcmp(oak->Input_GetKeyName(vk), "?") == 0) continue;
        EXPECT_TRUE(reachable.count(vk)) << oak->Input_GetKeyName(vk);
    }
    oak->Release();
}

// Key presses pushed through SDL's own queue, as the window takes them.
class KeyEvents : public ::testing::Test {
protected:
    // A small window without OpenGL; startup messages are drained so each test sees only its own
    // events.
    void SetUp() override {
        ASSERT_TRUE(backend::os::InitVideo());
        backend::os::WindowDesc desc;
        desc.width = 64;
        desc.height = 48;
        desc.openGL = false;
        window.reset(backend::os::Window::Create(desc));
        ASSERT_TRUE(window);
        Drain();
    }

    // Reads messages until PeekMessage finds none, leaving the queue empty.
    std::vector<Message> Drain() {
        std::vector<Message> out;
        Message m;
        while (window->PeekMessage(m)) out.push_back(m);
        return out;
    }

    // The event is aimed at this window's ID and pushed into SDL's queue, where the window's
    // PeekMessage turns it into messages.
    void PushKey(bool down, int sym, int scancode, int mod = 0) {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.windowID = window->Id();
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.sym = sym;
        e.key.keysym.scancode = static_cast<SDL_Scancode>(scancode);
        e.key.keysym.mod = static_cast<Uint16>(mod);
        SDL_PushEvent(&e);
    }

    void PushText(const char* text) {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        e.text.windowID = window->Id();
        // The zeroed event keeps the last byte a terminator; longer text is cut to fit.
        std::strncpy(e.text.text, text, sizeof(e.text.text) - 1);
        SDL_PushEvent(&e);
    }

    std::unique_ptr<backend::os::Window> window;
};

TEST_F(KeyEvents, TheTypedTextRidesOnItsKeyPress) {
    struct Case {
        const char* what;
        int sym, scancode, mod;
        const char* text;  // null: SDL sends no text
        int chr;
    } cases[] = {
        {"letter", SDLK_a, SDL_SCANCODE_A, 0, "a", 'a'},
        {"shifted letter", SDLK_a, SDL_SCANCODE_A, KMOD_LSHIFT, "A", 'A'},
        {"accented letter", SDLK_e, SDL_SCANCODE_E, 0, "\xC3\xA9", 0xE9},
        {"Cyrillic letter", 0x0444, SDL_SCANCODE_A, 0, "\xD1\x84", 0x0444},
        {"beyond the BMP", SDLK_x, SDL_SCANCODE_X, 0, "\xF0\x9F\x98\x80", 0x1F600},
        {"broken text", SDLK_x, SDL_SCANCODE_X, 0, "\xFF", 0xFFFD},
        {"two characters", SDLK_x, SDL_SCANCODE_X, 0, "xy", 'x'},
        {"Backspace", SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE, 0, nullptr, 8},
        {"Tab", SDLK_TAB, SDL_SCANCODE_TAB, 0, nullptr, 9},
        {"Enter", SDLK_RETURN, SDL_SCANCODE_RETURN, 0, nullptr, 13},
        {"keypad Enter", SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER, 0, nullptr, 13},
        {"Escape", SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, 0, nullptr, 27},
        {"Ctrl+C", SDLK_c, SDL_SCANCODE_C, KMOD_LCTRL, nullptr, 3},
        {"Ctrl with a Cyrillic letter", 0x0441, SDL_SCANCODE_C, KMOD_RCTRL, nullptr, 3},
        {"Ctrl+A on a French layout", SDLK_a, SDL_SCANCODE_Q, KMOD_LCTRL, nullptr, 1},
        {"F5", SDLK_F5, SDL_SCANCODE_F5, 0, nullptr, 0},
        {"arrow", SDLK_LEFT, SDL_SCANCODE_LEFT, 0, nullptr, 0},
    };
    // Worked: broken UTF-8 becomes 0xFFFD and two characters give only the first; keys without
    // text get a control character: Backspace 8, Tab 9, either Enter 13, Escape 27, Ctrl with a
    // letter its place in the alphabet. Ctrl with a Cyrillic letter on the C position gives 3 from
    // the position, while Ctrl+A on the Q position gives 1 from the keycode. F5 and arrows give 0.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PushKey(true, c.sym, c.scancode, c.mod);
        // The text follows its press in the queue, as SDL sends it, and is folded into that press.
        if (c.text) PushText(c.text);
        PushKey(false, c.sym, c.scancode, c.mod);
        std::vector<Message> got = Drain();
        ASSERT_EQ(got.size(), 2u) << "the text makes no message of its own";
        EXPECT_EQ(got[0].type, MsgType::KeyDown);
        // key is the code VirtualKeyFromSdl gives for the pair, while scan keeps the raw scancode.
        EXPECT_EQ(got[0].key, VirtualKeyFromSdl(c.sym, c.scancode));
        EXPECT_EQ(got[0].scan, c.scancode);
        EXPECT_EQ(got[0].chr, c.chr);
        EXPECT_EQ(got[1].type, MsgType::KeyUp);
        EXPECT_EQ(got[1].chr, c.chr) << "the release carries the character of its press";
    }
}

// While Alt is held every press and release becomes a system key, the Alt release included; after
// it a Shift+Ctrl press is an ordinary KeyDown. Caps, Num and Scroll Lock come through as their
// own flags beside Alt, Shift and Ctrl, and right Shift reports as MOD_SHIFT.
TEST_F(KeyEvents, ModifiersAndAltTurnIntoSystemKeys) {
    PushKey(true, SDLK_LALT, SDL_SCANCODE_LALT, KMOD_LALT);
    PushKey(true, SDLK_x, SDL_SCANCODE_X, KMOD_LALT | KMOD_CAPS | KMOD_NUM);
    PushKey(false, SDLK_x, SDL_SCANCODE_X, KMOD_LALT | KMOD_CAPS | KMOD_NUM);
    PushKey(false, SDLK_LALT, SDL_SCANCODE_LALT, 0);
    PushKey(true, SDLK_z, SDL_SCANCODE_Z, KMOD_RSHIFT | KMOD_LCTRL | KMOD_SCROLL);
    std::vector<Message> got = Drain();
    ASSERT_EQ(got.size(), 5u);
    EXPECT_EQ(got[0].type, MsgType::SysKeyDown);
    // The same code the AltGr case gives in the key map test.
    EXPECT_EQ(got[0].key, 0x12);
    EXPECT_EQ(got[1].type, MsgType::SysKeyDown);
    EXPECT_EQ(got[1].mods, backend::os::MOD_ALT | backend::os::MOD_CAPSLOCK | backend::os::MOD_NUMLOCK);
    EXPECT_EQ(got[2].type, MsgType::SysKeyUp);
    EXPECT_EQ(got[3].type, MsgType::SysKeyUp) << "releasing Alt itself";
    EXPECT_EQ(got[4].type, MsgType::KeyDown);
    EXPECT_EQ(got[4].mods, backend::os::MOD_SHIFT | backend::os::MOD_CTRL | backend::os::MOD_SCROLLLOCK);
}

TEST_F(KeyEvents, AnAutoRepeatedPressIsMarked) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.windowID = window->Id();
    e.key.keysym.sym = SDLK_a;
    e.key.keysym.scancode = SDL_SCANCODE_A;
    // SDL's repeat field carries over to the message's repeat flag.
    e.key.repeat = 1;
    SDL_PushEvent(&e);
    std::vector<Message> got = Drain();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_TRUE(got[0].repeat);
}

TEST_F(KeyEvents, TheKeypadIsTheNavigationBlockWithNumLockOff) {
    struct Case {
        int sym, scancode, numLockOff, numLockOn;
    } cases[] = {
        {SDLK_KP_0, SDL_SCANCODE_KP_0, 0x2D, 0x60}, {SDLK_KP_1, SDL_SCANCODE_KP_1, 0x23, 0x61},
        {SDLK_KP_2, SDL_SCANCODE_KP_2, 0x28, 0x62}, {SDLK_KP_3, SDL_SCANCODE_KP_3, 0x22, 0x63},
        {SDLK_KP_4, SDL_SCANCODE_KP_4, 0x25, 0x64}, {SDLK_KP_5, SDL_SCANCODE_KP_5, 0x0C, 0x65},
        {SDLK_KP_6, SDL_SCANCODE_KP_6, 0x27, 0x66}, {SDLK_KP_7, SDL_SCANCODE_KP_7, 0x24, 0x67},
        {SDLK_KP_8, SDL_SCANCODE_KP_8, 0x26, 0x68}, {SDLK_KP_9, SDL_SCANCODE_KP_9, 0x21, 0x69},
        {SDLK_KP_PERIOD, SDL_SCANCODE_KP_PERIOD, 0x2E, 0x6E}, {SDLK_KP_PLUS, SDL_SCANCODE_KP_PLUS, 0x6B, 0x6B},
        {SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER, 0x0D, 0x0D},   {SDLK_LEFT, SDL_SCANCODE_LEFT, 0x25, 0x25},
    };
    // Each key is pressed and released with NumLock off, then pressed with it on: off gives the
    // navigation code on press and release alike, on gives the keypad digit. Keypad plus, keypad
    // Enter and the plain Left arrow read the same both ways.
    for (const Case& c : cases) {
        PushKey(true, c.sym, c.scancode, 0);
        PushKey(false, c.sym, c.scancode, 0);
        PushKey(true, c.sym, c.scancode, KMOD_NUM);
        std::vector<Message> got = Drain();
        ASSERT_EQ(got.size(), 3u);
        EXPECT_EQ(got[0].key, c.numLockOff) << std::hex << c.sym;
        EXPECT_EQ(got[1].key, c.numLockOff) << std::hex << c.sym;
        EXPECT_EQ(got[2].key, c.numLockOn) << std::hex << c.sym;
    }
}

TEST_F(KeyEvents, OnlyVerticalWheelTurnsBecomeWheelMessages) {
    struct Case {
        const char* what;
        int x, y;
        float preciseX, preciseY;
        bool flipped;
        bool message;
        int delta;
    } cases[] = {
        {"one notch away", 0, 1, 0.0f, 1.0f, false, true, 120},
        {"two notches toward", 0, -2, 0.0f, -2.0f, false, true, -240},
        {"flipped", 0, 1, 0.0f, 1.0f, true, true, -120},
        {"part of a notch", 0, 0, 0.0f, 0.5f, false, true, 0},
        {"diagonal", 1, 1, 1.0f, 1.0f, false, true, 120},
        {"sideways only", 1, 0, 1.0f, 0.0f, false, false, 0},
        {"sideways the other way", -3, 0, -3.0f, 0.0f, false, false, 0},
    };
    // One notch is 120, taken from the integer y: two notches toward give -240, a flipped wheel
    // negates, and half a notch still sends a message with delta 0. In these cases a message comes
    // whenever preciseY is non-zero, and a diagonal turn keeps its vertical part.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SDL_Event e{};
        e.type = SDL_MOUSEWHEEL;
        e.wheel.windowID = window->Id();
        e.wheel.x = c.x;
        e.wheel.y = c.y;
        e.wheel.preciseX = c.preciseX;
        e.wheel.preciseY = c.preciseY;
        e.wheel.direction = c.flipped ? SDL_MOUSEWHEEL_FLIPPED : SDL_MOUSEWHEEL_NORMAL;
        SDL_PushEvent(&e);
        std::vector<Message> got = Drain();
        ASSERT_EQ(got.size(), c.message ? 1u : 0u);
        if (!c.message) continue;
        EXPECT_EQ(got[0].type, MsgType::MouseWheel);
        EXPECT_EQ(got[0].wheelDelta, c.delta);
    }
}

TEST_F(KeyEvents, TextWithoutAKeyPressIsDropped) {
    // A text event with no key press before it yields no message at all.
    PushText("q");
    EXPECT_TRUE(Drain().empty());
}

class KeyThroughCore : public testing_support::CoreFixture {};

TEST_F(KeyThroughCore, ACharacterTypedReachesTheFrame) {
    Initiate();
    // Startup messages are cleared so the frame sees only this press and its text.
    DrainWindow();
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.windowID = oak->window->Id();
    e.key.keysym.sym = SDLK_q;
    e.key.keysym.scancode = SDL_SCANCODE_Q;
    SDL_PushEvent(&e);
    SDL_Event t{};
    t.type = SDL_TEXTINPUT;
    t.text.windowID = oak->window->Id();
    std::strcpy(t.text.text, "q");
    SDL_PushEvent(&t);

    int chr = -1;
    bool down = false;
    // The hook records the character and key state the frame sees; System_Start runs the frame
    // loop that calls it.
    testing_support::FrameHook() = [&]() {
        chr = oak->Input_GetChar();
        // The press maps to the virtual key 'Q', while its text gives the lowercase character.
        down = oak->Input_KeyDown('Q');
        return true;
    };
    oak->System_Start();
    EXPECT_EQ(chr, 'q');
    EXPECT_TRUE(down);
}

}  // namespace
