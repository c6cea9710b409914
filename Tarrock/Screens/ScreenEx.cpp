#include "Tarrock/Screens/ScreenEx.h"

#include <vector>

extern "C" {
#include <lauxlib.h>
}

#include "Tarrock/Animation/Animation.h"
#include "Tarrock/Entity/MediaEntities.h"
#include "Tarrock/Screens/ScreenController.h"
#include "framework/Engine/Engine.h"
#include "framework/Entity/EntityManager.h"

namespace Tarrock {

namespace {

EntityManager* Manager(const PlinthFramework::CEntity& entity) {
    PlinthFramework::CEngine* engine = entity.GetEntityEngine();
    return engine ? engine->mEntityManager : nullptr;
}

void SetEnabledBelow(PlinthFramework::CEntity* entity, bool enabled) {
    for (PlinthFramework::CEntity* child : entity->GetChildren()) {
        CGUIControl* control = dynamic_cast<CGUIControl*>(child);
        if (!control) continue;
        control->SetEnabled(enabled);
        SetEnabledBelow(control, enabled);
    }
}

bool IsCallable(lua_State* L, int index) {
    if (lua_isfunction(L, index)) return true;
    if (!luaL_getmetafield(L, index, "__call")) return false;
    lua_pop(L, 1);
    return true;
}

// Looks the key up in the table below it, inside a protected call: a script's own
// __index may raise.
int LookUpField(lua_State* L) {
    lua_gettable(L, 1);
    return 1;
}

}  // namespace

CScreenEx::CScreenEx(const std::string& name) : CScreenEntity(name) {
    if (EntityManager* m = Manager(*this)) {
        m->AddPending(this);
        OnRegistered();
    }
}

CScreenEx::~CScreenEx() {
    // The delegate runs scripts: the screen it names is out of their reach by now.
    EndScriptLife();
    // Here OnFinish reaches this class's hook: the subclasses are gone already.
    if (!mFinished) DoFinish();
    if (mDelegate) mDelegate->ScreenDestroyed(this);
    for (const SCreatedAnimation& created : mCreatedAnimations) {
        // An entity taken out of the screen's tree may still live: it must not draw freed memory.
        if (created.entityLife->alive && created.entity->GetAnimation() == created.animation)
            created.entity->SetAnimation(static_cast<oakAnimation*>(nullptr));
        DeleteScriptObject(created.animation);  // and with it the reference on its texture
    }
    mCreatedAnimations.clear();
}

void CScreenEx::Update(float dt) {
    CScreenEntity::Update(dt);
    if (!mTimer.IsPaused()) mTimer.Update(dt);
}

void CScreenEx::Show() {
    OnShow();
    ScreenShow();
}

void CScreenEx::ScreenDestroy() {
    StartDestroyFade();
    StopChildren();
    if (!mFinished) DoFinish();
    // Whatever the finish handlers attached is stopped too.
    StopChildren();
}

void CScreenEx::Finish() {
    if (!mFinished) DoFinish();
}

void CScreenEx::DoFinish() {
    mFinished = true;
    OnFinish();
    if (mDelegate) mDelegate->ScreenDidFinish(this);
}

CAnimExEntity* CScreenEx::CreateAnimation(const std::string& texture) {
    CAnimation* animation = CreateAnimationByTextureName(texture);
    auto* entity = new CAnimExEntity();
    entity->SetAnimation(static_cast<oakAnimation*>(animation));
    mCreatedAnimations.push_back(SCreatedAnimation{animation, entity, entity->GetLifeToken()});
    if (EntityManager* m = Manager(*this)) m->AddEntity(entity);
    entity->AttachTo(this);
    return entity;
}

CAnimExEntity* CScreenEx::CreateAnimationByRef(const std::string& name) {
    auto* entity = new CAnimExEntity();
    if (EntityManager* m = Manager(*this)) m->AddEntity(entity);
    entity->SetAnimRef(name);
    // The resource stays the resource manager's; the entity draws a copy of its own.
    if (oakAnimation* shared = entity->GetAnimation()) entity->SetAnimation(static_cast<const oakAnimation&>(*shared));
    entity->AttachTo(this);
    return entity;
}

void CScreenEx::AttachElement(PlinthFramework::CEntity* entity) {
    if (!entity) return;
    // A second registration would have the entity manager delete it twice.
    if (!entity->IsRegistered()) {
        if (EntityManager* m = Manager(*this)) m->AddEntity(entity);
    }
    entity->AttachTo(this);
}

void CScreenEx::ButtonMouseEnter(const std::string& name) { CallScriptFunction("ScreenButtonMouseEnter", name); }

void CScreenEx::ButtonMouseLeave(const std::string& name) { CallScriptFunction("ScreenButtonMouseLeave", name); }

void CScreenEx::SetControlsEnabled(bool enabled) { SetEnabledBelow(this, enabled); }

void CScreenEx::CallScriptFunction(const std::string& function, const std::string& argument) {
    CScriptManager* scripts = CScriptManager::Instance();
    lua_State* L = scripts->GetState();
    int top = lua_gettop(L);
    lua_getglobal(L, function.c_str());
    bool callable = IsCallable(L, -1);
    std::string type = luaL_typename(L, -1);
    luabind::object fn(luabind::from_stack(L, -1));
    lua_settop(L, top);
    if (!callable) {
        ReportMissingOnce("global", function, type);
        return;
    }
    scripts->RunGuardedOn(
        L, [&] { luabind::object ignored = luabind::call_function<luabind::object>(fn, argument); },
        CScriptManager::CastFailure::Drop);
}

bool CScreenEx::IsCallableField(const luabind::object& object, const std::string& name, std::string* type) {
    *type = "nil";
    if (!object.interpreter()) return false;
    lua_State* L = CScriptManager::Instance()->GetState();
    int top = lua_gettop(L);
    lua_pushcfunction(L, &LookUpField);
    object.push(L);
    lua_pushlstring(L, name.data(), name.size());
    bool callable = false;
    if (lua_pcall(L, 2, 1, 0) == 0) {
        *type = luaL_typename(L, -1);
        callable = IsCallable(L, -1);
    }
    lua_settop(L, top);
    return callable;
}

void CScreenEx::ReportMissingOnce(const char* what, const std::string& name, const std::string& type) {
    if (!mReportedMissing.insert(name).second) return;
    // In Lua's own words for a call of something that is not a function.
    CScriptManager::Instance()->ReportNativeError(std::string("attempt to call ") + what + " '" + name + "' (a " +
                                                  type + " value)");
}

void CScreenEx::ReportMissingMethodOnce(const luabind::object& object, const std::string& method) {
    if (!mReportedMissing.insert(method).second) return;
    CScriptManager::Instance()->ReportMissingMethod(object, method, ScriptClassOf(object));
}

CScriptManager::ScriptClass CScreenEx::ScriptClassOf(const luabind::object&) const { return {}; }

bool CScreenEx::SameObject(const luabind::object& a, const luabind::object& b) {
    if (!a.interpreter() || !b.interpreter()) return false;
    lua_State* L = CScriptManager::Instance()->GetState();
    a.push(L);
    b.push(L);
    const bool same = lua_rawequal(L, -1, -2) != 0;
    lua_pop(L, 2);
    return same;
}

CScreenEx* CreateScreen() { return new CScreenEx(std::string()); }

}  // namespace Tarrock
