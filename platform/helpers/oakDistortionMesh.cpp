/*
 * A grid of nRows x nCols nodes over a texture rectangle, each node holding a position, texture
 * coordinate, colour and depth. SetTextureRect spaces the nodes evenly and sets their texture
 * coordinates, and Clear resets positions, colours and depths. The displacement calls move single
 * nodes relative to their rest place, the grid centre, or the origin. Render copies the four nodes
 * of each cell into one shared quad and draws it offset by (x, y). Each instance holds its own
 * core reference, released in the destructor.
 */
#include "platform/helpers/oakDistortionMesh.h"

oakDistortionMesh::oakDistortionMesh(int cols, int rows)
    : oak(oakCreate(OAK_VERSION)), nRows(rows > 1 ? rows : 1), nCols(cols > 1 ? cols : 1) {
    quad.Reset();
    quad.blend = BLEND_ALPHABLEND | BLEND_ZWRITE;
    quad.maskMode = 0;
    oakVertex rest{};
    rest.z = 0.5f;
    rest.col = 0xFFFFFFFF;
    // Nodes start white at depth 0.5; their positions and texture coordinates come from
    // SetTextureRect or Clear.
    disp_array.assign(static_cast<size_t>(nRows) * static_cast<size_t>(nCols), rest);
}

// The copy takes its own core reference rather than sharing the other's, so each destructor
// releases exactly one.
oakDistortionMesh::oakDistortionMesh(const oakDistortionMesh& other)
    : oak(oakCreate(OAK_VERSION)),
      disp_array(other.disp_array),
      nRows(other.nRows),
      nCols(other.nCols),
      cellw(other.cellw),
      cellh(other.cellh),
      tx(other.tx),
      ty(other.ty),
      width(other.width),
      height(other.height),
      quad(other.quad) {}

oakDistortionMesh::~oakDistortionMesh() {
    if (oak) oak->Release();
}

// Assignment keeps this object's own core reference and copies everything else.
oakDistortionMesh& oakDistortionMesh::operator=(const oakDistortionMesh& other) {
    if (this == &other) return *this;
    disp_array = other.disp_array;
    nRows = other.nRows;
    nCols = other.nCols;
    cellw = other.cellw;
    cellh = other.cellh;
    tx = other.tx;
    ty = other.ty;
    width = other.width;
    height = other.height;
    quad = other.quad;
    return *this;
}

void oakDistortionMesh::SetTextureRect(float x, float y, float w, float h) {
    tx = x;
    ty = y;
    width = w;
    height = h;

    // Texture coordinates are divided by the texture's size. Without a texture or core, they are
    // divided by the rectangle's own size.
    float tw = w, th = h;
    if (quad.tex && oak) {
        tw = static_cast<float>(oak->Texture_GetWidth(quad.tex));
        th = static_cast<float>(oak->Texture_GetHeight(quad.tex));
    }
    // A single column or row has no cells: its nodes stay on the corner.
    cellw = nCols > 1 ? w / static_cast<float>(nCols - 1) : 0.0f;
    cellh = nRows > 1 ? h / static_cast<float>(nRows - 1) : 0.0f;

    // With w = 100 and 5 columns, cellw is 25 and node x runs 0, 25, 50, 75, 100. Positions are
    // relative to the mesh, and Render adds the screen offset.
    for (int j = 0; j < nRows; ++j) {
        for (int i = 0; i < nCols; ++i) {
            oakVertex& v = disp_array[static_cast<size_t>(j * nCols + i)];
            v.tx = (x + static_cast<float>(i) * cellw) / tw;
            v.ty = (y + static_cast<float>(j) * cellh) / th;
            v.x = static_cast<float>(i) * cellw;
            v.y = static_cast<float>(j) * cellh;
        }
    }
}

void oakDistortionMesh::GetTextureRect(float* x, float* y, float* w, float* h) const {
    *x = tx;
    *y = ty;
    *w = width;
    *h = height;
}

// Returns every node to its rest position using the cell size from the last SetTextureRect, and
// keeps the texture coordinates.
void oakDistortionMesh::Clear(std::uint32_t col, float z) {
    for (int j = 0; j < nRows; ++j) {
        for (int i = 0; i < nCols; ++i) {
            oakVertex& v = disp_array[static_cast<size_t>(j * nCols + i)];
            v.x = static_cast<float>(i) * cellw;
            v.y = static_cast<float>(j) * cellh;
            v.col = col;
            v.z = z;
        }
    }
}

void oakDistortionMesh::Render(float x, float y) {
    if (!oak) return;
    for (int j = 0; j < nRows - 1; ++j) {
        for (int i = 0; i < nCols - 1; ++i) {
            // The corners are in quad order, top-left, top-right, bottom-right, bottom-left, where
            // node (i, j) sits at index j * nCols + i.
            const int corner[4] = {j * nCols + i, j * nCols + i + 1, (j + 1) * nCols + i + 1, (j + 1) * nCols + i};
            for (int k = 0; k < 4; ++k) {
                const oakVertex& node = disp_array[static_cast<size_t>(corner[k])];
                oakVertex& v = quad.v[k];
                v.x = node.x + x;
                v.y = node.y + y;
                v.z = node.z;
                v.col = node.col;
                v.tx = node.tx;
                v.ty = node.ty;
            }
            // The same quad is reused for every cell, so its texture and blend mode apply to the
            // whole mesh.
            oak->Gfx_RenderQuad(&quad);
        }
    }
}

// When Inside rejects the node, the setters do nothing and the getters return 0 or null.
void oakDistortionMesh::SetZ(int col, int row, float z) {
    if (Inside(col, row)) disp_array[static_cast<size_t>(row * nCols + col)].z = z;
}

float oakDistortionMesh::GetZ(int col, int row) const {
    return Inside(col, row) ? disp_array[static_cast<size_t>(row * nCols + col)].z : 0.0f;
}

void oakDistortionMesh::SetColor(int col, int row, std::uint32_t color) {
    if (Inside(col, row)) disp_array[static_cast<size_t>(row * nCols + col)].col = color;
}

std::uint32_t oakDistortionMesh::GetColor(int col, int row) const {
    return Inside(col, row) ? disp_array[static_cast<size_t>(row * nCols + col)].col : 0;
}

// Sets the point a displacement is measured from: the node's rest place, the grid centre, or (0,
// 0) for any other ref. With 5 columns and cellw 25, the centre x is 50.
void oakDistortionMesh::Origin(int col, int row, int ref, float* ox, float* oy) const {
    *ox = *oy = 0.0f;
    if (ref == OAKDISP_NODE) {
        *ox = static_cast<float>(col) * cellw;
        *oy = static_cast<float>(row) * cellh;
    } else if (ref == OAKDISP_CENTER) {
        *ox = static_cast<float>(nCols - 1) * cellw * 0.5f;
        *oy = static_cast<float>(nRows - 1) * cellh * 0.5f;
    }
}

// Stores origin plus displacement as the absolute position, so GetDisplacement with the same ref
// returns dx and dy; with another ref the numbers differ.
void oakDistortionMesh::SetDisplacement(int col, int row, float dx, float dy, int ref) {
    if (!Inside(col, row)) return;
    float ox, oy;
    Origin(col, row, ref, &ox, &oy);
    oakVertex& v = disp_array[static_cast<size_t>(row * nCols + col)];
    v.x = dx + ox;
    v.y = dy + oy;
}

// When Inside rejects the node, the outputs are left untouched.
void oakDistortionMesh::GetDisplacement(int col, int row, float* dx, float* dy, int ref) const {
    if (!Inside(col, row)) return;
    float ox, oy;
    Origin(col, row, ref, &ox, &oy);
    const oakVertex& v = disp_array[static_cast<size_t>(row * nCols + col)];
    *dx = v.x - ox;
    *dy = v.y - oy;
}

// The pointer refers into disp_array, and copy assignment replaces that array.
const oakVertex* oakDistortionMesh::GetNode(int col, int row) const {
    return Inside(col, row) ? &disp_array[static_cast<size_t>(row * nCols + col)] : nullptr;
}
