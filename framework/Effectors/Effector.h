// The base of the entities that animate their parent: updated, never drawn.
#pragma once

#include "framework/Entity/Entity.h"

namespace PlinthFramework {

class CEffector : public CEntity {
public:
    CEffector() {
        SetActive(true);
        SetVisible(false);
    }
    ~CEffector() override = default;
};

}  // namespace PlinthFramework
