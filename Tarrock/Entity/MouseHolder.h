// The entity whose position is the mouse cursor. Each frame it takes the cursor's
// position; when a script moves it, it moves the cursor. Entities attached to it
// follow the cursor.
#pragma once

#include "framework/Entity/Entity.h"

namespace Tarrock {

class CMouseHolder : public PlinthFramework::CEntity {
public:
    // The one holder, created and registered with the entity manager on first use.
    static CMouseHolder* Instance();

    ~CMouseHolder() override;

    void Update(float dt) override;
    void OnPositionChanged() override;

    // While set, a change of the holder's position moves the cursor.
    bool GetCursorSync() const { return mCursorSync; }
    void SetCursorSync(bool sync) { mCursorSync = sync; }

private:
    CMouseHolder();

    bool mCursorSync = true;
};

}  // namespace Tarrock
