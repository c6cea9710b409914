// Owns every registered entity: updates them once a frame, draws the render list
// in layer and depth order and keeps the focus stack.
#pragma once

#include <list>
#include <string>
#include <vector>

namespace PlinthFramework {
class CEntity;
}

class EntityManager {
public:
    typedef PlinthFramework::CEntity CEntity;

    EntityManager();
    ~EntityManager();

    EntityManager(const EntityManager&) = delete;
    EntityManager& operator=(const EntityManager&) = delete;

    void AddEntity(CEntity* entity);
    // For classes that register themselves: the same as AddEntity minus OnRegistered.
    void AddPending(CEntity* entity) { mPending.push_back(entity); }
    // Takes the entity off every list without deleting it: another owner has taken it over.
    // Safe during the update pass (its slot is emptied and dropped at the next pass).
    void ReleaseEntity(CEntity* entity);
    bool Holds(const CEntity* entity) const;
    void Update(float dt);
    void Render();

    void AddToRenderList(CEntity* entity);
    void RemoveFromRenderList(CEntity* entity);
    void SortRenderList();
    void SetRenderOrderDirty() { mRenderOrderDirty = true; }
    bool IsRenderOrderDirty() const { return mRenderOrderDirty; }
    static bool CompareRenderOrder(const CEntity* a, const CEntity* b);

    void PushFocus(CEntity* entity);
    void RemoveFocus(CEntity* entity);
    // Every entry of an entity that is being deleted; when it was the top, the new top
    // gets OnActivate. The entity itself is told nothing.
    void RemoveFromFocusStack(CEntity* entity);

    CEntity* FindByName(const std::string& name) const;
    void DestroyByName(const std::string& name);
    void DestroyEntity(CEntity* entity);

    void DumpHierarchy();
    void DumpEntity(CEntity* entity, int depth);

    // May hold null slots of released entities until the next update.
    const std::vector<CEntity*>& GetUpdateList() const { return mUpdate; }
    const std::vector<CEntity*>& GetRenderList() const { return mRender; }
    const std::vector<CEntity*>& GetPendingList() const { return mPending; }
    const std::list<CEntity*>& GetFocusStack() const { return mFocus; }

private:
    std::vector<CEntity*> mUpdate;
    std::vector<CEntity*> mRender;
    std::vector<CEntity*> mPending;
    std::list<CEntity*> mFocus;
    bool mRenderOrderDirty = false;
};
