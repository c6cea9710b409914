/*
 * Turns SDL's video and input events into the core's Message records, queued per Window.
 * PeekMessage polls SDL only when its queue is empty and hands each event to Translate, which
 * drops events of other windows, maps keys to Windows virtual-key codes through a table built on
 * first use, and pairs each key-down with the text-input event SDL queues right behind it.
 * InitVideo starts SDL's video once and refuses the invisible fallback drivers; Create calls it,
 * and every failure leaves its reason in one file-wide string that LastError returns. Free
 * functions answer held-key, modifier and display-size questions without needing a Window.
 */
#include "backend/os/window.h"

#include <SDL.h>
#include <SDL_image.h>
#include <utf8.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "backend/os/files.h"

namespace backend::os {
namespace {

// Shared by InitVideo and every window: each failure overwrites it, and a success leaves the
// previous text in place.
std::string gLastError;

// Null and the empty string both count as unset.
bool IsSet(const char* value) { return value && *value; }

// The drivers that show nothing: a window there is seen by nobody.
bool IsInvisibleDriver(const char* driver) {
    return driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
}

// Defined further down beside the key table; Translate and IsVirtualKeyHeld both map presses
// through it.
int VirtualKeyOfPress(int sdlKeycode, int sdlScancode, int sdlMods);

}  // namespace

const std::string& Window::LastError() { return gLastError; }

bool InitVideo() {
    // After a success later calls return at once; after a failure the hints and the start are all
    // tried again.
    if (SDL_WasInit(SDL_INIT_VIDEO)) return true;
    // Closing the window is a close command for the core to answer, not a request to quit.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    // Lets the click that activates the window also reach it as a button event.
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    // SDL reads the hint from the environment too: a driver asked for by name (the
    // tests' offscreen one, the virtual display's) is taken as it is.
    const bool asked = IsSet(SDL_GetHint(SDL_HINT_VIDEODRIVER));
    // Read only to choose the message: with no driver asked for and neither variable set, a failed
    // start is reported as no display.
    const bool displayNamed = IsSet(std::getenv("DISPLAY")) || IsSet(std::getenv("WAYLAND_DISPLAY"));
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        gLastError = (!asked && !displayNamed) ? kNoDisplayText
                                               : std::string("cannot start SDL's video: ") + SDL_GetError();
        return false;
    }
    // Left to itself without a display, SDL falls back to a driver that shows nothing,
    // and the program would run unseen for ever.
    if (!asked && IsInvisibleDriver(SDL_GetCurrentVideoDriver())) {
        // Shut down again so the subsystem counts as uninitialised and a later call retries from
        // the start.
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        gLastError = kNoDisplayText;
        return false;
    }
    return true;
}

void MinimizeWindow(SDL_Window* window) {
    if (window) SDL_MinimizeWindow(window);
}

bool PointerInClientArea(SDL_Window* window) {
    if (!window) return false;
    int gx = 0, gy = 0, left = 0, top = 0, w = 0, h = 0;
    // Compared in screen coordinates with exclusive right and bottom edges: a window at left 100,
    // width 200 holds x 299 but not x 300.
    SDL_GetGlobalMouseState(&gx, &gy);
    SDL_GetWindowPosition(window, &left, &top);
    SDL_GetWindowSize(window, &w, &h);
    return gx >= left && gy >= top && gx < left + w && gy < top + h;
}

void RefreshCursor() {
    // SDL_SetCursor with null redraws the current cursor; the guard keeps it from running before
    // video is started.
    if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_SetCursor(nullptr);
}

void PrimaryDisplaySize(int* width, int* height) {
    SDL_DisplayMode mode;
    // Starts video if needed; when that fails, or display 0 reports no desktop mode, 1024x768 is
    // given instead.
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
        // A 3.3 core-profile, double-buffered context with 24-bit depth and 8-bit stencil; these
        // attributes are SDL-wide and must precede window creation.
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
        SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    }
    if (desc.fullscreen) flags |= SDL_WINDOW_FULLSCREEN;
    // A size of zero or below becomes 1, so a WindowDesc left at its defaults still makes a 1x1
    // window.
    int w = desc.width > 0 ? desc.width : 1;
    int h = desc.height > 0 ? desc.height : 1;
    SDL_Window* sw = SDL_CreateWindow(desc.titleUtf8.c_str(), desc.x, desc.y, w, h, flags);
    if (!sw) {
        gLastError = SDL_GetError();
        return nullptr;
    }
    // The constructor is private, so Create is the one way to obtain a Window; from here it
    // destroys sw in its destructor.
    Window* win = new Window(sw);
    Message create;
    create.type = MsgType::Create;
    // Queued before any SDL event is polled, so Create is the first message PeekMessage returns.
    win->PostMessage(create);
    return win;
}

Window::Window(SDL_Window* w)
    : mWindow(w), mId(SDL_GetWindowID(w)), mHasFocus((SDL_GetWindowFlags(w) & SDL_WINDOW_INPUT_FOCUS) != 0) {}

Window::~Window() {
    if (mWindow) SDL_DestroyWindow(mWindow);
}

void Window::SetTitle(const std::string& titleUtf8) { SDL_SetWindowTitle(mWindow, titleUtf8.c_str()); }

bool Window::SetIconFromFile(const std::string& path) {
    // Read as IMG_Load would, the type hinted by the extension, but only from a regular
    // file: a pipe or device in the icon's place is refused at once.
    FileBlock bytes;
    // A file over INT_MAX bytes is refused because SDL_RWFromConstMem takes an int size.
    if (!ReadRegularFile(path, &bytes) || bytes.size() > static_cast<std::size_t>(INT_MAX)) return false;
    // The RWops reads straight from bytes, which outlives it; passing 1 to IMG_LoadTyped_RW has it
    // free the RWops itself.
    SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    if (!rw) return false;
    // The text after the last dot is the type hint; a path with no dot passes no hint at all.
    const char* ext = std::strrchr(path.c_str(), '.');
    SDL_Surface* icon = IMG_LoadTyped_RW(rw, 1, ext ? ext + 1 : nullptr);
    if (!icon) return false;
    // Only pictures from 1x1 up to 512x512 become the icon; a larger one returns false and leaves
    // the icon unchanged.
    const bool fits = icon->w > 0 && icon->h > 0 && icon->w <= 512 && icon->h <= 512;
    if (fits) SDL_SetWindowIcon(mWindow, icon);
    SDL_FreeSurface(icon);
    return fits;
}

void Window::SetClientSize(int width, int height) { SDL_SetWindowSize(mWindow, width, height); }

void Window::SetPosition(int x, int y) { SDL_SetWindowPosition(mWindow, x, y); }

void Window::SetFullscreen(bool fullscreen) {
    SDL_SetWindowFullscreen(mWindow, fullscreen ? SDL_WINDOW_FULLSCREEN : 0);
}

bool Window::EnterFullscreen(int width, int height) {
    // The closest mode is accepted only at exactly the asked size: asking 800x600 and being
    // offered 1024x768 reuses the desktop mode relabelled 800x600, keeping its format and refresh
    // rate.
    SDL_DisplayMode want{};
    want.w = width;
    want.h = height;
    SDL_DisplayMode mode;
    if (!SDL_GetClosestDisplayMode(0, &want, &mode) || mode.w != width || mode.h != height) {
        // No such mode: keep the desktop's, sized as asked, where the driver lists none.
        if (SDL_GetDesktopDisplayMode(0, &mode) != 0) return false;
        mode.w = width;
        mode.h = height;
    }
    // Size, position, mode, then full screen: a failing step returns false with the earlier steps
    // still in effect.
    SDL_SetWindowSize(mWindow, width, height);
    // A desktop without a window manager leaves a full-screen window where it was.
    SDL_Rect bounds;
    if (SDL_GetDisplayBounds(0, &bounds) == 0) SDL_SetWindowPosition(mWindow, bounds.x, bounds.y);
    if (SDL_SetWindowDisplayMode(mWindow, &mode) != 0) return false;
    return SDL_SetWindowFullscreen(mWindow, SDL_WINDOW_FULLSCREEN) == 0;
}

bool Window::LeaveFullscreen(int x, int y, int width, int height) {
    // If leaving full screen fails nothing else changes; otherwise size then position are
    // restored.
    if (SDL_SetWindowFullscreen(mWindow, 0) != 0) return false;
    SDL_SetWindowSize(mWindow, width, height);
    SDL_SetWindowPosition(mWindow, x, y);
    return true;
}

void Window::GetPosition(int* x, int* y) const { SDL_GetWindowPosition(mWindow, x, y); }

void Window::GetClientSize(int* width, int* height) const { SDL_GetWindowSize(mWindow, width, height); }

void Window::Focus() { SDL_RaiseWindow(mWindow); }

void Window::Hide() { SDL_HideWindow(mWindow); }

void Window::Minimize() { SDL_MinimizeWindow(mWindow); }

bool Window::GetMouseState(int* x, int* y) const {
    SDL_GetMouseState(x, y);
    // SDL reports coordinates relative to whichever window holds the mouse focus, so they are this
    // window's only when it returns true.
    return SDL_GetMouseFocus() == mWindow;
}

void Window::GetCursorClientPos(int* x, int* y) const {
    // With the mouse focus here SDL's window-relative position is used; otherwise the global one
    // is shifted, which can fall outside the client area, e.g. screen x 50 over a window at 100
    // gives -50.
    if (SDL_GetMouseFocus() == mWindow) {
        SDL_GetMouseState(x, y);
        return;
    }
    SDL_GetGlobalMouseState(x, y);
    ScreenToClient(x, y);
}

void Window::ScreenToClient(int* x, int* y) const {
    int left = 0, top = 0;
    // Shifts in place by the window's origin: screen (300, 250) over a window at (100, 50) becomes
    // (200, 200).
    SDL_GetWindowPosition(mWindow, &left, &top);
    *x -= left;
    *y -= top;
}

void Window::WarpMouse(int x, int y) { SDL_WarpMouseInWindow(mWindow, x, y); }

// SDL's cursor visibility is process-wide, not tied to this window.
void Window::ShowSystemCursor(bool show) { SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE); }

void Window::SetCursor(void* cursor) {
    // Null picks SDL's default cursor, since passing null to SDL_SetCursor would only redraw the
    // current one.
    SDL_SetCursor(cursor ? static_cast<SDL_Cursor*>(cursor) : SDL_GetDefaultCursor());
}

void Window::CaptureMouse(bool capture) {
    // Not every video driver can capture; without it the release outside the window
    // simply arrives late, as the core already allows for.
    SDL_CaptureMouse(capture ? SDL_TRUE : SDL_FALSE);
}

void Window::PostMessage(const Message& msg) { mQueue.push_back(msg); }

void Window::PostQuit(int code) {
    // Goes behind anything already queued, so pending messages are still delivered first.
    Message m;
    m.type = MsgType::Quit;
    m.code = code;
    mQueue.push_back(m);
}

bool Window::PeekMessage(Message& out) {
    if (mQueue.empty()) {
        // Polls only until one event yields a message; events for other windows or of ignored
        // kinds are consumed and lost here.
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
    // Mapped to the same close command as the close button, so the core decides whether to end.
    case SDL_QUIT:  // a signal or the session asking the program to end
        m.type = MsgType::SysCommandClose;
        break;
    case SDL_WINDOWEVENT:
        // SDL's event queue is shared by the process, so an event for another window is dropped
        // for good.
        if (e.window.windowID != mId) return;
        switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
            m.type = MsgType::SysCommandClose;
            break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
        case SDL_WINDOWEVENT_RESTORED:
            if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) mHasFocus = true;
            m.type = MsgType::Activate;
            // A restore reports active only if the window holds input focus at that moment; a
            // focus gain is always active.
            m.active = (SDL_GetWindowFlags(mWindow) & SDL_WINDOW_INPUT_FOCUS) != 0 ||
                       e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED;
            if (e.window.event == SDL_WINDOWEVENT_RESTORED) {
                Message size;
                size.type = MsgType::Size;
                SDL_GetWindowSize(mWindow, &size.x, &size.y);
                // Queued ahead of the Activate pushed below, carrying the client size read now
                // rather than from the event.
                mQueue.push_back(size);
            }
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            mHasFocus = false;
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
            // Moves, shows, hides and other window events yield no message.
            return;
        }
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        bool down = e.type == SDL_KEYDOWN;
        const SDL_Keysym& ks = e.key.keysym;
        // The Alt keys count as system keys themselves, so pressing and releasing Alt alone gives
        // SysKeyDown then SysKeyUp even once the Alt bit has cleared.
        bool sys = (ks.mod & KMOD_ALT) != 0 || ks.sym == SDLK_LALT || ks.sym == SDLK_RALT;
        m.type = down ? (sys ? MsgType::SysKeyDown : MsgType::KeyDown) : (sys ? MsgType::SysKeyUp : MsgType::KeyUp);
        m.key = VirtualKeyOfPress(ks.sym, ks.scancode, ks.mod);
        m.scan = ks.scancode;
        m.repeat = e.key.repeat != 0;
        m.mods = KeyModsFromSdl(ks.mod);
        if (down) {
            // May pull the text-input event that follows off SDL's queue.
            m.chr = TakeKeyCharacter(e);
            // Stored by scan code so the key-up reports the same character whatever the modifiers
            // are by then; each repeat overwrites it.
            mKeyChars[ks.scancode] = m.chr;
        } else {
            // A key-up with no recorded press keeps chr at 0.
            auto it = mKeyChars.find(ks.scancode);
            if (it != mKeyChars.end()) {
                m.chr = it->second;
                mKeyChars.erase(it);
            }
        }
        break;
    }
    case SDL_TEXTINPUT:
        // Text that no key press took (an input method's commit): the game reads
        // characters from key events only.
        return;
    case SDL_MOUSEMOTION:
        if (e.motion.windowID != mId) return;
        m.type = MsgType::MouseMove;
        m.mods = KeyModsFromSdl(SDL_GetModState());
        m.x = e.motion.x;
        m.y = e.motion.y;
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        if (e.button.windowID != mId) return;
        // Only left, right and middle are reported, as 1, 2 and 4; any other button returns
        // without a message.
        int b = e.button.button == SDL_BUTTON_LEFT ? 1 : e.button.button == SDL_BUTTON_RIGHT ? 2
              : e.button.button == SDL_BUTTON_MIDDLE ? 4 : 0;
        if (!b) return;
        if (e.type == SDL_MOUSEBUTTONDOWN)
            m.type = (e.button.clicks >= 2 && e.button.clicks % 2 == 0) ? MsgType::ButtonDblClk : MsgType::ButtonDown;
        else
            m.type = MsgType::ButtonUp;
        m.button = b;
        m.mods = KeyModsFromSdl(SDL_GetModState());
        m.x = e.button.x;
        m.y = e.button.y;
        break;
    }
    case SDL_MOUSEWHEEL: {
        if (e.wheel.windowID != mId) return;
        // A sideways tilt or swipe is no turn of the wheel: the game never hears of it.
        if (e.wheel.y == 0 && e.wheel.preciseY == 0.0f) return;
        m.type = MsgType::MouseWheel;
        // Whole notches only, so a fractional preciseY with y at 0 gives a wheelDelta of 0; a
        // flipped direction is negated, and 2 notches give 240.
        int dy = e.wheel.y;
        if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) dy = -dy;
        m.wheelDelta = dy * 120;
        m.mods = KeyModsFromSdl(SDL_GetModState());
        int gx = 0, gy = 0;
        // Screen coordinates from the global pointer, not the event's own position.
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

namespace {

// One row per key: its SDL scan code, the SDL key code it has on a US layout, and
// its Windows virtual-key code.
struct KeyRow {
    int scancode;
    int keycode;
    int vk;
};

const std::vector<KeyRow>& KeyTable() {
    // Built on first use and kept for the process; left and right modifiers share one code, as do
    // Return and keypad Enter, so the virtual key cannot tell them apart.
    static const std::vector<KeyRow> table = [] {
        std::vector<KeyRow> t = {
            {SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, 0x08},
            {SDL_SCANCODE_TAB, SDLK_TAB, 0x09},
            {SDL_SCANCODE_CLEAR, SDLK_CLEAR, 0x0C},
            {SDL_SCANCODE_RETURN, SDLK_RETURN, 0x0D},
            {SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, 0x0D},
            {SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, 0x10},
            {SDL_SCANCODE_RSHIFT, SDLK_RSHIFT, 0x10},
            {SDL_SCANCODE_LCTRL, SDLK_LCTRL, 0x11},
            {SDL_SCANCODE_RCTRL, SDLK_RCTRL, 0x11},
            {SDL_SCANCODE_LALT, SDLK_LALT, 0x12},
            {SDL_SCANCODE_RALT, SDLK_RALT, 0x12},
            {SDL_SCANCODE_PAUSE, SDLK_PAUSE, 0x13},
            {SDL_SCANCODE_CAPSLOCK, SDLK_CAPSLOCK, 0x14},
            {SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, 0x1B},
            {SDL_SCANCODE_SPACE, SDLK_SPACE, 0x20},
            {SDL_SCANCODE_PAGEUP, SDLK_PAGEUP, 0x21},
            {SDL_SCANCODE_PAGEDOWN, SDLK_PAGEDOWN, 0x22},
            {SDL_SCANCODE_END, SDLK_END, 0x23},
            {SDL_SCANCODE_HOME, SDLK_HOME, 0x24},
            {SDL_SCANCODE_LEFT, SDLK_LEFT, 0x25},
            {SDL_SCANCODE_UP, SDLK_UP, 0x26},
            {SDL_SCANCODE_RIGHT, SDLK_RIGHT, 0x27},
            {SDL_SCANCODE_DOWN, SDLK_DOWN, 0x28},
            {SDL_SCANCODE_SELECT, SDLK_SELECT, 0x29},
            {SDL_SCANCODE_PRINTSCREEN, SDLK_PRINTSCREEN, 0x2C},
            {SDL_SCANCODE_INSERT, SDLK_INSERT, 0x2D},
            {SDL_SCANCODE_DELETE, SDLK_DELETE, 0x2E},
            {SDL_SCANCODE_HELP, SDLK_HELP, 0x2F},
            {SDL_SCANCODE_LGUI, SDLK_LGUI, 0x5B},
            {SDL_SCANCODE_RGUI, SDLK_RGUI, 0x5C},
            {SDL_SCANCODE_APPLICATION, SDLK_APPLICATION, 0x5D},
            {SDL_SCANCODE_KP_0, SDLK_KP_0, 0x60},
            {SDL_SCANCODE_KP_MULTIPLY, SDLK_KP_MULTIPLY, 0x6A},
            {SDL_SCANCODE_KP_PLUS, SDLK_KP_PLUS, 0x6B},
            {SDL_SCANCODE_KP_MINUS, SDLK_KP_MINUS, 0x6D},
            {SDL_SCANCODE_KP_PERIOD, SDLK_KP_PERIOD, 0x6E},
            {SDL_SCANCODE_KP_DIVIDE, SDLK_KP_DIVIDE, 0x6F},
            {SDL_SCANCODE_NUMLOCKCLEAR, SDLK_NUMLOCKCLEAR, 0x90},
            {SDL_SCANCODE_SCROLLLOCK, SDLK_SCROLLLOCK, 0x91},
            {SDL_SCANCODE_SEMICOLON, SDLK_SEMICOLON, 0xBA},
            {SDL_SCANCODE_EQUALS, SDLK_EQUALS, 0xBB},
            {SDL_SCANCODE_COMMA, SDLK_COMMA, 0xBC},
            {SDL_SCANCODE_MINUS, SDLK_MINUS, 0xBD},
            {SDL_SCANCODE_PERIOD, SDLK_PERIOD, 0xBE},
            {SDL_SCANCODE_SLASH, SDLK_SLASH, 0xBF},
            {SDL_SCANCODE_GRAVE, SDLK_BACKQUOTE, 0xC0},
            {SDL_SCANCODE_LEFTBRACKET, SDLK_LEFTBRACKET, 0xDB},
            {SDL_SCANCODE_BACKSLASH, SDLK_BACKSLASH, 0xDC},
            {SDL_SCANCODE_RIGHTBRACKET, SDLK_RIGHTBRACKET, 0xDD},
            {SDL_SCANCODE_APOSTROPHE, SDLK_QUOTE, 0xDE},
            {SDL_SCANCODE_NONUSBACKSLASH, SDLK_LESS, 0xE2},
        };
        // Runs with consecutive codes in both SDL and Windows: i = 2 gives SDL_SCANCODE_C, SDLK_c
        // and 'C'.
        for (int i = 0; i < 26; ++i) t.push_back({SDL_SCANCODE_A + i, SDLK_a + i, 'A' + i});
        for (int i = 0; i < 9; ++i) t.push_back({SDL_SCANCODE_1 + i, SDLK_1 + i, '1' + i});
        // SDL numbers 0 after 9 but Windows puts '0' before '1', so it cannot join the run.
        t.push_back({SDL_SCANCODE_0, SDLK_0, '0'});
        for (int i = 0; i < 12; ++i) t.push_back({SDL_SCANCODE_F1 + i, SDLK_F1 + i, 0x70 + i});
        // F13 to F24 continue at 0x7C, just after F12's 0x7B.
        for (int i = 0; i < 12; ++i) t.push_back({SDL_SCANCODE_F13 + i, SDLK_F13 + i, 0x7C + i});
        for (int i = 0; i < 9; ++i) t.push_back({SDL_SCANCODE_KP_1 + i, SDLK_KP_1 + i, 0x61 + i});
        return t;
    }();
    return table;
}

// With Num Lock off, the keypad's digits and point are the navigation keys printed
// on them, and Windows reports them as such; 0 for every other key.
int KeypadNavigationKey(int scancode) {
    switch (scancode) {
    case SDL_SCANCODE_KP_0: return 0x2D;
    case SDL_SCANCODE_KP_1: return 0x23;
    case SDL_SCANCODE_KP_2: return 0x28;
    case SDL_SCANCODE_KP_3: return 0x22;
    case SDL_SCANCODE_KP_4: return 0x25;
    case SDL_SCANCODE_KP_5: return 0x0C;
    case SDL_SCANCODE_KP_6: return 0x27;
    case SDL_SCANCODE_KP_7: return 0x24;
    case SDL_SCANCODE_KP_8: return 0x26;
    case SDL_SCANCODE_KP_9: return 0x21;
    case SDL_SCANCODE_KP_PERIOD: return 0x2E;
    default: return 0;
    }
}

// The virtual key of a key press under the given SDL modifier state.
int VirtualKeyOfPress(int sdlKeycode, int sdlScancode, int sdlMods) {
    // With Num Lock off, keypad keys take their navigation code first (keypad 8 gives 0x26, the Up
    // arrow's code); otherwise the general lookup decides.
    if (!(sdlMods & KMOD_NUM))
        if (int nav = KeypadNavigationKey(sdlScancode)) return nav;
    return VirtualKeyFromSdl(sdlKeycode, sdlScancode);
}

}  // namespace

int Window::TakeKeyCharacter(const SDL_Event& keyDown) {
    const SDL_Keysym& ks = keyDown.key.keysym;
    int chr = 0;
    // With Alt also held, no control character is made.
    bool ctrlOnly = (ks.mod & KMOD_CTRL) && !(ks.mod & KMOD_ALT);
    // Ctrl with a letter key types its control character on every layout, Latin or not.
    int vk = VirtualKeyFromSdl(ks.sym, ks.scancode);
    // Ctrl+C, for one: vk 'C' gives 1 + 2 = 3.
    if (ctrlOnly && vk >= 'A' && vk <= 'Z') chr = 1 + (vk - 'A');
    else if (ks.sym == SDLK_BACKSPACE) chr = 8;
    else if (ks.sym == SDLK_TAB) chr = 9;
    else if (ks.sym == SDLK_RETURN || ks.sym == SDLK_KP_ENTER) chr = 13;
    else if (ks.sym == SDLK_ESCAPE) chr = 27;

    // SDL sends the typed text as its own event right behind the key press.
    SDL_Event next;
    // Only the very next event is examined; if it is something else, a later text-input event is
    // left for Translate, which drops it.
    if (SDL_PeepEvents(&next, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) != 1 || next.type != SDL_TEXTINPUT)
        return chr;
    // Consumed even when a control character is already chosen, and that character then wins over
    // the text.
    SDL_PeepEvents(&next, 1, SDL_GETEVENT, SDL_TEXTINPUT, SDL_TEXTINPUT);
    if (chr) return chr;
    // One character per key press; further ones (a composed sequence) have no key to ride on.
    std::string text = utf8::replace_invalid(std::string(next.text.text));
    if (text.empty()) return 0;
    std::string::iterator it = text.begin();
    // The first code point only: bytes C3 A9 give 0xE9.
    return static_cast<int>(utf8::next(it, text.end()));
}

int VirtualKeyFromSdl(int sdlKeycode, int sdlScancode) {
    // The key code first: letters and punctuation then follow the layout, as Windows'
    // codes do. Keys whose code is no US character (a Cyrillic layout, the digit row
    // of a French one) fall back to their position.
    const std::vector<KeyRow>& table = KeyTable();
    // An unknown key code goes straight to the position lookup.
    if (sdlKeycode != SDLK_UNKNOWN)
        for (const KeyRow& r : table)
            if (r.keycode == sdlKeycode) return r.vk;
    // A key code absent from the table falls back to the key's US position: SDL_SCANCODE_Q gives
    // 'Q' on any layout.
    for (const KeyRow& r : table)
        if (r.scancode == sdlScancode) return r.vk;
    return 0;
}

bool IsVirtualKeyHeld(int vk) {
    // 1, 2 and 4 are the mouse buttons, as in Message::button.
    if (vk == 1 || vk == 2 || vk == 4) {
        Uint32 buttons = SDL_GetMouseState(nullptr, nullptr);
        int button = vk == 1 ? SDL_BUTTON_LEFT : vk == 2 ? SDL_BUTTON_RIGHT : SDL_BUTTON_MIDDLE;
        return (buttons & SDL_BUTTON(button)) != 0;
    }
    if (vk <= 0) return false;
    int count = 0;
    const Uint8* state = SDL_GetKeyboardState(&count);
    int mods = SDL_GetModState();
    // Each held scan code goes through the same rule as a press under the current modifiers, so
    // Num Lock decides whether a held keypad 8 counts as 8 or as Up; the whole keyboard array is
    // walked each call.
    for (int sc = 0; sc < count; ++sc)
        if (state[sc] && VirtualKeyOfPress(SDL_GetKeyFromScancode(static_cast<SDL_Scancode>(sc)), sc, mods) == vk)
            return true;
    return false;
}

int KeyModsFromSdl(int sdlMods) {
    int mods = 0;
    // Either side's key sets the bit: right Ctrl with Caps Lock on gives MOD_CTRL | MOD_CAPSLOCK =
    // 10.
    if (sdlMods & KMOD_SHIFT) mods |= MOD_SHIFT;
    if (sdlMods & KMOD_CTRL) mods |= MOD_CTRL;
    if (sdlMods & KMOD_ALT) mods |= MOD_ALT;
    if (sdlMods & KMOD_CAPS) mods |= MOD_CAPSLOCK;
    if (sdlMods & KMOD_SCROLL) mods |= MOD_SCROLLLOCK;
    if (sdlMods & KMOD_NUM) mods |= MOD_NUMLOCK;
    return mods;
}

}  // namespace backend::os
