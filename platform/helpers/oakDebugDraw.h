// Debug drawing through the core: rectangles, outlines, frames and crosses.
#pragma once

#include <cstdint>

#include "platform/helpers/oakRect.h"
#include "platform/oak/oak.h"

// A rectangle by corner and size.
struct oakDebugRectangle {
    float x, y, w, h;
};

// Affine 2D transform: x' = a·x + c·y + tx, y' = b·x + d·y + ty.
struct oakAffine2D {
    float a, b, c, d, tx, ty;
};

// A dark translucent untextured rectangle (the console's background).
void RenderDebugRect(const oakDebugRectangle& r);
// The rectangle's four edges as lines: top, bottom, left, right.
void RenderDebugOutline(const oakDebugRectangle& r, std::uint32_t color);
// The transformed corners of `rect`, joined clockwise from the top-left.
void RenderDebugFrame(const oakAffine2D& m, const oakRect& rect, std::uint32_t color);
// Two diagonal lines 20 pixels long crossing at (x, y).
void RenderDebugCross(float x, float y, std::uint32_t color);
// Corner positions of the rectangle, in the quad's vertex order.
void QuadFromRect(const oakDebugRectangle& r, oakQuad* quad);
// The colour on all four vertices.
void SetQuadColor(std::uint32_t color, oakQuad* quad);
