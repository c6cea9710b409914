// The platform core's interface: the one object through which the rest of the
// program reaches the window, the frame loop, graphics, input, timer, ini file,
// resource files and the core's own sound layer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#define OAK_VERSION 0x180

// Handles are ids into the core's tables. They are pointer-sized so that nothing
// that was ever an address on another platform gets cut to 32 bits; 0 is "none".
typedef std::uintptr_t HTEXTURE;
typedef std::uintptr_t HTARGET;
typedef std::uintptr_t HEFFECT;
typedef std::uintptr_t HMUSIC;
typedef std::uintptr_t HSTREAM;
typedef std::uintptr_t HCHANNEL;

// The engine window (an SDL_Window* here); opaque to everyone but the core.
typedef void* oakHwnd;
// A system cursor (an SDL_Cursor* here); null is the default arrow.
typedef void* oakCursor;

typedef bool (*oakCallback)();

// Blend-mode bits
#define BLEND_COLORADD 1
#define BLEND_ALPHABLEND 2
#define BLEND_ZWRITE 4
#define BLEND_CUSTOM 8
#define BLEND_DEFAULT (BLEND_ALPHABLEND)

// Primitive types
#define OAKPRIM_LINES 2
#define OAKPRIM_TRIPLES 3
#define OAKPRIM_QUADS 4

enum oakBoolState {
    OAK_WINDOWED = 1,
    OAK_ZBUFFER = 2,
    OAK_TEXTUREFILTER = 3,
    OAK_USESOUND = 4,
    OAK_DONTSUSPEND = 5,
    OAK_HIDEMOUSE = 6,
    OAK_WIDESCREEN = 8,
    OAK_TEXTURECLAMP = 51,
    OAK_FRAMELIMITER = 52,
    OAK_STENCIL = 53,
};

enum oakFuncState {
    OAK_FRAMEFUNC = 8,
    OAK_RENDERFUNC = 9,
    OAK_FOCUSLOSTFUNC = 10,
    OAK_FOCUSGAINFUNC = 11,
    OAK_GFXRESTOREFUNC = 12,
    OAK_EXITFUNC = 13,
    OAK_MODESWITCHEDFUNC = 14,
    OAK_CANSWITCHMODEFUNC = 53,
    OAK_SESSIONLOCKFUNC = 54,
    OAK_SESSIONUNLOCKFUNC = 55,
};

enum oakHwndState {
    OAK_HWND = 15,
    OAK_HWNDPARENT = 16,
};

enum oakIntState {
    OAK_SCREENWIDTH = 17,
    OAK_SCREENHEIGHT = 18,
    OAK_SCREENBPP = 19,
    OAK_SAMPLERATE = 20,
    OAK_FXVOLUME = 21,
    OAK_MUSVOLUME = 22,
    OAK_STREAMVOLUME = 23,
    OAK_FPS = 24,
    OAK_POWERSTATUS = 25,
    OAK_WIDEWIDTH = 26,
    OAK_WIDEHEIGHT = 27,
    OAK_MINVISIBLEWIDTH = 28,
    OAK_MINVISIBLEHEIGHT = 29,
    OAK_STENCILMODE = 30,
};

enum oakStringState {
    OAK_ICON = 26,
    OAK_TITLE = 27,
    OAK_INIFILE = 28,
    OAK_LOGFILE = 29,
};

#define OAK_FPS_UNLIMITED 0
#define OAK_FPS_VSYNC -1

#define OAKPWR_AC -1
#define OAKPWR_UNSUPPORTED -2

// One vertex as the device takes it.
struct oakVertex {
    float x, y;
    float z;
    std::uint32_t col;
    float tx, ty;
    float tx2, ty2;
};

struct oakTriple {
    oakVertex v[3];
    HTEXTURE tex;
    int blend;
};

struct oakQuad {
    oakVertex v[4];  // top-left, top-right, bottom-right, bottom-left
    HTEXTURE tex;
    int blend;
    HTEXTURE maskTex;
    int maskMode;
    float maskOffsetX, maskOffsetY;
    float maskScaleX, maskScaleY;
    int stencilMode;
    bool clamp;

    void Reset() {
        for (auto& vv : v) vv = oakVertex{};
        tex = 0;
        maskTex = 0;
        maskOffsetX = maskOffsetY = 0.0f;
        maskScaleX = maskScaleY = 1.0f;
        stencilMode = 0;
        clamp = true;
    }
};

struct oakTriangleList {
    std::vector<oakVertex> vertices;
    std::vector<std::uint16_t> indices;
    HTEXTURE tex = 0;
    int blend = BLEND_DEFAULT;
    HTEXTURE maskTex = 0;
    int maskMode = 0;
    float maskOffsetX = 0.0f, maskOffsetY = 0.0f;
    float maskScaleX = 1.0f, maskScaleY = 1.0f;
    int stencilMode = 0;
    bool clamp = false;
};

// Input event types
#define INPUT_KEYDOWN 1
#define INPUT_KEYUP 2
#define INPUT_MBUTTONDOWN 3
#define INPUT_MBUTTONUP 4
#define INPUT_MOUSEMOVE 5
#define INPUT_MOUSEWHEEL 6

// Input event flags
#define OAKINP_SHIFT 1
#define OAKINP_CTRL 2
#define OAKINP_ALT 4
#define OAKINP_CAPSLOCK 8
#define OAKINP_SCROLLLOCK 16
#define OAKINP_NUMLOCK 32
#define OAKINP_REPEAT 64

struct oakInputEvent {
    int type;
    int key;
    int flags;
    int chr;
    int wheel;
    float x;
    float y;
};

class OAK {
public:
    virtual void Release() = 0;

    virtual bool System_Initiate() = 0;
    virtual void System_Shutdown() = 0;
    virtual bool System_Start() = 0;
    virtual const char* System_GetErrorMessage() = 0;
    virtual void System_Log(const char* format, ...)
#if defined(__GNUC__)
        __attribute__((format(printf, 2, 3)))
#endif
        = 0;
    virtual bool System_Launch(const char* url) = 0;
    virtual void System_Snapshot(const char* filename = nullptr) = 0;
    virtual bool System_IsActive() = 0;
    virtual bool Gfx_CheckDeviceLost() = 0;

    virtual void System_SetStateBool(oakBoolState state, bool value) = 0;
    virtual void System_SetStateFunc(oakFuncState state, oakCallback value) = 0;
    virtual void System_SetStateHwnd(oakHwndState state, oakHwnd value) = 0;
    virtual void System_SetStateInt(oakIntState state, int value) = 0;
    // Narrow texts (ini and log paths, icon name) and the wide title.
    virtual void System_SetStateString(oakStringState state, const char* value) = 0;
    virtual void System_SetStateString(oakStringState state, const char16_t* value) = 0;
    virtual bool System_GetStateBool(oakBoolState state) = 0;
    virtual oakCallback System_GetStateFunc(oakFuncState state) = 0;
    virtual oakHwnd System_GetStateHwnd(oakHwndState state) = 0;
    virtual int System_GetStateInt(oakIntState state) = 0;
    virtual const char* System_GetStateString(oakStringState state) = 0;
    virtual const char16_t* System_GetStateWString(oakStringState state) = 0;

    virtual void* Resource_Load(const char* filename, std::uint32_t* size = nullptr) = 0;
    virtual void Resource_Free(void* res) = 0;
    virtual bool Resource_AttachPack(const char* filename, const char* password = nullptr) = 0;
    virtual void Resource_RemovePack(const char* filename) = 0;
    virtual void Resource_RemoveAllPacks() = 0;
    virtual std::string Resource_MakePath(const char* filename = nullptr) = 0;
    virtual const char* Resource_EnumFiles(const char* wildcard = nullptr) = 0;
    virtual const char* Resource_EnumFolders(const char* wildcard = nullptr) = 0;

    virtual void Ini_SetInt(const char* section, const char* name, int value) = 0;
    virtual int Ini_GetInt(const char* section, const char* name, int def_val) = 0;
    virtual void Ini_SetFloat(const char* section, const char* name, float value) = 0;
    virtual float Ini_GetFloat(const char* section, const char* name, float def_val) = 0;
    virtual void Ini_SetString(const char* section, const char* name, const char* value) = 0;
    virtual const char* Ini_GetString(const char* section, const char* name, const char* def_val) = 0;

    virtual void Random_Seed(int seed = 0) = 0;
    virtual int Random_Int(int min, int max) = 0;
    virtual float Random_Float(float min, float max) = 0;

    virtual float Timer_GetTime() = 0;
    virtual float Timer_GetDelta() = 0;
    virtual float Timer_GetFPS() = 0;

    virtual HEFFECT Effect_Load(const char* filename, std::uint32_t size = 0) = 0;
    virtual void Effect_Free(HEFFECT eff) = 0;
    virtual HCHANNEL Effect_Play(HEFFECT eff) = 0;
    virtual HCHANNEL Effect_PlayEx(HEFFECT eff, int volume = 100, int pan = 0, float pitch = 1.0f,
                                   bool loop = false) = 0;

    virtual HMUSIC Music_Load(const char* filename, std::uint32_t size = 0) = 0;
    virtual void Music_Free(HMUSIC mus) = 0;
    virtual HCHANNEL Music_Play(HMUSIC mus, bool loop, int volume = 100, int order = -1,
                                int row = -1) = 0;
    virtual void Music_SetAmplification(HMUSIC music, int ampl) = 0;
    virtual int Music_GetAmplification(HMUSIC music) = 0;
    virtual int Music_GetLength(HMUSIC music) = 0;
    virtual void Music_SetPos(HMUSIC music, int order, int row) = 0;
    virtual bool Music_GetPos(HMUSIC music, int* order, int* row) = 0;
    virtual void Music_SetInstrVolume(HMUSIC music, int instr, int volume) = 0;
    virtual int Music_GetInstrVolume(HMUSIC music, int instr) = 0;
    virtual void Music_SetChannelVolume(HMUSIC music, int channel, int volume) = 0;
    virtual int Music_GetChannelVolume(HMUSIC music, int channel) = 0;

    virtual HSTREAM Stream_Load(const char* filename, std::uint32_t size = 0) = 0;
    virtual void Stream_Free(HSTREAM stream) = 0;
    virtual HCHANNEL Stream_Play(HSTREAM stream, bool loop, int volume = 100) = 0;

    virtual void Channel_SetPanning(HCHANNEL chn, int pan) = 0;
    virtual void Channel_SetVolume(HCHANNEL chn, int volume) = 0;
    virtual void Channel_SetPitch(HCHANNEL chn, float pitch) = 0;
    virtual void Channel_Pause(HCHANNEL chn) = 0;
    virtual void Channel_Resume(HCHANNEL chn) = 0;
    virtual void Channel_Stop(HCHANNEL chn) = 0;
    virtual void Channel_PauseAll() = 0;
    virtual void Channel_ResumeAll() = 0;
    virtual void Channel_StopAll() = 0;
    virtual bool Channel_IsPlaying(HCHANNEL chn) = 0;
    virtual float Channel_GetLength(HCHANNEL chn) = 0;
    virtual float Channel_GetPos(HCHANNEL chn) = 0;
    virtual void Channel_SetPos(HCHANNEL chn, float fSeconds) = 0;
    virtual void Channel_SlideTo(HCHANNEL channel, float time, int volume, int pan = -101,
                                 float pitch = -1) = 0;
    virtual bool Channel_IsSliding(HCHANNEL channel) = 0;

    virtual void Input_GetMousePos(float* x, float* y) = 0;
    virtual void Input_SetMousePos(float x, float y) = 0;
    virtual int Input_GetMouseWheel() = 0;
    virtual bool Input_IsMouseOver() = 0;
    virtual bool Input_KeyDown(int key) = 0;
    virtual bool Input_KeyUp(int key) = 0;
    virtual bool Input_GetKeyState(int key) = 0;
    virtual const char* Input_GetKeyName(int key) = 0;
    virtual int Input_GetKey() = 0;
    virtual int Input_GetChar() = 0;
    virtual bool Input_GetEvent(oakInputEvent* event) = 0;
    // The frame's events by their place in the queue (0: the oldest), for a reader that
    // takes some of them and leaves the others where they are.
    virtual bool Input_PeekEvent(int index, oakInputEvent* event) = 0;
    // Takes the event as its reader's alone: its key or button no longer counts in the key
    // table nor as the frame's last key, its wheel notches leave the total, and its
    // character is not handed out (when it was this frame's one, the next waiting
    // character becomes the frame's).
    virtual bool Input_TakeEvent(int index, oakInputEvent* event) = 0;
    // The event at the index and every later one leave this frame, with their presses,
    // notches and characters, and arrive again first thing in the next frame.
    virtual void Input_HoldEvents(int index) = 0;
    // How many characters still to be handed out (this frame's one included) were typed
    // before the event at the index; every one when the index is past the queue.
    virtual int Input_CharsBefore(int index) = 0;
    // How often the key or button went down this frame (repeats aside), presses taken or
    // held back not counted.
    virtual int Input_GetKeyPresses(int key) = 0;

    virtual bool Gfx_BeginScene(HTARGET target = 0) = 0;
    virtual void Gfx_EndScene() = 0;
    virtual void Gfx_ClearEx(std::uint32_t color, float z, std::uint32_t stencil, std::uint32_t flags) = 0;
    virtual void Gfx_Clear(std::uint32_t color) = 0;
    virtual void Gfx_RenderLine(float x1, float y1, float x2, float y2, std::uint32_t color = 0xFFFFFFFF,
                                float z = 0.5f) = 0;
    virtual void Gfx_RenderTriple(const oakTriple* triple) = 0;
    virtual void Gfx_RenderQuad(const oakQuad* quad) = 0;
    virtual void Gfx_RenderTriangleList(const oakTriangleList* list) = 0;
    virtual oakVertex* Gfx_StartBatch(int prim_type, HTEXTURE tex, HTEXTURE mask_tex, int blend,
                                      int* max_prim) = 0;
    virtual void Gfx_FinishBatch(int nprim) = 0;
    virtual void Gfx_SetClipping(int x = 0, int y = 0, int w = 0, int h = 0) = 0;
    virtual void Gfx_SetTransform(float x = 0, float y = 0, float dx = 0, float dy = 0, float rot = 0,
                                  float hscale = 0, float vscale = 0) = 0;

    virtual HTARGET Target_Create(int width, int height, bool zbuffer) = 0;
    virtual void Target_Free(HTARGET target) = 0;
    virtual HTEXTURE Target_GetTexture(HTARGET target) = 0;

    virtual HTEXTURE Texture_Create(int width, int height) = 0;
    virtual HTEXTURE Texture_Load(const char* filename, std::uint32_t size = 0, bool bMipmap = false) = 0;
    virtual void Texture_Free(HTEXTURE tex) = 0;
    virtual int Texture_GetWidth(HTEXTURE tex, bool bOriginal = false) = 0;
    virtual int Texture_GetHeight(HTEXTURE tex, bool bOriginal = false) = 0;
    virtual int Texture_GetSize(HTEXTURE tex, bool bOriginal = false) = 0;
    virtual std::uint32_t* Texture_Lock(HTEXTURE tex, bool bReadOnly = true, int left = 0, int top = 0,
                                        int width = 0, int height = 0) = 0;
    virtual void Texture_Unlock(HTEXTURE tex) = 0;

    virtual bool System_ToggleFullscreen() = 0;
    virtual bool System_IsModeAvailable(bool windowed, bool widescreen) = 0;

protected:
    virtual ~OAK() = default;
};

// Returns the one core instance (creating it on first use) for interface version
// OAK_VERSION, and null for any other version.
extern "C++" OAK* oakCreate(int ver);
