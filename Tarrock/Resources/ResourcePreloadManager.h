// Loads the textures of level groups into the texture cache ahead of need, one at a
// time, only after a start delay and only while the frame rate is high and steady.
// Groups that no recent level change touched are dropped and their textures given
// back to the cache.
//
// The frame never waits for the loader. Everything the preloader keeps (its groups, the
// countdown, the frame-rate ring) belongs to the main thread; its thread, which runs at
// the lowest priority the system has, only reads and decodes the one file it was handed,
// holding no lock that the main thread takes, and the main thread hands the decoded
// picture to the cache at its next frame. A thread the system may leave waiting for
// seconds on a loaded machine can thus never hold up a frame, a level change or a
// texture request of the main thread. The loader never calls Lua and never touches GL.
#pragma once

#include <semaphore.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Tarrock/Resources/TextureLoad.h"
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
    std::uint64_t serial = 0;  // tells this group from a later one of the same name

    void AddTexture(const std::string& name);
    // The first entry not yet loaded; null when every entry is.
    SPreloadEntry* NextToLoad();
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
    // Textures taken up so far: each wake's one, cached already or handed to the loader.
    unsigned GetLoadCount() const { return mLoads; }
    // Waits until the loader has decoded the file it was handed (or ended), then takes it
    // up as the next frame would.
    void WaitUntilIdle();
    // Runs before each texture is taken up: on the loader thread before it reads a file,
    // on the main thread for a texture that was cached already.
    void SetLoadObserver(std::function<void(const std::string&)> observer);

private:
    enum { kJobNone, kJobPosted, kJobDone };

    void ThreadProc();
    bool IsFPSStable();
    // One wake's work: the first texture not yet loaded, taken at once when the cache has
    // it, else handed to the loader.
    void Wake();
    // What the loader decoded goes to the cache, and the countdown to the next wake starts.
    void TakeUpFinishedLoad();
    void Observe(const std::string& name);
    // Wakes whoever waits in WaitUntilIdle.
    void NotifyIdle();
    void ParseFolderRecursive(const std::string& path, std::vector<std::string>& list);

    std::vector<SPreloadGroup> mGroups;
    std::uint32_t mFPSThreshold = 40;
    bool mPending = false;
    std::thread mThread;
    float mDelay = 3.0f;
    std::uint32_t mMaxSizePNG = 500000;
    std::uint32_t mMaxSizeJPG = 300000;
    std::uint32_t mMaxSizeDDS = 2000000;
    std::uint32_t mDistanceToPurge = 4;
    std::uint32_t mFPSBufferSize = 10;
    std::deque<std::uint32_t> mFPSSamples;

    unsigned mLoads = 0;
    std::uint64_t mNextSerial = 1;
    // The countdown was set while a file was in the loader's hands; taking it up then
    // leaves the countdown as it was set.
    bool mDelaySetWhileLoading = false;

    // The one file in the loader's hands. The main thread writes the request and reads the
    // result only while mJobState says the loader is not at it; the loader the other way
    // round. No lock: the state's release and acquire order the rest.
    struct SJob {
        std::uint64_t group = 0;
        std::size_t entry = 0;
        std::string name;  // as the script gave it
        std::string key;
        Tarrock::STexturePrepared result;
    } mJob;
    std::atomic<int> mJobState{kJobNone};
    sem_t mJobPosted;  // one post a job, and one for the stop
    std::atomic<bool> mStop{false};

    // For tests and diagnostics only: the main thread never waits on these in a frame.
    std::mutex mObserverMutex;
    std::condition_variable mIdle;
    std::function<void(const std::string&)> mLoadObserver;
    std::atomic<bool> mHasObserver{false};
};
