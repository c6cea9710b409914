// The base of the entities that animate their parent.
#pragma once

#include "framework/Entity/Entity.h"

namespace PlinthFramework {

class CEffector : public CEntity {
public:
    ~CEffector() override = default;
};

}  // namespace PlinthFramework
