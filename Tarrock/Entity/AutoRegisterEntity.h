// An entity that hands itself to the entity manager when it is built: scripts use
// it as an empty grouping node, and scene classes derive from it.
#pragma once

#include "framework/Entity/Entity.h"

namespace Tarrock {

class CAutoRegisterEntity : public PlinthFramework::CEntity {
public:
    CAutoRegisterEntity();
    ~CAutoRegisterEntity() override;

    // An entity this one can be attached to; nothing sets it yet.
    PlinthFramework::CEntity* GetTarget() const { return mTarget; }
    void AttachToTarget() { AttachTo(mTarget); }

private:
    PlinthFramework::CEntity* mTarget = nullptr;
};

// The script function "CreateAutoRegisterEntity": the new entity belongs to the entity manager.
CAutoRegisterEntity* CreateAutoRegisterEntity();

}  // namespace Tarrock
