// Input: the per-frame key table, the event queue and the cached mouse position.
#include "backend/gfx/device.h"
#include "backend/os/window.h"
#include "platform/oak/oak_impl.h"

struct oakInputEventNode {
    oakInputEvent event;
    oakInputEventNode* next;
};

void OAK_Impl::_InputInit() {
    for (auto& k : keyz) k = 0;
    int x = 0, y = 0;
    if (window) window->GetMouseState(&x, &y);
    Xpos = static_cast<float>(x);
    Ypos = static_cast<float>(y);
    Input_ClientToLogical(&Xpos, &Ypos);
}

void OAK_Impl::_ClearQueue() {
    while (queue) {
        oakInputEventNode* next = queue->next;
        delete queue;
        queue = next;
    }
}

void OAK_Impl::_InputClearFrame() {
    _ClearQueue();
    for (auto& k : keyz) k &= ~3;
    VKey = 0;
    Char = 0;
    Zpos = 0;
}

void OAK_Impl::_UpdateMouse() {
    int x = 0, y = 0;
    bMouseOver = bCaptured || (window && window->GetMouseState(&x, &y));
}

void OAK_Impl::_BuildEvent(int type, int key, int, int flags, int x, int y) {
    oakInputEvent e{};
    e.type = type;
    e.flags = flags;
    if (type == INPUT_KEYDOWN) {
        if (!(flags & OAKINP_REPEAT) && key >= 0 && key < 256) keyz[key] |= 1;
        VKey = key;
    } else if (type == INPUT_KEYUP) {
        if (key >= 0 && key < 256) keyz[key] |= 2;
    } else if (type == INPUT_MBUTTONDOWN) {
        if (key >= 0 && key < 256) keyz[key] |= 1;
        VKey = key;
        Char = 0;
    } else if (type == INPUT_MBUTTONUP) {
        if (key >= 0 && key < 256) keyz[key] |= 2;
    }
    if (type == INPUT_MOUSEWHEEL) {
        e.wheel = key;
        Zpos += key;
    } else {
        e.key = key;
    }
    if (x != -1 || y != -1) {
        e.x = static_cast<float>(x);
        e.y = static_cast<float>(y);
        Input_ClientToLogical(&e.x, &e.y);
        if (type == INPUT_MOUSEMOVE || type == INPUT_MBUTTONDOWN || type == INPUT_MBUTTONUP) {
            Xpos = e.x;
            Ypos = e.y;
        }
    } else {
        e.x = Xpos;
        e.y = Ypos;
    }
    oakInputEventNode* node = new oakInputEventNode{e, nullptr};
    oakInputEventNode** tail = &queue;
    while (*tail) tail = &(*tail)->next;
    *tail = node;
}

void OAK_Impl::_InputChar(int chr) { Char = chr; }

bool OAK_Impl::Input_GetEvent(oakInputEvent* event) {
    if (!queue) return false;
    oakInputEventNode* node = queue;
    queue = node->next;
    if (event) *event = node->event;
    delete node;
    return true;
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
bool OAK_Impl::Input_KeyDown(int key) { return key >= 0 && key < 256 && (keyz[key] & 1) != 0; }
bool OAK_Impl::Input_KeyUp(int key) { return key >= 0 && key < 256 && (keyz[key] & 2) != 0; }
bool OAK_Impl::Input_GetKeyState(int) { return false; }
const char* OAK_Impl::Input_GetKeyName(int) { return "?"; }
int OAK_Impl::Input_GetKey() { return VKey; }
int OAK_Impl::Input_GetChar() { return Char; }

void OAK_Impl::Input_ClientToLogical(float*, float*) {}
void OAK_Impl::Input_LogicalToClient(float*, float*) {}

void OAK_Impl::System_SetCursor(oakCursor cursor) { hCursor = cursor; }
