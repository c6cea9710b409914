// The scene object a player looks at and clicks: an animation drawn at the entity's
// transform, an optional clipping rectangle and the particle systems attached to it. It
// enters the entity manager when it is built; a game screen may keep it in its registry of
// objects by name.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Tarrock/Entity/AutoRegisterEntity.h"
#include "Tarrock/Render/RenderClipper.h"
#include "framework/Entity/AnimationOwner.h"
#include "platform/helpers/oakVector.h"

namespace Tarrock {

class CAnimation;
class CGameScreen;
class CParticleSystemEntity;

class CGameObjectBase : public CAutoRegisterEntity, public CRenderClipper, public PlinthFramework::IAnimationOwner {
public:
    // Takes the animation over; the angle is in radians. An animation another object holds
    // already is copied instead of shared, and a null one becomes an empty picture, so that
    // every animation has exactly one owner and an object always has one.
    CGameObjectBase(const std::string& name, CAnimation* animation, float x, float y, float z, float angle,
                    float scaleX, float scaleY);
    // Ends its particle systems and leaves its game screen's registry first.
    ~CGameObjectBase() override;

    // The animation advances while the object is shown; particle systems that generate are
    // moved to a random point of the picture every update.
    void Update(float dt) override;
    void Render() override;

    CAnimation& GetAnimation() const { return *mAnimation; }
    // What a frames effector attached to the object steps.
    oakAnimation* GetShownAnimation() override;
    // The object draws its own copy of the given animation; the caller keeps the given one.
    // Null or the object's own animation changes nothing.
    void SetAnimation(CAnimation* animation);

    // A new particle system from the description file, drawn with the resource script's
    // sprite of that name, fired at once and attached to the object.
    CParticleSystemEntity* AddParticleSystem(const std::string& file, const std::string& sprite, bool generation);
    bool HasParticleSystem() const { return !mParticles.empty(); }
    // Null, after a log row, for an index outside the list or a system that has gone.
    CParticleSystemEntity* GetParticleSystem(int index) const;
    void DeleteParticleSystem(int index);
    void ResetParticleSystem();

    // Written only by the game screen's registry.
    CGameScreen* GetOwnerScreen() const { return mOwnerScreen; }
    void SetOwnerScreen(CGameScreen* screen) { mOwnerScreen = screen; }

    // The object's screen transform as the conversions below use it: the parent's screen
    // angle and scales composed with the object's own.
    float TransformAngle() const;
    float TransformScaleX() const;
    float TransformScaleY() const;

private:
    struct SParticle {
        CParticleSystemEntity* entity;
        // The entity may be destroyed by a script that holds it; the token says so.
        LifeTokenPtr token;
        bool generation;
    };
    static void EndParticleSystem(const SParticle& particle);

    CAnimation* mAnimation = nullptr;
    CGameScreen* mOwnerScreen = nullptr;
    std::vector<SParticle> mParticles;
};

// Points between the screen, the object's local space (around its position, unrotated and
// unscaled) and its picture (measured from the frame's top-left corner).
oakVector LocalToScreen(const CGameObjectBase& object, const oakVector& point);
oakVector ScreenToLocal(const CGameObjectBase& object, const oakVector& point);
oakVector TextureToScreen(const CGameObjectBase& object, const oakVector& point);
oakVector ScreenToTexture(const CGameObjectBase& object, const oakVector& point);

// Whether the two objects' current frames overlap with pixels whose alpha is above the
// threshold in both. Texels are read from the textures' memory copies, only inside the
// textures; an object scaled to nothing, or a texture that cannot be locked, overlaps
// nothing.
bool IsIntersect(const CGameObjectBase& first, const CGameObjectBase& second, std::uint32_t threshold);

}  // namespace Tarrock
