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

    // The holder when it exists, else null; never makes one.
    static CMouseHolder* Existing();

    ~CMouseHolder() override;

    void Update(float dt) override;
    // Entities follow the cursor through the holder as long as the game runs: a
    // script's Destroy leaves it as it is.
    void Destroy() override;
    void OnPositionChanged() override;

    // While set, a change of the holder's position moves the cursor.
    bool GetCursorSync() const { return mCursorSync; }
    void SetCursorSync(bool sync) { mCursorSync = sync; }

private:
    CMouseHolder();
    static void DestroyAtExit();

    bool mCursorSync = true;
    // Set once the entity manager owns the holder: the exit-time destroyer then leaves
    // it to the manager.
    bool mOwnedByManager = false;
};

}  // namespace Tarrock
