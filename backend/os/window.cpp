#include "backend/os/window.h"

#include <SDL.h>

namespace backend::os {
namespace {

std::string gLastError;

bool AltHeld() { return (SDL_GetModState() & KMOD_ALT) != 0; }

}  // namespace

const std::string& Window::LastError() { return gLastError; }

bool InitVideo() {
    if (SDL_WasInit(SDL_INIT_VIDEO)) return true;
    // Closing the window is a close command for the core to answer, not a request to quit.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        gLastError = SDL_GetError();
        return false;
    }
    return true;
}

void PrimaryDisplaySize(int* width, int* height) {
    SDL_DisplayMode mode;
    if (InitVideo() && SDL_GetDesktopDisplayMode(0, &mode) == 0) {
        *width = mode.w;
        *height = mode.h;
    } else {
        *width = 1024;
        *height = 768;
    }
}

Window* Window::Create(const WindowDesc& desc) {
    if (!InitVideo()) return nullptr;
    Uint32 flags = SDL_WINDOW_SHOWN;
    if (desc.openGL) {
        flags |= SDL_WINDOW_OPENGL;
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
        SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    }
    if (desc.fullscreen) flags |= SDL_WINDOW_FULLSCREEN;
    int w = desc.width > 0 ? desc.width : 1;
    int h = desc.height > 0 ? desc.height : 1;
    SDL_Window* sw = SDL_CreateWindow(desc.titleUtf8.c_str(), desc.x, desc.y, w, h, flags);
    if (!sw) {
        gLastError = SDL_GetError();
        return nullptr;
    }
    Window* win = new Window(sw);
    Message create;
    create.type = MsgType::Create;
    win->PostMessage(create);
    return win;
}

Window::Window(SDL_Window* w) : mWindow(w), mId(SDL_GetWindowID(w)) {}

Window::~Window() {
    if (mWindow) SDL_DestroyWindow(mWindow);
}

void Window::SetTitle(const std::string& titleUtf8) { SDL_SetWindowTitle(mWindow, titleUtf8.c_str()); }

void Window::SetClientSize(int width, int height) { SDL_SetWindowSize(mWindow, width, height); }

void Window::SetPosition(int x, int y) { SDL_SetWindowPosition(mWindow, x, y); }

void Window::SetFullscreen(bool fullscreen) {
    SDL_SetWindowFullscreen(mWindow, fullscreen ? SDL_WINDOW_FULLSCREEN : 0);
}

void Window::GetClientSize(int* width, int* height) const { SDL_GetWindowSize(mWindow, width, height); }

void Window::Focus() { SDL_RaiseWindow(mWindow); }

void Window::Hide() { SDL_HideWindow(mWindow); }

void Window::Minimize() { SDL_MinimizeWindow(mWindow); }

bool Window::GetMouseState(int* x, int* y) const {
    SDL_GetMouseState(x, y);
    return SDL_GetMouseFocus() == mWindow;
}

void Window::WarpMouse(int x, int y) { SDL_WarpMouseInWindow(mWindow, x, y); }

void Window::ShowSystemCursor(bool show) { SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE); }

void Window::PostMessage(const Message& msg) { mQueue.push_back(msg); }

void Window::PostQuit(int code) {
    Message m;
    m.type = MsgType::Quit;
    m.code = code;
    mQueue.push_back(m);
}

bool Window::PeekMessage(Message& out) {
    if (mQueue.empty()) {
        SDL_Event e;
        while (mQueue.empty() && SDL_PollEvent(&e)) Translate(e);
    }
    if (mQueue.empty()) return false;
    out = mQueue.front();
    mQueue.pop_front();
    return true;
}

void Window::Translate(const SDL_Event& e) {
    Message m;
    switch (e.type) {
    case SDL_QUIT:  // a signal or the session asking the program to end
        m.type = MsgType::SysCommandClose;
        break;
    case SDL_WINDOWEVENT:
        if (e.window.windowID != mId) return;
        switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
            m.type = MsgType::SysCommandClose;
            break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
        case SDL_WINDOWEVENT_RESTORED:
            m.type = MsgType::Activate;
            m.active = (SDL_GetWindowFlags(mWindow) & SDL_WINDOW_INPUT_FOCUS) != 0 ||
                       e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED;
            if (e.window.event == SDL_WINDOWEVENT_RESTORED) {
                Message size;
                size.type = MsgType::Size;
                SDL_GetWindowSize(mWindow, &size.x, &size.y);
                mQueue.push_back(size);
            }
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            m.type = MsgType::Activate;
            m.active = false;
            break;
        case SDL_WINDOWEVENT_MINIMIZED:
            m.type = MsgType::Activate;
            m.active = false;
            m.minimized = true;
            break;
        case SDL_WINDOWEVENT_EXPOSED:
            m.type = MsgType::Paint;
            break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            m.type = MsgType::Size;
            m.x = e.window.data1;
            m.y = e.window.data2;
            break;
        default:
            return;
        }
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        bool down = e.type == SDL_KEYDOWN;
        bool sys = AltHeld() || e.key.keysym.sym == SDLK_LALT || e.key.keysym.sym == SDLK_RALT;
        m.type = down ? (sys ? MsgType::SysKeyDown : MsgType::KeyDown) : (sys ? MsgType::SysKeyUp : MsgType::KeyUp);
        m.key = VirtualKeyFromSdl(e.key.keysym.sym, e.key.keysym.scancode);
        m.scan = e.key.keysym.scancode;
        m.repeat = e.key.repeat != 0;
        break;
    }
    case SDL_TEXTINPUT: {
        // One message per code point of the UTF-8 text.
        const unsigned char* s = reinterpret_cast<const unsigned char*>(e.text.text);
        while (*s) {
            int cp = *s;
            int extra = 0;
            if (cp >= 0xF0) { cp &= 0x07; extra = 3; }
            else if (cp >= 0xE0) { cp &= 0x0F; extra = 2; }
            else if (cp >= 0xC0) { cp &= 0x1F; extra = 1; }
            ++s;
            for (int i = 0; i < extra && (*s & 0xC0) == 0x80; ++i, ++s) cp = (cp << 6) | (*s & 0x3F);
            Message c;
            c.type = MsgType::Char;
            c.chr = cp;
            mQueue.push_back(c);
        }
        return;
    }
    case SDL_MOUSEMOTION:
        if (e.motion.windowID != mId) return;
        m.type = MsgType::MouseMove;
        m.x = e.motion.x;
        m.y = e.motion.y;
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        if (e.button.windowID != mId) return;
        int b = e.button.button == SDL_BUTTON_LEFT ? 1 : e.button.button == SDL_BUTTON_RIGHT ? 2
              : e.button.button == SDL_BUTTON_MIDDLE ? 4 : 0;
        if (!b) return;
        if (e.type == SDL_MOUSEBUTTONDOWN)
            m.type = (e.button.clicks >= 2 && e.button.clicks % 2 == 0) ? MsgType::ButtonDblClk : MsgType::ButtonDown;
        else
            m.type = MsgType::ButtonUp;
        m.button = b;
        m.x = e.button.x;
        m.y = e.button.y;
        break;
    }
    case SDL_MOUSEWHEEL: {
        if (e.wheel.windowID != mId) return;
        m.type = MsgType::MouseWheel;
        int dy = e.wheel.y;
        if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) dy = -dy;
        m.wheelDelta = dy * 120;
        int gx = 0, gy = 0;
        SDL_GetGlobalMouseState(&gx, &gy);
        m.x = gx;
        m.y = gy;
        break;
    }
    default:
        return;
    }
    mQueue.push_back(m);
}

int VirtualKeyFromSdl(int sdlKeycode, int sdlScancode) {
    if (sdlKeycode >= SDLK_a && sdlKeycode <= SDLK_z) return 'A' + (sdlKeycode - SDLK_a);
    if (sdlKeycode >= SDLK_0 && sdlKeycode <= SDLK_9) return '0' + (sdlKeycode - SDLK_0);
    if (sdlKeycode >= SDLK_F1 && sdlKeycode <= SDLK_F12) return 0x70 + (sdlKeycode - SDLK_F1);
    switch (sdlKeycode) {
    case SDLK_BACKSPACE: return 0x08;
    case SDLK_TAB: return 0x09;
    case SDLK_RETURN: case SDLK_KP_ENTER: return 0x0D;
    case SDLK_LSHIFT: case SDLK_RSHIFT: return 0x10;
    case SDLK_LCTRL: case SDLK_RCTRL: return 0x11;
    case SDLK_LALT: case SDLK_RALT: return 0x12;
    case SDLK_PAUSE: return 0x13;
    case SDLK_CAPSLOCK: return 0x14;
    case SDLK_ESCAPE: return 0x1B;
    case SDLK_SPACE: return 0x20;
    case SDLK_PAGEUP: return 0x21;
    case SDLK_PAGEDOWN: return 0x22;
    case SDLK_END: return 0x23;
    case SDLK_HOME: return 0x24;
    case SDLK_LEFT: return 0x25;
    case SDLK_UP: return 0x26;
    case SDLK_RIGHT: return 0x27;
    case SDLK_DOWN: return 0x28;
    case SDLK_INSERT: return 0x2D;
    case SDLK_DELETE: return 0x2E;
    case SDLK_LGUI: return 0x5B;
    case SDLK_RGUI: return 0x5C;
    case SDLK_APPLICATION: return 0x5D;
    case SDLK_KP_0: return 0x60;
    case SDLK_KP_1: return 0x61;
    case SDLK_KP_2: return 0x62;
    case SDLK_KP_3: return 0x63;
    case SDLK_KP_4: return 0x64;
    case SDLK_KP_5: return 0x65;
    case SDLK_KP_6: return 0x66;
    case SDLK_KP_7: return 0x67;
    case SDLK_KP_8: return 0x68;
    case SDLK_KP_9: return 0x69;
    case SDLK_KP_MULTIPLY: return 0x6A;
    case SDLK_KP_PLUS: return 0x6B;
    case SDLK_KP_MINUS: return 0x6D;
    case SDLK_KP_PERIOD: return 0x6E;
    case SDLK_KP_DIVIDE: return 0x6F;
    case SDLK_NUMLOCKCLEAR: return 0x90;
    case SDLK_SCROLLLOCK: return 0x91;
    case SDLK_SEMICOLON: return 0xBA;
    case SDLK_EQUALS: return 0xBB;
    case SDLK_COMMA: return 0xBC;
    case SDLK_MINUS: return 0xBD;
    case SDLK_PERIOD: return 0xBE;
    case SDLK_SLASH: return 0xBF;
    case SDLK_BACKQUOTE: return 0xC0;
    case SDLK_LEFTBRACKET: return 0xDB;
    case SDLK_BACKSLASH: return 0xDC;
    case SDLK_RIGHTBRACKET: return 0xDD;
    case SDLK_QUOTE: return 0xDE;
    default: break;
    }
    (void)sdlScancode;
    return 0;
}

}  // namespace backend::os
