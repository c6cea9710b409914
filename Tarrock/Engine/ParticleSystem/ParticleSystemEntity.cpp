/*
 * Wraps one particle system in an entity. SetParticleSystem builds the system and frees any
 * previous one, and the destructor frees the last. Update fires the system on the first frame and
 * afterwards advances it, with the node's angle folded in if asked. Render moves the emitter to
 * the node's screen position. SetGeneration and Update share mArmed, so a SetGeneration call
 * before the first update stops the automatic fire.
 */
#include "Tarrock/Engine/ParticleSystem/ParticleSystemEntity.h"

#include "framework/Engine/Engine.h"
#include "framework/Entity/EntityManager.h"
#include "platform/helpers/oakParticleSystem.h"
#include "platform/resource/oakResourceManager.h"

namespace Tarrock {

CParticleSystemEntity::CParticleSystemEntity() = default;

// The entity owns the system, so the system goes with it.
CParticleSystemEntity::~CParticleSystemEntity() { DeleteScriptObject(mSystem); }

void CParticleSystemEntity::SetParticleSystem(const std::string& file, oakSprite* sprite) {
    // The old system is freed before the new one is built, so calling this repeatedly does not
    // leak.
    DeleteScriptObject(mSystem);
    mSystem = new oakParticleSystem(file.c_str(), sprite);
}

void CParticleSystemEntity::SetGeneration(bool generate) {
    if (mSystem) {
        if (generate) mSystem->Fire();
        else mSystem->Stop(false);
    }
    mArmed = true;
}

void CParticleSystemEntity::Update(float dt) {
    if (!mArmed) {
        if (!mSystem) return;
        mArmed = true;
        mSystem->Fire();
        return;
    }
    if (!mSystem || !IsVisible()) return;

    if (mAffectedByAngle) {
        // The direction is offset only for this update and then restored, so the offset never adds
        // up. For example, direction 90, own angle 10 and parent screen angle 20 update at 120 and
        // keep 90.
        const float direction = mSystem->info.fDirection;
        const CEntity* parent = GetParent();
        mSystem->info.fDirection = direction + GetAngle() + (parent ? parent->GetScrAngle() : 0.0f);
        mSystem->Update(dt);
        mSystem->info.fDirection = direction;
    } else {
        mSystem->Update(dt);
    }
}

void CParticleSystemEntity::Render() {
    if (!mSystem) return;
    // The emitter moves even when no particle is alive, so the next emission starts at the node's
    // current place.
    mSystem->MoveTo(GetScrX(), GetScrY());
    if (mSystem->GetParticlesAlive() == 0) return;
    if (!mAffectedByOpacity) mSystem->Render();
    else if (IsVisible()) mSystem->RenderAlpha(GetScrOpacity());
}

CParticleSystemEntity* CreateParticleSystemEntity(const std::string& file, const std::string& sprite) {
    auto* entity = new CParticleSystemEntity();
    PlinthFramework::CEngine* engine = GetEngine();
    if (engine && engine->mEntityManager) {
        engine->mEntityManager->AddPending(entity);
        entity->OnRegistered();
    }
    // If the sprite name is unknown or there is no resource manager, spr stays null and the system
    // is still built with it.
    oakSprite* spr = nullptr;
    if (engine && engine->mResourceManager) {
        if (ResDesc* desc = engine->mResourceManager->FindRes(RES_SPRITE, sprite))
            spr = reinterpret_cast<oakSprite*>(desc->Get(engine->mResourceManager));
    }
    entity->SetParticleSystem(file, spr);
    return entity;
}

}  // namespace Tarrock
