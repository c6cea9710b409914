// Input events built by the window procedure from window messages.
#include <SDL.h>

#include <vector>

#include "support/core_fixture.h"

using backend::os::Message;
using backend::os::MsgType;
using namespace testing_support;

namespace {

// Each test runs on an engine that CoreFixture sets up and Initiate then starts. The helpers read
// the queued events, check that exactly one event came, switch the engine to wide full screen, and
// give the window focus.
class WindowProcTest : public CoreFixture {
protected:
    // The base set-up runs before Initiate, so every test starts from an initiated engine whose
    // window and input state the helpers below can reach.
    void SetUp() override {
        CoreFixture::SetUp();
        Initiate();
    }

    std::vector<oakInputEvent> Events() {
        std::vector<oakInputEvent> out;
        oakInputEvent e;
        while (oak->Input_GetEvent(&e)) out.push_back(e);
        return out;
    }

    // Records a failure unless exactly one event is queued. With none, it returns a
    // value-initialised event so the caller's field checks fail instead of indexing an empty
    // vector. With several, it returns the first.
    oakInputEvent Only() {
        std::vector<oakInputEvent> ev = Events();
        EXPECT_EQ(ev.size(), 1u);
        return ev.empty() ? oakInputEvent{} : ev[0];
    }

    // Pretends the game runs in wide full screen on a display of the given size.
    void WideScreen(int w, int h, int wideW, int wideH, int minVisibleW = -1, int minVisibleH = -1) {
        // Sets windowed off and wide on together. The mapping test shows that windowed wins
        // whatever the wide fields hold. The minimum visible sizes stay -1 unless a test passes
        // them, as the cropped test does with 960 x 768.
        oak->bWindowed = false;
        oak->bWidescreen = true;
        oak->nScreenWidth = w;
        oak->nScreenHeight = h;
        oak->nWideWidth = wideW;
        oak->nWideHeight = wideH;
        oak->nMinVisibleWidth = minVisibleW;
        oak->nMinVisibleHeight = minVisibleH;
    }

    // Pushes a focus-gained event tagged with the engine window's id and drains the window so the
    // event is handled. The assert ends the test early if the window still isn't foreground, since
    // capture on release depends on focus.
    void Focus() {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
        e.window.windowID = oak->window->Id();
        SDL_PushEvent(&e);
        DrainWindow();
        ASSERT_TRUE(oak->window->IsForeground());
    }
};

// Table test: each message goes through _WndProc alone, then the queue, the flags, the character
// and the key's down/up bits are compared. The Windows keys 0x5B and 0x5C queue nothing and set no
// bits on their own, but with Alt they give a key-down flagged Alt. A modifier value of 63 comes
// back as flags 63.
TEST_F(WindowProcTest, KeyMessagesBecomeEventsWithTheirKeyStatesAndCharacters) {
    using namespace backend::os;
    // 'event' false means nothing is queued; the later fields are then left 0 and only the bits
    // are checked.
    struct Case {
        const char* what;
        Message msg;
        bool event;  // an event is queued
        int type, flags, chr;
        bool down, up;  // the key's bits afterwards
    } cases[] = {
        {"plain key", KeyMsg(MsgType::KeyDown, 'A', 'a'), true, INPUT_KEYDOWN, 0, 'a', true, false},
        {"auto-repeat", KeyMsg(MsgType::KeyDown, 'A', 'a', 0, true), true, INPUT_KEYDOWN, OAKINP_REPEAT, 'a', false,
         false},
        {"release", KeyMsg(MsgType::KeyUp, 'A', 'a'), true, INPUT_KEYUP, 0, 'a', false, true},
        {"with Alt", KeyMsg(MsgType::SysKeyDown, 'X', 0, MOD_ALT), true, INPUT_KEYDOWN, OAKINP_ALT, 0, true, false},
        {"Alt released", KeyMsg(MsgType::SysKeyUp, 0x12, 0), true, INPUT_KEYUP, 0, 0, false, true},
        {"left Windows key", KeyMsg(MsgType::KeyDown, 0x5B), false, 0, 0, 0, false, false},
        {"right Windows key", KeyMsg(MsgType::KeyDown, 0x5C), false, 0, 0, 0, false, false},
        {"Windows key with Alt", KeyMsg(MsgType::SysKeyDown, 0x5B, 0, MOD_ALT), true, INPUT_KEYDOWN, OAKINP_ALT, 0,
         true, false},
        {"every modifier", KeyMsg(MsgType::KeyDown, 'Q', 'Q', 63), true, INPUT_KEYDOWN, 63, 'Q', true, false},
        {"Cyrillic letter", KeyMsg(MsgType::KeyDown, 'F', 0x0444), true, INPUT_KEYDOWN, 0, 0x0444, true, false},
        {"Enter", KeyMsg(MsgType::KeyDown, 0x0D, 13), true, INPUT_KEYDOWN, 0, 13, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the frame first so the bits and events of the case before can't leak into this
        // one.
        oak->_InputClearFrame();
        oak->Xpos = 12.0f;
        oak->Ypos = 34.0f;
        oak->_WndProc(c.msg);
        std::vector<oakInputEvent> ev = Events();
        // Asserting the count stops the case before ev[0] is read when no event was expected.
        ASSERT_EQ(ev.size(), c.event ? 1u : 0u);
        EXPECT_EQ(oak->Input_KeyDown(c.msg.key), c.down);
        EXPECT_EQ(oak->Input_KeyUp(c.msg.key), c.up);
        if (!c.event) continue;
        EXPECT_EQ(ev[0].type, c.type);
        EXPECT_EQ(ev[0].key, c.msg.key);
        EXPECT_EQ(ev[0].flags, c.flags);
        EXPECT_EQ(ev[0].chr, c.chr);
        EXPECT_EQ(ev[0].wheel, 0);
        EXPECT_EQ(ev[0].x, 12.0f) << "keyboard events sit at the cached mouse position";
        EXPECT_EQ(ev[0].y, 34.0f);
    }
}

// The first press sets the down bit and a repeat in the same frame keeps it. After a frame clear,
// two repeats alone leave the bit unset, yet each still queues an event flagged REPEAT and updates
// the last key and character.
TEST_F(WindowProcTest, AHeldKeySetsItsDownBitOnlyOnTheFirstPress) {
    oak->_WndProc(KeyMsg(MsgType::KeyDown, 'W', 'w'));
    oak->_WndProc(KeyMsg(MsgType::KeyDown, 'W', 'w', 0, true));
    EXPECT_TRUE(oak->Input_KeyDown('W'));
    oak->_InputClearFrame();
    oak->_WndProc(KeyMsg(MsgType::KeyDown, 'W', 'w', 0, true));
    oak->_WndProc(KeyMsg(MsgType::KeyDown, 'W', 'w', 0, true));
    EXPECT_FALSE(oak->Input_KeyDown('W')) << "repeats do not count as presses";
    std::vector<oakInputEvent> ev = Events();
    ASSERT_EQ(ev.size(), 2u);
    EXPECT_EQ(ev[1].flags, OAKINP_REPEAT);
    EXPECT_EQ(oak->Input_GetKey(), 'W');
    EXPECT_EQ(oak->Input_GetChar(), 'w');
}

// Keys 300 and -4 are still queued as events, but every state query returns false for out-of-range
// codes such as 256, -1 and 1 << 30, and their name is "?".
TEST_F(WindowProcTest, KeysOutsideTheTableAreQueuedButHaveNoStateAndNoName) {
    oak->_WndProc(KeyMsg(MsgType::KeyDown, 300, 'z'));
    oak->_WndProc(KeyMsg(MsgType::KeyUp, -4));
    EXPECT_EQ(Events().size(), 2u);
    for (int key : {300, -4, 256, -1, 1 << 30}) {
        EXPECT_FALSE(oak->Input_KeyDown(key)) << key;
        EXPECT_FALSE(oak->Input_KeyUp(key)) << key;
        EXPECT_FALSE(oak->Input_GetKeyState(key)) << key;
        EXPECT_STREQ(oak->Input_GetKeyName(key), "?") << key;
    }
}

// Gaps in the table, such as 0x0C, 0x6C, 0x7C, 0xFF and 0x00, give "?". Mouse buttons 1 and 4 have
// names, so buttons share the key codes.
TEST_F(WindowProcTest, KeyNamesFollowTheTable) {
    struct Case {
        int key;
        const char* name;
    } cases[] = {
        {0x01, "Left Mouse Button"}, {0x04, "Middle Mouse Button"}, {0x0C, "?"},  {0x0D, "Enter"},
        {0x14, "Caps Lock"},         {0x30, "0"},                   {0x39, "9"},  {0x41, "A"},
        {0x5A, "Z"},                 {0x5D, "Application"},         {0x60, "NumPad 0"}, {0x69, "NumPad 9"},
        {0x6C, "?"},                 {0x70, "F1"},                  {0x7B, "F12"}, {0x7C, "?"},
        {0x91, "Scroll Lock"},       {0xC0, "Grave"},               {0xDE, "Apostrophe"}, {0xFF, "?"},
        {0x00, "?"},
    };
    // std::hex prints a failing key the way the table writes it.
    for (const Case& c : cases) EXPECT_STREQ(oak->Input_GetKeyName(c.key), c.name) << std::hex << c.key;
}

// A button press makes its number the frame's last key and resets the character to 0, dropping the
// 'k' typed before it. A double click queues a down event flagged REPEAT, not a release.
TEST_F(WindowProcTest, ButtonsAndTheLastKeyAndCharacterOfTheFrame) {
    oak->_WndProc(KeyMsg(MsgType::KeyDown, 'K', 'k'));
    EXPECT_EQ(oak->Input_GetChar(), 'k');
    oak->_WndProc(MouseMsg(MsgType::ButtonDown, 10, 20, 2));
    EXPECT_EQ(oak->Input_GetKey(), 2);
    EXPECT_EQ(oak->Input_GetChar(), 0) << "a button press has no character";
    EXPECT_TRUE(oak->Input_KeyDown(2));
    oak->_WndProc(MouseMsg(MsgType::ButtonUp, 10, 20, 2));
    EXPECT_TRUE(oak->Input_KeyUp(2));
    oak->_WndProc(MouseMsg(MsgType::ButtonDblClk, 10, 20, 1));
    std::vector<oakInputEvent> ev = Events();
    ASSERT_EQ(ev.size(), 4u);
    EXPECT_EQ(ev[1].type, INPUT_MBUTTONDOWN);
    EXPECT_EQ(ev[1].key, 2);
    EXPECT_EQ(ev[2].type, INPUT_MBUTTONUP);
    EXPECT_EQ(ev[3].type, INPUT_MBUTTONDOWN) << "a double click is a press, not a second release";
    EXPECT_EQ(ev[3].flags, OAKINP_REPEAT);
    EXPECT_EQ(ev[3].key, 1);

    // After a clear, a frame holding only a button press and release gives character 0 and last
    // key 4.
    oak->_InputClearFrame();
    oak->_WndProc(MouseMsg(MsgType::ButtonDown, 1, 1, 4));
    oak->_WndProc(MouseMsg(MsgType::ButtonUp, 1, 1, 4));
    EXPECT_EQ(oak->Input_GetChar(), 0) << "a frame of button presses only";
    EXPECT_EQ(oak->Input_GetKey(), 4);
}

// Keys pressed in one frame: each frame hands out one character, the first typed first,
// and the others wait for the frames after; the keys and events stay the frame's own.
TEST_F(WindowProcTest, CharactersTypedInOneFrameComeOnePerFrameInOrder) {
    using namespace backend::os;
    // Shift has no character, so it takes no place in the line of characters: the "aB" case shows
    // the next letter still comes in the next frame.
    const Message shift = KeyMsg(MsgType::KeyDown, 0x10);
    const Message click = MouseMsg(MsgType::ButtonDown, 10, 20, 1);
    const Message release = MouseMsg(MsgType::ButtonUp, 10, 20, 1);
    // Turns each lowercase letter into a key-down with the uppercase key code and the letter as
    // its character, e.g. 'c' gives key 'C' and character 'c'.
    auto letters = [](const std::string& text) {
        std::vector<Message> keys;
        for (char c : text) keys.push_back(KeyMsg(MsgType::KeyDown, c - 'a' + 'A', c));
        return keys;
    };
    // Takes the first list by value, so appending never changes the caller's messages.
    auto with = [](std::vector<Message> first, const std::vector<Message>& then) {
        first.insert(first.end(), then.begin(), then.end());
        return first;
    };
    std::string bound(1 + 32, 'x');  // this frame's character and the 32 that may wait
    // Cycles a to z, so the 33 characters end in "...efg". The "more than may wait" case feeds
    // bound plus "yz", 35 keys, and expects only bound back: the last two are dropped.
    for (size_t i = 0; i < bound.size(); ++i) bound[i] = static_cast<char>('a' + i % 26);
    struct Case {
        const char* what;
        std::vector<std::vector<Message>> frames;  // each frame's messages; frames after them have none
        std::string chars;                         // Input_GetChar frame by frame ('.': 0), then 0
        bool takeEvents;                           // the frames' events are taken as they come
    } cases[] = {
        {"one key", {letters("a")}, "a", false},
        {"five keys", {letters("abcde")}, "abcde", false},
        {"pairs in successive frames", {letters("ab"), letters("cd"), letters("ef")}, "abcdef", false},
        {"a key without a character between", {with(letters("a"), {shift, KeyMsg(MsgType::KeyDown, 'B', 'B', 1)})},
         "aB", false},
        {"a click after the keys of its frame", {with(letters("ab"), {click, release})}, ".", false},
        {"keys after a click", {with({click, release}, letters("ab"))}, "ab", false},
        {"a click in a frame after the keys", {letters("abc"), {click, release}}, "abc", false},
        {"more than may wait", {letters(bound + "yz")}, bound, false},
        {"events taken with their characters", {letters("abc"), letters("de")}, "ad", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Forty clears are more than the 33 frames needed to hand out a full line of characters,
        // so each case starts with nothing waiting.
        for (int i = 0; i < 40; ++i) oak->_InputClearFrame();  // nothing waits from the case before
        // Two '.' frames are appended so the test also checks that nothing comes after the
        // expected characters.
        const std::string expected = c.chars + "..";
        std::string got;
        for (size_t frame = 0; frame < expected.size(); ++frame) {
            oak->_InputClearFrame();
            if (frame < c.frames.size()) {
                for (const Message& m : c.frames[frame]) oak->_WndProc(m);
                // For a frame that ends in a button release, the expected last key is 1, the
                // clicked button, rather than the release message's key field.
                EXPECT_EQ(oak->Input_GetKey(), c.frames[frame].back().type == MsgType::ButtonUp
                                                   ? 1
                                                   : c.frames[frame].back().key)
                    << "the frame's last key";
            } else {
                EXPECT_EQ(oak->Input_GetKey(), 0) << "only the character waits, not the key";
                EXPECT_FALSE(oak->Input_KeyDown('A'));
                EXPECT_TRUE(Events().empty()) << "nor its event";
            }
            // Reads twice to check that asking again in the same frame gives the same character
            // and takes nothing from the line.
            const int chr = oak->Input_GetChar();
            EXPECT_EQ(oak->Input_GetChar(), chr) << "a frame's character stays for all who ask";
            got += chr ? static_cast<char>(chr) : '.';
            // In the "events taken with their characters" case, taking frame 0's events drops b
            // and c, so frame 1 gives d and nothing else follows: "ad".
            if (c.takeEvents) Events();
        }
        EXPECT_EQ(got, expected);
    }
}

// A reader that must see the frame's events in order before anything else (the console)
// takes some of them for itself alone and holds others back for the next frame: the key
// table, the last key and the characters then tell only of what is left to the game.
TEST_F(WindowProcTest, TakenAndHeldEventsLeaveTheFrameWithTheirPressesAndCharacters) {
    using namespace backend::os;
    auto letters = [](const std::string& text) {
        std::vector<Message> keys;
        for (char c : text) keys.push_back(KeyMsg(MsgType::KeyDown, c - 'a' + 'A', c));
        return keys;
    };
    auto with = [](std::vector<Message> first, const std::vector<Message>& then) {
        first.insert(first.end(), then.begin(), then.end());
        return first;
    };
    // An auto-repeat of A carrying the character 'a', used to show that taking a repeat leaves the
    // press.
    const Message repeatA = KeyMsg(MsgType::KeyDown, 'A', 'a', 0, true);
    const Message click = MouseMsg(MsgType::ButtonDown, 10, 20, 1);
    // The keys of the queued events, without taking them: letters, buttons as digits.
    auto queued = [&]() {
        // Input_PeekEvent reads by index without removing anything. Buttons below 10 are written
        // as digits, so a left click reads '1'.
        std::string keys;
        oakInputEvent e;
        for (int i = 0; oak->Input_PeekEvent(i, &e); ++i)
            keys += e.key < 10 ? static_cast<char>('0' + e.key) : static_cast<char>(e.key);
        return keys;
    };
    // 'h' holds the event at the index and every later one, moving them to the next frame.
    struct Op {
        char what;  // 't': take the event at the index; 'h': hold it and the later ones
        int index;
    };
    // Trace of "a press taken": events A B A with index 2 taken leave "AB". A then has 1 press,
    // the last key becomes B, and the characters are "ab".
    struct Case {
        const char* what;
        std::vector<Message> frame;
        std::vector<Op> ops;
        std::string left;   // the frame's events after the operations
        std::string next;   // the next frame's events
        std::string chars;  // Input_GetChar frame by frame from this one ('.': 0), then 0
        int key, presses;   // a key and its presses this frame
        int lastKey;        // Input_GetKey this frame
    } cases[] = {
        {"nothing taken", letters("aba"), {}, "ABA", "", "aba", 'A', 2, 'A'},
        {"a press taken", letters("aba"), {{'t', 2}}, "AB", "", "ab", 'A', 1, 'B'},
        {"the frame's character taken: the next one is the frame's", letters("aba"), {{'t', 0}, {'t', 1}}, "B", "",
         "b", 'A', 0, 'B'},
        {"a repeat taken leaves the press", with(letters("a"), {repeatA}), {{'t', 1}}, "A", "", "a", 'A', 1, 'A'},
        {"two clicks", {click, click}, {}, "11", "", ".", 1, 2, 1},
        {"a click taken", {click, click}, {{'t', 0}}, "1", "", ".", 1, 1, 1},
        {"held from the second", letters("abc"), {{'h', 1}}, "A", "BC", "abc", 'B', 0, 'A'},
        {"held from the first", letters("abc"), {{'h', 0}}, "", "ABC", ".abc", 'A', 0, 0},
        {"held twice: the earlier ones come first", letters("abcd"), {{'h', 2}, {'h', 1}}, "A", "BCD", "abcd", 'C',
         0, 'A'},
        {"taken and held", letters("abcd"), {{'t', 1}, {'h', 1}}, "A", "CD", "acd", 'B', 0, 'A'},
        // A click clears the characters typed before it in its frame; taken or held, it
        // gives back those whose keys are still the frame's.
        {"a click taken after keys", with(letters("ab"), {click}), {{'t', 2}}, "AB", "", "ab", 1, 0, 'B'},
        {"a click held after keys", with(letters("ab"), {click}), {{'h', 2}}, "AB", "1", "ab", 1, 0, 'B'},
        {"a click taken between keys", with(with(letters("a"), {click}), letters("b")), {{'t', 1}}, "AB", "", "ab",
         1, 0, 'B'},
        {"a click taken with a key before it", with(letters("ab"), {click}), {{'t', 0}, {'t', 1}}, "B", "", "b",
         'A', 0, 'B'},
        {"a click taken before another click", with(with(letters("a"), {click}), with(letters("b"), {click})),
         {{'t', 1}}, "AB1", "", ".", 1, 1, 1},
        {"the later of two clicks taken", with(with(letters("a"), {click}), with(letters("b"), {click})), {{'t', 3}},
         "A1B", "", "b", 1, 1, 'B'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Forty clears so no characters or held events from the case before remain.
        for (int i = 0; i < 40; ++i) oak->_InputClearFrame();  // nothing waits from the case before
        for (const Message& m : c.frame) oak->_WndProc(m);
        // Operations run in order, and each index refers to the queue as earlier operations left
        // it. In "taken and held", taking 1 from ABCD leaves ACD, then holding from 1 moves C and
        // D on: left "A", next "CD".
        for (const Op& op : c.ops) {
            if (op.what == 't') {
                oakInputEvent e;
                EXPECT_TRUE(oak->Input_TakeEvent(op.index, &e));
            } else {
                oak->Input_HoldEvents(op.index);
            }
        }
        EXPECT_EQ(queued(), c.left);
        EXPECT_EQ(oak->Input_GetKeyPresses(c.key), c.presses);
        // KeyDown must agree with the press count, so taking every press of a key also clears its
        // down bit.
        EXPECT_EQ(oak->Input_KeyDown(c.key), c.presses > 0);
        EXPECT_EQ(oak->Input_GetKey(), c.lastKey);
        const std::string expected = c.chars + "..";
        std::string got;
        // Frame 0 is this frame. The clear at the end of each pass starts frame 1, where the held
        // events must be queued and counted as presses.
        for (size_t frame = 0; frame < expected.size(); ++frame) {
            if (frame == 1) {
                EXPECT_EQ(queued(), c.next) << "the held events are the next frame's";
                for (char k : c.next) {
                    // Digits stand for buttons and are below 'A', so only letter keys have their
                    // presses checked.
                    if (k >= 'A') {
                        EXPECT_EQ(oak->Input_GetKeyPresses(k), 1) << k;
                    }
                }
                if (!c.next.empty() && c.next.back() >= 'A') {
                    EXPECT_EQ(oak->Input_GetKey(), c.next.back());
                }
            }
            const int chr = oak->Input_GetChar();
            got += chr ? static_cast<char>(chr) : '.';
            oak->_InputClearFrame();
        }
        EXPECT_EQ(got, expected);
    }

    // Wheel notches go with their events.
    for (int i = 0; i < 40; ++i) oak->_InputClearFrame();
    // -240 gives -2 notches and 120 gives 1. Taking the first event leaves 1. Holding the rest
    // leaves 0 now, and the held notch returns after the clear.
    Message wheel = MouseMsg(MsgType::MouseWheel, 0, 0);
    wheel.wheelDelta = -240;
    oak->_WndProc(wheel);
    wheel.wheelDelta = 120;
    oak->_WndProc(wheel);
    // A null out pointer is accepted when the taken event itself is not needed.
    EXPECT_TRUE(oak->Input_TakeEvent(0, nullptr));
    EXPECT_EQ(oak->Input_GetMouseWheel(), 1);
    oak->Input_HoldEvents(0);
    EXPECT_EQ(oak->Input_GetMouseWheel(), 0);
    oak->_InputClearFrame();
    EXPECT_EQ(oak->Input_GetMouseWheel(), 1) << "the held notch comes in the next frame";
}

// How many characters still to be handed out were typed before an event of the frame.
TEST_F(WindowProcTest, CharactersStillToComeAreCountedUpToAnEvent) {
    using namespace backend::os;
    // Same mapping as the letters helpers above: lowercase letter to uppercase key code with the
    // letter as character.
    auto letters = [](const std::string& text) {
        std::vector<Message> keys;
        for (char c : text) keys.push_back(KeyMsg(MsgType::KeyDown, c - 'a' + 'A', c));
        return keys;
    };
    const Message shift = KeyMsg(MsgType::KeyDown, 0x10);
    // Trace of "one frame": a, b, shift, c give 0, 1, 2, 2, then 3 past the queue. Shift adds no
    // character, so c still has two before it. In the second case b is still waiting from the
    // first frame, so c has 1 before it.
    struct Case {
        const char* what;
        std::vector<std::vector<Message>> frames;  // the last one is looked at
        bool takeFirst;                            // its first event is taken beforehand
        std::vector<int> before;                   // for the indexes 0, 1, ... (the last one past the queue)
    } cases[] = {
        {"one frame", {{letters("a")[0], letters("b")[0], shift, letters("c")[0]}}, false, {0, 1, 2, 2, 3}},
        {"behind one from an earlier frame", {letters("ab"), letters("c")}, false, {1, 2}},
        {"the first taken", {letters("abc")}, true, {0, 1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (int i = 0; i < 40; ++i) oak->_InputClearFrame();
        for (size_t frame = 0; frame < c.frames.size(); ++frame) {
            // The forty clears already began a fresh frame, so only later frames need a clear of
            // their own.
            if (frame > 0) oak->_InputClearFrame();
            for (const Message& m : c.frames[frame]) oak->_WndProc(m);
        }
        // In "the first taken", the taken A no longer counts, leaving 0, 1, 2 for B, C and the
        // end.
        if (c.takeFirst) oak->Input_TakeEvent(0, nullptr);
        for (size_t i = 0; i < c.before.size(); ++i)
            EXPECT_EQ(oak->Input_CharsBefore(static_cast<int>(i)), c.before[i]) << i;
    }
}

// Moves are clamped to 0..kWidth-1 and 0..kHeight-1, e.g. (kWidth + 40, -3) becomes (kWidth - 1,
// 0). Move events have key 0 and also update the cached position.
TEST_F(WindowProcTest, MousePositionsAreClampedToTheLogicalScreen) {
    struct Case {
        int x, y;
        float ex, ey;
    } cases[] = {
        {-5, 10, 0, 10}, {kWidth, 10, kWidth - 1, 10}, {kWidth + 40, -3, kWidth - 1, 0}, {100, kHeight, 100, kHeight - 1},
        {0, 0, 0, 0},    {kWidth - 1, kHeight - 1, kWidth - 1, kHeight - 1},
    };
    for (const Case& c : cases) {
        oak->_WndProc(MouseMsg(MsgType::MouseMove, c.x, c.y));
        oakInputEvent e = Only();
        EXPECT_EQ(e.type, INPUT_MOUSEMOVE);
        EXPECT_EQ(e.key, 0);
        EXPECT_EQ(e.x, c.ex) << c.x << "," << c.y;
        EXPECT_EQ(e.y, c.ey) << c.x << "," << c.y;
        float cx = -1, cy = -1;
        oak->Input_GetMousePos(&cx, &cy);
        EXPECT_EQ(cx, c.ex) << "a move updates the cached position";
        EXPECT_EQ(cy, c.ey);
    }
}

TEST_F(WindowProcTest, WideFullScreenMapsClientPixelsThroughTheLetterbox) {
    // Scale 1.5 with a horizontal margin of 120.
    WideScreen(kWidth, kHeight, 720, 360);
    // Client (420, 90) maps to ((420 - 120) / 1.5, 90 / 1.5) = (200, 60). LogicalToClient applies
    // the inverse: 200 * 1.5 + 120 = 420.
    oak->_WndProc(MouseMsg(MsgType::ButtonDown, 420, 90, 1));
    oakInputEvent e = Only();
    EXPECT_FLOAT_EQ(e.x, 200.0f);
    EXPECT_FLOAT_EQ(e.y, 60.0f);
    float x = 200.0f, y = 60.0f;
    oak->Input_LogicalToClient(&x, &y);
    EXPECT_FLOAT_EQ(x, 420.0f);
    EXPECT_FLOAT_EQ(y, 90.0f);

    // 1024 x 768 on 1280 x 1024: bars of 32 pixels above and below.
    WideScreen(1024, 768, 1280, 1024);
    // The scale is the smaller of 1280 / 1024 = 1.25 and 1024 / 768 ≈ 1.33, i.e. 1.25. Then 768 *
    // 1.25 = 960, leaving (1024 - 960) / 2 = 32 above, so logical y 0 maps to client y 32.
    x = 0.0f;
    y = 0.0f;
    oak->Input_LogicalToClient(&x, &y);
    EXPECT_FLOAT_EQ(x, 0.0f);
    EXPECT_FLOAT_EQ(y, 32.0f);

    // In a window nothing is scaled, whatever the wide states say.
    oak->bWindowed = true;
    x = 420.0f;
    y = 90.0f;
    oak->Input_ClientToLogical(&x, &y);
    EXPECT_FLOAT_EQ(x, 420.0f);
    EXPECT_FLOAT_EQ(y, 90.0f);
}

TEST_F(WindowProcTest, CroppedWideScreenKeepsPositionsInsideTheVisiblePart) {
    // 1024 x 768 on 1920 x 1080 with 960 logical pixels that must stay visible:
    // the outer 32 on each side are cut off.
    WideScreen(1024, 768, 1920, 1080, 960, 768);
    // Left of the visible part, x is clamped to 32 and right of it to 991, which is 1024 - 32 - 1.
    // Client 240 and 1680 clamp as the edges do, and the centre 960 maps to 512.
    struct Case {
        int clientX;
        float logicalX;
    } cases[] = {{0, 32.0f}, {240, 32.0f}, {1919, 991.0f}, {1680, 991.0f}, {960, 512.0f}};
    for (const Case& c : cases) {
        oak->_WndProc(MouseMsg(MsgType::MouseMove, c.clientX, 540));
        oakInputEvent e = Only();
        EXPECT_FLOAT_EQ(e.x, c.logicalX) << c.clientX;
        EXPECT_FLOAT_EQ(e.y, 384.0f);
    }
}

// The wheel message carries screen coordinates, so the window position is added to build it, and
// the event comes out at client (50, 60).
TEST_F(WindowProcTest, WheelNotchesAddUpOverTheFrameAtTheScreenPosition) {
    int left = 0, top = 0;
    SDL_GetWindowPosition(oak->window->Handle(), &left, &top);
    float cachedX = 0, cachedY = 0;
    oak->Input_GetMousePos(&cachedX, &cachedY);
    Message wheel = MouseMsg(MsgType::MouseWheel, left + 50, top + 60);
    wheel.wheelDelta = -240;
    oak->_WndProc(wheel);
    // Notches are not carried between messages: -240, 60 and 120 give -2, 0 and 1, so the frame's
    // wheel sum is -1.
    wheel.wheelDelta = 60;  // less than a notch
    oak->_WndProc(wheel);
    wheel.wheelDelta = 120;
    oak->_WndProc(wheel);
    std::vector<oakInputEvent> ev = Events();
    ASSERT_EQ(ev.size(), 3u);
    EXPECT_EQ(ev[0].type, INPUT_MOUSEWHEEL);
    EXPECT_EQ(ev[0].wheel, -2);
    EXPECT_EQ(ev[0].key, 0);
    EXPECT_EQ(ev[1].wheel, 0);
    EXPECT_EQ(ev[0].x, 50.0f) << "screen coordinates become client ones";
    EXPECT_EQ(ev[0].y, 60.0f);
    EXPECT_EQ(oak->Input_GetMouseWheel(), -1);
    float x = -1, y = -1;
    oak->Input_GetMousePos(&x, &y);
    EXPECT_EQ(x, cachedX) << "the wheel does not move the cached position";
    EXPECT_EQ(y, cachedY);
}

TEST_F(WindowProcTest, ReleasingOutsideTheFocusedWindowUsesAndRestoresTheCachedPosition) {
    // Focus is needed first. Without it, a release keeps its clamped position, as the next test
    // shows.
    Focus();
    oak->_WndProc(MouseMsg(MsgType::MouseMove, 100, 80));
    oak->_WndProc(MouseMsg(MsgType::ButtonDown, 100, 80, 1));
    EXPECT_TRUE(oak->bCaptured);
    oak->_UpdateMouse();
    EXPECT_TRUE(oak->Input_IsMouseOver()) << "a captured mouse counts as over the window";
    // Moves the real cursor elsewhere, so the check below shows the release put it back at the
    // cached (100, 80).
    SDL_WarpMouseInWindow(oak->window->Handle(), 5, 5);
    // While the window is focused and captured, a release outside it takes the cached position
    // instead of (-50, 500) and ends the capture. The three events are move, press and release.
    oak->_WndProc(MouseMsg(MsgType::ButtonUp, -50, 500, 1));
    EXPECT_FALSE(oak->bCaptured);
    std::vector<oakInputEvent> ev = Events();
    ASSERT_EQ(ev.size(), 3u);
    EXPECT_EQ(ev[2].type, INPUT_MBUTTONUP);
    EXPECT_EQ(ev[2].x, 100.0f);
    EXPECT_EQ(ev[2].y, 80.0f);
    int sx = 0, sy = 0;
    SDL_GetMouseState(&sx, &sy);
    EXPECT_EQ(sx, 100) << "the system cursor went back to the cached position";
    EXPECT_EQ(sy, 80);
}

TEST_F(WindowProcTest, ReleasingWithoutFocusKeepsTheClampedReleasePosition) {
    ASSERT_FALSE(oak->window->IsForeground());
    oak->_WndProc(MouseMsg(MsgType::MouseMove, 100, 80));
    // Without focus, (-50, 500) is clamped to (0, kHeight - 1).
    oak->_WndProc(MouseMsg(MsgType::ButtonUp, -50, 500, 1));
    std::vector<oakInputEvent> ev = Events();
    ASSERT_EQ(ev.size(), 2u);
    EXPECT_EQ(ev[1].x, 0.0f);
    EXPECT_EQ(ev[1].y, kHeight - 1.0f);
}

TEST_F(WindowProcTest, SettingTheMousePositionMovesOnlyTheSystemCursor) {
    oak->_WndProc(MouseMsg(MsgType::MouseMove, 30, 40));
    // SetMousePos moves only the system cursor, truncating 10.7 to 10, while the cached position
    // stays at the last move. StoreMousePos below sets the cached position alone.
    oak->Input_SetMousePos(10.7f, 20.2f);
    int sx = 0, sy = 0;
    SDL_GetMouseState(&sx, &sy);
    EXPECT_EQ(sx, 10) << "truncated to whole client pixels";
    EXPECT_EQ(sy, 20);
    float x = 0, y = 0;
    oak->Input_GetMousePos(&x, &y);
    EXPECT_EQ(x, 30.0f);
    EXPECT_EQ(y, 40.0f);

    oak->Input_StoreMousePos(7.5f, 8.5f);
    oak->Input_GetMousePos(&x, &y);
    EXPECT_EQ(x, 7.5f);
    EXPECT_EQ(y, 8.5f);

    // Scale 0.5 with a horizontal margin of 20.
    WideScreen(kWidth, kHeight, 200, 120);
    // Logical (200, 60) becomes client (200 * 0.5 + 20, 60 * 0.5) = (120, 30).
    oak->Input_SetMousePos(200.0f, 60.0f);
    SDL_GetMouseState(&sx, &sy);
    EXPECT_EQ(sx, 120);
    EXPECT_EQ(sy, 30);
}

// _UpdateMouse hides the system cursor only while both bActive and bHideMouse are set. Clearing
// either one shows it again.
TEST_F(WindowProcTest, TheSystemCursorHidesWhileActiveWhenTheGameDrawsItsOwn) {
    oak->bActive = true;
    oak->bHideMouse = true;
    oak->_UpdateMouse();
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
    oak->bActive = false;
    oak->_UpdateMouse();
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
    oak->bActive = true;
    oak->bHideMouse = false;
    oak->_UpdateMouse();
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
}

TEST_F(WindowProcTest, EverythingOfAFrameIsGoneInTheNext) {
    // Messages are posted to the window queue rather than passed to _WndProc, so they are read
    // through the engine's own loop started by System_Start.
    oak->window->PostMessage(KeyMsg(MsgType::KeyDown, 'Q', 'q'));
    oak->window->PostMessage(MouseMsg(MsgType::MouseMove, 70, 80));
    Message wheel = Msg(MsgType::MouseWheel);
    wheel.wheelDelta = 120;
    oak->window->PostMessage(wheel);
    struct Seen {
        bool keyDown;
        int key, chr, wheel, events;
        float x;
    };
    std::vector<Seen> frames;
    // Called once per frame. The clock advances 5 each time, and returning true once two frames
    // are recorded ends System_Start, as the size check after it expects.
    FrameHook() = [&]() {
        // Events and x start at 0; the loop below and the position read fill them in.
        Seen s{oak->Input_KeyDown('Q'), oak->Input_GetKey(), oak->Input_GetChar(), oak->Input_GetMouseWheel(), 0, 0};
        oakInputEvent e;
        while (oak->Input_GetEvent(&e)) ++s.events;
        oak->Input_GetMousePos(&s.x, nullptr);
        frames.push_back(s);
        clock.Advance(5);
        return frames.size() == 2;
    };
    oak->System_Start();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_TRUE(frames[0].keyDown);
    EXPECT_EQ(frames[0].key, 'Q');
    EXPECT_EQ(frames[0].chr, 'q');
    EXPECT_EQ(frames[0].wheel, 1);
    EXPECT_EQ(frames[0].events, 3);
    EXPECT_FALSE(frames[1].keyDown);
    EXPECT_EQ(frames[1].key, 0);
    EXPECT_EQ(frames[1].chr, 0);
    EXPECT_EQ(frames[1].wheel, 0);
    EXPECT_EQ(frames[1].events, 0);
    EXPECT_EQ(frames[1].x, 70.0f) << "the cached position stays";
}

}  // namespace
