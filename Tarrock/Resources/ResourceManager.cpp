#include "Tarrock/Resources/ResourceManager.h"

#include <algorithm>
#include <cstring>

#include "Tarrock/Resources/TextureLoad.h"
#include "platform/fonts/SystemFontData.h"
#include "platform/fonts/oakFont.h"
#include "platform/utils/FileUtils.h"
#include "platform/utils/TextUtils.h"

namespace Tarrock {

namespace {
const std::size_t kInitialBuckets = 11;
CResourceManager* gInstance = nullptr;
}  // namespace

// A texture holder with the cache's own book-keeping, guarded by the cache's mutex.
struct CResourceManager::STextureHolder : CResourceManager::TextureHolder {
    explicit STextureHolder(HTEXTURE texture, const std::string& mapKey = std::string(), bool inMap = false)
        : TextureHolder(texture), key(mapKey), named(inMap) {}

    std::string key;     // its entry in the texture map
    bool named;          // false for textures made by CreateTexture
    int kept = 0;        // references the cache holds for itself
    // Handles issued after the count had dropped to 0 (the last handle's release
    // was on its way to the callback): each stands for one release that must not
    // free the holder.
    int revived = 0;
};

CResourceManager* CResourceManager::GetInstance() {
    if (!gInstance) gInstance = new CResourceManager();
    return gInstance;
}

void CResourceManager::DestroyInstance() {
    CResourceManager* instance = gInstance;
    gInstance = nullptr;
    delete instance;
}

CResourceManager::CResourceManager()
    : mOak(oakCreate(OAK_VERSION)), mTextures(kInitialBuckets), mFonts(kInitialBuckets) {
    mTextures.max_load_factor(1.0f);
    mFonts.max_load_factor(1.0f);
    HTEXTURE picture = mOak ? mOak->Texture_Load(reinterpret_cast<const char*>(kSystemFontPicture),
                                                 static_cast<std::uint32_t>(kSystemFontPictureSize), false)
                            : 0;
    FontHolder* system = new FontHolder(new oakFont(picture));
    system->IncrementRef();  // never released
    mFonts[oakFont::kSystemFontName] = system;
}

CResourceManager::~CResourceManager() {
    Clear();
    if (mOak) mOak->Release();
}

HTEXTURE CResourceManager::LoadTextureFile(const std::string& name) { return TextureLoad(name, std::string()); }

void CResourceManager::FreeTextureHandle(HTEXTURE texture) {
    if (mOak && texture) mOak->Texture_Free(texture);
}

CResourceManager::TextureHandle CResourceManager::TakeUp(const std::string& name,
                                                        const std::function<HTEXTURE(const std::string&)>& load, bool keep,
                                                        bool* keptTaken) {
    STextureHolder* holder = nullptr;
    bool took = false;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        const std::string key = NormalizeFilePath(name);
        auto it = mTextures.find(key);
        if (it != mTextures.end() && it->second) {
            holder = static_cast<STextureHolder*>(it->second);
            if (holder->IncrementRef() == 1) ++holder->revived;
        } else if (load) {
            holder = new STextureHolder(load(key), key, true);
            mTextures[key] = holder;
            if (keep) {
                holder->IncrementRef();
                ++holder->kept;
                took = true;
            }
            holder->IncrementRef();
        }
    }
    if (keptTaken) *keptTaken = took;
    if (!holder) return TextureHandle();
    return TextureHandle(holder, this, &CResourceManager::OnTextureHolderReleased, TextureHandle::AdoptReference());
}

CResourceManager::TextureHandle CResourceManager::GetTexture(const std::string& name, bool keep, bool* keptTaken) {
    // The file is opened under the key form of its name.
    return TakeUp(name, [this](const std::string& key) { return LoadTextureFile(key); }, keep, keptTaken);
}

CResourceManager::TextureHandle CResourceManager::FindTexture(const std::string& name) {
    return TakeUp(name, nullptr, false, nullptr);
}

CResourceManager::TextureHandle CResourceManager::AdoptTexture(const std::string& name, STexturePrepared&& prepared,
                                                               bool keep, bool* keptTaken) {
    return TakeUp(name, [&](const std::string&) { return TextureFinish(std::move(prepared)); }, keep, keptTaken);
}

CResourceManager::FontHandle CResourceManager::GetFont(const std::string& name, bool keep) {
    auto it = mFonts.find(name);
    if (it != mFonts.end() && it->second)
        return FontHandle(it->second, this, &CResourceManager::OnFontHolderReleased);
    if (!IsFileExists(name)) {
        // Its texts will draw nothing; without a word the author could not tell why, and a
        // font that a resource pack holds is still no font without its file on disk.
        if (mOak && mFontsNotFound.insert(name).second)
            mOak->System_Log("Can't load font %s: there is no file of that name on disk (a font named by file needs "
                             "one there, even when a resource pack holds the font).",
                             name.c_str());
        return FontHandle();
    }
    FontHolder* holder = new FontHolder(new oakFont(name.c_str(), false));
    mFonts[name] = holder;
    if (keep) holder->IncrementRef();
    return FontHandle(holder, this, &CResourceManager::OnFontHolderReleased);
}

CResourceManager::TextureHandle CResourceManager::CreateTexture(int width, int height) {
    STextureHolder* holder = nullptr;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        holder = new STextureHolder(mOak ? mOak->Texture_Create(width, height) : 0);
        holder->IncrementRef();
    }
    return TextureHandle(holder, this, &CResourceManager::OnTextureHolderReleased, TextureHandle::AdoptReference());
}

int CResourceManager::ReleaseTexture(const std::string& name) {
    std::lock_guard<std::mutex> lock(mMutex);
    auto it = mTextures.find(NormalizeFilePath(name));
    if (it == mTextures.end() || !it->second) return 0;
    STextureHolder* holder = static_cast<STextureHolder*>(it->second);
    // Only a reference the cache took for itself is given back; the others belong
    // to live handles.
    if (holder->kept <= 0) return holder->GetRefCount();
    --holder->kept;
    const int left = holder->DecrementRef();
    if (left == 0) OnTextureCountZero(holder);
    return left;
}

void CResourceManager::OnTextureHolderReleased(TextureHolder* holder) {
    std::lock_guard<std::mutex> lock(mMutex);
    OnTextureCountZero(static_cast<STextureHolder*>(holder));
}

void CResourceManager::OnTextureCountZero(STextureHolder* holder) {
    // The count reached 0 outside the mutex and another request has since taken
    // the holder up again: this release is not the last one any more.
    if (holder->revived > 0) {
        --holder->revived;
        return;
    }
    if (holder->GetRefCount() != 0) return;
    DestroyTextureHolder(holder);
}

void CResourceManager::OnFontHolderReleased(FontHolder*) {}

void CResourceManager::DestroyTextureHolder(STextureHolder* holder) {
    if (holder->named) {
        auto it = mTextures.find(holder->key);
        if (it != mTextures.end() && it->second == holder) mTextures.erase(it);
    }
    FreeTextureHandle(holder->Get());
    delete holder;
}

void CResourceManager::Clear() {
    std::lock_guard<std::mutex> lock(mMutex);
    for (auto& entry : mTextures) {
        if (!entry.second) continue;
        FreeTextureHandle(entry.second->Get());
        delete entry.second;
    }
    mTextures.clear();
    for (auto& entry : mFonts) {
        if (!entry.second) continue;
        delete entry.second->Get();
        delete entry.second;
    }
    mFonts.clear();
}

void CResourceManager::ReloadTextures() {
    std::lock_guard<std::mutex> lock(mMutex);
    if (!mOak) return;
    for (auto& entry : mTextures) {
        if (!entry.second || !entry.second->Get()) continue;
        const HTEXTURE cached = entry.second->Get();
        const HTEXTURE fresh = LoadTextureFile(entry.first);
        if (!fresh) continue;
        std::uint32_t* to = mOak->Texture_Lock(cached, false, 0, 0, 0, 0);
        const std::uint32_t* from = to ? mOak->Texture_Lock(fresh, true, 0, 0, 0, 0) : nullptr;
        if (from) {
            // A file that changed size copies only what both textures hold.
            const int bytes = std::min(mOak->Texture_GetSize(cached), mOak->Texture_GetSize(fresh));
            if (bytes > 0) std::memcpy(to, from, static_cast<std::size_t>(bytes));
            mOak->Texture_Unlock(fresh);
        }
        if (to) mOak->Texture_Unlock(cached);
        mOak->Texture_Free(fresh);
    }
}

int CResourceManager::GetTextureMemory() {
    std::lock_guard<std::mutex> lock(mMutex);
    int total = 0;
    if (!mOak) return 0;
    for (const auto& entry : mTextures)
        if (entry.second && entry.second->Get()) total += mOak->Texture_GetSize(entry.second->Get());
    return total;
}

}  // namespace Tarrock
