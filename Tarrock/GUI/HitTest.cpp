/*
 * Tests whether a screen point hits a sprite drawn by an entity. It undoes the entity's position,
 * rotation and scale to reach the sprite's own pixels, then reads one texel through the core. Zero
 * scales, values an int cannot hold, points outside the texture and textures that cannot be locked
 * all count as misses. CountLines counts newline characters plus one.
 */
#include "Tarrock/GUI/HitTest.h"

#include <algorithm>
#include <cmath>

#include "framework/Entity/Entity.h"
#include "platform/oak/oak_impl.h"

namespace Tarrock {

namespace {

OAK* Core() { return OAK_Impl::Instance(); }

// Truncates toward zero; false for a value no int can hold (NaN included).
bool TruncateToInt(float value, int* out) {
    // Written negated so NaN, which fails every comparison, falls to the false branch. 3.9 becomes
    // 3 and -3.9 becomes -3.
    if (!(value > -2147483648.0f && value < 2147483648.0f)) return false;
    *out = static_cast<int>(value);
    return true;
}

// Reads one texel, only inside the texture's own storage; false when it cannot be read.
bool ReadTexel(OAK* oak, HTEXTURE tex, int column, int row, std::uint32_t* texel) {
    if (!oak || !tex) return false;
    int w = oak->Texture_GetWidth(tex), h = oak->Texture_GetHeight(tex);
    if (column < 0 || row < 0 || column >= w || row >= h) return false;
    // Locks a single texel and unlocks only after a successful lock.
    std::uint32_t* bits = oak->Texture_Lock(tex, true, column, row, 1, 1);
    if (!bits) return false;
    *texel = *bits;
    oak->Texture_Unlock(tex);
    return true;
}

}  // namespace

oakVector ScreenToSpriteCoords(const PlinthFramework::CEntity& entity, const oakSprite& sprite, const oakVector& point) {
    // The forward steps are undone in reverse order. With the entity at (100,50), angle 0, scale 2
    // and hotspot (16,16), the point (110,60) gives (10,10), then (5,5), then (21,21).
    oakVector p(point.x - entity.GetScrX(), point.y - entity.GetScrY());
    p.Rotate(-entity.GetScrAngle());
    p.x /= entity.GetScrScaleX();
    p.y /= entity.GetScrScaleY();
    float hotX = 0.0f, hotY = 0.0f;
    sprite.GetHotSpot(&hotX, &hotY);
    p.x += hotX;
    p.y += hotY;
    return p;
}

bool SpritePixelIsOpaque(const oakSprite& sprite, const oakVector& point) {
    OAK* oak = Core();
    HTEXTURE tex = sprite.GetTexture();
    if (!oak || !tex) return false;
    // An unknown texture measures 0: nothing to wrap into, so nothing is opaque.
    int w = oak->Texture_GetWidth(tex, true), h = oak->Texture_GetHeight(tex, true);
    if (w <= 0 || h <= 0) return false;
    int x = 0, y = 0;
    if (!TruncateToInt(point.x, &x) || !TruncateToInt(point.y, &y)) return false;
    std::uint32_t texel = 0;
    // Wraps into the texture: x 130 in width 128 reads column 2. A negative x stays negative under
    // % and ReadTexel refuses it.
    if (!ReadTexel(oak, tex, x % w, y % h, &texel)) return false;
    // True when the top byte, the one SpriteHitTest takes as alpha, is nonzero.
    return texel > 0x00FFFFFFu;
}

bool SpriteHitTest(const oakSprite& sprite, float x, float y) {
    float hotX = 0.0f, hotY = 0.0f, tx = 0.0f, ty = 0.0f, width = 0.0f, height = 0.0f;
    sprite.GetHotSpot(&hotX, &hotY);
    sprite.GetTextureRect(&tx, &ty, &width, &height);
    float cx = hotX + x, cy = hotY + y;
    if (!(cx >= 0.0f && cx < width && cy >= 0.0f && cy < height)) return false;
    int column = 0, row = 0;
    if (!TruncateToInt(cx + tx, &column) || !TruncateToInt(cy + ty, &row)) return false;
    std::uint32_t texel = 0;
    if (!ReadTexel(Core(), sprite.GetTexture(), column, row, &texel)) return false;
    return (texel >> 24) != 0;
}

bool IsPointOnSprite(const PlinthFramework::CEntity& entity, const oakSprite& sprite, const oakVector& point) {
    // Checked first, as ScreenToSpriteCoords divides by both scales.
    if (entity.GetScrScaleX() == 0.0f || entity.GetScrScaleY() == 0.0f) return false;
    oakVector p = ScreenToSpriteCoords(entity, sprite, point);
    float texW = 0.0f, texH = 0.0f, u = 0.0f, v = 0.0f;
    sprite.GetTextureSize(&texW, &texH);
    sprite.GetFirstTexCoords(&u, &v);
    // The texture position of the sprite's first corner: the texture size times its first texture
    // coordinates.
    float fx = texW * u, fy = texH * v;
    OAK* oak = Core();
    if (!oak) return false;
    float w = static_cast<float>(oak->Texture_GetWidth(sprite.GetTexture(), true));
    float h = static_cast<float>(oak->Texture_GetHeight(sprite.GetTexture(), true));
    if (!(fx >= 0.0f && fx < w && fy >= 0.0f && fy < h)) return false;
    if (!(p.x >= 0.0f && p.x < sprite.GetWidth() && p.y >= 0.0f && p.y < sprite.GetHeight())) return false;
    return SpritePixelIsOpaque(sprite, oakVector(p.x + fx, p.y + fy));
}

bool IsPointOnSpriteRect(const PlinthFramework::CEntity& entity, const oakSprite& sprite, const oakVector& point) {
    if (entity.GetScrScaleX() == 0.0f || entity.GetScrScaleY() == 0.0f) return false;
    oakVector p = ScreenToSpriteCoords(entity, sprite, point);
    float tx = 0.0f, ty = 0.0f, width = 0.0f, height = 0.0f;
    sprite.GetTextureRect(&tx, &ty, &width, &height);
    if (!(p.x >= 0.0f && p.x < width && p.y >= 0.0f && p.y < height)) return false;
    return SpritePixelIsOpaque(sprite, oakVector(p.x + tx, p.y + ty));
}

// An empty string counts as 1 line and "a\n" as 2.
int CountLines(const std::string& text) { return 1 + static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

}  // namespace Tarrock
