/*
 * Turns the program's cursor shapes into SDL system cursors, giving null until SDL's video
 * subsystem is initialised.
 */
#include "backend/os/system_cursor.h"

#include <SDL.h>

namespace backend::os {

void* CreateSystemCursor(SystemCursorShape shape) {
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return nullptr;
    // Arrow is the starting id, so a shape value outside the listed cases still yields an arrow
    // cursor.
    SDL_SystemCursor id = SDL_SYSTEM_CURSOR_ARROW;
    switch (shape) {
        case SystemCursorShape::Arrow: id = SDL_SYSTEM_CURSOR_ARROW; break;
        case SystemCursorShape::Hand: id = SDL_SYSTEM_CURSOR_HAND; break;
        case SystemCursorShape::Crosshair: id = SDL_SYSTEM_CURSOR_CROSSHAIR; break;
        case SystemCursorShape::SizeWE: id = SDL_SYSTEM_CURSOR_SIZEWE; break;
        case SystemCursorShape::SizeNS: id = SDL_SYSTEM_CURSOR_SIZENS; break;
        case SystemCursorShape::SizeNESW: id = SDL_SYSTEM_CURSOR_SIZENESW; break;
        case SystemCursorShape::SizeNWSE: id = SDL_SYSTEM_CURSOR_SIZENWSE; break;
    }
    return SDL_CreateSystemCursor(id);
}

}  // namespace backend::os
