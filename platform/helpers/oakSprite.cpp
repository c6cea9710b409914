/*
 * Builds and draws a sprite's quad. Texture coordinates are kept as fractions of the texture size
 * measured when the texture was set, so SetTexture, SetTextureRect and SetMaskTexture must
 * re-derive them when sizes change. Each render call places the four corners from the hot spot,
 * scale or given points, then recomputes the mask offset so the mask moves with the sprite, and
 * passes the quad to the core. Flips are kept as swapped texture coordinates, so any call that
 * rewrites the coordinates must flip again.
 */
#include "platform/helpers/oakSprite.h"

#include <cmath>
#include <utility>

// One pointer shared by every sprite; each constructor stores a fresh core reference in it and
// each destructor releases one.
OAK* oakSprite::oak = nullptr;

namespace {

// Level-0 size of a texture, 1 x 1 without one. An unknown or freed texture measures 0:
// it counts as none, so texture coordinates never come from a division by zero.
void TextureSize(OAK* oak, HTEXTURE tex, float* w, float* h) {
    *w = 1.0f;
    *h = 1.0f;
    if (!tex || !oak) return;
    int tw = oak->Texture_GetWidth(tex), th = oak->Texture_GetHeight(tex);
    if (tw <= 0 || th <= 0) return;
    *w = static_cast<float>(tw);
    *h = static_cast<float>(th);
}

}  // namespace

oakSprite::oakSprite(HTEXTURE tex, float x, float y, float w, float h) {
    oak = oakCreate(OAK_VERSION);
    quad.Reset();
    quad.blend = BLEND_DEFAULT;
    quad.maskMode = 0;
    // Measured before SetCoords, which divides by these sizes.
    TextureSize(oak, tex, &tex_width, &tex_height);
    quad.tex = tex;
    tx = x;
    ty = y;
    width = w;
    height = h;
    hotX = hotY = 0.0f;
    bXFlip = bYFlip = bHSFlip = false;
    maskHotX = maskHotY = 0.0f;
    maskOffX = maskOffY = 0.0f;
    for (oakVertex& v : quad.v) {
        v.col = 0xFFFFFFFF;
        v.z = 0.5f;
    }
    SetCoords(x, y, w, h);
}

// The base is built empty, not copied; the sprite's own fields come from operator=.
oakSprite::oakSprite(const oakSprite& spr) : Tarrock::CScriptObject() {
    *this = spr;
    oak = oakCreate(OAK_VERSION);
}

oakSprite& oakSprite::operator=(const oakSprite& spr) {
    if (this == &spr) return *this;
    quad = spr.quad;
    tx = spr.tx;
    ty = spr.ty;
    width = spr.width;
    height = spr.height;
    tex_width = spr.tex_width;
    tex_height = spr.tex_height;
    hotX = spr.hotX;
    hotY = spr.hotY;
    bXFlip = spr.bXFlip;
    bYFlip = spr.bYFlip;
    bHSFlip = spr.bHSFlip;
    maskHotX = spr.maskHotX;
    maskHotY = spr.maskHotY;
    maskOffX = spr.maskOffX;
    maskOffY = spr.maskOffY;
    return *this;
}

oakSprite::~oakSprite() {
    if (oak) oak->Release();
}

// Corner order is top-left, top-right, bottom-right, bottom-left; the member pointers let one
// routine fill either the texture or the mask coordinates.
void oakSprite::SetCornerCoords(float oakVertex::*u, float oakVertex::*v, float l, float t, float r, float b) {
    quad.v[0].*u = l;
    quad.v[0].*v = t;
    quad.v[1].*u = r;
    quad.v[1].*v = t;
    quad.v[2].*u = r;
    quad.v[2].*v = b;
    quad.v[3].*u = l;
    quad.v[3].*v = b;
}

// On a 256-wide texture a rectangle at x 64, width 32 gives u from 0.25 to 0.375.
void oakSprite::SetCoords(float x, float y, float w, float h) {
    SetCornerCoords(&oakVertex::tx, &oakVertex::ty, x / tex_width, y / tex_height, (x + w) / tex_width,
                    (y + h) / tex_height);
}

void oakSprite::SetQuadMaskOffset(float x, float y) {
    float mw, mh;
    // Without a mask texture the size is 1 x 1, so the pixel offset passes through unchanged.
    TextureSize(oak, quad.maskTex, &mw, &mh);
    quad.maskOffsetX = x / mw;
    quad.maskOffsetY = y / mh;
}

void oakSprite::PlaceCorners(float x0, float y0, float x1, float y1, float x2, float y2, float x3, float y3) {
    quad.v[0].x = x0;
    quad.v[0].y = y0;
    quad.v[1].x = x1;
    quad.v[1].y = y1;
    quad.v[2].x = x2;
    quad.v[2].y = y2;
    quad.v[3].x = x3;
    quad.v[3].y = y3;
}

void oakSprite::Render(float x, float y) {
    // The hot spot lands on (x, y): the top-left corner is shifted back by it.
    float x1 = x - hotX, y1 = y - hotY, x2 = x1 + width, y2 = y1 + height;
    PlaceCorners(x1, y1, x2, y1, x2, y2, x1, y2);
    // The sprite's mask offset is divided by the mask scale before the mask hot spot is taken off.
    if (quad.maskTex) SetQuadMaskOffset(maskOffX / quad.maskScaleX - maskHotX, maskOffY / quad.maskScaleY - maskHotY);
    oak->Gfx_RenderQuad(&quad);
}

void oakSprite::RenderEx(float x, float y, float rot, float hscale, float vscale) {
    if (vscale == 0.0f) vscale = hscale;
    float tx1 = -hotX * hscale, ty1 = -hotY * vscale;
    float tx2 = (width - hotX) * hscale, ty2 = (height - hotY) * vscale;
    if (quad.maskTex) SetQuadMaskOffset(maskOffX / quad.maskScaleX - maskHotX, maskOffY / quad.maskScaleY - maskHotY);
    // Corners are rotated about the drawing position, which is the hot spot, and the mask offset
    // is rotated with them so the mask stays fixed to the sprite.
    if (rot != 0.0f) {
        float c = std::cos(rot), s = std::sin(rot);
        auto corner = [&](oakVertex& v, float a, float b) {
            v.x = a * c - b * s + x;
            v.y = a * s + b * c + y;
        };
        corner(quad.v[0], tx1, ty1);
        corner(quad.v[1], tx2, ty1);
        corner(quad.v[2], tx2, ty2);
        corner(quad.v[3], tx1, ty2);
        if (quad.maskTex) {
            float mx = quad.maskOffsetX, my = quad.maskOffsetY;
            quad.maskOffsetX = mx * c - my * s;
            quad.maskOffsetY = mx * s + my * c;
        }
    } else {
        PlaceCorners(x + tx1, y + ty1, x + tx2, y + ty1, x + tx2, y + ty2, x + tx1, y + ty2);
    }
    oak->Gfx_RenderQuad(&quad);
}

void oakSprite::RenderStretch(float x1, float y1, float x2, float y2) {
    PlaceCorners(x1, y1, x2, y1, x2, y2, x1, y2);
    if (quad.maskTex) {
        // Texture pixels per screen pixel along each side.
        float kx = tex_width * (quad.v[1].tx - quad.v[0].tx) / (x2 - x1);
        float ky = tex_height * (quad.v[2].ty - quad.v[1].ty) / (y2 - y1);
        SetQuadMaskOffset(kx * maskOffX - maskHotX, ky * maskOffY - maskHotY);
    }
    oak->Gfx_RenderQuad(&quad);
}

void oakSprite::Render4V(float x0, float y0, float x1, float y1, float x2, float y2, float x3, float y3) {
    PlaceCorners(x0, y0, x1, y1, x2, y2, x3, y3);
    // Unlike the other render calls, no scale is applied to the mask offset here.
    if (quad.maskTex) SetQuadMaskOffset(maskOffX - maskHotX, maskOffY - maskHotY);
    oak->Gfx_RenderQuad(&quad);
}

void oakSprite::SetTexture(HTEXTURE tex) {
    quad.tex = tex;
    float w, h;
    TextureSize(oak, tex, &w, &h);
    if (w == tex_width && h == tex_height) return;
    // Keep the same pixels: through pixel coordinates from the old size to the new.
    float l = quad.v[0].tx * tex_width / w, t = quad.v[0].ty * tex_height / h;
    float r = quad.v[2].tx * tex_width / w, b = quad.v[2].ty * tex_height / h;
    quad.v[0].tx = l;
    quad.v[0].ty = t;
    quad.v[2].tx = r;
    quad.v[2].ty = b;
    // Corners 1 and 3 are rebuilt from corners 0 and 2, which keeps any flip, since a flip swaps
    // those pairs consistently.
    quad.v[1].tx = r;
    quad.v[1].ty = t;
    quad.v[3].tx = l;
    quad.v[3].ty = b;
    tex_width = w;
    tex_height = h;
}

void oakSprite::SetTextureRect(float x, float y, float w, float h) {
    tx = x;
    ty = y;
    width = w;
    height = h;
    // SetCoords writes unflipped coordinates, so the flips in force are applied again.
    SetCoords(x, y, w, h);
    ReapplyFlip();
}

void oakSprite::ReapplyFlip() {
    bool bX = bXFlip, bY = bYFlip;
    float hx = hotX, hy = hotY;
    // Clearing the flags makes SetFlip swap the coordinates again; the hot spot is restored
    // because SetFlip would move it a second time.
    bXFlip = bYFlip = false;
    SetFlip(bX, bY, bHSFlip);
    hotX = hx;
    hotY = hy;
}

void oakSprite::SetColor(std::uint32_t col, int i) {
    if (i == -1) {
        for (oakVertex& v : quad.v) v.col = col;
    } else if (i >= 0 && i < 4) {
        quad.v[i].col = col;
    }
}

void oakSprite::SetZ(float z) {
    for (oakVertex& v : quad.v) v.z = z;
}

void oakSprite::SetFlip(bool bX, bool bY, bool bHotSpot) {
    // The hot spot follows the flips in force: back to unflipped with the old ones,
    // then flipped with the new ones.
    if (bHSFlip && bXFlip) hotX = width - hotX;
    if (bHSFlip && bYFlip) hotY = height - hotY;
    bHSFlip = bHotSpot;
    // With a width of 32 and hotX 4, flipping in X with the hot-spot flag set moves hotX to 28.
    if (bHSFlip && bX) hotX = width - hotX;
    if (bHSFlip && bY) hotY = height - hotY;

    // Swapping left and right corners' texture coordinates mirrors the image without moving the
    // quad.
    if (bX != bXFlip) {
        std::swap(quad.v[0].tx, quad.v[1].tx);
        std::swap(quad.v[0].ty, quad.v[1].ty);
        std::swap(quad.v[3].tx, quad.v[2].tx);
        std::swap(quad.v[3].ty, quad.v[2].ty);
        bXFlip = !bXFlip;
    }
    if (bY != bYFlip) {
        std::swap(quad.v[0].tx, quad.v[3].tx);
        std::swap(quad.v[0].ty, quad.v[3].ty);
        std::swap(quad.v[1].tx, quad.v[2].tx);
        std::swap(quad.v[1].ty, quad.v[2].ty);
        bYFlip = !bYFlip;
    }
}

void oakSprite::SetMaskTexture(HTEXTURE mask, float x, float y, float w, float h) {
    quad.maskTex = mask;
    quad.maskMode = 2;
    // A new mask starts with no hot spot and no offset.
    maskHotX = maskHotY = 0.0f;
    maskOffX = maskOffY = 0.0f;
    float mw, mh;
    TextureSize(oak, mask, &mw, &mh);
    SetCornerCoords(&oakVertex::tx2, &oakVertex::ty2, x / mw, y / mh, (x + w) / mw, (y + h) / mh);
}

// The same corner math as RenderEx, but a vscale of 0 is kept and collapses the box vertically.
oakRect* oakSprite::GetBoundingBoxEx(float x, float y, float rot, float hscale, float vscale, oakRect* rect) const {
    rect->Clear();
    float tx1 = -hotX * hscale, ty1 = -hotY * vscale;
    float tx2 = (width - hotX) * hscale, ty2 = (height - hotY) * vscale;
    float c = std::cos(rot), s = std::sin(rot);
    const float pts[4][2] = {{tx1, ty1}, {tx2, ty1}, {tx2, ty2}, {tx1, ty2}};
    for (const auto& p : pts) {
        if (rot != 0.0f) rect->Encapsulate(p[0] * c - p[1] * s + x, p[0] * s + p[1] * c + y);
        else rect->Encapsulate(p[0] + x, p[1] + y);
    }
    return rect;
}
