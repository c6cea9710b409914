/*
 * Implements the clipper's state changes, the two calls that pass it to the core's graphics, and
 * its script binding as "CRenderClipper". The setters only record a rectangle and a flag; nothing
 * reaches the core until the owner calls Apply before drawing and Restore after. Both do nothing
 * while clipping is off, so a disabled clipper leaves the core's clipping untouched.
 */
#include "Tarrock/Render/RenderClipper.h"

#include <luabind/luabind.hpp>

#include "Tarrock/Scripting/ScriptBindingQueue.h"
#include "Tarrock/Scripting/ScriptManager.h"
#include "platform/oak/oak_impl.h"

namespace Tarrock {

namespace {
// May be null; Apply and Restore then do nothing.
OAK* Core() { return OAK_Impl::Instance(); }
}  // namespace

void CRenderClipper::SetClippingRect(float x, float y, float w, float h) {
    // Stored as corners: x=10, y=20, w=100, h=50 gives (10, 20) to (110, 70).
    mClipRect.Set(x, y, x + w, y + h);
    mEnabled = true;
}

// Only recorded here; Apply does not use the visible size.
void CRenderClipper::SetVisibleRect(float w, float h) {
    mVisibleWidth = w;
    mVisibleHeight = h;
}

void CRenderClipper::ResetClippingRect() { mEnabled = false; }

// Copies the flag and the rectangle but not the visible size.
void CRenderClipper::AssignClippingRect(const CRenderClipper* other) {
    if (!other) return;
    mEnabled = other->mEnabled;
    mClipRect = other->mClipRect;
}

void CRenderClipper::Apply() {
    if (!mEnabled) return;
    OAK* oak = Core();
    if (!oak) return;
    // Width and height come from the float corners, not from the truncated ones.
    oak->Gfx_SetClipping(static_cast<int>(mClipRect.x1), static_cast<int>(mClipRect.y1),
                         static_cast<int>(mClipRect.x2 - mClipRect.x1), static_cast<int>(mClipRect.y2 - mClipRect.y1));
}

void CRenderClipper::Restore() {
    if (!mEnabled) return;
    if (OAK* oak = Core()) oak->Gfx_SetClipping(0, 0, 0, 0);
}

}  // namespace Tarrock

namespace {
// These free wrappers let luabind bind the methods on a CRenderClipper reference; GetClippingRect
// returns a copy of the rectangle.
void SetClippingRect(Tarrock::CRenderClipper& c, float x, float y, float w, float h) { c.SetClippingRect(x, y, w, h); }
void SetVisibleRect(Tarrock::CRenderClipper& c, float w, float h) { c.SetVisibleRect(w, h); }
void ResetClippingRect(Tarrock::CRenderClipper& c) { c.ResetClippingRect(); }
void AssignClippingRect(Tarrock::CRenderClipper& c, const Tarrock::CRenderClipper* other) { c.AssignClippingRect(other); }
oakRect GetClippingRect(const Tarrock::CRenderClipper& c) { return c.GetClippingRect(); }
}  // namespace

// Registers no constructor and leaves IsClippingEnabled unbound; scripts reach these methods
// through classes that list CRenderClipper as a base, such as CTextEntity.
bool RegisterRenderClipperBinding() {
    using namespace luabind;
    lua_State* L = Tarrock::CScriptManager::Instance()->GetState();
    module(L)[class_<Tarrock::CRenderClipper>("CRenderClipper")
                  .def("SetClippingRect", &SetClippingRect)
                  .def("GetClippingRect", &GetClippingRect)
                  .def("ResetClippingRect", &ResetClippingRect)
                  .def("AssignClippingRect", &AssignClippingRect)
                  .def("SetVisibleRect", &SetVisibleRect)];
    return true;
}

OAK_AUTO_REGISTER_BINDING(RegisterRenderClipperBinding)
