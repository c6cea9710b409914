#include "backend/os/clipboard.h"

#include <SDL.h>

namespace backend::os {

bool GetClipboardText(std::string& text) {
    // Without a video subsystem there is no clipboard to ask.
    if (!SDL_WasInit(SDL_INIT_VIDEO) || !SDL_HasClipboardText()) return false;
    char* data = SDL_GetClipboardText();
    if (!data) return false;
    const bool any = data[0] != '\0';
    if (any) text = data;
    SDL_free(data);
    return any;
}

}  // namespace backend::os
