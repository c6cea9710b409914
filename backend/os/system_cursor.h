// The desktop's own cursor shapes, standing in for the cursors a Windows program
// carries among its resources.
#pragma once

namespace backend::os {

enum class SystemCursorShape { Arrow, Hand, Crosshair, SizeWE, SizeNS, SizeNESW, SizeNWSE };

// A cursor of that shape for the window system, null without a video system. The
// video system frees it when it closes, so callers never free it themselves.
void* CreateSystemCursor(SystemCursorShape shape);

}  // namespace backend::os
