// Whether a screen point lies on an opaque texel of a sprite drawn by an entity, so
// that clicks on transparent parts pass through to what lies below. Each test reads
// one texel through the core's texture lock and allocates nothing.
#pragma once

#include <string>

#include "platform/helpers/oakSprite.h"
#include "platform/helpers/oakVector.h"

namespace PlinthFramework {
class CEntity;
}

namespace Tarrock {

// The point in the sprite's texel frame, measured from its top-left corner.
oakVector ScreenToSpriteCoords(const PlinthFramework::CEntity& entity, const oakSprite& sprite, const oakVector& point);
// The texel at the point (texture coordinates, wrapped into the image) has a non-zero alpha.
bool SpritePixelIsOpaque(const oakSprite& sprite, const oakVector& point);
// (x, y) relative to where the hot spot is drawn, unscaled and unrotated.
bool SpriteHitTest(const oakSprite& sprite, float x, float y);
// A screen point on an opaque texel of the sprite's current frame.
bool IsPointOnSprite(const PlinthFramework::CEntity& entity, const oakSprite& sprite, const oakVector& point);
// The same for the sprite's fixed texture rectangle.
bool IsPointOnSpriteRect(const PlinthFramework::CEntity& entity, const oakSprite& sprite, const oakVector& point);

// 1 plus the number of line feeds.
int CountLines(const std::string& text);

}  // namespace Tarrock
