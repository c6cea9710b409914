/*
 * Draws the cursor animation for the display mode: full size at the mouse when animated, offset
 * and scaled down beside the arrow when the icon is on.
 */
#include "Tarrock/Application/Cursor.h"

#include "platform/helpers/oakAnimation.h"

namespace Tarrock {

void CCursor::Draw(int mode, float x, float y) {
    if (!mAnimation) return;
    if (mode == CURSOR_ANIMATED) {
        mAnimation->Render(x, y);
    } else if (mode == CURSOR_ARROW_WITH_ICON && mShowIcon) {
        mAnimation->RenderEx(x + 20.0f, y + 15.0f, 0.0f, 0.7f, 0.7f);
    }
}

}  // namespace Tarrock
