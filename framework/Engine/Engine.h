// The framework's engine object: settings, the core instance, the managers and
// the two passes of every frame.
#pragma once

#include <string>

#include "platform/oak/oak.h"
#include "platform/utils/ScriptObject.h"

class EntityManager;
class oakResourceManager;
class AudioManager;

namespace PlinthFramework {

// Scripts reach the engine by handle (the script class "Engine").
class CEngine : public Tarrock::CScriptObject {
public:
    CEngine();
    ~CEngine() override;

    CEngine(const CEngine&) = delete;
    CEngine& operator=(const CEngine&) = delete;

    virtual bool OnFrame(float dt) { return false; }
    // Every frame before the entities update, with the frame's input complete: a reader
    // that must see the frame's events in their order before anything else does.
    virtual void OnFrameInput() {}
    virtual bool OnRender() { return false; }
    virtual bool OnGfxRestore() { return true; }
    virtual bool FocusLost() { return false; }
    virtual bool OnFocusGain() { return false; }
    virtual bool OnExit() { return true; }
    virtual bool OnSessionLock() { return true; }
    virtual bool OnSessionUnlock() { return true; }

    void SetupOak();
    bool Init();
    void Run();

    bool FrameFunc();
    bool RenderFunc();

    std::string GetSaveFolder() const { return mSaveFolder; }

    void DrawRectFrame(float x, float y, float w, float h, int thickness, std::uint32_t color);

    static bool FrameFuncThunk();
    static bool RenderFuncThunk();

    // The Windows resource number of the icon; the desktop's icon comes from mIconFile.
    int mIconId = 0;
    // A picture file relative to the program's folder; empty for the desktop's default.
    std::string mIconFile;
    std::string mIniFile = "app.ini";
    std::string mLogFile = "app.log";
    std::string mResourceScript;
    std::string mPackName;
    std::string mPackPassword;
    std::string mCursorSprite = "Cursor";
    std::u16string mTitle = u"Karvo Application";
    std::u16string mVersion;
    std::string mSaveFolder;
    bool mQuit = false;
    bool mDrawCursor = true;
    OAK* mOak = nullptr;
    float mFps = 300.0f;
    float mMinVisibleWidth = -1.0f;
    float mMinVisibleHeight = -1.0f;
    float mScreenWidth = 800.0f;
    float mScreenHeight = 600.0f;
    float mDeviceWidth = 800.0f;
    float mDeviceHeight = 600.0f;
    float mMouseX = 0.0f;
    float mMouseY = 0.0f;
    float mTimeScale = 1.0f;
    oakResourceManager* mResourceManager = nullptr;
    EntityManager* mEntityManager = nullptr;
    AudioManager* mAudioManager = nullptr;
};

}  // namespace PlinthFramework

// The engine instance; null before the engine's constructor ran.
PlinthFramework::CEngine* GetEngine();

// The low 8 bits of every UTF-16 unit, for the 8-bit log rows.
std::string NarrowText(const std::u16string& text);
