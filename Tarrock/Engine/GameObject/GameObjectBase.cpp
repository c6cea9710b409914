/*
 * Implements the scene object and the geometry around it. Each object owns one CAnimation, adopted
 * or copied when built and replaced by a copy in SetAnimation; Update advances it and Render draws
 * it at the composed screen transform inside its clipping rectangle. Attached particle systems are
 * tracked with life tokens, so systems a script destroyed are skipped. The free conversions move
 * points between picture, local and screen space, and IsIntersect uses them to compare two frames,
 * first by corners and then texel by texel through locked textures.
 */
#include "Tarrock/Engine/GameObject/GameObjectBase.h"

#include <algorithm>
#include <cmath>

#include "Tarrock/Animation/Animation.h"
#include "Tarrock/Engine/ParticleSystem/ParticleSystemEntity.h"
#include "Tarrock/Screens/GameScreen.h"
#include "framework/Engine/Engine.h"
#include "framework/Entity/EntityManager.h"
#include "platform/helpers/oakParticleSystem.h"
#include "platform/log/GameLog.h"
#include "platform/oak/oak_impl.h"
#include "platform/resource/oakResourceManager.h"

namespace Tarrock {

namespace {

const char kSourcePath[] = ".\\Tarrock\\Engine\\GameObject\\GameObjectBase";

// When this is null, Update skips particle placement and IsIntersect reports no overlap.
OAK* Core() { return OAK_Impl::Instance(); }

// An animation for the object alone: the given one, or a copy when another object holds it.
CAnimation* Adopt(CAnimation* animation) {
    // A null animation becomes an empty one-frame picture; the adopted flag marks this object as
    // owner, so a second object given the same pointer copies it.
    if (!animation) animation = new CAnimation(CAnimation::TextureHandle(), 1, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
    else if (animation->IsAdopted()) animation = new CAnimation(*animation);
    animation->SetAdopted(true);
    return animation;
}

// Rotates p about the origin by angle radians: (1, 0) by pi/2 gives (0, 1).
oakVector Rotated(const oakVector& p, float angle) {
    const float c = std::cos(angle), s = std::sin(angle);
    return oakVector(p.x * c - p.y * s, p.x * s + p.y * c);
}

oakVector HotSpot(const CGameObjectBase& object) {
    float x = 0.0f, y = 0.0f;
    object.GetAnimation().GetHotSpot(&x, &y);
    return oakVector(x, y);
}

// A frame of an object's current picture, read through one read-only lock of its texture's
// memory copy.
struct SFrame {
    const CGameObjectBase* object;
    HTEXTURE texture;
    float originX, originY;  // the frame's top-left texel
    float width, height;
    const std::uint32_t* bits = nullptr;
    int texWidth = 0, texHeight = 0;  // the locked storage

    explicit SFrame(const CGameObjectBase& o) : object(&o) {
        const CAnimation& animation = o.GetAnimation();
        texture = animation.GetTexture();
        float texW = 0.0f, texH = 0.0f, u = 0.0f, v = 0.0f;
        animation.GetTextureSize(&texW, &texH);
        animation.GetFirstTexCoords(&u, &v);
        // Texture coordinates are fractions; scaling by the texture size and rounding gives a
        // texel, e.g. u 0.25 on a 256-wide texture gives column 64.
        originX = std::floor(texW * u + 0.5f);
        originY = std::floor(texH * v + 0.5f);
        width = animation.GetWidth();
        height = animation.GetHeight();
    }
    float Area() const { return width * height; }

    // Alpha of frame pixel (x, y); 0 outside the texture's storage.
    std::uint32_t Alpha(float x, float y) const {
        // Frame coordinates are floored to a texel before the bounds test, so a fractional point
        // mapped from the other frame reads the texel it falls in; the alpha is the texel's top
        // byte.
        const float tx = originX + std::floor(x), ty = originY + std::floor(y);
        if (!(tx >= 0.0f && ty >= 0.0f && tx < static_cast<float>(texWidth) && ty < static_cast<float>(texHeight)))
            return 0;
        const std::size_t index =
            static_cast<std::size_t>(ty) * static_cast<std::size_t>(texWidth) + static_cast<std::size_t>(tx);
        return bits[index] >> 24;
    }
};

// The storage size is read first, and a texture without size is never locked, so no unlock is owed
// when this returns false.
bool Lock(OAK* oak, SFrame& frame) {
    if (!frame.texture) return false;
    frame.texWidth = oak->Texture_GetWidth(frame.texture);
    frame.texHeight = oak->Texture_GetHeight(frame.texture);
    if (frame.texWidth <= 0 || frame.texHeight <= 0) return false;
    frame.bits = oak->Texture_Lock(frame.texture, true, 0, 0, 0, 0);
    return frame.bits != nullptr;
}

// F maps a point of `from`'s frame into `to`'s frame.
oakVector MapFrame(const SFrame& from, const SFrame& to, const oakVector& p) {
    return ScreenToTexture(*to.object, TextureToScreen(*from.object, p));
}

// True when the corners of `of` all lie beyond one side of `against`'s frame.
bool Separated(const SFrame& of, const SFrame& against) {
    // Only a quick rejection: the frame is mapped by the positions of its four corner pixels, and
    // false does not mean the frames overlap.
    const float w = of.width - 1.0f, h = of.height - 1.0f;
    const oakVector corners[4] = {oakVector(0, 0), oakVector(w, 0), oakVector(0, h), oakVector(w, h)};
    bool left = true, right = true, above = true, below = true;
    for (const oakVector& c : corners) {
        const oakVector p = MapFrame(of, against, c);
        left = left && p.x < 0.0f;
        right = right && p.x >= against.width;
        above = above && p.y < 0.0f;
        below = below && p.y >= against.height;
    }
    return left || right || above || below;
}

// Each pixel of the small frame is visited once, so the cost follows the smaller area; an opaque
// pixel is mapped by its top-left point into the large frame and tested there. An origin x of -3
// starts the scan at x 3.
bool PixelsOverlap(const SFrame& small, const SFrame& large, std::uint32_t threshold) {
    // Only pixels inside the small frame's texture can be opaque: the loop never runs past it.
    const float x0 = std::max(0.0f, -small.originX), y0 = std::max(0.0f, -small.originY);
    const float x1 = std::min(small.width, static_cast<float>(small.texWidth) - small.originX);
    const float y1 = std::min(small.height, static_cast<float>(small.texHeight) - small.originY);
    for (float y = y0; y < y1; y += 1.0f) {
        for (float x = x0; x < x1; x += 1.0f) {
            if (small.Alpha(x, y) <= threshold) continue;
            const oakVector p = MapFrame(small, large, oakVector(x, y));
            if (!(p.x >= 0.0f && p.x < large.width && p.y >= 0.0f && p.y < large.height)) continue;
            if (large.Alpha(p.x, p.y) > threshold) return true;
        }
    }
    return false;
}

}  // namespace

// Opacity starts at 0 when the animation's first colour has no alpha and at 1 otherwise; an
// animation with a positive speed starts playing at once.
CGameObjectBase::CGameObjectBase(const std::string& name, CAnimation* animation, float x, float y, float z,
                                 float angle, float scaleX, float scaleY)
    : mAnimation(Adopt(animation)) {
    SetName(name);
    SetOpacity((mAnimation->GetColor(0) >> 24) != 0 ? 1.0f : 0.0f);
    if (mAnimation->GetSpeed() > 0.0f) mAnimation->Play();
    SetXY(x, y);
    SetZ(z);
    SetAngle(angle);
    SetScaleX(scaleX);
    SetScaleY(scaleY);
}

// The particle systems are ended while the object is still whole, and the screen's registry drops
// it before its animation is handed to DeleteScriptObject.
CGameObjectBase::~CGameObjectBase() {
    ResetParticleSystem();
    if (mOwnerScreen) mOwnerScreen->UnregisterGameObject(this);
    DeleteScriptObject(mAnimation);
}

oakAnimation* CGameObjectBase::GetShownAnimation() { return mAnimation; }

// The copy is made before the old animation is released, and the flag marks it as this object's.
void CGameObjectBase::SetAnimation(CAnimation* animation) {
    if (!animation || animation == mAnimation) return;
    CAnimation* copy = new CAnimation(*animation);
    copy->SetAdopted(true);
    DeleteScriptObject(mAnimation);
    mAnimation = copy;
}

// A sprite name that is not found leaves the system with a null sprite. The entity joins the
// manager's pending list and gets OnRegistered only when an engine with an entity manager exists;
// either way it is attached and tracked with its life token.
CParticleSystemEntity* CGameObjectBase::AddParticleSystem(const std::string& file, const std::string& sprite,
                                                          bool generation) {
    auto* entity = new CParticleSystemEntity();
    PlinthFramework::CEngine* engine = GetEntityEngine();
    oakSprite* spr = nullptr;
    if (engine && engine->mResourceManager) {
        if (ResDesc* desc = engine->mResourceManager->FindRes(RES_SPRITE, sprite))
            spr = reinterpret_cast<oakSprite*>(desc->Get(engine->mResourceManager));
    }
    entity->SetParticleSystem(file, spr);
    if (oakParticleSystem* system = entity->GetParticleSystem()) system->Fire();
    entity->SetZ(0.001f);
    entity->AttachTo(this);
    if (engine && engine->mEntityManager) {
        engine->mEntityManager->AddPending(entity);
        entity->OnRegistered();
    }
    mParticles.push_back(SParticle{entity, entity->GetLifeToken(), generation});
    return entity;
}

CParticleSystemEntity* CGameObjectBase::GetParticleSystem(int index) const {
    // The index is checked before the token is read, so an index out of range never touches the
    // list.
    if (index < 0 || static_cast<std::size_t>(index) >= mParticles.size() || !mParticles[index].token->alive) {
        CGameLog::Instance()->Warning(
            std::string(kSourcePath) + "(184) " + HtmlEscape(__PRETTY_FUNCTION__) +
            ": Attempt to access non-existent ParticleSystem");
        return nullptr;
    }
    return mParticles[index].entity;
}

// Unlike GetParticleSystem, this erases an entry whose system is already gone, with no warning;
// the entries after it move down by one index.
void CGameObjectBase::DeleteParticleSystem(int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= mParticles.size()) {
        CGameLog::Instance()->Warning(
            std::string(kSourcePath) + "(173) " + HtmlEscape(__PRETTY_FUNCTION__) +
            ": Attempt to delete non-existent ParticleSystem");
        return;
    }
    EndParticleSystem(mParticles[index]);
    mParticles.erase(mParticles.begin() + index);
}

void CGameObjectBase::ResetParticleSystem() {
    for (const SParticle& particle : mParticles) EndParticleSystem(particle);
    mParticles.clear();
}

// A system is stopped before its entity is destroyed; one the token marks as gone is left alone.
void CGameObjectBase::EndParticleSystem(const SParticle& particle) {
    if (!particle.token->alive) return;
    if (oakParticleSystem* system = particle.entity->GetParticleSystem()) system->Stop(true);
    particle.entity->Destroy();
}

// Positions are drawn relative to the hot spot, so they fall on the picture: with width 100 and
// hot spot x 50, x lies between -50 and 50.
void CGameObjectBase::Update(float dt) {
    if (IsVisible()) mAnimation->Update(dt);
    OAK* oak = Core();
    if (!oak) return;
    float hotX = 0.0f, hotY = 0.0f;
    mAnimation->GetHotSpot(&hotX, &hotY);
    const float w = mAnimation->GetWidth(), h = mAnimation->GetHeight();
    for (const SParticle& particle : mParticles) {
        if (!particle.generation || !particle.token->alive) continue;
        const int x = oak->Random_Int(static_cast<int>(-hotX), static_cast<int>(w - hotX));
        const int y = oak->Random_Int(static_cast<int>(-hotY), static_cast<int>(h - hotY));
        particle.entity->SetXY(static_cast<float>(x), static_cast<float>(y));
    }
}

// The parent's screen angle and scales are composed with the object's own; an object without a
// parent uses its own alone.
float CGameObjectBase::TransformAngle() const {
    const CEntity* parent = GetParent();
    return GetAngle() + (parent ? parent->GetScrAngle() : 0.0f);
}

float CGameObjectBase::TransformScaleX() const {
    const CEntity* parent = GetParent();
    return GetScaleX() * (parent ? parent->GetScrScaleX() : 1.0f);
}

float CGameObjectBase::TransformScaleY() const {
    const CEntity* parent = GetParent();
    return GetScaleY() * (parent ? parent->GetScrScaleY() : 1.0f);
}

// Opacity is composed with the parent's, e.g. 0.5 against a colour alpha of 200 draws at alpha
// 100; the colour is put back afterwards, so the stored animation keeps its own.
void CGameObjectBase::Render() {
    const CEntity* parent = GetParent();
    const float opacity = GetOpacity() * (parent ? parent->GetScrOpacity() : 1.0f);
    if (opacity <= 0.0f) return;
    const float x = GetScrX(), y = GetScrY();
    const float sx = TransformScaleX(), sy = TransformScaleY();
    const float vw = GetVisibleWidth(), vh = GetVisibleHeight();
    // The rectangle is centred on the screen position: a visible width of 50 at scale 2 gives x -
    // 100 and a width of 200.
    if (vw > 0.0f && vh > 0.0f) SetClippingRect(x - vw * sx, y - vh * sy, 2.0f * vw * sx, 2.0f * vh * sy);
    // Apply and Restore bracket the drawing, so this object's clipping holds only while it draws.
    Apply();
    const std::uint32_t colour = mAnimation->GetColor(0);
    const std::uint32_t alpha = static_cast<std::uint32_t>(opacity * static_cast<float>(colour >> 24));
    mAnimation->SetColor((colour & 0x00FFFFFFu) | (std::min(alpha, 255u) << 24), -1);
    mAnimation->RenderEx(x, y, TransformAngle(), sx, sy);
    mAnimation->SetColor(colour, -1);
    Restore();
}

// Scale first, then rotate, then move to the screen position; ScreenToLocal undoes the steps in
// reverse order and divides by the scales, which must not be zero.
oakVector LocalToScreen(const CGameObjectBase& object, const oakVector& point) {
    oakVector p = Rotated(oakVector(point.x * object.TransformScaleX(), point.y * object.TransformScaleY()),
                          object.TransformAngle());
    return oakVector(p.x + object.GetScrX(), p.y + object.GetScrY());
}

oakVector ScreenToLocal(const CGameObjectBase& object, const oakVector& point) {
    oakVector q = Rotated(oakVector(point.x - object.GetScrX(), point.y - object.GetScrY()), -object.TransformAngle());
    return oakVector(q.x / object.TransformScaleX(), q.y / object.TransformScaleY());
}

// The hot spot is the point of the picture that sits at the object's position.
oakVector TextureToScreen(const CGameObjectBase& object, const oakVector& point) {
    const oakVector hot = HotSpot(object);
    return LocalToScreen(object, oakVector(point.x - hot.x, point.y - hot.y));
}

oakVector ScreenToTexture(const CGameObjectBase& object, const oakVector& point) {
    const oakVector hot = HotSpot(object);
    const oakVector local = ScreenToLocal(object, point);
    return oakVector(local.x + hot.x, local.y + hot.y);
}

// The cheap checks come first: zero scales, frames smaller than a pixel, then corner separation in
// both directions; only after them are the textures locked.
bool IsIntersect(const CGameObjectBase& first, const CGameObjectBase& second, std::uint32_t threshold) {
    for (const CGameObjectBase* o : {&first, &second})
        if (o->TransformScaleX() == 0.0f || o->TransformScaleY() == 0.0f) return false;
    SFrame a(first), b(second);
    if (!(a.width >= 1.0f && a.height >= 1.0f && b.width >= 1.0f && b.height >= 1.0f)) return false;
    if (Separated(b, a) || Separated(a, b)) return false;

    OAK* oak = Core();
    if (!oak || !Lock(oak, a)) return false;
    // The storage allows one lock at a time: a shared texture is read through the one lock.
    const bool shared = a.texture == b.texture;
    if (shared) {
        b.bits = a.bits;
        b.texWidth = a.texWidth;
        b.texHeight = a.texHeight;
    } else if (!Lock(oak, b)) {
        oak->Texture_Unlock(a.texture);
        return false;
    }
    // The smaller frame is scanned, so the per-pixel work follows its area.
    const bool firstIsSmaller = a.Area() <= b.Area();
    const bool overlap = firstIsSmaller ? PixelsOverlap(a, b, threshold) : PixelsOverlap(b, a, threshold);
    // Each lock taken is released on every path after it; a shared texture was locked only once.
    oak->Texture_Unlock(a.texture);
    if (!shared) oak->Texture_Unlock(b.texture);
    return overlap;
}

}  // namespace Tarrock
