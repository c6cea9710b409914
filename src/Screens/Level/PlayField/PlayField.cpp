/*
 * Keeps a level's named game objects in a list with a name-to-iterator map. Each update it works
 * out the object under the mouse, skipping clicks caught by the panel or inventory. It reports
 * moves, enter and leave, the update and mouse buttons to the level object through CallLevel,
 * which does nothing once the level screen is gone. Script handlers may remove or free objects at
 * any call, so Forget clears every pointer to an object. RemoveObject, DeleteObject and ObjectGone
 * all end there.
 */
#include "Screens/Level/PlayField/PlayField.h"

#include <boost/lexical_cast.hpp>
#include <locale>
#include <memory>

#include "Base/GameManager/GameManager.h"
#include "Screens/Level/GameObject/GameObject.h"
#include "Screens/Level/ObjectHitTest.h"
#include "Screens/Level/ScriptedGameScreen/ScriptedGameScreen.h"
#include "Tarrock/Animation/Animation.h"
#include "Tarrock/Application/Application.h"
#include "Tarrock/Console/Console.h"
#include "Tarrock/Scripting/ScriptManager.h"
#include "framework/Engine/Engine.h"
#include "framework/Entity/EntityManager.h"
#include "platform/log/GameLog.h"

namespace {

const int kLeftButton = 1;
const int kRightButton = 2;

// Shared by all play fields and switched through the static accessors; it only turns on console
// tracing.
bool gTrackObjectUnderMouse = false;

// Case-insensitive prefix test under the current locale.
bool StartsWith(const std::string& name, const std::string& prefix) {
    // An empty prefix matches any name.
    if (name.size() < prefix.size()) return false;
    const std::locale locale;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(name[i], locale) != std::tolower(prefix[i], locale)) return false;
    return true;
}

std::uint32_t AreaColour(const std::string& name) {
    static const std::pair<const char*, std::uint32_t> kColours[] = {
        {"area_monolog", 0x519030DDu}, {"area_collect", 0x51FF8040u}, {"area_click", 0x51FF00FFu},
        {"area_apply", 0x5100FF00u},   {"area_find", 0x51FFFF00u},    {"area_zoom", 0x5100FFFFu},
        {"area_mg", 0x5100FF77u},      {"area_scene", 0x510000FFu},
    };
    // The first prefix in table order wins; an "area" name matching none gets the default colour.
    for (const auto& entry : kColours)
        if (StartsWith(name, entry.first)) return entry.second;
    return 0x51FF0000u;
}

void Track(const char* what, CGameObject* object) {
    if (!gTrackObjectUnderMouse || !object) return;
    Tarrock::CConsole::Print(what + object->GetName() + " z = " + boost::lexical_cast<std::string>(object->GetScrZ()));
}

void SetMediaPaused(PlinthFramework::CEntity* entity, bool paused) {
    for (PlinthFramework::CEntity* child : entity->GetChildren()) {
        const PlinthFramework::EEntityKind kind = child->GetEntityKind();
        if (kind == PlinthFramework::EEntityKind::Sound || kind == PlinthFramework::EEntityKind::Movie) {
            if (paused) child->Stop();
            else child->Go();
        }
        // Recurses into every child, so media below non-media entities are paused too.
        SetMediaPaused(child, paused);
    }
}

}  // namespace

CPlayField::CPlayField(Tarrock::CGameScreen* levelScreen)
    : mScreen(levelScreen), mLevel(dynamic_cast<ILevelScreen*>(levelScreen)) {
    if (levelScreen) mScreenToken = levelScreen->GetLifeToken();
    PlinthFramework::CEngine* engine = GetEntityEngine();
    if (engine && engine->mEntityManager) engine->mEntityManager->AddEntity(this);
    // Each new play field replaces the previous one as the script global.
    Tarrock::CScriptManager::Instance()->SetGlobal("play_field", this);
}

CPlayField::~CPlayField() {
    // A level ends here: the players' progress goes to disk.
    if (CGameManager* manager = CGameManager::Current()) manager->SavePlayers();
    // Clearing the back pointers stops objects freed later from calling ObjectGone on this freed
    // play field.
    for (CGameObject* object : mObjects) object->SetPlayField(nullptr);
}

Tarrock::CGameScreen* CPlayField::GetLevelScreen() const {
    return mScreenToken && mScreenToken->alive ? mScreen : nullptr;
}

bool CPlayField::HasLevelObject() const {
    if (!GetLevelScreen() || !mLevel) return false;
    luabind::object level = mLevel->GetLevelObject();
    return level.is_valid() && luabind::type(level) != LUA_TNIL;
}

void CPlayField::Update(float dt) {
    UpdateObjectUnderMouse();
    // The cursor and update callbacks follow the hover pass, and the button pass comes after them,
    // so clicks act on this frame's object.
    CallLevel("OnUpdateCursorOverObject", mUnderMouse);
    CallLevel("OnDefaultUpdate", dt);

    PlinthFramework::CEngine* engine = GetEntityEngine();
    if (OAK* oak = engine ? engine->mOak : nullptr) {
        if (oak->Input_KeyDown(kLeftButton)) OnMouseButton(kLeftButton, true);
        if (oak->Input_KeyUp(kLeftButton)) OnMouseButton(kLeftButton, false);
        if (oak->Input_KeyDown(kRightButton)) OnMouseButton(kRightButton, true);
        if (oak->Input_KeyUp(kRightButton)) OnMouseButton(kRightButton, false);
    }
    if (!mTimer.IsPaused()) mTimer.Update(dt);
}

void CPlayField::UpdateObjectUnderMouse() {
    PlinthFramework::CEngine* engine = GetEntityEngine();
    // With no engine the mouse reads as (0, 0); the first move also starts from (0, 0).
    const float x = engine ? engine->mMouseX : 0.0f;
    const float y = engine ? engine->mMouseY : 0.0f;
    CallLevel("OnDefaultMouseMove", mPrevMouseX, mPrevMouseY, x, y);

    CGameObject* old = mUnderMouse;
    CGameObject* now = nullptr;
    CScriptedGameScreen* panel = GetLevelScreen() && mLevel ? mLevel->GetPanel() : nullptr;
    CScriptedGameScreen* inventory = GetLevelScreen() && mLevel ? mLevel->GetInventory() : nullptr;
    CGameObject* overInventory = inventory && inventory->IsActive() ? inventory->GetObjectUnderMouse() : nullptr;
    // An active panel over something takes the mouse. An inventory object takes it when no tool is
    // held, or when it is the held tool. With a different tool held, the play field is tested.
    if (panel && panel->IsActive() && panel->GetObjectUnderMouse()) {
        now = nullptr;
    } else if (overInventory && overInventory->GetName() == mTool) {
        now = nullptr;
    } else if (overInventory && mTool.empty()) {
        now = nullptr;
    } else {
        now = FindObjectByPos(oakVector(x, y));
        // Only an object whose name the play field still lists counts.
        if (now && !HasObject(now->GetName())) now = nullptr;
    }
    mUnderMouse = now;

    // The handlers may remove or delete objects: each call is made only for an object the
    // play field still lists, and a leave only for one that had its enter (a leave handler
    // may remove the new object before its enter).
    if (old && now != old && old == mEntered) {
        mEntered = nullptr;
        Track("OnDefaultObjectMouseLeave: ", old);
        CallLevel("OnDefaultObjectMouseLeave", old);
    }
    if (now && now != old && now == mUnderMouse) {
        mEntered = now;
        Track("Obj under mouse: ", now);
        CallLevel("OnDefaultObjectMouseEnter", now);
    }
    mPrevMouseX = x;
    mPrevMouseY = y;
}

CGameObject* CPlayField::FindObjectByPos(const oakVector& point) const {
    // The deepest screen z wins; for equal z the earlier-created object is kept.
    return TopObjectAt<CGameObject>(mObjects, point, mIgnored);
}

void CPlayField::OnMouseButton(int button, bool down) {
    // A release of either button reports the current object, which may be nil.
    if (!down) {
        CallLevel("OnDefaultObjectMouseUp", mUnderMouse);
        return;
    }
    if (!mUnderMouse) {
        // A click on nothing goes out as a tool apply with an empty tool, for either button, with
        // or without a tool held.
        CallLevel("OnDefaultToolApply", std::string());
        return;
    }
    if (!mTool.empty()) {
        // With a tool held only the left button applies it; the right one does nothing.
        if (button == kLeftButton) CallLevel("OnDefaultToolApply", mTool, mUnderMouse);
        return;
    }
    // The pause only blocks plain object clicks.
    if (IsPaused()) return;
    CallLevel("OnObjectMouseDown", mUnderMouse, button);
}

CGameObject* CPlayField::CreateObject(const std::string& name, Tarrock::CAnimation* animation, float x, float y,
                                      float z, float angle, float scaleX, float scaleY) {
    // Names are unique: a duplicate gives the existing object, and no new one is made.
    auto found = mByName.find(name);
    if (found != mByName.end()) {
        CGameLog::Instance()->Warning(
            "Trying to create object with dublicating name, \t\t\t\t\treference to existing object returned instead - " +
            HtmlEscape(name));
        // No object takes the animation: it stays the script's, to use or to delete.
        return *found->second;
    }
    Tarrock::CApplication* app = dynamic_cast<Tarrock::CApplication*>(GetEntityEngine());
    boost::shared_ptr<Tarrock::CFactoryBase> factory =
        app ? app->GetFactory() : boost::shared_ptr<Tarrock::CFactoryBase>();
    if (!factory) {
        CGameLog::Instance()->Error("CreateObject: there is no game-object factory to make \"" + HtmlEscape(name) +
                                    "\"");
        return nullptr;
    }
    Tarrock::CGameObjectBase* made =
        factory->CreateObject(name, animation, x, y, z, angle * 3.1415927f / 180.0f, scaleX, scaleY);
    CGameObject* object = dynamic_cast<CGameObject*>(made);
    if (!object) {
        CGameLog::Instance()->Error("CreateObject: the factory made no game object of \"" + HtmlEscape(name) + "\"");
        // Already the entity manager's: it frees it.
        if (made) made->Destroy();
        return nullptr;
    }
    if (Tarrock::CGameScreen* screen = GetLevelScreen()) screen->RegisterGameObject(object);
    object->AttachTo(this);
    mObjects.push_back(object);
    // List iterators stay valid when other elements are added or erased, so the map entries never
    // go stale.
    mByName[name] = std::prev(mObjects.end());
    object->SetPlayField(this);
    return object;
}

CGameObject* CPlayField::GetObject(const std::string& name) const {
    auto found = mByName.find(name);
    return found == mByName.end() ? nullptr : *found->second;
}

void CPlayField::Forget(ObjectList::iterator it) {
    CGameObject* object = *it;
    auto named = mByName.find(object->GetName());
    // The map entry goes only if it points at this element.
    if (named != mByName.end() && named->second == it) mByName.erase(named);
    mObjects.erase(it);
    if (mUnderMouse == object) mUnderMouse = nullptr;
    if (mEntered == object) mEntered = nullptr;
    object->SetPlayField(nullptr);
}

void CPlayField::RemoveObject(const std::string& name) {
    CGameObject* object = GetObject(name);
    if (!object) return;
    if (object == mUnderMouse) {
        mUnderMouse = nullptr;
        if (object == mEntered) {
            mEntered = nullptr;
            CallLevel("OnDefaultObjectMouseLeave", object);
            // The handler may have removed it already.
            if (GetObject(name) != object) return;
        }
    }
    if (Tarrock::CGameScreen* screen = GetLevelScreen()) screen->UnregisterGameObject(object);
    object->Detach();
    // The name is known to be mapped here: the lookup above found it, and the only handler call
    // returns early if it was removed.
    Forget(mByName[name]);
}

void CPlayField::DeleteObject(const std::string& name) {
    CGameObject* object = GetObject(name);
    if (!object) return;
    // The token is taken first because the leave handler in RemoveObject may free the object.
    Tarrock::LifeTokenPtr token = object->GetLifeToken();
    RemoveObject(name);
    if (token->alive) object->Destroy();
}

void CPlayField::ObjectGone(CGameObject* object) {
    for (auto it = mObjects.begin(); it != mObjects.end(); ++it) {
        if (*it == object) {
            Forget(it);
            return;
        }
    }
    // An object no longer listed may still be the hovered or entered one.
    if (mUnderMouse == object) mUnderMouse = nullptr;
    if (mEntered == object) mEntered = nullptr;
}

void CPlayField::OnToolFound(const std::string& tool, CGameObject* object) {
    (void)tool;  // the level script is not told which tool
    if (HasLevelObject()) {
        CallLevel("OnDefaultToolFound", object);
        return;
    }
    // The level object is still being made: the next update delivers it.
    Tarrock::LifeTokenPtr token = object ? object->GetLifeToken() : Tarrock::LifeTokenPtr();
    // A timer's single call repeats while frames take no time: the flag keeps it to one.
    auto delivered = std::make_shared<bool>(false);
    // The lambda captures this safely because the timer is a member and goes with the play field.
    // The token lets a later call see whether the object was freed.
    mTimer.Add(
        [this, object, token, delivered]() {
            if (*delivered) return;
            *delivered = true;
            // An object freed meanwhile goes to the script as nil.
            CallLevel("OnDefaultToolFound", token && token->alive ? object : static_cast<CGameObject*>(nullptr));
        },
        0.0f, std::string(), false, 0.0f, -1.0f, false);
}

float CPlayField::GetMaxObjectZ() const {
    // With no objects the result is -1; otherwise the highest z, even below -1: z values -5 and -3
    // give -3.
    float best = -1.0f;
    bool any = false;
    for (const CGameObject* object : mObjects) {
        const float z = object->GetScrZ();
        if (!any || z > best) best = z;
        any = true;
    }
    return best;
}

void CPlayField::Stop() {
    // The entity stops first, then every sound and movie below it.
    CEntity::Stop();
    SetMediaPaused(this, true);
}

void CPlayField::Go() {
    CEntity::Go();
    SetMediaPaused(this, false);
}

void CPlayField::ShowAreas(bool show) {
    if (show) {
        Tarrock::CConsole* console = Tarrock::CConsole::Existing();
        // With the console shown, tinting is refused and nothing is saved.
        if (console && console->IsVisible()) return;
        for (CGameObject* object : mObjects) {
            if (!StartsWith(object->GetName(), "area")) continue;
            // Only vertex 0's colour is saved, keyed by name, and SetColor with index -1 sets the
            // whole tint.
            mSavedAreaColours[object->GetName()] = object->GetAnimation().GetColor(0);
            object->GetAnimation().SetColor(AreaColour(object->GetName()), -1);
        }
        return;
    }
    for (CGameObject* object : mObjects) {
        if (!StartsWith(object->GetName(), "area")) continue;
        auto saved = mSavedAreaColours.find(object->GetName());
        // Only names saved by an earlier call are restored; the saved colours are kept.
        if (saved != mSavedAreaColours.end()) object->GetAnimation().SetColor(saved->second, -1);
    }
}

bool CPlayField::GetTrackObjectUnderMouse() { return gTrackObjectUnderMouse; }
void CPlayField::SetTrackObjectUnderMouse(bool track) { gTrackObjectUnderMouse = track; }
