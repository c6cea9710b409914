// Input: the per-frame key table, the event queue and the cached mouse position,
// all in logical coordinates of the (possibly letterboxed) screen.
#include <algorithm>
#include <array>
#include <cmath>

#include "backend/gfx/device.h"
#include "backend/os/window.h"
#include "platform/oak/oak_impl.h"

struct oakInputEventNode {
    oakInputEvent event;
    oakInputEventNode* next;
    std::uint64_t seq;  // its place in the order of all events
    bool press;         // it counts as a press of its key in the key table
    bool release;       // it counts as a release
    bool typedChar;     // its character is still to be handed out, now or later
    // A button-down: the characters of its frame typed before it, which it cleared, to
    // give back should it leave the frame.
    std::vector<OAK_Impl::oakWaitingChar> clearedChars;
};

namespace {

std::array<const char*, 256> BuildKeyNames() {
    std::array<const char*, 256> names;
    names.fill("?");
    struct Named {
        int key;
        const char* name;
    } fixed[] = {
        {0x01, "Left Mouse Button"}, {0x02, "Right Mouse Button"}, {0x04, "Middle Mouse Button"},
        {0x08, "Backspace"}, {0x09, "Tab"}, {0x0D, "Enter"}, {0x10, "Shift"}, {0x11, "Ctrl"}, {0x12, "Alt"},
        {0x13, "Pause"}, {0x14, "Caps Lock"}, {0x1B, "Escape"}, {0x20, "Space"}, {0x21, "Page Up"},
        {0x22, "Page Down"}, {0x23, "End"}, {0x24, "Home"}, {0x25, "Left Arrow"}, {0x26, "Up Arrow"},
        {0x27, "Right Arrow"}, {0x28, "Down Arrow"}, {0x2D, "Insert"}, {0x2E, "Delete"}, {0x5B, "Left Win"},
        {0x5C, "Right Win"}, {0x5D, "Application"}, {0x6A, "Multiply"}, {0x6B, "Add"}, {0x6D, "Subtract"},
        {0x6E, "Decimal"}, {0x6F, "Divide"}, {0x90, "Num Lock"}, {0x91, "Scroll Lock"}, {0xBA, "Semicolon"},
        {0xBB, "Equals"}, {0xBC, "Comma"}, {0xBD, "Minus"}, {0xBE, "Period"}, {0xBF, "Slash"}, {0xC0, "Grave"},
        {0xDB, "Left bracket"}, {0xDC, "Backslash"}, {0xDD, "Right bracket"}, {0xDE, "Apostrophe"},
    };
    for (const Named& n : fixed) names[n.key] = n.name;
    static const char* digits[] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};
    static const char* numpad[] = {"NumPad 0", "NumPad 1", "NumPad 2", "NumPad 3", "NumPad 4",
                                   "NumPad 5", "NumPad 6", "NumPad 7", "NumPad 8", "NumPad 9"};
    for (int i = 0; i < 10; ++i) {
        names[0x30 + i] = digits[i];
        names[0x60 + i] = numpad[i];
    }
    static const char* letters[] = {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M",
                                    "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z"};
    for (int i = 0; i < 26; ++i) names[0x41 + i] = letters[i];
    static const char* functions[] = {"F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "F11", "F12"};
    for (int i = 0; i < 12; ++i) names[0x70 + i] = functions[i];
    return names;
}

const char* KeyName(int key) {
    static const std::array<const char*, 256> names = BuildKeyNames();
    return names[static_cast<size_t>(key)];
}

// Scripts pass any integer as a key; only the table's 256 codes have a state.
bool InKeyTable(int key) { return key >= 0 && key < 256; }

// The window's modifier bits are the events' flag bits.
static_assert(backend::os::MOD_SHIFT == OAKINP_SHIFT && backend::os::MOD_CTRL == OAKINP_CTRL &&
                  backend::os::MOD_ALT == OAKINP_ALT && backend::os::MOD_CAPSLOCK == OAKINP_CAPSLOCK &&
                  backend::os::MOD_SCROLLLOCK == OAKINP_SCROLLLOCK && backend::os::MOD_NUMLOCK == OAKINP_NUMLOCK,
              "modifier bits");
constexpr int kModifierFlags = OAKINP_SHIFT | OAKINP_CTRL | OAKINP_ALT | OAKINP_CAPSLOCK | OAKINP_SCROLLLOCK |
                               OAKINP_NUMLOCK;

}  // namespace

void OAK_Impl::_InputInit() {
    for (auto& k : keyz) k = 0;
    for (auto& n : keyPresses) n = 0;
    for (auto& n : keyReleases) n = 0;
    frameKeys.clear();
    Char = 0;
    nCharSeq = 0;
    nCharsWaiting = 0;
    nCharsWaitingFromEarlier = 0;
    bCharFromEarlier = false;
    int x = 0, y = 0;
    if (window) window->GetCursorClientPos(&x, &y);
    Xpos = static_cast<float>(x);
    Ypos = static_cast<float>(y);
    Input_ClientToLogical(&Xpos, &Ypos);
    bCursorHidden = false;
    if (window) window->SetCursor(hCursor);
}

void OAK_Impl::_ClearQueue() {
    for (oakInputEventNode** list : {&queue, &held}) {
        while (*list) {
            oakInputEventNode* next = (*list)->next;
            delete *list;
            *list = next;
        }
    }
}

void OAK_Impl::_InputClearFrame() {
    // Events held back from this frame are the next frame's first.
    oakInputEventNode* comingBack = held;
    held = nullptr;
    _ClearQueue();
    for (auto& k : keyz) k = 0;
    for (auto& n : keyPresses) n = 0;
    for (auto& n : keyReleases) n = 0;
    frameKeys.clear();
    VKey = 0;
    Zpos = 0;
    // Only the characters outlive the frame: its keys and events are gone.
    Char = 0;
    nCharSeq = 0;
    bCharFromEarlier = nCharsWaiting > 0;
    if (bCharFromEarlier) _TakeFirstWaitingChar();
    nCharsWaitingFromEarlier = nCharsWaiting;
    while (comingBack) {
        oakInputEventNode* next = comingBack->next;
        comingBack->next = nullptr;
        _ArriveEvent(comingBack);
        comingBack = next;
    }
    // Their characters were typed before this frame, as the ones that waited.
    if (Char) bCharFromEarlier = true;
    nCharsWaitingFromEarlier = nCharsWaiting;
}

bool OAK_Impl::_TypeChar(int chr, std::uint64_t seq) {
    if (Char == 0 && nCharsWaiting == 0) {
        Char = chr;
        nCharSeq = seq;
        bCharFromEarlier = false;
        return true;
    }
    if (nCharsWaiting == kMaxCharsWaiting) return false;
    charsWaiting[nCharsWaiting++] = oakWaitingChar{chr, seq};
    return true;
}

void OAK_Impl::_TakeFirstWaitingChar() {
    Char = charsWaiting[0].chr;
    nCharSeq = charsWaiting[0].seq;
    std::copy(charsWaiting + 1, charsWaiting + nCharsWaiting, charsWaiting);
    --nCharsWaiting;
}

void OAK_Impl::_DropChar(const oakInputEventNode* node) {
    if (!node->typedChar) return;
    if (Char && nCharSeq == node->seq) {
        // The frame's character goes: the next one waiting takes its place.
        Char = 0;
        nCharSeq = 0;
        if (nCharsWaiting > 0) {
            _TakeFirstWaitingChar();
            bCharFromEarlier = nCharsWaitingFromEarlier > 0;
            if (bCharFromEarlier) --nCharsWaitingFromEarlier;
        }
        return;
    }
    oakWaitingChar* end = charsWaiting + nCharsWaiting;
    oakWaitingChar* it =
        std::find_if(charsWaiting, end, [&](const oakWaitingChar& w) { return w.seq == node->seq; });
    if (it == end) return;
    if (it - charsWaiting < nCharsWaitingFromEarlier) --nCharsWaitingFromEarlier;
    std::copy(it + 1, end, it);
    --nCharsWaiting;
}

void OAK_Impl::_ArriveEvent(oakInputEventNode* node) {
    const oakInputEvent& e = node->event;
    const bool inTable = InKeyTable(e.key);
    // A held key's repeats are no presses; a double click is one.
    node->press = inTable && ((e.type == INPUT_KEYDOWN && !(e.flags & OAKINP_REPEAT)) || e.type == INPUT_MBUTTONDOWN);
    node->release = inTable && (e.type == INPUT_KEYUP || e.type == INPUT_MBUTTONUP);
    node->typedChar = false;
    if (node->press) {
        keyz[e.key] |= 1;
        if (keyPresses[e.key] < 0xFFFF) ++keyPresses[e.key];
    }
    if (node->release) {
        keyz[e.key] |= 2;
        if (keyReleases[e.key] < 0xFFFF) ++keyReleases[e.key];
    }

    oakInputEventNode** tail = &queue;
    while (*tail) tail = &(*tail)->next;
    *tail = node;

    if (e.type == INPUT_KEYDOWN) {
        VKey = e.key;
        frameKeys.emplace_back(node->seq, e.key);
        // A key without a character (Shift, an arrow) takes none away from the keys before it.
        if (e.chr) node->typedChar = _TypeChar(e.chr, node->seq);
    } else if (e.type == INPUT_MBUTTONDOWN) {
        VKey = e.key;
        frameKeys.emplace_back(node->seq, e.key);
        // A press after keys in its frame leaves that frame without a character, as it
        // always did; what was typed in earlier frames is still handed out.
        node->clearedChars.clear();
        if (!bCharFromEarlier) {
            if (Char) node->clearedChars.push_back(oakWaitingChar{Char, nCharSeq});
            Char = 0;
            nCharSeq = 0;
        }
        node->clearedChars.insert(node->clearedChars.end(), charsWaiting + nCharsWaitingFromEarlier,
                                  charsWaiting + nCharsWaiting);
        nCharsWaiting = nCharsWaitingFromEarlier;
    } else if (e.type == INPUT_MOUSEWHEEL) {
        Zpos += e.wheel;
    }
}

void OAK_Impl::_WithdrawEvent(oakInputEventNode* node) {
    const oakInputEvent& e = node->event;
    if (node->press) {
        if (keyPresses[e.key] > 0) --keyPresses[e.key];
        if (keyPresses[e.key] == 0) keyz[e.key] &= ~1;
        node->press = false;
    }
    if (node->release) {
        if (keyReleases[e.key] > 0) --keyReleases[e.key];
        if (keyReleases[e.key] == 0) keyz[e.key] &= ~2;
        node->release = false;
    }
    if (e.type == INPUT_MOUSEWHEEL) Zpos -= e.wheel;
    auto key = std::find_if(frameKeys.begin(), frameKeys.end(),
                            [&](const std::pair<std::uint64_t, int>& k) { return k.first == node->seq; });
    if (key != frameKeys.end()) {
        frameKeys.erase(key);
        VKey = frameKeys.empty() ? 0 : frameKeys.back().second;
    }
    _DropChar(node);
    node->typedChar = false;
    if (e.type == INPUT_MBUTTONDOWN) _GiveBackChars(node);
}

void OAK_Impl::_GiveBackChars(oakInputEventNode* press) {
    std::vector<oakWaitingChar> cleared;
    cleared.swap(press->clearedChars);
    if (cleared.empty()) return;
    // A later press of the frame that stays would have cleared them all the same.
    for (const oakInputEventNode* n = queue; n; n = n->next)
        if (n->event.type == INPUT_MBUTTONDOWN && n->seq > press->seq) return;
    // Only a character whose key is still the frame's comes back: not one its reader took,
    // nor one held back with its key for the next frame.
    std::vector<oakWaitingChar> chars;
    for (const oakWaitingChar& c : cleared)
        for (const oakInputEventNode* n = queue; n; n = n->next)
            if (n->seq == c.seq && n->typedChar) {
                chars.push_back(c);
                break;
            }
    if (chars.empty()) return;
    // Back in the order they were typed, among those still to be handed out.
    const bool hadChar = Char != 0;
    if (hadChar) chars.push_back(oakWaitingChar{Char, nCharSeq});
    chars.insert(chars.end(), charsWaiting, charsWaiting + nCharsWaiting);
    std::stable_sort(chars.begin(), chars.end(),
                     [](const oakWaitingChar& a, const oakWaitingChar& b) { return a.seq < b.seq; });
    if (!hadChar || chars.front().seq != nCharSeq) bCharFromEarlier = false;
    Char = chars.front().chr;
    nCharSeq = chars.front().seq;
    // As when they were typed, a burst beyond the bound loses its newest characters.
    nCharsWaiting = std::min<int>(static_cast<int>(chars.size()) - 1, kMaxCharsWaiting);
    std::copy(chars.begin() + 1, chars.begin() + 1 + nCharsWaiting, charsWaiting);
}

oakInputEventNode** OAK_Impl::_EventLink(int index) {
    if (index < 0) return nullptr;
    oakInputEventNode** link = &queue;
    for (int i = 0; i < index && *link; ++i) link = &(*link)->next;
    return *link ? link : nullptr;
}

void OAK_Impl::_UpdateMouse() {
    bool over = false;
    int x = 0, y = 0;
    if (window && window->GetMouseState(&x, &y)) {
        int w = 0, h = 0;
        window->GetClientSize(&w, &h);
        over = x >= 0 && y >= 0 && x < w && y < h;
    }
    bMouseOver = bCaptured || over;
    _ApplyCursor();
}

void OAK_Impl::_ApplyCursor() {
    if (!window) return;
    bool hide = bActive && bHideMouse;
    if (hide == bCursorHidden) return;
    window->ShowSystemCursor(!hide);
    bCursorHidden = hide;
}

void OAK_Impl::_BuildEvent(int type, int key, int flags, int x, int y, const backend::os::Message& msg) {
    oakInputEvent e{};
    e.type = type;
    e.flags = flags;
    bool positioned = !(x == -1 && y == -1);

    // The key table counts the event when it joins the frame, below.
    if (type == INPUT_KEYDOWN || type == INPUT_KEYUP) e.chr = msg.chr;

    if (type == INPUT_MOUSEWHEEL) {
        e.wheel = key;
        if (positioned && window) window->ScreenToClient(&x, &y);
    } else {
        e.key = key;
    }

    if (positioned) {
        e.x = static_cast<float>(x);
        e.y = static_cast<float>(y);
        Input_ClientToLogical(&e.x, &e.y);
    }

    if (type == INPUT_MBUTTONDOWN) {
        if (window) window->CaptureMouse(true);
        bCaptured = true;
    } else if (type == INPUT_MBUTTONUP) {
        if (window) window->CaptureMouse(false);
        // A release outside the window brings the pointer back to where the game last saw it.
        if (window && window->IsForeground()) {
            Input_SetMousePos(Xpos, Ypos);
            e.x = Xpos;
            e.y = Ypos;
        }
        bCaptured = false;
    }

    e.flags |= msg.mods & kModifierFlags;

    if (!positioned) {
        e.x = Xpos;
        e.y = Ypos;
    } else {
        // Keep positions inside the visible part of the logical screen.
        oakScreenGeometry g = _GfxGeometry();
        float kx = std::trunc(g.cropX / g.scale), ky = std::trunc(g.cropY / g.scale);
        float w = static_cast<float>(nScreenWidth), h = static_cast<float>(nScreenHeight);
        if (e.x < kx) e.x = kx;
        if (e.y < ky) e.y = ky;
        if (e.x >= w - kx) e.x = w - kx - 1;
        if (e.y >= h - ky) e.y = h - ky - 1;
    }

    _ArriveEvent(new oakInputEventNode{e, nullptr, ++nLastEventSeq, false, false, false, {}});
    if (type == INPUT_MOUSEMOVE) {
        Xpos = e.x;
        Ypos = e.y;
    }
    Input_StoreMousePos(Xpos, Ypos);
}

bool OAK_Impl::Input_GetEvent(oakInputEvent* event) {
    if (!queue) return false;
    oakInputEventNode* node = queue;
    queue = node->next;
    if (event) *event = node->event;
    // Whoever takes a key-down has its character (the console, which takes every event
    // while it is open): it does not wait to be typed a second time in a later frame.
    // This frame's character stays the same for everyone who asks.
    if (node->typedChar && !(Char && nCharSeq == node->seq)) _DropChar(node);
    delete node;
    return true;
}

bool OAK_Impl::Input_PeekEvent(int index, oakInputEvent* event) {
    oakInputEventNode** link = _EventLink(index);
    if (!link) return false;
    if (event) *event = (*link)->event;
    return true;
}

bool OAK_Impl::Input_TakeEvent(int index, oakInputEvent* event) {
    oakInputEventNode** link = _EventLink(index);
    if (!link) return false;
    oakInputEventNode* node = *link;
    *link = node->next;
    if (event) *event = node->event;
    _WithdrawEvent(node);
    delete node;
    return true;
}

void OAK_Impl::Input_HoldEvents(int index) {
    oakInputEventNode** link = _EventLink(index);
    if (!link) return;
    oakInputEventNode* first = *link;
    *link = nullptr;
    oakInputEventNode* last = first;
    for (oakInputEventNode* node = first; node; node = node->next) {
        _WithdrawEvent(node);
        last = node;
    }
    // Held earlier in this frame means typed later: those stay behind these.
    last->next = held;
    held = first;
}

int OAK_Impl::Input_CharsBefore(int index) {
    oakInputEventNode** link = _EventLink(index);
    const std::uint64_t before = link ? (*link)->seq : nLastEventSeq + 1;
    int count = Char && nCharSeq < before ? 1 : 0;
    for (int i = 0; i < nCharsWaiting; ++i)
        if (charsWaiting[i].seq < before) ++count;
    return count;
}

int OAK_Impl::Input_GetKeyPresses(int key) {
    if (!Input_KeyDown(key)) return 0;
    // The table may say the key went down without a count (set from outside the window's
    // messages): that is one press.
    return std::max<int>(1, keyPresses[key]);
}

void OAK_Impl::Input_GetMousePos(float* x, float* y) {
    if (x) *x = Xpos;
    if (y) *y = Ypos;
}

void OAK_Impl::Input_SetMousePos(float x, float y) {
    Input_LogicalToClient(&x, &y);
    if (window) window->WarpMouse(static_cast<int>(x), static_cast<int>(y));
}

void OAK_Impl::Input_StoreMousePos(float x, float y) {
    Xpos = x;
    Ypos = y;
}

int OAK_Impl::Input_GetMouseWheel() { return Zpos; }
bool OAK_Impl::Input_IsMouseOver() { return bMouseOver; }
bool OAK_Impl::Input_KeyDown(int key) { return InKeyTable(key) && (keyz[key] & 1) != 0; }
bool OAK_Impl::Input_KeyUp(int key) { return InKeyTable(key) && (keyz[key] & 2) != 0; }
bool OAK_Impl::Input_GetKeyState(int key) { return InKeyTable(key) && backend::os::IsVirtualKeyHeld(key); }
const char* OAK_Impl::Input_GetKeyName(int key) { return InKeyTable(key) ? KeyName(key) : "?"; }
int OAK_Impl::Input_GetKey() { return VKey; }
int OAK_Impl::Input_GetChar() { return Char; }

void OAK_Impl::Input_ClientToLogical(float* x, float* y) {
    oakScreenGeometry g = _GfxGeometry();
    if (x) *x = (*x - g.marginX) / g.scale;
    if (y) *y = (*y - g.marginY) / g.scale;
}

void OAK_Impl::Input_LogicalToClient(float* x, float* y) {
    oakScreenGeometry g = _GfxGeometry();
    if (x) *x = g.marginX + g.scale * *x;
    if (y) *y = g.scale * *y + g.marginY;
}

void OAK_Impl::System_SetCursor(oakCursor cursor) {
    hCursor = cursor;
    if (window) window->SetCursor(cursor);
}
