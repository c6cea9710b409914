// The base of every interactive scene element: a hit rectangle, hover and press
// tracking for both mouse buttons, an action run on a click or a key, a sound played
// with it, a tag and named attributes. Each control polls the mouse itself; when
// several lie under it, the one drawn on top (greater layer, then greater depth)
// keeps the hover.
#pragma once

#include <boost/any.hpp>
#include <cstdint>
#include <luabind/object.hpp>
#include <string>
#include <unordered_map>
#include <vector>

#include "Tarrock/GUI/Geometry.h"
#include "Tarrock/Resources/ValueHolder.h"
#include "framework/Entity/Entity.h"

namespace Tarrock {

class CGUIControl : public PlinthFramework::CEntity, public CRefCounter {
public:
    CGUIControl();
    ~CGUIControl() override;

    void Update(float dt) override;
    void OnPositionChanged() override;

    // The flag still holds its old value while these run.
    virtual void OnPressChanged(bool pressed);
    virtual void OnHoverChanged(bool hovered) {}
    virtual void OnRightPressChanged(bool pressed) {}
    virtual bool TestPoint(float x, float y);

    void FireAction();
    void PollMouse();

    void SetRect(float x, float y, float width, float height) { mRect = SRect(x, y, width, height); }
    const SRect& GetRect() const { return mRect; }
    int GetTag() const { return mTag; }
    void SetTag(int tag) { mTag = tag; }
    // Replaces the name only; a function set earlier stays.
    void SetAction(const std::string& name) { mAction = name; }
    void SetAction(const std::string& name, const luabind::object& function);
    const std::string& GetAction() const { return mAction; }
    bool IsEnabled() const { return mEnabled; }
    void SetEnabled(bool enabled) { mEnabled = enabled; }
    void SetActionSound(const std::string& name) { mActionSound = name; }
    const std::string& GetActionSound() const { return mActionSound; }
    int GetKeyEquivalent() const { return mKeyEquivalent; }
    void SetKeyEquivalent(int key) { mKeyEquivalent = key; }

    bool IsHovered() const { return mHovered; }
    bool IsPressed() const { return mPressed; }
    bool IsRightPressed() const { return mRightPressed; }

    // The first value stored under a name stays.
    void SetAttribute(const std::string& name, float value);
    void SetAttribute(const std::string& name, const std::string& value);
    // False when the name is absent or holds another type.
    bool GetAttribute(const std::string& name, float* value) const;
    bool GetAttribute(const std::string& name, std::string* value) const;

    // Every live control, in order of construction.
    static const std::vector<CGUIControl*>& GetControlList();

    // A part of its parent control (a button's title): the two never take the hover
    // from each other, whatever their depths.
    void SetPartOfParent(bool part) { mPartOfParent = part; }
    bool IsPartOfParent() const { return mPartOfParent; }

protected:
    void SetHovered(bool hovered) { mHovered = hovered; }
    void SetPressed(bool pressed) { mPressed = pressed; }
    void SetRightPressed(bool pressed) { mRightPressed = pressed; }

private:
    // Still in the list, and still the control that had this serial.
    static bool IsLive(const CGUIControl* control, std::uint64_t serial);

    static std::uint64_t sNextSerial;
    const std::uint64_t mSerial;

    std::unordered_map<std::string, boost::any> mAttributes;
    bool mEnabled = true;
    bool mHovered = false;
    bool mPressed = false;
    bool mRightPressed = false;
    std::string mAction;
    luabind::object mActionFunction;
    std::string mActionSound;
    int mTag = -1;
    int mKeyEquivalent = -1;
    SRect mRect;
    bool mPartOfParent = false;
};

}  // namespace Tarrock
