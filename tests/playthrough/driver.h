// Plays the real game as a player would: the game's own frame loop runs on the main
// thread, and a test script on a thread of its own takes turns with it, one frame at a
// time. The script acts only through SDL events pushed onto SDL's queue, which the window
// turns into the core's messages like any player's; it reads whatever it likes between
// frames, while the loop waits for it. Work that needs the GL context (reading pixels)
// is handed to the loop's thread.
#pragma once

#include <gtest/gtest.h>

#include <SDL.h>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "framework/Engine/Engine.h"
#include "support/fake_clock.h"

namespace playthrough {

class Driver {
public:
    // Game time each frame takes: the fake clock moves this far between two frames.
    static constexpr std::uint32_t kFrameMs = 33;

    explicit Driver(testing_support::FakeClock& clock) : mClock(clock) { sDriver = this; }
    ~Driver() {
        if (mScript.joinable()) mScript.join();
        sDriver = nullptr;
    }

    // Installs the frame hook around the engine's frame function, starts the script and
    // runs the game's loop until the game ends it (or the script has given up on it).
    void Run(PlinthFramework::CEngine& engine, std::function<void(Driver&)> script) {
        mEngine = &engine;
        engine.mOak->System_SetStateFunc(OAK_FRAMEFUNC, &Driver::FrameThunk);
        mScript = std::thread([this, script]() {
            WaitForTurn();
            if (!mLoopOver) script(*this);
            std::unique_lock<std::mutex> lock(mMutex);
            mScriptDone = true;
            mTurn = Turn::Loop;
            mChanged.notify_all();
        });
        engine.Run();
        {
            std::unique_lock<std::mutex> lock(mMutex);
            mLoopOver = true;
            mChanged.notify_all();
        }
        mScript.join();
    }

    // ---- for the script ----

    // Lets the game run one frame; false once its loop has ended.
    bool NextFrame() {
        std::unique_lock<std::mutex> lock(mMutex);
        if (mLoopOver) return false;
        mTurn = Turn::Loop;
        mChanged.notify_all();
        mChanged.wait(lock, [this] { return mTurn == Turn::Script || mLoopOver; });
        return !mLoopOver;
    }
    bool Frames(int count) {
        for (int i = 0; i < count; ++i)
            if (!NextFrame()) return false;
        return true;
    }
    // Runs frames until the condition holds; a failure naming what was awaited after
    // the given number of frames.
    bool WaitFor(const std::string& what, const std::function<bool()>& condition, int maxFrames) {
        for (int i = 0; i <= maxFrames; ++i) {
            if (condition()) return true;
            if (!NextFrame()) break;
        }
        ADD_FAILURE() << "waited " << maxFrames << " frames in vain for: " << what;
        return false;
    }
    // Runs the work on the loop's thread, between two frames (the GL context lives there).
    void OnLoopThread(const std::function<void()>& work) {
        std::unique_lock<std::mutex> lock(mMutex);
        if (mLoopOver) return;
        mWork = work;
        mTurn = Turn::Loop;
        mChanged.notify_all();
        mChanged.wait(lock, [this] { return mTurn == Turn::Script || mLoopOver; });
    }
    // Runs the work on the loop's thread while a driver plays, else on this one: what
    // reads a texture that has been drawn reads it from the GL context.
    static void OnLoop(const std::function<void()>& work) {
        if (sDriver) sDriver->OnLoopThread(work);
        else work();
    }
    int FrameCount() const { return mFrames; }

    // Input, as a player's: a move to the point, the button pressed and released a few
    // frames apart, each in a frame of its own so that nothing that polls per frame misses it.
    void MoveTo(int x, int y) {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.windowID = mWindowId;
        e.motion.x = x;
        e.motion.y = y;
        e.motion.xrel = x - mMouseX;
        e.motion.yrel = y - mMouseY;
        mMouseX = x;
        mMouseY = y;
        Push(e);
    }
    void Button(int x, int y, bool down) {
        SDL_Event e{};
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.windowID = mWindowId;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.button.clicks = 1;
        e.button.x = x;
        e.button.y = y;
        Push(e);
    }
    void Click(int x, int y) {
        MoveTo(x, y);
        Frames(2);
        Button(x, y, true);
        Frames(2);
        Button(x, y, false);
        Frames(2);
    }
    // One key press with the text it types (a letter or digit of the US layout).
    void TypeChar(char c) {
        SDL_Event down{};
        down.type = SDL_KEYDOWN;
        down.key.windowID = mWindowId;
        down.key.state = SDL_PRESSED;
        const char lower = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        down.key.keysym.sym = lower;
        down.key.keysym.scancode = lower >= 'a' && lower <= 'z'
                                       ? static_cast<SDL_Scancode>(SDL_SCANCODE_A + (lower - 'a'))
                                       : lower == '0' ? SDL_SCANCODE_0
                                                      : static_cast<SDL_Scancode>(SDL_SCANCODE_1 + (lower - '1'));
        down.key.keysym.mod = c >= 'A' && c <= 'Z' ? KMOD_LSHIFT : KMOD_NONE;
        SDL_Event text{};
        text.type = SDL_TEXTINPUT;
        text.text.windowID = mWindowId;
        text.text.text[0] = c;
        SDL_Event up = down;
        up.type = SDL_KEYUP;
        up.key.state = SDL_RELEASED;
        // The key press and its text arrive together, as SDL sends them.
        Push(down);
        Push(text);
        Frames(1);
        Push(up);
        Frames(1);
    }
    void Type(const std::string& text) {
        for (char c : text) TypeChar(c);
    }
    // A key's press, a held key's repeat or its release, as SDL reports it; the text a press
    // types is an event of its own (Text), which SDL sends right behind the press.
    void Key(SDL_Keycode sym, SDL_Scancode scancode, bool down, bool repeat = false) {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.windowID = mWindowId;
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.key.repeat = repeat ? 1 : 0;
        e.key.keysym.sym = sym;
        e.key.keysym.scancode = scancode;
        e.key.keysym.mod = KMOD_NONE;
        Push(e);
    }
    void Text(const std::string& text) {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        e.text.windowID = mWindowId;
        text.copy(e.text.text, sizeof(e.text.text) - 1);
        Push(e);
    }

private:
    enum class Turn { Loop, Script };

    static bool FrameThunk() { return sDriver ? sDriver->Frame() : true; }

    // The loop's side of one frame: the engine's own frame, then the script's turn.
    bool Frame() {
        if (!mWindowId) mWindowId = SDL_GetWindowID(SDL_GL_GetCurrentWindow());
        bool quit = PlinthFramework::CEngine::FrameFuncThunk();
        ++mFrames;
        std::unique_lock<std::mutex> lock(mMutex);
        if (!mScriptDone) {
            mTurn = Turn::Script;
            mChanged.notify_all();
            for (;;) {
                mChanged.wait(lock, [this] { return mTurn == Turn::Loop; });
                if (!mWork) break;
                std::function<void()> work;
                work.swap(mWork);
                lock.unlock();
                work();
                lock.lock();
                mTurn = Turn::Script;
                mChanged.notify_all();
            }
        }
        // A script that gave up leaves a game that would never end by itself.
        if (mScriptDone && !quit && ++mFramesAfterScript > kFramesAfterScript) quit = true;
        lock.unlock();
        mClock.Advance(kFrameMs);
        return quit;
    }

    void WaitForTurn() {
        std::unique_lock<std::mutex> lock(mMutex);
        mChanged.wait(lock, [this] { return mTurn == Turn::Script || mLoopOver; });
    }

    void Push(SDL_Event& e) {
        if (SDL_PushEvent(&e) != 1) ADD_FAILURE() << "SDL refused an event: " << SDL_GetError();
    }

    static constexpr int kFramesAfterScript = 60;
    static inline Driver* sDriver = nullptr;

    testing_support::FakeClock& mClock;
    PlinthFramework::CEngine* mEngine = nullptr;
    std::thread mScript;
    std::mutex mMutex;
    std::condition_variable mChanged;
    Turn mTurn = Turn::Loop;
    std::function<void()> mWork;
    bool mScriptDone = false;
    bool mLoopOver = false;
    int mFrames = 0;
    int mFramesAfterScript = 0;
    std::uint32_t mWindowId = 0;
    int mMouseX = 0;
    int mMouseY = 0;
};

}  // namespace playthrough
