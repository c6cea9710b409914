// A core whose input a test sets frame by frame: keys and buttons that went down (as
// often as they did) or up this frame, those held, the mouse, the character typed this
// frame and the frame time.
#pragma once

#include <set>

#include "fuzz/fake_core.h"

namespace testing_support {

class InputCore : public fuzz::FakeCore {
public:
    void Input_GetMousePos(float* x, float* y) override {
        *x = mouseX;
        *y = mouseY;
    }
    bool Input_KeyDown(int key) override { return down.count(key) != 0; }
    int Input_GetKeyPresses(int key) override { return static_cast<int>(down.count(key)); }
    bool Input_KeyUp(int key) override { return up.count(key) != 0; }
    bool Input_GetKeyState(int key) override { return held.count(key) != 0; }
    int Input_GetChar() override { return typed; }
    float Timer_GetDelta() override { return dt; }

    void Press(int key) {
        down.insert(key);
        held.insert(key);
    }
    void Release(int key) {
        up.insert(key);
        held.erase(key);
    }
    void EndFrame() {
        down.clear();
        up.clear();
        typed = 0;
    }

    float mouseX = 0.0f, mouseY = 0.0f;
    float dt = 0.1f;
    int typed = 0;
    std::multiset<int> down;  // a key pressed twice in the frame is in it twice
    std::set<int> up, held;
};

}  // namespace testing_support
