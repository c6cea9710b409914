// An entity that shows an animation of its own (a game object, an animation entity):
// what a frames effector steps.
#pragma once

class oakAnimation;

namespace PlinthFramework {

class IAnimationOwner {
public:
    virtual ~IAnimationOwner() = default;
    // The animation shown now; null when there is none. It may be replaced at any time.
    // Named apart from the owners' own GetAnimation, whose forms differ between them.
    virtual oakAnimation* GetShownAnimation() = 0;
};

}  // namespace PlinthFramework
