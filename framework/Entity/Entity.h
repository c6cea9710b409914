// The scene node every object on screen derives from.
#pragma once

#include <boost/noncopyable.hpp>
#include <string>
#include <vector>

#include "platform/helpers/oakVector.h"
#include "platform/utils/ScriptObject.h"

namespace PlinthFramework {

class CEngine;

// Counts the live instances of every class derived from it.
class CCountBase {
public:
    CCountBase() { ++sCount; }
    virtual ~CCountBase() { --sCount; }
    static int GetCount() { return sCount; }

private:
    static int sCount;
};

// What a screen needs to know of a child: sound and movie entities are told when their
// screen stops or goes on; every other child pauses through its paused parent.
enum class EEntityKind { Plain, Sound, Movie };

class CEntity : public CCountBase, public Tarrock::CScriptObject, private boost::noncopyable {
public:
    CEntity();
    ~CEntity() override;

    virtual EEntityKind GetEntityKind() const { return EEntityKind::Plain; }

    // While the entity manager holds an entity, it alone deletes it: a script that built
    // the entity with a class constructor lets go of it without deleting it.
    bool OnScriptConstructed() override { return IsRegistered(); }
    bool IsOwnedElsewhere() const override { return IsRegistered(); }
    // The entity manager holds it (in its update or its pending list).
    bool IsRegistered() const;

    virtual void Update(float dt) {}
    virtual void Render() {}
    virtual bool IsAlive() const { return !mDestroyed; }
    virtual void Hide();
    virtual void Show();
    virtual void Stop() { mPaused = true; }
    virtual void Go() { mPaused = false; }
    virtual void OnActivate() {}
    virtual void OnDeactivate() {}
    virtual void OnRegistered() {}
    virtual void OnAttached() {}
    virtual void OnPositionChanged();
    virtual void OnScaleChanged();
    virtual void UpdateRenderRegistration();
    virtual void OnChildDestroyed(CEntity* entity);

    // Local values
    float GetX() const { return mX; }
    float GetY() const { return mY; }
    float GetZ() const { return mZ; }
    float GetAngle() const { return mAngle; }
    float GetOpacity() const { return mOpacity; }
    float GetScaleX() const { return mScaleX; }
    float GetScaleY() const { return mScaleY; }
    float GetScale() const { return mScaleX > mScaleY ? mScaleX : mScaleY; }
    const std::string& GetName() const { return mName; }
    oakVector GetPos() const { return oakVector(mX, mY); }
    oakVector GetPosition() const { return oakVector(mX, mY); }

    void SetX(float x);
    void SetY(float y);
    void SetXY(float x, float y);
    void SetZ(float z);
    void SetLayer(float layer);
    void SetAngle(float angle) { mAngle = angle; }
    void SetName(const std::string& name) { mName = name; }
    void SetOpacity(float opacity);
    void SetScaleX(float s);
    void SetScaleY(float s);
    void SetScale(float s);
    void SetVisible(bool visible);
    void SetActive(bool active) { mActive = active; }

    // Screen values, composed through the parents
    float GetScrX() const;
    float GetScrY() const;
    float GetScrZ() const;
    float GetScrAngle() const;
    float GetScrOpacity() const;
    float GetScrScaleX() const;
    float GetScrScaleY() const;
    float GetScrScale() const;
    float GetLayer() const;
    float GetOwnLayer() const { return mLayer; }
    float GetScrXNoRotation() const;
    float GetScrYNoRotation() const;
    std::string GetFullName() const;

    void SetScrXY(float x, float y);
    void SetScrX(float x);
    void SetScrY(float y);
    void SetScrZ(float z);
    void SetScrAngle(float angle);
    void SetScrOpacity(float opacity);
    void SetScrScaleX(float s);
    void SetScrScaleY(float s);
    void SetScrScale(float s);

    bool IsHidden() const;
    bool IsPaused() const;
    bool IsVisible() const;
    bool IsActive() const;
    bool IsDestroyed() const { return mDestroyed; }
    bool GetActiveFlag() const { return mActive; }
    bool GetPausedFlag() const { return mPaused; }
    bool GetVisibleFlag() const { return mVisible; }

    // Refuses a parent that is this entity or one of its descendants.
    void AttachTo(CEntity* parent);
    void Detach();
    CEntity* GetParent() const { return mParent; }
    bool HasChilds() const { return !mChildren.empty(); }
    const std::vector<CEntity*>& GetChildren() const { return mChildren; }

    // Marks the entity and its children; the entity manager frees them in its next update.
    virtual void Destroy();
    void DestroyChildren();
    void DestroyEffectors();

    CEngine* GetEntityEngine() const { return mEngine; }

    // Written only by the entity manager's render-list operations.
    bool mInRenderList = false;

protected:
    std::vector<CEntity*>& Children() { return mChildren; }

private:
    void MarkRenderOrderDirty();

    float mX = 0.0f;
    float mY = 0.0f;
    float mZ = 0.0f;
    float mLayer = 0.0f;
    float mAngle = 0.0f;
    std::string mName;
    float mOpacity = 1.0f;
    float mScaleX = 1.0f;
    float mScaleY = 1.0f;
    bool mDestroyed = false;
    bool mHidden = false;
    bool mPaused = false;
    bool mVisible = true;
    bool mActive = true;
    CEngine* mEngine = nullptr;
    std::vector<CEntity*> mChildren;
    CEntity* mParent = nullptr;
};

}  // namespace PlinthFramework
