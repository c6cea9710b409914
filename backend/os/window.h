// The engine window over SDL2. SDL's events come out as the window messages the
// core's window procedure handles; the core never sees an SDL event.
#pragma once

#include <cstdint>
#include <deque>
#include <string>

struct SDL_Window;
union SDL_Event;

namespace backend::os {

enum class MsgType {
    Create,
    Destroy,
    Size,         // restored / resized client area
    Activate,     // active, minimized
    Paint,
    KeyDown,      // key, scan, repeat, chr
    KeyUp,        // key, scan
    SysKeyDown,   // a key pressed while Alt is held
    SysKeyUp,
    Char,         // text input that follows a key press (chr)
    SysCommandClose,
    MouseMove,    // x, y: client coordinates
    ButtonDown,   // button: 1 left, 2 right, 4 middle; x, y
    ButtonUp,
    ButtonDblClk,
    MouseWheel,   // wheelDelta in 1/120 notches, x, y: screen coordinates
    SessionChange,  // sessionEvent: 7 lock, 8 unlock
    Quit,         // code
};

struct Message {
    MsgType type = MsgType::Paint;
    int key = 0;          // Windows virtual-key code
    int scan = 0;         // hardware scan code
    bool repeat = false;  // key auto-repeat
    int chr = 0;          // character code point (Char messages)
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
    void WarpMouse(int x, int y);
    void ShowSystemCursor(bool show);

    static const std::string& LastError();

private:
    explicit Window(SDL_Window* w);
    void Translate(const ::SDL_Event& e);

    SDL_Window* mWindow = nullptr;
    std::uint32_t mId = 0;
    std::deque<Message> mQueue;
};

// Brings up SDL's video subsystem once per process; false with the reason in
// Window::LastError() when no video driver works.
bool InitVideo();

// Windows virtual-key code for an SDL key, 0 when it has none.
int VirtualKeyFromSdl(int sdlKeycode, int sdlScancode);

// The size of the primary display, in pixels.
void PrimaryDisplaySize(int* width, int* height);

}  // namespace backend::os
