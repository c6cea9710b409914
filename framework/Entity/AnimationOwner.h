// An entity that shows an animation of its own (a game object, an animation entity):
// what a frames effector steps.
#pragma once

class oakAnimation;

namespace PlinthFramework {

class IAnimationOwner {
public:
    virtual ~IAnimationOwner() = default;
    // The animation shown now; null when there is none. It may be replaced at any time.
    virtual oakAnimation* GetAnimation() = 0;
};

}  // namespace PlinthFramework
