// A textured rectangle drawn as one quad of the core: a source rectangle in a
// texture, a hot spot placed at the drawing position, flips, a colour per corner,
// a blend mode, a depth, and an optional mask texture whose placement follows the
// sprite.
#pragma once

#include <cstdint>

#include "platform/helpers/oakRect.h"
#include "platform/oak/oak.h"
#include "platform/utils/ScriptObject.h"

// Scripts hold sprites (and the animations built on them) through handles.
class oakSprite : public Tarrock::CScriptObject {
public:
    oakSprite(HTEXTURE tex, float x, float y, float w, float h);
    oakSprite(const oakSprite& spr);
    oakSprite& operator=(const oakSprite& spr);
    virtual ~oakSprite();

    void Render(float x, float y);
    // A vertical scale of 0 means the horizontal one.
    void RenderEx(float x, float y, float rot, float hscale = 1.0f, float vscale = 0.0f);
    void RenderStretch(float x1, float y1, float x2, float y2);
    void Render4V(float x0, float y0, float x1, float y1, float x2, float y2, float x3, float y3);

    void SetTexture(HTEXTURE tex);
    void SetTextureRect(float x, float y, float w, float h);
    // Corner index -1 colours all four.
    void SetColor(std::uint32_t col, int i = -1);
    void SetZ(float z);
    void SetBlendMode(int blend) { quad.blend = blend; }
    void SetHotSpot(float x, float y) {
        hotX = x;
        hotY = y;
    }
    void SetFlip(bool bX, bool bY, bool bHotSpot = false);

    // Mask rectangle in pixels of the mask texture; no texture removes the mask.
    void SetMaskTexture(HTEXTURE mask, float x, float y, float w, float h);
    void SetMaskOffset(float x, float y) {
        maskOffX = x;
        maskOffY = y;
    }
    void GetMaskOffset(float* x, float* y) const {
        *x = maskOffX;
        *y = maskOffY;
    }
    void SetMaskScale(float x, float y) {
        quad.maskScaleX = x;
        quad.maskScaleY = y;
    }
    void GetMaskScale(float* x, float* y) const {
        *x = quad.maskScaleX;
        *y = quad.maskScaleY;
    }
    void SetMaskHotSpot(float x, float y) {
        maskHotX = x;
        maskHotY = y;
    }
    void SetClampMode(bool clamp) { quad.clamp = clamp; }
    bool GetClampMode() const { return quad.clamp; }

    HTEXTURE GetTexture() const { return quad.tex; }
    // The quad as the sprite would draw it: texture, coordinates, blend and mask fields.
    const oakQuad& GetQuad() const { return quad; }
    HTEXTURE GetMaskTexture() const { return quad.maskTex; }
    void GetTextureRect(float* x, float* y, float* w, float* h) const {
        *x = tx;
        *y = ty;
        *w = width;
        *h = height;
    }
    std::uint32_t GetColor(int i = 0) const { return quad.v[i].col; }
    float GetZ(int i = 0) const { return quad.v[i].z; }
    int GetBlendMode() const { return quad.blend; }
    void GetHotSpot(float* x, float* y) const {
        *x = hotX;
        *y = hotY;
    }
    void GetFlip(bool* bX, bool* bY) const {
        *bX = bXFlip;
        *bY = bYFlip;
    }
    float GetWidth() const { return width; }
    float GetHeight() const { return height; }
    // The texture size the texture coordinates were made for (1 x 1 without a texture).
    void GetTextureSize(float* w, float* h) const {
        *w = tex_width;
        *h = tex_height;
    }
    // Texture coordinates of the top-left corner: for an animation, its current frame.
    void GetFirstTexCoords(float* u, float* v) const {
        *u = quad.v[0].tx;
        *v = quad.v[0].ty;
    }

    // The corners as RenderEx would place them (a vertical scale of 0 stays 0),
    // taken into a cleared rectangle.
    oakRect* GetBoundingBoxEx(float x, float y, float rot, float hscale, float vscale, oakRect* rect) const;

protected:
    // Texture coordinates of the rectangle (x, y, w, h) over the texture's size, on
    // the corners top-left, top-right, bottom-right, bottom-left.
    void SetCoords(float x, float y, float w, float h);
    // One coordinate pair of the corners from the rectangle's sides, in corner order.
    void SetCornerCoords(float oakVertex::*u, float oakVertex::*v, float l, float t, float r, float b);
    // Clears the flip flags and flips again with the previous ones: for new texture
    // coordinates. The hot spot stays where it is.
    void ReapplyFlip();
    void PlaceCorners(float x0, float y0, float x1, float y1, float x2, float y2, float x3, float y3);
    // The mask's stage-1 offset for an offset already in mask pixels.
    void SetQuadMaskOffset(float x, float y);

    static OAK* oak;

    oakQuad quad;
    float tx, ty, width, height;
    float tex_width, tex_height;
    float hotX, hotY;
    bool bXFlip, bYFlip, bHSFlip;
    float maskHotX, maskHotY;
    float maskOffX, maskOffY;
};
