// The cursor object the game hands to the application: the animation drawn in the
// drawn modes and the system cursor of its own, under a name the game looks it up by.
#pragma once

#include <string>

#include "platform/oak/oak.h"

class oakAnimation;

namespace Tarrock {

// How the application shows the mouse cursor.
enum ECursorDisplayMode : int {
    CURSOR_HIDDEN = 0,          // nothing over the client area
    CURSOR_ANIMATED = 1,        // the cursor object's animation, drawn by the game
    CURSOR_SYSTEM_ARROW = 2,    // the system arrow
    CURSOR_SYSTEM_CUSTOM = 3,   // the cursor object's own system cursor
    CURSOR_ARROW_WITH_ICON = 4  // the arrow, with the animation small beside it
};

class CCursor {
public:
    CCursor() = default;
    virtual ~CCursor() = default;

    // Draws for the mode at the mouse position: the animation at its hot spot in
    // mode 1, beside the arrow at 0.7 scale in mode 4 when the icon is on; nothing
    // in the other modes or without an animation.
    void Draw(int mode, float x, float y);

    // Only mode 4 reads it; the game sets it for the cursors it uses there.
    bool mShowIcon = false;
    // A resource of the resource-script manager: not owned.
    oakAnimation* mAnimation = nullptr;
    // Null is the system arrow.
    oakCursor mSystemCursor = nullptr;
    std::string mName;
};

}  // namespace Tarrock
