#include "Tarrock/Resources/ResourcePreloadManager.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <luabind/luabind.hpp>

#include "Tarrock/Console/Console.h"
#include "Tarrock/Resources/ResourceManager.h"
#include "Tarrock/Scripting/ScriptBindingQueue.h"
#include "Tarrock/Scripting/ScriptManager.h"
#include "backend/os/paths.h"
#include "platform/oak/oak_impl.h"
#include "platform/utils/FileUtils.h"
#include "platform/utils/TextUtils.h"

namespace fs = std::filesystem;

namespace {

CResourcePreloadManager* gInstance = nullptr;

void DestroyInstance() {
    CResourcePreloadManager* instance = gInstance;
    gInstance = nullptr;
    Tarrock::DeleteScriptObject(instance);
}

const float kLoadInterval = 0.3f;
const float kStartDelay = 3.0f;

// The loader must never take time from the frames: the lowest class the scheduler
// has, or at least the highest nice value, for this thread alone.
void LowerLoaderPriority() {
    sched_param param{};
    if (CResourcePreloadManager::IsBackgroundModeAvailable() &&
        pthread_setschedparam(pthread_self(), SCHED_IDLE, &param) == 0)
        return;
    setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), 19);
}

}  // namespace

void SPreloadGroup::AddTexture(const std::string& name) {
    SPreloadEntry entry;
    entry.textureName = name;
    entries.push_back(entry);
}

bool SPreloadGroup::LoadNext() {
    for (SPreloadEntry& entry : entries) {
        if (entry.loaded) continue;
        bool kept = false;
        {
            // Only the kept reference holds the texture once the handle goes.
            Tarrock::CResourceManager::TextureHandle handle =
                Tarrock::CResourceManager::GetInstance()->GetTexture(entry.textureName, true, &kept);
        }
        entry.keptReference = kept;
        entry.loaded = true;
        return true;
    }
    return false;
}

void SPreloadGroup::ReleaseAll() {
    for (SPreloadEntry& entry : entries) {
        if (!entry.loaded || !entry.keptReference) continue;
        Tarrock::CResourceManager::GetInstance()->ReleaseTexture(entry.textureName);
        entry.keptReference = false;
    }
}

CResourcePreloadManager* CResourcePreloadManager::Instance() {
    if (!gInstance) {
        gInstance = new CResourcePreloadManager(std::thread::hardware_concurrency() > 1);
        std::atexit(&DestroyInstance);
    }
    return gInstance;
}

CResourcePreloadManager* CResourcePreloadManager::Existing() { return gInstance; }

CResourcePreloadManager::CResourcePreloadManager(bool startThread) {
    Tarrock::CScriptManager::Instance()->SetGlobal("GResourcePreloadManager", this);
    if (!startThread) return;
    // The cache is made on the main thread, never first by the loader.
    Tarrock::CResourceManager::GetInstance();
    mThread = std::thread(&CResourcePreloadManager::ThreadProc, this);
}

CResourcePreloadManager::~CResourcePreloadManager() {
    // Normally stopped and joined by the application already; a thread object that is
    // still joinable would end the process when destroyed.
    Stop();
    Join();
    if (gInstance == this) gInstance = nullptr;
}

bool CResourcePreloadManager::IsBackgroundModeAvailable() { return sched_get_priority_min(SCHED_IDLE) != -1; }

void CResourcePreloadManager::ThreadProc() {
    LowerLoaderPriority();
    std::unique_lock<std::mutex> lock(mMutex);
    for (;;) {
        // The stop flag is part of what the wait tests, under the mutex: a stop that
        // comes before the wait begins is seen, never slept through.
        mCondition.wait(lock, [this] { return mStop || (mWake && mPending && mDelay == 0.0f); });
        if (mStop) break;
        mWake = false;
        mPending = false;
        for (SPreloadGroup& group : mGroups) {
            const SPreloadEntry* next = nullptr;
            for (const SPreloadEntry& entry : group.entries)
                if (!entry.loaded) {
                    next = &entry;
                    break;
                }
            if (!next) continue;
            if (mLoadObserver) mLoadObserver(next->textureName);
            group.LoadNext();
            ++mLoads;
            mPending = true;
            mDelay = kLoadInterval;
            break;
        }
        mIdle.notify_all();
    }
    mIdle.notify_all();
}

bool CResourcePreloadManager::IsFPSStable() {
    if (mFPSBufferSize == 0) return true;
    if (mFPSSamples.size() != mFPSBufferSize) return false;
    std::uint64_t sum = 0;
    for (std::uint32_t s : mFPSSamples) sum += s;
    const std::uint64_t average = sum / mFPSSamples.size();
    if (average > mFPSThreshold && mFPSSamples.back() > static_cast<std::uint64_t>(mFPSThreshold) + 5) {
        mFPSSamples.clear();
        return true;
    }
    return false;
}

void CResourcePreloadManager::Update(float dt) {
    // Console lines that the loader wrote wait for the main thread.
    Tarrock::CConsole::FlushPending();
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mDelay -= dt;
        if (mDelay < 0.0f) {
            mDelay = 0.0f;
            // The gate runs first: a pass empties the sample ring even with nothing pending.
            // A wake once given stays until the loader takes it: the next frame's gate,
            // closed by that very pass, does not withdraw it.
            if (IsFPSStable() && mPending) {
                mWake = true;
                mCondition.notify_all();
            }
        }
    }
    float fps = 0.0f;
    if (OAK_Impl* oak = OAK_Impl::Instance()) fps = oak->Timer_GetFPS();
    std::uint32_t sample = 0;
    if (fps > 0.0f) sample = fps >= 4294967295.0f ? std::numeric_limits<std::uint32_t>::max()
                                                  : static_cast<std::uint32_t>(fps);
    mFPSSamples.push_back(sample);
    // A buffer made smaller takes effect at once.
    while (mFPSSamples.size() > mFPSBufferSize) mFPSSamples.pop_front();
}

void CResourcePreloadManager::ScheduleLoading() {
    std::lock_guard<std::mutex> lock(mMutex);
    mPending = true;
    mDelay = kStartDelay;
    mWake = false;
}

void CResourcePreloadManager::TouchGroup(const std::string& name) {
    const std::string key = Tarrock::NormalizeFilePath(name);
    std::lock_guard<std::mutex> lock(mMutex);
    for (SPreloadGroup& group : mGroups)
        if (group.name == key) {
            group.age = 0;
            return;
        }
}

void CResourcePreloadManager::PurgeGroups() {
    std::lock_guard<std::mutex> lock(mMutex);
    for (auto it = mGroups.begin(); it != mGroups.end();) {
        ++it->age;
        if (static_cast<std::uint32_t>(it->age) > mDistanceToPurge) {
            it->ReleaseAll();
            it = mGroups.erase(it);
        } else {
            ++it;
        }
    }
}

void CResourcePreloadManager::PreloadTextures(const std::string& groupName, const std::vector<std::string>& names) {
    if (names.empty()) return;
    const std::string key = Tarrock::NormalizeFilePath(groupName);
    std::lock_guard<std::mutex> lock(mMutex);
    for (SPreloadGroup& group : mGroups)
        if (group.name == key) {
            group.age = 0;
            return;
        }
    SPreloadGroup group;
    group.name = key;
    for (const std::string& name : names) group.AddTexture(name);
    mGroups.push_back(std::move(group));
}

std::vector<std::string> CResourcePreloadManager::ParseFolder(const std::string& path) {
    std::vector<std::string> list;
    if (!path.empty()) ParseFolderRecursive(path, list);
    return list;
}

void CResourcePreloadManager::ParseFolderRecursive(const std::string& path, std::vector<std::string>& list) {
    const fs::path native = backend::os::ResolvePath(path);
    std::error_code ec;
    if (!fs::exists(native, ec)) return;
    // A folder that cannot be read throws: the calling script gets the error.
    std::vector<fs::directory_entry> items;
    for (const fs::directory_entry& item : fs::directory_iterator(native)) items.push_back(item);
    // The order in which a case-insensitive file system lists a folder.
    std::sort(items.begin(), items.end(), [](const fs::directory_entry& a, const fs::directory_entry& b) {
        return Tarrock::FileNameLess(a.path().filename().string(), b.path().filename().string());
    });
    std::string base = path;
    if (base.back() != '/' && base.back() != '\\') base += '/';
    for (const fs::directory_entry& item : items) {
        const std::string itemPath = base + item.path().filename().string();
        if (item.is_directory(ec)) {
            ParseFolderRecursive(itemPath, list);
            continue;
        }
        const std::string ext = Tarrock::NormalizeFilePath(Tarrock::ExtractFileExtention(itemPath));
        const std::uintmax_t size = item.file_size(ec);
        // A file whose size cannot be read, or that is beyond any limit, is not a candidate.
        if (ec || size >= std::numeric_limits<std::uint32_t>::max()) continue;
        const std::uint32_t bytes = static_cast<std::uint32_t>(size);
        if ((ext == "png" && bytes < mMaxSizePNG) || ((ext == "jpg" || ext == "jpeg") && bytes < mMaxSizeJPG) ||
            (ext == "dds" && bytes < mMaxSizeDDS))
            list.push_back(Tarrock::NormalizeFilePath(itemPath));
    }
}

void CResourcePreloadManager::Stop() {
    std::lock_guard<std::mutex> lock(mMutex);
    mStop = true;
    mCondition.notify_all();
    mIdle.notify_all();
}

void CResourcePreloadManager::Join() {
    if (mThread.joinable() && mThread.get_id() != std::this_thread::get_id()) mThread.join();
}

void CResourcePreloadManager::SetThreadResourceLoadDelay(float seconds) {
    std::lock_guard<std::mutex> lock(mMutex);
    mDelay = seconds;
}

std::vector<SPreloadGroup> CResourcePreloadManager::GetGroups() {
    std::lock_guard<std::mutex> lock(mMutex);
    return mGroups;
}

float CResourcePreloadManager::GetDelay() {
    std::lock_guard<std::mutex> lock(mMutex);
    return mDelay;
}

bool CResourcePreloadManager::IsPending() {
    std::lock_guard<std::mutex> lock(mMutex);
    return mPending;
}

unsigned CResourcePreloadManager::GetLoadCount() {
    std::lock_guard<std::mutex> lock(mMutex);
    return mLoads;
}

void CResourcePreloadManager::WaitUntilIdle() {
    std::unique_lock<std::mutex> lock(mMutex);
    if (!mThread.joinable()) return;
    mIdle.wait(lock, [this] { return !mWake || mStop; });
}

void CResourcePreloadManager::SetLoadObserver(std::function<void(const std::string&)> observer) {
    std::lock_guard<std::mutex> lock(mMutex);
    mLoadObserver = std::move(observer);
}

namespace {
bool IsPreloadManagerEnabled() { return true; }
}  // namespace

bool RegisterResourcePreloadManagerScriptApi() {
    using namespace luabind;
    lua_State* L = Tarrock::CScriptManager::Instance()->GetState();
    module(L)[class_<CResourcePreloadManager, Tarrock::ScriptHandle<CResourcePreloadManager> >("CResourcePreloadManager")
                  .def("__tostring", &Tarrock::ScriptObjectText)
                  .def("__eq", &Tarrock::ScriptObjectEquals)
                  .def("PreloadTextures", &CResourcePreloadManager::PreloadTextures)
                  .def("ParseFolder", &CResourcePreloadManager::ParseFolder)
                  .def("SetMaxSizeJPG", &CResourcePreloadManager::SetMaxSizeJPG)
                  .def("SetMaxSizePNG", &CResourcePreloadManager::SetMaxSizePNG)
                  .def("SetMaxSizeDDS", &CResourcePreloadManager::SetMaxSizeDDS)
                  .def("SetThreadResourceLoadDelay", &CResourcePreloadManager::SetThreadResourceLoadDelay)
                  .def("SetFPSThrashold", &CResourcePreloadManager::SetFPSThrashold)
                  .def("SetDistanceToPurge", &CResourcePreloadManager::SetDistanceToPurge)
                  .def("SetFPSBufferSize", &CResourcePreloadManager::SetFPSBufferSize),
              def("IsPreloadManagerEnabled", &IsPreloadManagerEnabled)];
    return true;
}

OAK_AUTO_REGISTER_BINDING(RegisterResourcePreloadManagerScriptApi)
