#include "Tarrock/Entity/AutoRegisterEntity.h"

#include "framework/Engine/Engine.h"
#include "framework/Entity/EntityManager.h"

namespace Tarrock {

CAutoRegisterEntity::CAutoRegisterEntity() {
    PlinthFramework::CEngine* engine = GetEntityEngine();
    if (engine && engine->mEntityManager) {
        engine->mEntityManager->AddPending(this);
        // Still an auto-registering entity here: overrides further down are not reached.
        OnRegistered();
    }
}

CAutoRegisterEntity::~CAutoRegisterEntity() = default;

CAutoRegisterEntity* CreateAutoRegisterEntity() { return new CAutoRegisterEntity(); }

}  // namespace Tarrock
