#include "Tarrock/Entity/MouseHolder.h"

#include <cstdlib>
#include <luabind/luabind.hpp>

#include "Tarrock/Scripting/ScriptBindingQueue.h"
#include "Tarrock/Scripting/ScriptManager.h"
#include "framework/Engine/Engine.h"
#include "framework/Entity/EntityManager.h"

namespace Tarrock {
namespace {
CMouseHolder* gInstance = nullptr;
bool gDestroyerRegistered = false;
}  // namespace

CMouseHolder* CMouseHolder::Instance() {
    if (!gInstance) {
        gInstance = new CMouseHolder();
        if (!gDestroyerRegistered) {
            gDestroyerRegistered = true;
            std::atexit(&CMouseHolder::DestroyAtExit);
        }
        PlinthFramework::CEngine* engine = gInstance->GetEntityEngine();
        if (engine && engine->mEntityManager) {
            engine->mEntityManager->AddPending(gInstance);
            gInstance->mOwnedByManager = true;
            gInstance->OnRegistered();
        }
    }
    return gInstance;
}

CMouseHolder* CMouseHolder::Existing() { return gInstance; }

void CMouseHolder::DestroyAtExit() {
    // A holder that an entity manager owns goes with the manager, and its destructor
    // clears the instance: nothing is deleted twice.
    if (gInstance && !gInstance->mOwnedByManager) DeleteScriptObject(gInstance);
}

void CMouseHolder::Destroy() {}

CMouseHolder::CMouseHolder() {
    // The holder itself is never drawn; its children are.
    SetVisible(false);
}

CMouseHolder::~CMouseHolder() {
    // A holder destroyed by a script must not leave the accessor pointing at freed memory.
    if (gInstance == this) gInstance = nullptr;
}

void CMouseHolder::Update(float) {
    PlinthFramework::CEngine* engine = GetEntityEngine();
    if (!engine || !engine->mOak) return;
    mCursorSync = false;
    float x = 0.0f, y = 0.0f;
    engine->mOak->Input_GetMousePos(&x, &y);
    SetXY(x, y);
    mCursorSync = true;
}

void CMouseHolder::OnPositionChanged() {
    // Children compute their screen positions from the holder on demand: they are not told.
    if (!mCursorSync) return;
    PlinthFramework::CEngine* engine = GetEntityEngine();
    if (!engine) return;
    if (engine->mOak && engine->mOak->System_IsActive()) engine->mOak->Input_SetMousePos(GetX(), GetY());
    engine->mMouseX = GetX();
    engine->mMouseY = GetY();
}

}  // namespace Tarrock

bool RegisterMouseHolderBinding() {
    using namespace luabind;
    using PlinthFramework::CEntity;
    using Tarrock::CMouseHolder;
    lua_State* L = Tarrock::CScriptManager::Instance()->GetState();
    module(L)[class_<CMouseHolder, CEntity, Tarrock::ScriptHandle<CMouseHolder> >("CMouseHolder")];
    return true;
}

OAK_AUTO_REGISTER_BINDING(RegisterMouseHolderBinding)
