// The engine window over SDL2. SDL's events come out as the window messages the
// core's window procedure handles; the core never sees an SDL event.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <unordered_map>

struct SDL_Window;
union SDL_Event;

namespace backend::os {

enum class MsgType {
    Create,
    Destroy,
    Size,         // restored / resized client area
    Activate,     // active, minimized
    Paint,
    KeyDown,      // key, scan, repeat, chr, mods
    KeyUp,        // key, scan, chr, mods
    SysKeyDown,   // a key pressed while Alt is held
    SysKeyUp,
    SysCommandClose,
    MouseMove,    // x, y: client coordinates
    ButtonDown,   // button: 1 left, 2 right, 4 middle; x, y
    ButtonUp,
    ButtonDblClk,
    MouseWheel,   // wheelDelta in 1/120 notches, x, y: screen coordinates
    SessionChange,  // sessionEvent: 7 lock, 8 unlock
    Quit,         // code
};

// Modifier bits of Message::mods.
enum KeyMods : int {
    MOD_SHIFT = 1,
    MOD_CTRL = 2,
    MOD_ALT = 4,
    MOD_CAPSLOCK = 8,
    MOD_SCROLLLOCK = 16,
    MOD_NUMLOCK = 32,
};

struct Message {
    MsgType type = MsgType::Paint;
    int key = 0;          // Windows virtual-key code
    int scan = 0;         // hardware scan code
    bool repeat = false;  // key auto-repeat
    int chr = 0;          // the character the key types (Unicode code point), 0 for none
    int mods = 0;         // key and mouse messages: KeyMods held or toggled on at the event
    int button = 0;
    int x = 0, y = 0;
    int wheelDelta = 0;
    bool active = false;
    bool minimized = false;
    int sessionEvent = 0;
    int code = 0;
};

struct WindowDesc {
    std::string titleUtf8;
    int x = 0, y = 0;       // outer position; SDL places the client area there
    int width = 0, height = 0;  // client size
    bool fullscreen = false;
    bool openGL = true;
};

class Window {
public:
    // Creates and shows the window; null with the reason in LastError() on failure.
    static Window* Create(const WindowDesc& desc);
    ~Window();

    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    SDL_Window* Handle() const { return mWindow; }
    std::uint32_t Id() const { return mId; }

    void SetTitle(const std::string& titleUtf8);
    void SetClientSize(int width, int height);
    void SetPosition(int x, int y);
    void SetFullscreen(bool fullscreen);
    // Full screen on the display mode of exactly this size (a real mode change), or
    // back in a window of the given client rectangle; false when the system refused.
    bool EnterFullscreen(int width, int height);
    bool LeaveFullscreen(int x, int y, int width, int height);
    void GetPosition(int* x, int* y) const;
    void GetClientSize(int* width, int* height) const;
    void Focus();
    void Hide();
    void Minimize();

    // Takes one waiting message, translating SDL's events as needed. False when none waits.
    bool PeekMessage(Message& out);
    // Appends a message to this window's queue (the quit message, a destroy notice, ...).
    void PostMessage(const Message& msg);
    void PostQuit(int code);

    // Mouse pointer in client coordinates, and whether it lies over this window.
    bool GetMouseState(int* x, int* y) const;
    // The pointer's position relative to the client area, wherever the pointer is.
    void GetCursorClientPos(int* x, int* y) const;
    void ScreenToClient(int* x, int* y) const;
    void WarpMouse(int x, int y);
    void ShowSystemCursor(bool show);
    // The cursor shown over the client area (an SDL_Cursor*); null is the default arrow.
    void SetCursor(void* cursor);
    // Keeps mouse events coming while a button is held outside the window.
    void CaptureMouse(bool capture);
    // Whether this window has the keyboard focus, as its own focus events told.
    bool IsForeground() const { return mHasFocus; }

    static const std::string& LastError();

private:
    explicit Window(SDL_Window* w);
    void Translate(const ::SDL_Event& e);
    // The character of a key press: the text input that SDL sends right behind it,
    // or the control character the key stands for.
    int TakeKeyCharacter(const ::SDL_Event& keyDown);

    SDL_Window* mWindow = nullptr;
    std::uint32_t mId = 0;
    std::deque<Message> mQueue;
    bool mHasFocus = false;
    // The character each held key typed when it went down, by SDL scan code;
    // its key-up message carries the same one.
    std::unordered_map<int, int> mKeyChars;
};

// What InitVideo says when no display can show a window.
constexpr const char kNoDisplayText[] =
    "no display: set DISPLAY or WAYLAND_DISPLAY, or run scripts/run.sh, which starts a virtual one";

// Brings up SDL's video subsystem once per process; false with the reason in
// Window::LastError() when no video driver works, or when SDL, left to choose,
// found only a driver that shows nothing (no display).
bool InitVideo();

// Windows virtual-key code for an SDL key, 0 when it has none.
int VirtualKeyFromSdl(int sdlKeycode, int sdlScancode);

// Whether the key or mouse button of a Windows virtual-key code is held now.
bool IsVirtualKeyHeld(int vk);

// The KeyMods bits of SDL modifier state.
int KeyModsFromSdl(int sdlMods);

// The engine window as the core hands it out (its OAK_HWND state), for the
// application's few window calls. A null window does nothing and lies under no pointer.
void MinimizeWindow(SDL_Window* window);
// Whether the pointer lies over the window's client area.
bool PointerInClientArea(SDL_Window* window);
// Makes the cursor shape just set show at once, without waiting for the pointer to move.
void RefreshCursor();

// The size of the primary display, in pixels.
void PrimaryDisplaySize(int* width, int* height);

}  // namespace backend::os
