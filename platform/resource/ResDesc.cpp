// Making and freeing the object of each kind of descriptor.
#include "platform/resource/ResDesc.h"

#include "platform/fonts/oakFont.h"
#include "platform/helpers/oakAnimation.h"
#include "platform/helpers/oakDistortionMesh.h"
#include "platform/helpers/oakParticleSystem.h"
#include "platform/helpers/oakSprite.h"
#include "platform/resource/oakResourceManager.h"
#include "platform/strings/oakStringTable.h"

// Each descriptor makes its own oak interface, and the destructor releases it.
ResDesc::ResDesc() : oak(oakCreate(OAK_VERSION)) {}

ResDesc::ResDesc(const ResDesc& other)
    : name(other.name), resgroup(other.resgroup), handle(other.handle), oak(oakCreate(OAK_VERSION)) {}

ResDesc::~ResDesc() {
    if (oak) oak->Release();
}

// ---- core objects ----

std::uintptr_t RResource::Get(oakResourceManager*) {
    // Loads lazily and caches the handle. A failed load leaves 0, so the next Get tries again.
    if (!handle) handle = reinterpret_cast<std::uintptr_t>(oak->Resource_Load(filename.c_str()));
    return handle;
}

void RResource::Free() {
    // Resetting to 0 makes a second Free do nothing and lets a later Get load again.
    if (handle) oak->Resource_Free(reinterpret_cast<void*>(handle));
    handle = 0;
}

std::uintptr_t RTexture::Get(oakResourceManager*) {
    if (!handle) handle = oak->Texture_Load(filename.c_str(), 0, mipmap);
    return handle;
}

void RTexture::Free() {
    if (handle) oak->Texture_Free(handle);
    handle = 0;
}

std::uintptr_t REffect::Get(oakResourceManager*) {
    if (!handle) handle = oak->Effect_Load(filename.c_str());
    return handle;
}

void REffect::Free() {
    if (handle) oak->Effect_Free(handle);
    handle = 0;
}

std::uintptr_t RMusic::Get(oakResourceManager*) {
    if (!handle) {
        handle = oak->Music_Load(filename.c_str());
        // The amplification is set once per successful load, never on a failed one.
        if (handle) oak->Music_SetAmplification(handle, amplify);
    }
    return handle;
}

void RMusic::Free() {
    if (handle) oak->Music_Free(handle);
    handle = 0;
}

std::uintptr_t RStream::Get(oakResourceManager*) {
    if (!handle) handle = oak->Stream_Load(filename.c_str());
    return handle;
}

void RStream::Free() {
    if (handle) oak->Stream_Free(handle);
    handle = 0;
}

std::uintptr_t RTarget::Get(oakResourceManager*) {
    // The target is built from the descriptor's own size and depth-buffer flag, not from a file.
    if (!handle) handle = oak->Target_Create(width, height, zbuffer);
    return handle;
}

void RTarget::Free() {
    if (handle) oak->Target_Free(handle);
    handle = 0;
}

// ---- helper objects ----

std::uintptr_t RDistort::Get(oakResourceManager* rm) {
    if (handle) return handle;
    // Helper objects are built once. Their texture is fetched through the manager by name within
    // this descriptor's resgroup.
    auto* mesh = new oakDistortionMesh(cols, rows);
    mesh->SetTexture(rm->GetTexture(texname.c_str(), resgroup));
    mesh->SetTextureRect(tx, ty, w, h);
    mesh->SetBlendMode(blend);
    mesh->Clear(color, z);
    handle = reinterpret_cast<std::uintptr_t>(mesh);
    return handle;
}

void RDistort::Free() {
    // Deleting a null pointer does nothing, so Free before any Get is harmless.
    delete reinterpret_cast<oakDistortionMesh*>(handle);
    handle = 0;
}

std::uintptr_t RFont::Get(oakResourceManager*) {
    if (handle) return handle;
    // Every setting is applied before the handle is stored, so any later Get returns a fully set
    // font.
    auto* font = new oakFont(filename.c_str(), mipmap);
    font->SetColor(color);
    font->SetZ(z);
    font->SetBlendMode(blend);
    font->SetScale(scale);
    font->SetProportion(proportion);
    font->SetTracking(tracking);
    font->SetSpacing(spacing);
    font->SetRotation(rotation);
    handle = reinterpret_cast<std::uintptr_t>(font);
    return handle;
}

void RFont::Free() {
    delete reinterpret_cast<oakFont*>(handle);
    handle = 0;
}

std::uintptr_t RStringTable::Get(oakResourceManager*) {
    // A file that cannot be read gives an empty table, which still counts as made.
    if (!handle) handle = reinterpret_cast<std::uintptr_t>(new oakStringTable(filename.c_str()));
    return handle;
}

void RStringTable::Free() {
    delete reinterpret_cast<oakStringTable*>(handle);
    handle = 0;
}

namespace {

// The settings that sprites and animations share, applied after the texture rectangle.
void ApplySpriteSettings(oakSprite* spr, const RSprite& d) {
    spr->SetColor(d.color);
    spr->SetZ(d.z);
    spr->SetBlendMode(d.blend);
    spr->SetHotSpot(d.hotx, d.hoty);
    // The hot spot and flip come after the texture rectangle given to the constructor.
    spr->SetFlip(d.bXFlip, d.bYFlip);
}

}  // namespace

std::uintptr_t RSprite::Get(oakResourceManager* rm) {
    if (handle) return handle;
    auto* spr = new oakSprite(rm->GetTexture(texname.c_str(), resgroup), tx, ty, w, h);
    ApplySpriteSettings(spr, *this);
    handle = reinterpret_cast<std::uintptr_t>(spr);
    return handle;
}

void RSprite::Free() {
    // Sprites, animations and particle systems are freed through Tarrock::DeleteScriptObject
    // rather than delete.
    Tarrock::DeleteScriptObject(reinterpret_cast<oakSprite*>(handle));
    handle = 0;
}

std::uintptr_t RAnimation::Get(oakResourceManager* rm) {
    if (handle) return handle;
    // The animation gets the same shared settings as a sprite before its mode is set.
    auto* anim = new oakAnimation(rm->GetTexture(texname.c_str(), resgroup), frames, fps, tx, ty, w, h);
    ApplySpriteSettings(anim, *this);
    // Shows the first frame, or the last one for an animation that runs backwards.
    anim->SetMode(mode);
    handle = reinterpret_cast<std::uintptr_t>(anim);
    return handle;
}

void RAnimation::Free() {
    Tarrock::DeleteScriptObject(reinterpret_cast<oakAnimation*>(handle));
    handle = 0;
}

std::uintptr_t RParticle::Get(oakResourceManager* rm) {
    if (handle) return handle;
    oakSprite* sprite = nullptr;
    // The sprite comes from the manager's sprite descriptor and is built by its Get if needed. An
    // unknown sprite name passes a null sprite.
    if (ResDesc* desc = rm->FindRes(RES_SPRITE, spritename)) sprite = reinterpret_cast<oakSprite*>(desc->Get(rm));
    handle = reinterpret_cast<std::uintptr_t>(new oakParticleSystem(filename.c_str(), sprite));
    return handle;
}

void RParticle::Free() {
    Tarrock::DeleteScriptObject(reinterpret_cast<oakParticleSystem*>(handle));
    handle = 0;
}
