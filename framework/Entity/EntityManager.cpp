/*
 * Owns the entities the engine registers and drives them each frame. New entities wait in a
 * pending list and join the update list at the end of the next Update, after the dead are reaped
 * and the living updated; released entities leave null slots for the next reap. A render list,
 * sorted by layer and screen depth whenever flagged dirty, decides what Render draws, and a focus
 * stack tells entities when they gain or lose activation.
 */
#include "framework/Entity/EntityManager.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <typeinfo>

#include "framework/Entity/Entity.h"
#include "platform/log/GameLog.h"

using PlinthFramework::CEntity;

EntityManager::EntityManager() {
    mUpdate.reserve(2048);
    mRender.reserve(2048);
    mPending.reserve(2048);
}

// Entity destructors reached from the deletions below find the focus stack empty and so call no
// focus handlers.
EntityManager::~EntityManager() {
    // Nobody is activated while everything goes.
    mFocus.clear();
    for (CEntity* e : mUpdate) Tarrock::DeleteScriptObject(e);
    mUpdate.clear();
    for (size_t i = 0; i < mPending.size(); ++i) Tarrock::DeleteScriptObject(mPending[i]);
    mPending.clear();
    // What is left is owned elsewhere (by a script) and outlives this list.
    for (CEntity* e : mRender) e->mInRenderList = false;
    mRender.clear();
}

// Queued only: the entity is neither updated nor reaped until Update's admitting step moves it;
// OnRegistered runs at once.
void EntityManager::AddEntity(CEntity* entity) {
    if (!entity) return;
    mPending.push_back(entity);
    entity->OnRegistered();
}

// Gives up ownership without deleting. Update slots are nulled rather than erased so an index walk
// in progress keeps its positions; the focus stack loses the entity without activating a new top.
void EntityManager::ReleaseEntity(CEntity* entity) {
    if (!entity) return;
    auto pending = std::find(mPending.begin(), mPending.end(), entity);
    if (pending != mPending.end()) mPending.erase(pending);
    for (CEntity*& slot : mUpdate)
        if (slot == entity) slot = nullptr;
    RemoveFromRenderList(entity);
    mFocus.remove(entity);
}

bool EntityManager::Holds(const CEntity* entity) const {
    return entity && (std::find(mUpdate.begin(), mUpdate.end(), entity) != mUpdate.end() ||
                      std::find(mPending.begin(), mPending.end(), entity) != mPending.end());
}

// Order matters: reaping first frees what earlier frames destroyed, so an entity destroyed during
// this update survives until the next call, and admitted entities are first updated in the
// following frame.
void EntityManager::Update(float dt) {
    // Reaping
    for (size_t i = 0; i < mUpdate.size();) {
        CEntity* e = mUpdate[i];
        if (!e) {
            mUpdate.erase(mUpdate.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        if (e->IsAlive()) {
            ++i;
            continue;
        }
        if (!mFocus.empty()) {
            // The same entity may have been pushed more than once; none of its entries may
            // outlive it.
            bool wasTop = mFocus.back() == e;
            mFocus.remove(e);
            if (wasTop && !mFocus.empty()) {
                CEntity* top = mFocus.back();
                if (top != e && top->IsAlive()) top->OnActivate();
            }
        }
        if (e->mInRenderList) {
            auto it = std::find(mRender.begin(), mRender.end(), e);
            if (it != mRender.end()) mRender.erase(it);
            e->mInRenderList = false;
        }
        Tarrock::DeleteScriptObject(e);
        mUpdate.erase(mUpdate.begin() + static_cast<std::ptrdiff_t>(i));
    }

    // Updating
    size_t count = mUpdate.size();
    for (size_t i = 0; i < count; ++i) {
        CEntity* e = mUpdate[i];
        if (e && e->GetActiveFlag() && !e->IsDestroyed() && !e->IsPaused()) e->Update(dt);
    }

    // Admitting
    if (!mPending.empty()) {
        // Swapping lets anything added while admitting wait for the next frame; the reserve
        // refills the capacity the swap took away.
        std::vector<CEntity*> admitted;
        admitted.swap(mPending);
        mPending.reserve(2048);
        for (CEntity* e : admitted) {
            mUpdate.push_back(e);
            e->UpdateRenderRegistration();
        }
    }
}

void EntityManager::Render() {
    if (mRenderOrderDirty) SortRenderList();
    // Walk by index over the size at the start: whatever a Render adds lands behind.
    size_t count = mRender.size();
    // The second bound stops early when a Render removes entries.
    for (size_t i = 0; i < count && i < mRender.size(); ++i) {
        CEntity* e = mRender[i];
        if (e->IsAlive()) e->Render();
    }
}

void EntityManager::AddToRenderList(CEntity* entity) {
    if (entity->mInRenderList) return;
    if (std::find(mRender.begin(), mRender.end(), entity) != mRender.end()) return;
    mRender.push_back(entity);
    entity->mInRenderList = true;
    // Marking dirty makes the next Render sort the newcomer into place; removal below leaves the
    // order intact and needs no sort.
    mRenderOrderDirty = true;
}

void EntityManager::RemoveFromRenderList(CEntity* entity) {
    auto it = std::find(mRender.begin(), mRender.end(), entity);
    if (it == mRender.end()) return;
    entity->mInRenderList = false;
    mRender.erase(it);
}

// Layer decides first and screen depth only breaks ties: layer 1 at depth 5 is drawn before layer
// 2 at depth 0.
bool EntityManager::CompareRenderOrder(const CEntity* a, const CEntity* b) {
    float la = a->GetLayer();
    float lb = b->GetLayer();
    if (la != lb) return la < lb;
    return a->GetScrZ() < b->GetScrZ();
}

void EntityManager::SortRenderList() {
    // Stable: overlapping entities of equal layer and depth keep the order in which they
    // entered the list instead of trading places from one sort to the next.
    std::stable_sort(mRender.begin(), mRender.end(), &EntityManager::CompareRenderOrder);
    mRenderOrderDirty = false;
}

void EntityManager::PushFocus(CEntity* entity) {
    if (!mFocus.empty()) mFocus.back()->OnDeactivate();
    mFocus.push_back(entity);
    entity->OnActivate();
}

// OnDeactivate runs whenever the stack is non-empty, before the entity is looked up; one entry
// goes, so a duplicate lower down remains, and only removing the top activates the one beneath.
void EntityManager::RemoveFocus(CEntity* entity) {
    if (mFocus.empty()) return;
    entity->OnDeactivate();
    if (mFocus.back() == entity) {
        mFocus.pop_back();
        if (!mFocus.empty()) mFocus.back()->OnActivate();
    } else {
        auto it = std::find(mFocus.begin(), mFocus.end(), entity);
        if (it != mFocus.end()) mFocus.erase(it);
    }
}

// Removes every entry without OnDeactivate, and activates the new top only when the entity had
// been on top.
void EntityManager::RemoveFromFocusStack(CEntity* entity) {
    if (mFocus.empty()) return;
    bool wasTop = mFocus.back() == entity;
    mFocus.remove(entity);
    if (wasTop && !mFocus.empty()) mFocus.back()->OnActivate();
}

// Matches the dotted full name, the first hit wins, and only admitted entities are searched, not
// pending ones.
CEntity* EntityManager::FindByName(const std::string& name) const {
    if (name.empty()) return nullptr;
    for (CEntity* e : mUpdate)
        if (e && e->GetFullName() == name) return e;
    return nullptr;
}

void EntityManager::DestroyByName(const std::string& name) {
    if (CEntity* e = FindByName(name)) e->Destroy();
}

void EntityManager::DestroyEntity(CEntity* entity) {
    if (std::find(mUpdate.begin(), mUpdate.end(), entity) != mUpdate.end()) entity->Destroy();
}

// Only roots start a walk; children are reached by recursion, so none is printed twice.
void EntityManager::DumpHierarchy() {
    CGameLog::Instance()->Info("<STRONG>Entity Hierarchy:</STRONG>\n\n");
    for (size_t i = 0; i < mUpdate.size(); ++i)
        if (mUpdate[i] && !mUpdate[i]->GetParent()) DumpEntity(mUpdate[i], 0);
}

namespace {

std::string ClassName(const CEntity* e) {
    const char* mangled = typeid(*e).name();
    int status = 0;
    char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::string name = (status == 0 && demangled) ? demangled : mangled;
    std::free(demangled);
    return name;
}

std::string Num(float v) {
    std::ostringstream os;
    os << v;
    return os.str();
}

// Marks the first case-sensitive occurrence only, so the "Layer:" label is not matched by "layer";
// the closing tag goes in first so pos still points at the word's start.
void Highlight(std::string& line, const std::string& word, const std::string& colour) {
    size_t pos = line.find(word);
    if (pos == std::string::npos) return;
    line.insert(pos + word.size(), "</em>");
    line.insert(pos, "<em style=\"background-color:" + colour + "\">");
}

}  // namespace

void EntityManager::DumpEntity(CEntity* e, int depth) {
    std::string line = e->GetName().empty() ? "[anonimous]" : HtmlEscape(e->GetName());
    line += "<FONT color=\"RoyalBlue\"> [" + ClassName(e) + "]</FONT>";
    line += "<FONT color=\"DarkCyan\"> Layer: " + Num(e->GetLayer()) + ", scrZ: " + Num(e->GetScrZ()) +
            ", scrX: " + Num(e->GetScrX()) + ", scrY: " + Num(e->GetScrY()) +
            (e->IsVisible() ? " IsVisible: true" : " IsVisible: false") + ", opacity: " + Num(e->GetOpacity()) +
            "</FONT>";
    Highlight(line, "area", "#ffff88");
    Highlight(line, "layer", "#aaffff");
    Highlight(line, "zoom", "#ffaaff");
    std::string prefix;
    for (int i = 0; i < depth; ++i) prefix += ". .  ";
    CGameLog::Instance()->Info(prefix + line + "\n");

    // A copy is sorted by screen depth so the entity's own child order is untouched.
    std::vector<CEntity*> children = e->GetChildren();
    std::stable_sort(children.begin(), children.end(),
                     [](const CEntity* a, const CEntity* b) { return a->GetScrZ() < b->GetScrZ(); });
    for (CEntity* child : children) DumpEntity(child, depth + 1);
}
