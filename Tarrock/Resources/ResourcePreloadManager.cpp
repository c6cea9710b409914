#include "Tarrock/Resources/ResourcePreloadManager.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <luabind/luabind.hpp>

#include "Tarrock/Console/Console.h"
#include "Tarrock/Resources/ResourceManager.h"
#include "Tarrock/Scripting/ScriptBindingQueue.h"
#include "Tarrock/Scripting/ScriptManager.h"
#include "backend/gfx/image_decoder.h"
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

SPreloadEntry* SPreloadGroup::NextToLoad() {
    for (SPreloadEntry& entry : entries)
        if (!entry.loaded) return &entry;
    return nullptr;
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
    sem_init(&mJobPosted, 0, 0);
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
    sem_destroy(&mJobPosted);
    if (gInstance == this) gInstance = nullptr;
}

bool CResourcePreloadManager::IsBackgroundModeAvailable() { return sched_get_priority_min(SCHED_IDLE) != -1; }

void CResourcePreloadManager::ThreadProc() {
    LowerLoaderPriority();
    // At the stop, a decode under way is given up: the program that ends waits for this
    // thread, which a loaded machine may run only now and then.
    backend::gfx::SetDecodeAbandonFlag(&mStop);
    for (;;) {
        while (sem_wait(&mJobPosted) != 0 && errno == EINTR) {
        }
        if (mStop.load()) break;
        if (mJobState.load(std::memory_order_acquire) != kJobPosted) continue;
        Observe(mJob.name);
        // A stop that came meanwhile: the application is ending and nobody takes it up.
        if (!mStop.load()) mJob.result = Tarrock::TexturePrepare(mJob.key, std::string());
        mJobState.store(kJobDone, std::memory_order_release);
        NotifyIdle();
    }
    NotifyIdle();
}

void CResourcePreloadManager::NotifyIdle() {
    // Through the waiter's mutex: a waiter between its test and its wait is not passed by.
    {
        std::lock_guard<std::mutex> lock(mObserverMutex);
    }
    mIdle.notify_all();
}

void CResourcePreloadManager::Observe(const std::string& name) {
    // Without an observer (as the game runs) the main thread takes no lock here.
    if (!mHasObserver.load()) return;
    std::function<void(const std::string&)> observer;
    {
        std::lock_guard<std::mutex> lock(mObserverMutex);
        observer = mLoadObserver;
    }
    if (observer) observer(name);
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

void CResourcePreloadManager::Wake() {
    mPending = false;
    for (SPreloadGroup& group : mGroups) {
        SPreloadEntry* entry = group.NextToLoad();
        if (!entry) continue;
        ++mLoads;
        // Cached already (the level asked for it first): the cache takes no kept reference,
        // and there is nothing to decode.
        if (Tarrock::CResourceManager::TextureHandle cached =
                Tarrock::CResourceManager::GetInstance()->FindTexture(entry->textureName)) {
            Observe(entry->textureName);
            entry->loaded = true;
            entry->keptReference = false;
            mPending = true;
            mDelay = kLoadInterval;
            return;
        }
        mJob.group = group.serial;
        mJob.entry = static_cast<std::size_t>(entry - group.entries.data());
        mJob.name = entry->textureName;
        mJob.key = Tarrock::NormalizeFilePath(entry->textureName);
        mJob.result = Tarrock::STexturePrepared();
        mDelaySetWhileLoading = false;
        mJobState.store(kJobPosted, std::memory_order_release);
        sem_post(&mJobPosted);
        return;
    }
}

void CResourcePreloadManager::TakeUpFinishedLoad() {
    // Once stopped, what the loader had may be a decode given up half way.
    if (mStop.load() || mJobState.load(std::memory_order_acquire) != kJobDone) return;
    SJob job = std::move(mJob);
    mJob = SJob();
    mJobState.store(kJobNone, std::memory_order_release);
    for (SPreloadGroup& group : mGroups) {
        if (group.serial != job.group) continue;
        SPreloadEntry& entry = group.entries[job.entry];
        bool kept = false;
        {
            // Only the kept reference holds the texture once the handle goes. A texture the
            // main thread loaded itself meanwhile stays as it is; the decoded copy is dropped.
            Tarrock::CResourceManager::TextureHandle handle =
                Tarrock::CResourceManager::GetInstance()->AdoptTexture(job.key, std::move(job.result), true, &kept);
        }
        entry.loaded = true;
        entry.keptReference = kept;
        break;
    }
    // A group dropped meanwhile takes its picture with it: the decoded copy goes with the job.
    mPending = true;
    if (!mDelaySetWhileLoading) mDelay = kLoadInterval;
    mDelaySetWhileLoading = false;
}

void CResourcePreloadManager::Update(float dt) {
    // Console lines written off the main thread wait for it.
    Tarrock::CConsole::FlushPending();
    TakeUpFinishedLoad();
    mDelay -= dt;
    if (mDelay < 0.0f) {
        mDelay = 0.0f;
        // The gate runs first: a pass empties the sample ring even with nothing pending.
        // One file at a time: while the loader has one, the wake waits for it.
        if (IsFPSStable() && mPending && mThread.joinable() && mJobState.load() == kJobNone) Wake();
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
    mPending = true;
    mDelay = kStartDelay;
    if (mJobState.load() != kJobNone) mDelaySetWhileLoading = true;
}

void CResourcePreloadManager::TouchGroup(const std::string& name) {
    const std::string key = Tarrock::NormalizeFilePath(name);
    for (SPreloadGroup& group : mGroups)
        if (group.name == key) {
            group.age = 0;
            return;
        }
}

void CResourcePreloadManager::PurgeGroups() {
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
    for (SPreloadGroup& group : mGroups)
        if (group.name == key) {
            group.age = 0;
            return;
        }
    SPreloadGroup group;
    group.name = key;
    group.serial = mNextSerial++;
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
    if (mStop.exchange(true)) return;
    sem_post(&mJobPosted);
    NotifyIdle();
}

void CResourcePreloadManager::Join() {
    if (mThread.joinable() && mThread.get_id() != std::this_thread::get_id()) mThread.join();
}

void CResourcePreloadManager::SetThreadResourceLoadDelay(float seconds) {
    mDelay = seconds;
    if (mJobState.load() != kJobNone) mDelaySetWhileLoading = true;
}

std::vector<SPreloadGroup> CResourcePreloadManager::GetGroups() { return mGroups; }

float CResourcePreloadManager::GetDelay() { return mDelay; }

bool CResourcePreloadManager::IsPending() { return mPending; }

void CResourcePreloadManager::WaitUntilIdle() {
    {
        std::unique_lock<std::mutex> lock(mObserverMutex);
        mIdle.wait(lock, [this] {
            return mJobState.load() != kJobPosted || mStop.load() || !mThread.joinable();
        });
    }
    TakeUpFinishedLoad();
}

void CResourcePreloadManager::SetLoadObserver(std::function<void(const std::string&)> observer) {
    std::lock_guard<std::mutex> lock(mObserverMutex);
    mHasObserver = static_cast<bool>(observer);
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
