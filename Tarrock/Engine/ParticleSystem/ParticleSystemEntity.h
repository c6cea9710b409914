// A scene node that owns one particle system: it fires it, advances it every
// frame and draws it where the node is on screen.
#pragma once

#include <string>

#include "framework/Entity/Entity.h"

class oakParticleSystem;
class oakSprite;

namespace Tarrock {

class CParticleSystemEntity : public PlinthFramework::CEntity {
public:
    CParticleSystemEntity();
    ~CParticleSystemEntity() override;

    // The first update fires the system (unless SetGeneration came first) and
    // advances nothing; later ones advance it while the node is visible.
    void Update(float dt) override;
    // Moves the emitter to the node; without a system nothing is drawn.
    void Render() override;

    // A new system from the description file, drawn with the sprite (none: nothing
    // is drawn). The first update's firing is not repeated for it.
    virtual void SetParticleSystem(const std::string& file, oakSprite* sprite);

    void SetGeneration(bool generate);
    void AffectedByEntityAngle(bool affected) { mAffectedByAngle = affected; }
    void AffectedByOpacity(bool affected) { mAffectedByOpacity = affected; }
    oakParticleSystem* GetParticleSystem() const { return mSystem; }

private:
    oakParticleSystem* mSystem = nullptr;
    bool mArmed = false;
    bool mAffectedByAngle = false;
    bool mAffectedByOpacity = false;
};

// The script function "CreateParticleSystemEntity": the entity belongs to the
// entity manager; the sprite is the resource script's sprite of that name.
CParticleSystemEntity* CreateParticleSystemEntity(const std::string& file, const std::string& sprite);

}  // namespace Tarrock
