// A texture rectangle drawn as a grid of nodes that can be moved, coloured and
// given depths one by one, so that the picture bends, waves or fades in parts.
// Each cell between four neighbouring nodes is one quad of the core.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/oak/oak.h"

// What a displacement is measured from.
enum {
    OAKDISP_NODE = 0,     // the node's rest position
    OAKDISP_TOPLEFT = 1,  // the mesh's top-left corner
    OAKDISP_CENTER = 2,   // the mesh's centre
};

class oakDistortionMesh {
public:
    // A grid of at least one node each way; fewer are taken as one.
    oakDistortionMesh(int cols, int rows);
    oakDistortionMesh(const oakDistortionMesh& other);
    ~oakDistortionMesh();
    oakDistortionMesh& operator=(const oakDistortionMesh& other);

    void Render(float x, float y);
    void Clear(std::uint32_t col = 0xFFFFFFFF, float z = 0.5f);

    void SetTexture(HTEXTURE tex) { quad.tex = tex; }
    void SetTextureRect(float x, float y, float w, float h);
    void SetBlendMode(int blend) { quad.blend = blend; }
    void SetZ(int col, int row, float z);
    void SetColor(int col, int row, std::uint32_t color);
    void SetDisplacement(int col, int row, float dx, float dy, int ref);

    HTEXTURE GetTexture() const { return quad.tex; }
    void GetTextureRect(float* x, float* y, float* w, float* h) const;
    int GetBlendMode() const { return quad.blend; }
    float GetZ(int col, int row) const;
    std::uint32_t GetColor(int col, int row) const;
    void GetDisplacement(int col, int row, float* dx, float* dy, int ref) const;

    int GetRows() const { return nRows; }
    int GetCols() const { return nCols; }
    // The node as it will be drawn, relative to the drawing position; null outside the grid.
    const oakVertex* GetNode(int col, int row) const;

private:
    bool Inside(int col, int row) const { return col >= 0 && col < nCols && row >= 0 && row < nRows; }
    // What a displacement of that reference is added to.
    void Origin(int col, int row, int ref, float* ox, float* oy) const;

    OAK* oak;
    std::vector<oakVertex> disp_array;
    int nRows, nCols;
    float cellw = 0.0f, cellh = 0.0f;
    float tx = 0.0f, ty = 0.0f, width = 0.0f, height = 0.0f;
    oakQuad quad;
};
