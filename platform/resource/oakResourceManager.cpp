#include "platform/resource/oakResourceManager.h"

#include "platform/resource/ResScript.h"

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

bool oakResourceManager::PrecacheInitGroup() {
    bool ok = true;
    for (DescList& list : mRes)
        for (auto& desc : list)
            if (ok && desc->resgroup == 1) ok = desc->Get(this) != 0;
    return ok;
}

ResDesc* oakResourceManager::FindRes(int kind, const std::string& name) const {
    if (kind < 0 || kind >= RES_KINDS) return nullptr;
    for (const auto& desc : mRes[kind])
        if (desc->name == name) return desc.get();
    return nullptr;
}

void oakResourceManager::AddRes(int kind, std::unique_ptr<ResDesc> desc) {
    if (kind < 0 || kind >= RES_KINDS || !desc) return;
    mRes[kind].push_front(std::move(desc));
}

std::uintptr_t oakResourceManager::GetScripted(int kind, const char* name) {
    ResDesc* desc = FindRes(kind, name ? name : "");
    return desc ? desc->Get(this) : 0;
}

namespace {

// Registers an object made straight from a file name, under that name.
template <class T>
void Register(oakResourceManager* rm, int kind, const char* name, int resgroup, std::uintptr_t handle) {
    auto desc = std::make_unique<T>();
    desc->name = name;
    desc->filename = name;
    desc->resgroup = resgroup;
    desc->handle = handle;
    rm->AddRes(kind, std::move(desc));
}

}  // namespace

void* oakResourceManager::GetResource(const char* name, int resgroup) {
    if (!name) return nullptr;
    if (ResDesc* desc = FindRes(RES_RESOURCE, name)) return reinterpret_cast<void*>(desc->Get(this));
    void* data = mOak->Resource_Load(name);
    if (data) Register<RResource>(this, RES_RESOURCE, name, resgroup, reinterpret_cast<std::uintptr_t>(data));
    return data;
}

HTEXTURE oakResourceManager::GetTexture(const char* name, int resgroup) {
    if (!name) return 0;
    if (ResDesc* desc = FindRes(RES_TEXTURE, name)) return desc->Get(this);
    HTEXTURE tex = mOak->Texture_Load(name);
    if (tex) Register<RTexture>(this, RES_TEXTURE, name, resgroup, tex);
    return tex;
}

HEFFECT oakResourceManager::GetEffect(const char* name, int resgroup) {
    if (!name) return 0;
    if (ResDesc* desc = FindRes(RES_EFFECT, name)) return desc->Get(this);
    HEFFECT eff = mOak->Effect_Load(name);
    if (eff) Register<REffect>(this, RES_EFFECT, name, resgroup, eff);
    return eff;
}

HMUSIC oakResourceManager::GetMusic(const char* name, int resgroup) {
    if (!name) return 0;
    if (ResDesc* desc = FindRes(RES_MUSIC, name)) return desc->Get(this);
    // Music made from a bare name keeps the library's own amplification.
    HMUSIC mus = mOak->Music_Load(name);
    if (mus) Register<RMusic>(this, RES_MUSIC, name, resgroup, mus);
    return mus;
}

HSTREAM oakResourceManager::GetStream(const char* name, int resgroup) {
    if (!name) return 0;
    if (ResDesc* desc = FindRes(RES_STREAM, name)) return desc->Get(this);
    HSTREAM stream = mOak->Stream_Load(name);
    if (stream) Register<RStream>(this, RES_STREAM, name, resgroup, stream);
    return stream;
}

oakStringTable* oakResourceManager::GetStringTable(const char* name, int resgroup) {
    if (!name) return nullptr;
    if (ResDesc* desc = FindRes(RES_STRTABLE, name)) return reinterpret_cast<oakStringTable*>(desc->Get(this));
    // The table is registered even when its file cannot be read: it is then empty.
    auto desc = std::make_unique<RStringTable>();
    desc->name = name;
    desc->filename = name;
    desc->resgroup = resgroup;
    RStringTable* table = desc.get();
    AddRes(RES_STRTABLE, std::move(desc));
    return reinterpret_cast<oakStringTable*>(table->Get(this));
}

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
