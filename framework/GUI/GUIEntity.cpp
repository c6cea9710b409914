/*
 * Every CGUIEntity enters a shared list in its constructor and leaves it in its destructor. Each
 * Update polls the mouse: mRect is hit-tested, and hover goes to this entity only when no other
 * listed, visible, unpaused entity under the cursor is on a higher layer, or on the same layer
 * with a greater screen depth. Presses start only while this entity holds the hover; releases are
 * checked afterwards wherever the cursor is.
 */
#include "framework/GUI/GUIEntity.h"

#include <algorithm>

#include "framework/Engine/Engine.h"

namespace PlinthFramework {

namespace {

const int kLeftButton = 1;
const int kRightButton = 2;

std::vector<CGUIEntity*>& EntityList() {
    // Allocated once and never freed, so destructors that run during static destruction still find
    // the list.
    static std::vector<CGUIEntity*>* list = new std::vector<CGUIEntity*>();
    return *list;
}

}  // namespace

CGUIEntity::CGUIEntity() : mRect(0, 0, 0, 0) { EntityList().push_back(this); }

CGUIEntity::~CGUIEntity() {
    std::vector<CGUIEntity*>& list = EntityList();
    auto it = std::find(list.begin(), list.end(), this);
    if (it != list.end()) list.erase(it);
}

const std::vector<CGUIEntity*>& CGUIEntity::GetEntityList() { return EntityList(); }

void CGUIEntity::Update(float) { PollMouse(); }

// Keeps the width and height and recentres them on the screen position. Example: rect 0,0,100,40
// at screen 200,100 becomes 150,80,250,120.
void CGUIEntity::OnPositionChanged() {
    CEntity::OnPositionChanged();
    const float w = mRect.x2 - mRect.x1, h = mRect.y2 - mRect.y1;
    mRect.x1 = GetScrX() - w / 2;
    mRect.x2 = mRect.x1 + w;
    mRect.y1 = GetScrY() - h / 2;
    mRect.y2 = mRect.y1 + h;
}

bool CGUIEntity::TestPoint(float x, float y) { return mRect.x1 <= x && x < mRect.x2 && mRect.y1 <= y && y < mRect.y2; }

// Takes the top-left corner; the next OnPositionChanged centres the rectangle on the entity.
void CGUIEntity::SetRect(float x, float y, float w, float h) { mRect = oakRect(x, y, x + w, y + h); }

void CGUIEntity::PollMouse() {
    CEngine* engine = GetEntityEngine();
    if (!engine || !engine->mOak) return;
    OAK* oak = engine->mOak;
    const float mx = engine->mMouseX, my = engine->mMouseY;
    // Leaving the rectangle ends the hover only; the press flags stay until the button-up checks
    // below.
    if (!TestPoint(mx, my)) {
        if (mHovered) {
            OnHoverChanged(false);
            mHovered = false;
        }
    } else {
        const float layer = GetLayer(), depth = GetScrZ();
        for (CGUIEntity* other : EntityList()) {
            if (other == this || !other->TestPoint(mx, my) || other->IsPaused() || !other->IsVisible()) continue;
            const float otherLayer = other->GetLayer();
            // Equal layer and depth do not cover, so overlapping entities can both hover.
            if (otherLayer > layer || (otherLayer == layer && other->GetScrZ() > depth)) {
                if (mHovered) {
                    OnHoverChanged(false);
                    mHovered = false;
                }
                return;
            }
        }
        if (!mHovered) {
            OnHoverChanged(true);
            mHovered = true;
        }
        if (oak->Input_KeyDown(kLeftButton)) {
            OnPressChanged(true);
            mLeftPressed = true;
        }
        if (oak->Input_KeyDown(kRightButton)) {
            OnRightPressChanged(true);
            mRightPressed = true;
        }
    }
    // Reached only when no other entity covered the point; a release then ends the press even with
    // the cursor outside.
    if (mLeftPressed && oak->Input_KeyUp(kLeftButton)) {
        OnPressChanged(false);
        mLeftPressed = false;
    }
    if (mRightPressed && oak->Input_KeyUp(kRightButton)) {
        OnRightPressChanged(false);
        mRightPressed = false;
    }
}

}  // namespace PlinthFramework
