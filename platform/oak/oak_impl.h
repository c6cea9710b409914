// The one implementation of the platform core. Its operations are spread over
// one source file per area (system, states, graphics, input, resources, ini and
// timer, sound); the record below is shared by all of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "backend/gfx/matrix.h"
#include "backend/gfx/resources.h"
#include "platform/oak/oak.h"

namespace backend::os {
class Window;
struct Message;
}
namespace backend::gfx {
class Device;
}

// Smoothed frame work time for the optional adaptive frame limiter.
class oakFrameLimiter {
public:
    // Returns the extra wait in ms for the given work time and fixed frame time.
    unsigned NextDelay(unsigned workMs, unsigned fixedMs);
    float Smoothed() const { return mSmoothed; }

private:
    float mSmoothed = 0.0f;
};

// The window rectangle and style of one display mode.
struct oakModeWindow {
    int left = 0, top = 0, right = 0, bottom = 0;
    std::uint32_t style = 0;
};

struct oakPresentSet {
    int backBufferWidth = 0;
    int backBufferHeight = 0;
    // Unknown marks a mode that is not available.
    backend::gfx::Format format = backend::gfx::Format::Unknown;
    bool windowed = true;
    bool vsync = false;
    bool depthStencil = false;
    oakModeWindow window;
};

// One texture the core made or owns, by handle. Render-target textures are here too,
// but only textures of Texture_Create and Texture_Load are on the texture list.
struct oakTextureEntry {
    std::shared_ptr<backend::gfx::Texture> tex;
    int imageWidth = 0;
    int imageHeight = 0;
    bool listed = false;
    std::string file;  // the file it was loaded from, as found on disk; empty for any other
};

enum class oakTextureMeasure { Width, Height, Bytes };

// A picture read and decoded by Texture_Decode, not yet on the texture list: nothing the
// frame locks is held while it is made, and it becomes a texture with Texture_Adopt.
struct oakDecodedTexture {
    std::shared_ptr<backend::gfx::Texture> tex;  // null when the load failed
    int imageWidth = 0;
    int imageHeight = 0;
    std::string file;   // the file it was read from, as found on disk
    std::string error;  // why it failed, for Texture_Adopt to report

    // The texture's own size (a compressed image's rounded up to whole blocks).
    int TextureWidth() const;
    int TextureHeight() const;
    // Its pixels, a texture row apart, for whoever decoded it; null when it has none to
    // lend (no texture, a compressed format, locked already).
    std::uint32_t* Lock(bool readOnly);
    void Unlock();
};

struct oakTargetRecord {
    HTARGET handle = 0;
    int width = 0;   // level-0 size of its texture
    int height = 0;
    HTEXTURE tex = 0;
    bool hasDepth = false;
    std::unique_ptr<backend::gfx::DepthSurface> depth;
};

// Letterbox geometry of the display mode in force: scale, margins and crops in
// device pixels, and the device's size.
struct oakScreenGeometry {
    float scale = 1.0f;
    int marginX = 0, marginY = 0, offsetY = 0;
    int cropX = 0, cropY = 0;
    int deviceWidth = 0, deviceHeight = 0;
};

// What a clip rectangle becomes: the viewport in device pixels, and the window,
// offsets and scale of its projection.
struct oakClipping {
    int vx = 0, vy = 0, vw = 0, vh = 0;
    int px = 0, py = 0, pw = 0, ph = 0;
    int offsetX = 0, offsetY = 0;
    float scale = 1.0f;
};

struct oakInputEventNode;
class oakPackSlot;
namespace backend::os {
struct PowerInfo;
}

class OAK_Impl : public OAK {
public:
    void Release() override;

    bool System_Initiate() override;
    void System_Shutdown() override;
    bool System_Start() override;
    const char* System_GetErrorMessage() override;
    void System_Log(const char* format, ...) override __attribute__((format(printf, 2, 3)));
    bool System_Launch(const char* url) override;
    void System_Snapshot(const char* filename = nullptr) override;
    bool System_IsActive() override;
    bool Gfx_CheckDeviceLost() override;

    void System_SetStateBool(oakBoolState state, bool value) override;
    void System_SetStateFunc(oakFuncState state, oakCallback value) override;
    void System_SetStateHwnd(oakHwndState state, oakHwnd value) override;
    void System_SetStateInt(oakIntState state, int value) override;
    void System_SetStateString(oakStringState state, const char* value) override;
    void System_SetStateString(oakStringState state, const char16_t* value) override;
    bool System_GetStateBool(oakBoolState state) override;
    oakCallback System_GetStateFunc(oakFuncState state) override;
    oakHwnd System_GetStateHwnd(oakHwndState state) override;
    int System_GetStateInt(oakIntState state) override;
    const char* System_GetStateString(oakStringState state) override;
    const char16_t* System_GetStateWString(oakStringState state) override;

    void* Resource_Load(const char* filename, std::uint32_t* size = nullptr) override;
    void Resource_Free(void* res) override;
    bool Resource_AttachPack(const char* filename, const char* password = nullptr) override;
    void Resource_RemovePack(const char* filename) override;
    void Resource_RemoveAllPacks() override;
    std::string Resource_MakePath(const char* filename = nullptr) override;
    const char* Resource_EnumFiles(const char* wildcard = nullptr) override;
    const char* Resource_EnumFolders(const char* wildcard = nullptr) override;

    void Ini_SetInt(const char* section, const char* name, int value) override;
    int Ini_GetInt(const char* section, const char* name, int def_val) override;
    void Ini_SetFloat(const char* section, const char* name, float value) override;
    float Ini_GetFloat(const char* section, const char* name, float def_val) override;
    void Ini_SetString(const char* section, const char* name, const char* value) override;
    const char* Ini_GetString(const char* section, const char* name, const char* def_val) override;

    void Random_Seed(int seed = 0) override;
    int Random_Int(int min, int max) override;
    float Random_Float(float min, float max) override;

    float Timer_GetTime() override;
    float Timer_GetDelta() override;
    float Timer_GetFPS() override;

    HEFFECT Effect_Load(const char* filename, std::uint32_t size = 0) override;
    void Effect_Free(HEFFECT eff) override;
    HCHANNEL Effect_Play(HEFFECT eff) override;
    HCHANNEL Effect_PlayEx(HEFFECT eff, int volume = 100, int pan = 0, float pitch = 1.0f,
                           bool loop = false) override;

    HMUSIC Music_Load(const char* filename, std::uint32_t size = 0) override;
    void Music_Free(HMUSIC mus) override;
    HCHANNEL Music_Play(HMUSIC mus, bool loop, int volume = 100, int order = -1, int row = -1) override;
    void Music_SetAmplification(HMUSIC music, int ampl) override;
    int Music_GetAmplification(HMUSIC music) override;
    int Music_GetLength(HMUSIC music) override;
    void Music_SetPos(HMUSIC music, int order, int row) override;
    bool Music_GetPos(HMUSIC music, int* order, int* row) override;
    void Music_SetInstrVolume(HMUSIC music, int instr, int volume) override;
    int Music_GetInstrVolume(HMUSIC music, int instr) override;
    void Music_SetChannelVolume(HMUSIC music, int channel, int volume) override;
    int Music_GetChannelVolume(HMUSIC music, int channel) override;

    HSTREAM Stream_Load(const char* filename, std::uint32_t size = 0) override;
    void Stream_Free(HSTREAM stream) override;
    HCHANNEL Stream_Play(HSTREAM stream, bool loop, int volume = 100) override;

    void Channel_SetPanning(HCHANNEL chn, int pan) override;
    void Channel_SetVolume(HCHANNEL chn, int volume) override;
    void Channel_SetPitch(HCHANNEL chn, float pitch) override;
    void Channel_Pause(HCHANNEL chn) override;
    void Channel_Resume(HCHANNEL chn) override;
    void Channel_Stop(HCHANNEL chn) override;
    void Channel_PauseAll() override;
    void Channel_ResumeAll() override;
    void Channel_StopAll() override;
    bool Channel_IsPlaying(HCHANNEL chn) override;
    float Channel_GetLength(HCHANNEL chn) override;
    float Channel_GetPos(HCHANNEL chn) override;
    void Channel_SetPos(HCHANNEL chn, float fSeconds) override;
    void Channel_SlideTo(HCHANNEL channel, float time, int volume, int pan = -101, float pitch = -1) override;
    bool Channel_IsSliding(HCHANNEL channel) override;

    void Input_GetMousePos(float* x, float* y) override;
    void Input_SetMousePos(float x, float y) override;
    int Input_GetMouseWheel() override;
    bool Input_IsMouseOver() override;
    bool Input_KeyDown(int key) override;
    bool Input_KeyUp(int key) override;
    bool Input_GetKeyState(int key) override;
    const char* Input_GetKeyName(int key) override;
    int Input_GetKey() override;
    int Input_GetChar() override;
    bool Input_GetEvent(oakInputEvent* event) override;
    bool Input_PeekEvent(int index, oakInputEvent* event) override;
    bool Input_TakeEvent(int index, oakInputEvent* event) override;
    void Input_HoldEvents(int index) override;
    int Input_CharsBefore(int index) override;
    int Input_GetKeyPresses(int key) override;

    bool Gfx_BeginScene(HTARGET target = 0) override;
    void Gfx_EndScene() override;
    void Gfx_ClearEx(std::uint32_t color, float z, std::uint32_t stencil, std::uint32_t flags) override;
    void Gfx_Clear(std::uint32_t color) override;
    void Gfx_RenderLine(float x1, float y1, float x2, float y2, std::uint32_t color = 0xFFFFFFFF,
                        float z = 0.5f) override;
    void Gfx_RenderTriple(const oakTriple* triple) override;
    void Gfx_RenderQuad(const oakQuad* quad) override;
    void Gfx_RenderTriangleList(const oakTriangleList* list) override;
    oakVertex* Gfx_StartBatch(int prim_type, HTEXTURE tex, HTEXTURE mask_tex, int blend, int* max_prim) override;
    void Gfx_FinishBatch(int nprim) override;
    void Gfx_SetClipping(int x = 0, int y = 0, int w = 0, int h = 0) override;
    void Gfx_SetTransform(float x = 0, float y = 0, float dx = 0, float dy = 0, float rot = 0, float hscale = 0,
                          float vscale = 0) override;

    HTARGET Target_Create(int width, int height, bool zbuffer) override;
    void Target_Free(HTARGET target) override;
    HTEXTURE Target_GetTexture(HTARGET target) override;

    HTEXTURE Texture_Create(int width, int height) override;
    HTEXTURE Texture_Load(const char* filename, std::uint32_t size = 0, bool bMipmap = false) override;
    void Texture_Free(HTEXTURE tex) override;
    int Texture_GetWidth(HTEXTURE tex, bool bOriginal = false) override;
    int Texture_GetHeight(HTEXTURE tex, bool bOriginal = false) override;
    int Texture_GetSize(HTEXTURE tex, bool bOriginal = false) override;
    std::uint32_t* Texture_Lock(HTEXTURE tex, bool bReadOnly = true, int left = 0, int top = 0, int width = 0,
                                int height = 0) override;
    void Texture_Unlock(HTEXTURE tex) override;

    bool System_ToggleFullscreen() override;
    bool System_IsModeAvailable(bool windowed, bool widescreen) override;

    // Operations the engine reaches beyond the interface.
    virtual void Input_ClientToLogical(float* x, float* y);
    virtual void Input_LogicalToClient(float* x, float* y);
    virtual void Input_StoreMousePos(float x, float y);
    virtual void System_SetCursor(oakCursor cursor);

    // ---- internal ----
    // The largest image side Texture_Create can hold, its textures being powers of two
    // on the device; 0 without a device.
    int Texture_MaxImageSide() const;
    // Texture_Load of a file in two steps. Texture_Decode reads and decodes on any
    // thread, holding no lock that the frame takes beyond a glance at the pack list, and
    // reports nothing; Texture_Adopt, on the thread that owns the core, puts the picture
    // on the texture list (0, with the failure reported as Texture_Load reports it, when
    // there is none). A decoded picture that is never adopted is simply dropped.
    bool Texture_Decode(const char* filename, oakDecodedTexture* out, bool bMipmap = false);
    HTEXTURE Texture_Adopt(oakDecodedTexture&& decoded);
    static OAK_Impl* Instance();
    // Makes a core of a derived class (a test's recording core) the one instance that
    // oakCreate hands out; only while no instance exists. False otherwise.
    static bool AdoptInstance(OAK_Impl* core);
    static int RefCount();

    OAK_Impl();
    ~OAK_Impl() override;

    // Error path: the text goes to the log verbatim and is kept for System_GetErrorMessage.
    void _PostError(const std::string& error);
    // What a user without a usable OpenGL can try.
    static constexpr const char kTryOpenGL[] =
        "the graphics driver must offer OpenGL 3.3 (with Mesa: libgl1-mesa-dri; LIBGL_ALWAYS_SOFTWARE=1 "
        "takes its software renderer)";
    // A failure that stops System_Initiate, said in one line with its cause and what
    // to try: to both logs, to standard error, and in a box where a display shows one.
    void _ReportStartupFailure(const std::string& cause);
    // Dispatches one window message; the window procedure of the engine window.
    void _WndProc(const backend::os::Message& msg);
    void _FocusChange(bool active);
    // Writes one already formatted line to the log file. The same line again right after
    // it is counted rather than written (a failure repeated every frame), with a line now
    // and then saying how many times it came; and the lines of one run stop at a limit,
    // the last saying so. A write that fails (a full disk) stops them too: what it left
    // of its line is cut off, and the line saying why follows when there is room for it.
    void _LogLine(const std::string& line);
    static constexpr std::size_t kDefaultLogLimit = std::size_t(64) << 20;
    // The most one run's lines may take in the log file.
    void _SetLogLimit(std::size_t bytes);

    void _CloseWindow();
    // The frame loop's work after each frame's frame and render functions: memory that
    // loads and clips left for the next ones given back when it is due.
    void _FrameDone();
    std::string _TitleUtf8() const;
    void _ApplyIcon();
    // The entry's value from the ini file; false when there is none or the file cannot be
    // read, which the log then says once.
    bool _IniLookup(const char* section, const char* name, std::string* value);

    // Graphics area
    // Builds the three presentation sets and settles the mode the device starts in.
    void _GfxChooseMode();
    bool _GfxInit();
    // Fills a full-screen set for a display mode of exactly width x height.
    bool SetPresentParametrs(oakPresentSet* set, int width, int height);
    void _GfxDone();
    void _GfxApplyZEnable();
    void _GfxApplyFilter();
    void _GfxApplyClamp();
    void _GfxApplyStencilEnable();
    void _GfxApplyStencilMode();
    void _GfxApplyVSync(bool vsync);
    // Puts the mode of the current states in force; false when the device could not
    // be restored in it.
    bool _GfxApplyDisplayMode();
    void _GfxResizeChild();
    oakPresentSet* _GfxCurrentSet();
    oakScreenGeometry _GfxGeometry() const;
    oakClipping _GfxClipping(int x, int y, int w, int h);
    bool _GfxInitLost();
    void _GfxReleaseLost();
    bool _GfxRestore();
    void _GfxScreenProjection();
    void _SetProjectionMatrix(float x, float y, float w, float h, float ox, float oy, float sx, float sy);
    void _SetBlendMode(int blend);
    void _SetTexture(int stage, HTEXTURE tex);
    void _render_batch(bool endScene = false);
    void _SwitchBatch(int type, int limit, HTEXTURE tex, HTEXTURE mask, int blend, int stencilMode, bool clamp);
    oakTargetRecord* _FindTarget(HTARGET target);
    std::shared_ptr<backend::gfx::Texture> _LookupTexture(HTEXTURE tex);
    // Width, height or size: of the image with bOriginal (bytes: pixels), else of level 0.
    int _TextureMeasure(HTEXTURE tex, bool bOriginal, oakTextureMeasure what);
    HTEXTURE _AddTexture(std::shared_ptr<backend::gfx::Texture> tex, int imageWidth, int imageHeight, bool listed,
                         std::string file = std::string());

    // Input area
    void _InputInit();
    void _ClearQueue();
    void _InputClearFrame();
    // A typed character, known by the sequence number of the event that typed it: this
    // frame's when it has none yet, else it waits its turn; false when no room is left.
    bool _TypeChar(int chr, std::uint64_t seq);
    // The first waiting character becomes the frame's (one must be waiting).
    void _TakeFirstWaitingChar();
    // Drops the character that the event typed, wherever it is still to come.
    void _DropChar(const oakInputEventNode* node);
    // An event joins the frame: the end of the queue, the key table, the last key, the
    // characters and the wheel total.
    void _ArriveEvent(oakInputEventNode* node);
    // Undoes what the event's arrival counted: its press or release, its notches and its
    // character.
    void _WithdrawEvent(oakInputEventNode* node);
    // A button-down leaves the frame: the characters it cleared that are still the frame's
    // come back, unless a later press of the frame clears them still.
    void _GiveBackChars(oakInputEventNode* press);
    // The queue's node at the index, with the link that points to it.
    oakInputEventNode** _EventLink(int index);
    void _UpdateMouse();
    // One input event from a window message: type, key (wheel: notches), flags and
    // position (x = y = -1: none; wheel: screen coordinates, else client ones); the
    // message gives the character and the modifier state.
    void _BuildEvent(int type, int key, int flags, int x, int y, const backend::os::Message& msg);
    // Shows or hides the system cursor over the client area as the states ask.
    void _ApplyCursor();

    // Timer, random numbers and power status
    void _UpdatePowerStatus();
    static int _PowerStatusFrom(const backend::os::PowerInfo& info);

    // Resources
    void _ResourceCloseSearch();
    const char* _ResourceEnum(const char* wildcard, bool folders);
    // Resource_Load; with `kept`, a file read from disk comes in a block of
    // backend/os/kept_blocks.h (*kept then true), to be given back with GiveBackBlock
    // instead of Resource_Free.
    void* _ResourceLoad(const char* filename, std::uint32_t* size, bool* kept);
    // The same, saying what went wrong in *error instead of posting it; any thread.
    void* _ResourceRead(const char* filename, std::uint32_t* size, bool* kept, std::string* error);

    // Sound area
    bool _SoundInit();
    void _SoundDone();
    void _SoundApplyVolumes();
    void _SetTimerResolution(bool high);

    // ---- the core's record ----
    // Process and window
    std::unique_ptr<backend::os::Window> window;
    bool bActive = false;
    std::string szError;
    // The cause of a failed graphics start, as the user is told it; empty when the
    // error text says it all.
    std::string szStartupCause;
    std::string szAppPath;  // absolute, ends with a separator
    std::string szIniString;

    // Callbacks
    oakCallback procFrameFunc = nullptr;
    oakCallback procRenderFunc = nullptr;
    oakCallback procFocusLostFunc = nullptr;
    oakCallback procFocusGainFunc = nullptr;
    oakCallback procGfxRestoreFunc = nullptr;
    oakCallback procExitFunc = nullptr;
    oakCallback procModeSwitchedFunc = nullptr;
    oakCallback procCanSwitchModeFunc = nullptr;
    oakCallback procSessionLockFunc = nullptr;
    oakCallback procSessionUnlockFunc = nullptr;
    // A picture file, relative to the program's folder; empty for the desktop's default.
    std::string szIcon;

    std::u16string szWinTitle = u"OAK";

    // Sizes
    int nMinVisibleWidth = -1;
    int nMinVisibleHeight = -1;
    int nWideWidth = 800;
    int nWideHeight = 600;
    int nScreenWidth = 800;
    int nScreenHeight = 600;
    int nScreenBPP = 32;
    int nStencilMode = -1;  // unset until a device exists

    // Flags
    bool bWindowed = false;
    bool bWidescreen = false;
    bool bZBuffer = false;
    bool bScreenHasDepth = false;
    bool bStencil = false;
    bool bTextureFilter = true;

    std::string szIniFile;
    // The ini file and why it could not be read at the last lookup; empty when it could.
    std::string szIniUnreadable;
    std::string szLogFile;

    // Sound settings
    bool bUseSound = true;
    int nSampleRate = 44100;
    int nFXVolume = 100;
    int nMusVolume = 100;
    int nStreamVolume = 100;

    int nOakFPS = 0;

    bool bHideMouse = true;
    bool bDontSuspend = false;
    oakHwnd hwndParent = nullptr;
    oakCursor hCursor = nullptr;

    std::recursive_mutex resourceMutex;
    // Guards the log file and the error text, which the loader thread writes too.
    std::mutex logMutex;
    std::size_t logLimit = kDefaultLogLimit;
    std::size_t logBytes = 0;      // written to the log file in this run
    bool logFull = false;          // the run's lines stopped: the limit was reached or a write failed
    bool logNotKeptSaid = false;   // standard error was told that the file cannot be kept
    std::string logLastLine;       // the line last written
    std::uint64_t logRepeats = 0;  // how many times it came again since it was written or counted
    bool bTextureClamp = false;

    int nPowerStatus = OAKPWR_UNSUPPORTED;

    // Graphics
    oakPresentSet* d3dpp = nullptr;
    oakPresentSet d3dppW;
    oakPresentSet d3dppFS;
    oakPresentSet d3dppWide;
    std::unique_ptr<backend::gfx::Device> pD3DDevice;
    std::unique_ptr<backend::gfx::VertexBuffer> pVB;
    std::unique_ptr<backend::gfx::IndexBuffer> pIB;
    backend::gfx::DepthSurface* pScreenDepth = nullptr;  // the back buffer's own, owned by the device
    std::list<oakTargetRecord> targets;                   // newest first
    HTARGET pCurTarget = 0;
    backend::gfx::Matrix matView = backend::gfx::Matrix::Identity();
    backend::gfx::Matrix matProj = backend::gfx::Matrix::Identity();
    // Textures by handle. The texture loader thread creates, sizes and locks textures
    // while the main thread draws: every use of this table takes the mutex.
    std::mutex texMutex;
    std::unordered_map<HTEXTURE, oakTextureEntry> textures;
    std::uintptr_t nNextHandle = 1;
    oakVertex* VertArray = nullptr;  // the locked vertex buffer while a scene is open
    bool bSceneOpen = false;         // follows VertArray
    int nPrim = 0;
    int CurPrimType = OAKPRIM_QUADS;
    int CurBlendMode = -1;
    HTEXTURE CurTexture = 0;
    HTEXTURE CurMaskTexture = 0;
    // Level-0 sizes of the two bound textures, for the mask's coordinate transform.
    int CurTexWidth = 1, CurTexHeight = 1;
    int CurMaskWidth = 1, CurMaskHeight = 1;

    // Sound
    void* hBass = nullptr;
    bool bSilent = false;
    struct oakBassApi* bass = nullptr;  // the entry points looked up in the loaded library
    struct oakStreamNode* streams = nullptr;  // file data that playing streams read from

    // Input
    int VKey = 0;
    int Char = 0;
    // Characters typed behind this frame's one: each later frame hands out the oldest.
    // A burst beyond the bound loses its newest characters.
    static constexpr int kMaxCharsWaiting = 32;
    struct oakWaitingChar {
        int chr;
        std::uint64_t seq;  // the sequence number of the key-down event that typed it
    };
    oakWaitingChar charsWaiting[kMaxCharsWaiting] = {};
    int nCharsWaiting = 0;
    std::uint64_t nCharSeq = 0;        // the event that typed this frame's character
    std::uint64_t nLastEventSeq = 0;   // events are numbered in the order they come
    int nCharsWaitingFromEarlier = 0;  // how many of them were typed before this frame
    bool bCharFromEarlier = false;      // this frame's character was typed before it
    // The keys of the frame's key-down and button-down events in order, with their
    // events' numbers: the last key is the last one neither taken nor held back.
    std::vector<std::pair<std::uint64_t, int>> frameKeys;
    // Presses and releases of each key this frame: the key table's bits stay set while
    // one is left that was neither taken nor held back.
    unsigned short keyPresses[256] = {};
    unsigned short keyReleases[256] = {};
    // Events held back for the next frame, oldest first.
    oakInputEventNode* held = nullptr;
    int Zpos = 0;
    float Xpos = 0.0f;
    float Ypos = 0.0f;
    bool bMouseOver = false;
    bool bCaptured = false;
    unsigned char keyz[256] = {};
    oakInputEventNode* queue = nullptr;
    bool bCursorHidden = false;

    // Resources
    struct oakResourcePack {
        std::string key;       // the absolute path upper-cased: how packs are told apart
        std::string password;  // empty: none
        // The file at the path and its index, shared by the list's copies.
        std::shared_ptr<oakPackSlot> slot;
    };
    struct oakFoundEntry {
        std::string name;
        bool folder = false;
    };
    // Newest first. Replaced whole under resourceMutex, never changed in place, so that a
    // reader holds the lock only to take its own reference: a loader thread reads and
    // unpacks with no lock that the main thread may wait for.
    std::shared_ptr<const std::vector<oakResourcePack>> packs = std::make_shared<std::vector<oakResourcePack>>();
    std::shared_ptr<const std::vector<oakResourcePack>> _Packs();
    // The one search shared by Resource_EnumFiles and Resource_EnumFolders.
    std::vector<oakFoundEntry> searchEntries;
    size_t searchNext = 0;
    bool bSearchOpen = false;
    std::string szTmpFilename;  // the name the last enumeration returned

    // Timer
    float fTime = 0.0f;
    float fDeltaTime = 0.0f;
    unsigned nFixedDelta = 0;
    float fFPS = 0.0f;
    std::uint32_t t0 = 0;
    std::uint32_t t0fps = 0;
    std::uint32_t dt = 0;
    int cfps = 0;

    // Loop
    bool bFrameLimiter = false;
    unsigned nLimiterDelay = 0;
    int nLoopDepth = 0;
    bool bWinTab = false;
    float fReturnToFullscreen = -1.0f;
    std::unique_ptr<oakFrameLimiter> frameLimiter;
    // Set once the quit message was taken: every nested frame loop ends, not just the innermost.
    bool bQuitting = false;
};
