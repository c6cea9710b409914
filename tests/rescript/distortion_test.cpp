// The distortion mesh's nodes; its drawing is checked by pixels with the rendered frames.
#include <gtest/gtest.h>

#include "platform/helpers/oakDistortionMesh.h"
#include "rescript_fixture.h"

namespace {

// Shares the core fixture of the resource-script tests; the mesh tests add no state of their own.
class DistortionMesh : public rescript_tests::CoreFixture {};

TEST_F(DistortionMesh, StartsWithEveryNodeAtTheOrigin) {
    // A 3 x 2 mesh with no texture and no rectangle yet leaves every node at the origin, with
    // depth 0.5 and opaque white.
    oakDistortionMesh mesh(3, 2);
    EXPECT_EQ(mesh.GetCols(), 3);
    EXPECT_EQ(mesh.GetRows(), 2);
    EXPECT_EQ(mesh.GetTexture(), 0u);
    EXPECT_EQ(mesh.GetBlendMode(), BLEND_ALPHABLEND | BLEND_ZWRITE);
    for (int row = 0; row < 2; ++row)
        for (int col = 0; col < 3; ++col) {
            const oakVertex* v = mesh.GetNode(col, row);
            ASSERT_NE(v, nullptr);
            EXPECT_EQ(v->x, 0.0f);
            EXPECT_EQ(v->y, 0.0f);
            EXPECT_EQ(v->tx, 0.0f);
            EXPECT_EQ(v->ty, 0.0f);
            EXPECT_EQ(v->z, 0.5f);
            EXPECT_EQ(v->col, 0xFFFFFFFFu);
        }
    // Column 3 is one past the last of three, and row -1 lies before the first, so both are
    // outside the grid and give no node.
    EXPECT_EQ(mesh.GetNode(3, 0), nullptr);
    EXPECT_EQ(mesh.GetNode(0, -1), nullptr);
}

TEST_F(DistortionMesh, TheTextureRectangleLaysOutTheCells) {
    oakDistortionMesh mesh(16, 16);
    mesh.SetTextureRect(0, 0, 256, 256);
    float x, y, w, h;
    mesh.GetTextureRect(&x, &y, &w, &h);
    EXPECT_EQ(w, 256.0f);
    const oakVertex* n = mesh.GetNode(1, 1);
    // Sixteen nodes each way make fifteen cells, so each cell is 256 / 15 = 17.0667 wide and node
    // 15 lands on 256 exactly.
    EXPECT_NEAR(n->x, 17.0667f, 1e-4);
    EXPECT_NEAR(n->y, 17.0667f, 1e-4);
    EXPECT_FLOAT_EQ(mesh.GetNode(15, 15)->x, 256.0f);
    // Without a texture, coordinates run over the rectangle itself.
    EXPECT_FLOAT_EQ(mesh.GetNode(15, 0)->tx, 1.0f);
    // Node (1, 1) is one cell of fifteen down, so its texture coordinate is 1 / 15.
    EXPECT_NEAR(n->ty, 1.0f / 15, 1e-6);

    // Node positions start at 0 wherever the rectangle's corner is, while texture coordinates
    // include the corner. Here 3 x 2 nodes over 40 x 30 give cells of 20 x 30, so node (2, 1) sits
    // at (40, 30) with tx = (10 + 40) / 40, and node (1, 0) has tx = (10 + 20) / 40.
    oakDistortionMesh offset(3, 2);
    offset.SetTextureRect(10, 20, 40, 30);
    const oakVertex* last = offset.GetNode(2, 1);
    EXPECT_FLOAT_EQ(last->x, 40.0f);
    EXPECT_FLOAT_EQ(last->y, 30.0f);
    EXPECT_FLOAT_EQ(last->tx, 50.0f / 40.0f);
    EXPECT_FLOAT_EQ(last->ty, 50.0f / 30.0f);
    EXPECT_FLOAT_EQ(offset.GetNode(1, 0)->tx, 30.0f / 40.0f);
}

TEST_F(DistortionMesh, DisplacementsAreMeasuredFromTheirReference) {
    oakDistortionMesh mesh(3, 3);
    mesh.SetTextureRect(0, 0, 100, 60);  // cells of 50 x 30
    // Each case gives a displacement, its reference, and the position node (1, 1) must reach.
    struct Case {
        int ref;
        float dx, dy;
        float x, y;
    } cases[] = {
        {OAKDISP_NODE, 0, 0, 50, 30},
        {OAKDISP_NODE, 5, -5, 55, 25},
        {OAKDISP_TOPLEFT, 0, 0, 0, 0},
        {OAKDISP_TOPLEFT, 7, 8, 7, 8},
        {OAKDISP_CENTER, 0, 0, 50, 30},
        {OAKDISP_CENTER, -50, 30, 0, 60},
    };
    for (const Case& c : cases) {
        // Every case sets node (1, 1) afresh, so no case depends on the one before: OAKDISP_CENTER
        // with (-50, 30) lands at (0, 60) whatever was set last.
        mesh.SetDisplacement(1, 1, c.dx, c.dy, c.ref);
        EXPECT_FLOAT_EQ(mesh.GetNode(1, 1)->x, c.x) << c.ref;
        EXPECT_FLOAT_EQ(mesh.GetNode(1, 1)->y, c.y) << c.ref;
        // Reading the displacement back in each reference must give the stored position minus that
        // reference's origin.
        for (int ref : {OAKDISP_NODE, OAKDISP_TOPLEFT, OAKDISP_CENTER}) {
            float dx = -1, dy = -1, ox = 0, oy = 0;
            mesh.GetDisplacement(1, 1, &dx, &dy, ref);
            // Node (1, 1) rests at (50, 30), which is also the centre of the 100 x 60 rectangle.
            // So OAKDISP_NODE and OAKDISP_CENTER share an origin here, while OAKDISP_TOPLEFT
            // measures from (0, 0).
            if (ref == OAKDISP_NODE) ox = 50, oy = 30;
            if (ref == OAKDISP_CENTER) ox = 50, oy = 30;
            EXPECT_FLOAT_EQ(dx, c.x - ox);
            EXPECT_FLOAT_EQ(dy, c.y - oy);
        }
    }
    // The corner's own rest position is its origin for OAKDISP_NODE.
    mesh.SetDisplacement(2, 2, 1, 1, OAKDISP_NODE);
    // Node (2, 2) rests at (100, 60), so a displacement of (1, 1) puts it at (101, 61).
    EXPECT_FLOAT_EQ(mesh.GetNode(2, 2)->x, 101.0f);
    EXPECT_FLOAT_EQ(mesh.GetNode(2, 2)->y, 61.0f);

    // Clear puts every node back and colours it; texture coordinates stay.
    float tx = mesh.GetNode(2, 2)->tx;
    // The second argument becomes every node's depth, checked here at (0, 2).
    mesh.Clear(0x80102030, 0.25f);
    EXPECT_FLOAT_EQ(mesh.GetNode(1, 1)->x, 50.0f);
    EXPECT_FLOAT_EQ(mesh.GetNode(2, 2)->y, 60.0f);
    EXPECT_EQ(mesh.GetColor(2, 1), 0x80102030u);
    EXPECT_FLOAT_EQ(mesh.GetZ(0, 2), 0.25f);
    EXPECT_FLOAT_EQ(mesh.GetNode(2, 2)->tx, tx);
}

// In a 2 x 2 grid, column 2, row 2 and both -1s are outside. There the setters change nothing,
// GetZ and GetColor give 0, and GetDisplacement leaves its outputs alone.
TEST_F(DistortionMesh, NodesOutsideTheGridAreIgnored) {
    oakDistortionMesh mesh(2, 2);
    mesh.SetZ(1, 1, 0.9f);
    mesh.SetColor(0, 1, 0xFF00FF00);
    EXPECT_FLOAT_EQ(mesh.GetZ(1, 1), 0.9f);
    EXPECT_EQ(mesh.GetColor(0, 1), 0xFF00FF00u);
    for (auto cell : {std::make_pair(2, 0), std::make_pair(0, 2), std::make_pair(-1, 0), std::make_pair(0, -1)}) {
        mesh.SetZ(cell.first, cell.second, 0.1f);
        mesh.SetColor(cell.first, cell.second, 1);
        mesh.SetDisplacement(cell.first, cell.second, 5, 5, OAKDISP_TOPLEFT);
        EXPECT_EQ(mesh.GetZ(cell.first, cell.second), 0.0f);
        EXPECT_EQ(mesh.GetColor(cell.first, cell.second), 0u);
        // Preset to 3 and 4 so that an untouched output shows.
        float dx = 3, dy = 4;
        mesh.GetDisplacement(cell.first, cell.second, &dx, &dy, OAKDISP_TOPLEFT);
        EXPECT_EQ(dx, 3.0f);
        EXPECT_EQ(dy, 4.0f);
    }
}

// Copying and assigning duplicate the nodes, the texture rectangle and the blend mode, so a change
// to one mesh leaves the other as it was.
TEST_F(DistortionMesh, CopiesOwnTheirNodes) {
    oakDistortionMesh mesh(2, 2);
    mesh.SetTextureRect(0, 0, 10, 10);
    mesh.SetBlendMode(BLEND_COLORADD);
    oakDistortionMesh copy(mesh);
    copy.SetDisplacement(0, 0, 3, 3, OAKDISP_TOPLEFT);
    EXPECT_EQ(mesh.GetNode(0, 0)->x, 0.0f);
    EXPECT_EQ(copy.GetBlendMode(), BLEND_COLORADD);
    oakDistortionMesh other(4, 4);
    // Assigning a 2 x 2 mesh over a 4 x 4 one takes the source's size and its displaced node.
    other = copy;
    EXPECT_EQ(other.GetCols(), 2);
    EXPECT_EQ(other.GetNode(0, 0)->x, 3.0f);
    oakDistortionMesh& same = other;
    // Assigning a mesh to itself must keep its displaced node.
    other = same;
    EXPECT_EQ(other.GetNode(0, 0)->x, 3.0f);
}

TEST_F(DistortionMesh, FewerThanTwoNodesAWayHaveNoCells) {
    // One node, zero, and a negative count each leave a grid too thin for any cell. The mesh still
    // reports at least one column and one row, and it keeps node (0, 0).
    for (auto size : {std::make_pair(1, 3), std::make_pair(0, 0), std::make_pair(-4, 2)}) {
        oakDistortionMesh mesh(size.first, size.second);
        EXPECT_GE(mesh.GetCols(), 1);
        EXPECT_GE(mesh.GetRows(), 1);
        mesh.SetTextureRect(0, 0, 10, 10);
        mesh.Render(0, 0);  // draws nothing; no window is needed
        EXPECT_EQ(mesh.GetNode(0, 0)->x, 0.0f);
    }
}

}  // namespace
