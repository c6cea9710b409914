/*
 * Keeps one list of descriptors per resource kind and answers lookups by kind and name. The script
 * reader fills the lists through AddRes and checks for duplicates with FindRes. The Get accessors
 * find a descriptor and ask it for its object, which it makes on the first request. For kinds made
 * from one file, a name with no descriptor is loaded directly and, on success, registered so that
 * later calls find it. PurgeAll frees objects but keeps descriptors; RemoveAll also drops the
 * descriptors, including those made from bare names.
 */
#include "platform/resource/oakResourceManager.h"

#include "platform/resource/ResScript.h"
#include "platform/strings/oakStringTable.h"

oakResourceManager::oakResourceManager(const char* scriptname) : mOak(oakCreate(OAK_VERSION)) {
    if (scriptname) ParseScript(scriptname);
}

oakResourceManager::~oakResourceManager() {
    RemoveAll();
    if (mOak) mOak->Release();
}

void oakResourceManager::ChangeScript(const char* scriptname) {
    RemoveAll();
    if (scriptname) ParseScript(scriptname);
}

void oakResourceManager::ParseScript(const char* scriptname) {
    // All includes are read inside this one call, so the script entries stay in place long enough
    // to stop a script being read twice in the same pass.
    ParseResourceScript(this, scriptname, nullptr);
    // Forgetting the scripts read lets the same script be read again later.
    for (auto& desc : mRes[RES_SCRIPT]) desc->Free();
    mRes[RES_SCRIPT].clear();
}

void oakResourceManager::RemoveAll() {
    for (DescList& list : mRes) {
        for (auto& desc : list) desc->Free();
        list.clear();
    }
}

void oakResourceManager::PurgeAll() {
    for (DescList& list : mRes)
        for (auto& desc : list) desc->Free();
}

// Only descriptors with resgroup 1 are made. After the first failure no further Get is tried, but
// each later group-1 descriptor is still listed with tried false. With three of them and the
// second failing, the list holds the second (tried true) and the third (tried false), and the
// result is false.
bool oakResourceManager::PrecacheInitGroup(std::vector<NotLoaded>* notLoaded) {
    bool ok = true;
    for (int kind = 0; kind < RES_KINDS; ++kind)
        for (auto& desc : mRes[kind]) {
            if (desc->resgroup != 1) continue;
            const bool tried = ok;
            if (tried) ok = desc->Get(this) != 0;
            if (notLoaded && (!tried || !ok)) notLoaded->push_back({kind, desc->name, tried});
        }
    return ok;
}

const char* oakResourceManager::KindName(int kind) {
    // The scripts that resources are read from are the one kind no word in them starts.
    if (kind == RES_SCRIPT) return "Script";
    return ResourceKindWord(kind);
}

ResDesc* oakResourceManager::FindRes(int kind, const std::string& name) const {
    // An out-of-range kind gives null instead of indexing past the lists; within a kind the search
    // is linear.
    if (kind < 0 || kind >= RES_KINDS) return nullptr;
    for (const auto& desc : mRes[kind])
        if (desc->name == name) return desc.get();
    return nullptr;
}

void oakResourceManager::AddRes(int kind, std::unique_ptr<ResDesc> desc) {
    if (kind < 0 || kind >= RES_KINDS || !desc) return;
    // New descriptors go to the front, so a search finds the newest of any same-named entries
    // first.
    mRes[kind].push_front(std::move(desc));
}

std::uintptr_t oakResourceManager::GetScripted(int kind, const char* name) {
    // A null name is looked up as "". No object is made from the name itself.
    ResDesc* desc = FindRes(kind, name ? name : "");
    return desc ? desc->Get(this) : 0;
}

namespace {

// The descriptor of that name, or else an object made straight from the name as a
// file name: registered under that name when it could be made. make gives 0 on failure.
template <class T, class Make>
std::uintptr_t FindOrMake(oakResourceManager* rm, int kind, const char* name, int resgroup, Make make) {
    if (!name) return 0;
    if (ResDesc* desc = rm->FindRes(kind, name)) return desc->Get(rm);
    // make is called only when no descriptor exists. On failure nothing is registered, so the next
    // call tries to load again.
    std::uintptr_t handle = make();
    if (handle) {
        auto desc = std::make_unique<T>();
        desc->name = name;
        desc->filename = name;
        desc->resgroup = resgroup;
        desc->handle = handle;
        rm->AddRes(kind, std::move(desc));
    }
    return handle;
}

}  // namespace

void* oakResourceManager::GetResource(const char* name, int resgroup) {
    return reinterpret_cast<void*>(FindOrMake<RResource>(this, RES_RESOURCE, name, resgroup, [&] {
        return reinterpret_cast<std::uintptr_t>(mOak->Resource_Load(name));
    }));
}

HTEXTURE oakResourceManager::GetTexture(const char* name, int resgroup) {
    return FindOrMake<RTexture>(this, RES_TEXTURE, name, resgroup, [&] { return mOak->Texture_Load(name); });
}

HEFFECT oakResourceManager::GetEffect(const char* name, int resgroup) {
    return FindOrMake<REffect>(this, RES_EFFECT, name, resgroup, [&] { return mOak->Effect_Load(name); });
}

HMUSIC oakResourceManager::GetMusic(const char* name, int resgroup) {
    // Music made from a bare name keeps the library's own amplification.
    return FindOrMake<RMusic>(this, RES_MUSIC, name, resgroup, [&] { return mOak->Music_Load(name); });
}

HSTREAM oakResourceManager::GetStream(const char* name, int resgroup) {
    return FindOrMake<RStream>(this, RES_STREAM, name, resgroup, [&] { return mOak->Stream_Load(name); });
}

oakStringTable* oakResourceManager::GetStringTable(const char* name, int resgroup) {
    // The table is registered even when its file cannot be read: it is then empty.
    return reinterpret_cast<oakStringTable*>(FindOrMake<RStringTable>(this, RES_STRTABLE, name, resgroup, [&] {
        return reinterpret_cast<std::uintptr_t>(new oakStringTable(name));
    }));
}

// Targets, sprites, animations, fonts, particle systems and distortion meshes come only from
// script descriptors, so an unknown name gives 0 or null.
HTARGET oakResourceManager::GetTarget(const char* name) { return GetScripted(RES_TARGET, name); }

oakSprite* oakResourceManager::GetSprite(const char* name) {
    return reinterpret_cast<oakSprite*>(GetScripted(RES_SPRITE, name));
}

oakAnimation* oakResourceManager::GetAnimation(const char* name) {
    return reinterpret_cast<oakAnimation*>(GetScripted(RES_ANIMATION, name));
}

oakFont* oakResourceManager::GetFont(const char* name) {
    return reinterpret_cast<oakFont*>(GetScripted(RES_FONT, name));
}

oakParticleSystem* oakResourceManager::GetParticleSystem(const char* name) {
    return reinterpret_cast<oakParticleSystem*>(GetScripted(RES_PARTICLE, name));
}

oakDistortionMesh* oakResourceManager::GetDistortionMesh(const char* name) {
    return reinterpret_cast<oakDistortionMesh*>(GetScripted(RES_DISTORT, name));
}
