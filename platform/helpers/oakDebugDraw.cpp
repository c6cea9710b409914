/*
 * Draws debug shapes through the core. Each drawing function holds its own core reference for its
 * duration. Lines are drawn at depth 0.5, and the filled rectangle is a blended untextured quad at
 * depth 0.
 */
#include "platform/helpers/oakDebugDraw.h"

namespace {

// Holds a core reference for the length of one drawing.
class CoreRef {
public:
    // Pairs oakCreate with a Release when the scope ends.
    CoreRef() : oak(oakCreate(OAK_VERSION)) {}
    ~CoreRef() {
        if (oak) oak->Release();
    }
    OAK* const oak;
};

constexpr float kLineZ = 0.5f;

}  // namespace

// Corners run top-left, top-right, bottom-right, bottom-left, with y growing downward.
void QuadFromRect(const oakDebugRectangle& r, oakQuad* quad) {
    quad->v[0].x = r.x;
    quad->v[0].y = r.y;
    quad->v[1].x = r.x + r.w;
    quad->v[1].y = r.y;
    quad->v[2].x = r.x + r.w;
    quad->v[2].y = r.y + r.h;
    quad->v[3].x = r.x;
    quad->v[3].y = r.y + r.h;
}

void SetQuadColor(std::uint32_t color, oakQuad* quad) {
    for (oakVertex& v : quad->v) v.col = color;
}

void RenderDebugRect(const oakDebugRectangle& r) {
    CoreRef core;
    oakQuad q;
    q.Reset();
    q.blend = BLEND_COLORADD | BLEND_ALPHABLEND;
    q.maskMode = 0;
    QuadFromRect(r, &q);
    SetQuadColor(0xAA00000F, &q);
    // Depth 0 here, unlike the 0.5 used for the lines.
    for (oakVertex& v : q.v) v.z = 0.0f;
    core.oak->Gfx_RenderQuad(&q);
}

void RenderDebugOutline(const oakDebugRectangle& r, std::uint32_t color) {
    CoreRef core;
    core.oak->Gfx_RenderLine(r.x, r.y, r.x + r.w, r.y, color, kLineZ);
    core.oak->Gfx_RenderLine(r.x, r.y + r.h, r.x + r.w, r.y + r.h, color, kLineZ);
    core.oak->Gfx_RenderLine(r.x, r.y, r.x, r.y + r.h, color, kLineZ);
    core.oak->Gfx_RenderLine(r.x + r.w, r.y, r.x + r.w, r.y + r.h, color, kLineZ);
}

void RenderDebugFrame(const oakAffine2D& m, const oakRect& rect, std::uint32_t color) {
    CoreRef core;
    oakVector c[4] = {rect.TopLeft(), rect.TopRight(), rect.BottomRight(), rect.BottomLeft()};
    // Applies the affine transform to each corner; a = d = 1, b = c = 0 and tx = 5 shifts the
    // frame 5 pixels right.
    for (oakVector& p : c) p = oakVector(m.a * p.x + m.c * p.y + m.tx, m.b * p.x + m.d * p.y + m.ty);
    for (int i = 0; i < 4; ++i) {
        const oakVector& a = c[i];
        // The (i + 1) % 4 wrap closes the outline from the bottom-left back to the top-left.
        const oakVector& b = c[(i + 1) % 4];
        core.oak->Gfx_RenderLine(a.x, a.y, b.x, b.y, color, kLineZ);
    }
}

void RenderDebugCross(float x, float y, std::uint32_t color) {
    CoreRef core;
    core.oak->Gfx_RenderLine(x - 10, y - 10, x + 10, y + 10, color, kLineZ);
    core.oak->Gfx_RenderLine(x - 10, y + 10, x + 10, y - 10, color, kLineZ);
}
