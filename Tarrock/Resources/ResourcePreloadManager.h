// Loads the textures of level groups into the texture cache ahead of need, one at a
// time on a thread of its own, only after a start delay and only while the frame
// rate is high and steady. Groups that no recent level change touched are dropped
// and their textures given back to the cache.
//
// Lock order: this preloader's mutex, then the cache's mutex, then the core's
// resource-loading mutex, for the whole of one load. The loader thread never calls
// Lua and never touches GL: textures keep CPU copies that the rendering thread uploads.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/utils/ScriptObject.h"

struct SPreloadEntry {
    std::string textureName;  // as the script gave it; the cache normalises it
    bool loaded = false;
    // Whether the cache took a kept reference for this entry: only those are given back.
    bool keptReference = false;
};

struct SPreloadGroup {
    std::string name;  // the key form of the script's name
    std::vector<SPreloadEntry> entries;
    int age = 0;

    void AddTexture(const std::string& name);
    // Asks the cache for the first entry not yet loaded; false when every entry is.
    bool LoadNext();
    // Gives back the kept references that the loads took.
    void ReleaseAll();
};

// Scripts reach it through the global "GResourcePreloadManager".
class CResourcePreloadManager : public Tarrock::CScriptObject {
public:
    // The one preloader, made on first use on the main thread once the script manager
    // exists; with more than one processor its loader thread starts at once.
    static CResourcePreloadManager* Instance();
    // The preloader when it has been made, else null; never makes one.
    static CResourcePreloadManager* Existing();

    // With startThread false nothing is ever loaded (the single-processor case).
    explicit CResourcePreloadManager(bool startThread);
    ~CResourcePreloadManager();

    CResourcePreloadManager(const CResourcePreloadManager&) = delete;
    CResourcePreloadManager& operator=(const CResourcePreloadManager&) = delete;

    void PreloadTextures(const std::string& groupName, const std::vector<std::string>& names);
    std::vector<std::string> ParseFolder(const std::string& path);
    void ScheduleLoading();
    void TouchGroup(const std::string& name);
    void PurgeGroups();
    // The per-frame step, on the main thread.
    void Update(float dt);
    // Sets the stop flag and wakes the loader; Join then waits for it to end.
    void Stop();
    void Join();
    static bool IsBackgroundModeAvailable();

    void SetMaxSizeJPG(std::uint32_t bytes) { mMaxSizeJPG = bytes; }
    void SetMaxSizePNG(std::uint32_t bytes) { mMaxSizePNG = bytes; }
    void SetMaxSizeDDS(std::uint32_t bytes) { mMaxSizeDDS = bytes; }
    void SetThreadResourceLoadDelay(float seconds);
    void SetFPSThrashold(std::uint32_t fps) { mFPSThreshold = fps; }
    void SetDistanceToPurge(std::uint32_t distance) { mDistanceToPurge = distance ? distance : 1; }
    void SetFPSBufferSize(std::uint32_t size) { mFPSBufferSize = size; }

    // For tests and diagnostics.
    bool IsThreadRunning() const { return mThread.joinable(); }
    std::vector<SPreloadGroup> GetGroups();
    float GetDelay();
    bool IsPending();
    std::size_t GetSampleCount() const { return mFPSSamples.size(); }
    // Textures the loader has asked the cache for.
    unsigned GetLoadCount();
    // Waits until the loader has taken up every wake it was given (or ended).
    void WaitUntilIdle();
    // Runs on the loader thread before each load, with the preloader's mutex held.
    void SetLoadObserver(std::function<void(const std::string&)> observer);

private:
    void ThreadProc();
    bool IsFPSStable();
    void ParseFolderRecursive(const std::string& path, std::vector<std::string>& list);

    std::vector<SPreloadGroup> mGroups;
    std::uint32_t mFPSThreshold = 40;
    bool mPending = false;
    std::thread mThread;
    std::mutex mMutex;
    std::condition_variable mCondition;
    bool mStop = false;
    float mDelay = 3.0f;
    std::uint32_t mMaxSizePNG = 500000;
    std::uint32_t mMaxSizeJPG = 300000;
    std::uint32_t mMaxSizeDDS = 2000000;
    std::uint32_t mDistanceToPurge = 4;
    std::uint32_t mFPSBufferSize = 10;
    std::deque<std::uint32_t> mFPSSamples;

    // Set by the frame step when the frame-rate gate passed with work pending, taken by
    // the loader: a wake without it (a spurious one) loads nothing.
    bool mWake = false;
    unsigned mLoads = 0;
    std::condition_variable mIdle;
    std::function<void(const std::string&)> mLoadObserver;
};
