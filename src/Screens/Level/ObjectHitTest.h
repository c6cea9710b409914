// The object under a screen point, as the play field and the scripted game screens find
// it: per pixel, among the shown objects whose names are not ignored, the deepest in
// screen depth; of equal depths the earliest in the list.
#pragma once

#include <set>
#include <string>

#include "Tarrock/Engine/GameObject/GameObjectBase.h"
#include "Tarrock/GUI/HitTest.h"
#include "Tarrock/Animation/Animation.h"

template <class Object, class Range>
Object* TopObjectAt(const Range& objects, const oakVector& point, const std::set<std::string>& ignored) {
    Object* best = nullptr;
    float bestZ = 0.0f;
    for (auto* candidate : objects) {
        Object* object = dynamic_cast<Object*>(candidate);
        if (!object || object->IsDestroyed() || !object->IsVisible() || !(object->GetScrOpacity() > 0.0f)) continue;
        if (ignored.count(object->GetName())) continue;
        if (!Tarrock::IsPointOnSprite(*object, object->GetAnimation(), point)) continue;
        const float z = object->GetScrZ();
        if (!best || z > bestZ) {
            best = object;
            bestZ = z;
        }
    }
    return best;
}
