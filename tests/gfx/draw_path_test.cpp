// The device has more than one road for the same frame: vertices go to GL with or
// without their depth and mask coordinates. Every road gives the same pixels, and the
// device takes the full one where the short one would change what is drawn.
#include "gfx_fixture.h"

#include <cmath>

namespace gfxtest {
namespace {

class DrawPathTest : public GfxTest {
protected:
    void SetUp() override {
        GfxTest::SetUp();
        if (HasFatalFailure()) return;
        picture = MakeTexture(16, 16, [](int x, int y) {
            return Argb(0x40 + 12 * static_cast<std::uint32_t>(x), 0xF0 - 9 * static_cast<std::uint32_t>(y),
                        static_cast<std::uint32_t>(x * y), 0x80);
        });
        mask = MakeTexture(16, 16, [](int x, int y) { return Argb(x < 8 ? 0xFF : 0x60, 0xFF, 0xFF, 0xFF - 8 * y); });
        target = oak->Target_Create(16, 16, true);
        ASSERT_NE(target, 0u);
    }

    // A quad at corners that are neither whole nor square to the axes.
    oakQuad Tilted(int i, HTEXTURE tex, int blend) {
        const float cx = 4.0f + static_cast<float>((i * 37) % 560) / 10.0f;
        const float cy = 3.0f + static_cast<float>((i * 53) % 420) / 10.0f;
        const float a = 0.1f * static_cast<float>(i), r = 2.0f + static_cast<float>(i % 7);
        oakQuad q = Quad(0, 0, 0, 0, Argb(0x30 + (i * 29) % 0xD0, (i * 71) % 256, (i * 113) % 256, (i * 151) % 256),
                         tex, blend);
        for (int k = 0; k < 4; ++k) {
            const float t = a + 1.5707964f * static_cast<float>(k);
            q.v[k].x = cx + r * std::cos(t);
            q.v[k].y = cy + r * std::sin(t);
            q.v[k].z = static_cast<float>(k) / 3.0f;  // 0 and 1 are kept as well
        }
        return q;
    }
    oakQuad Masked(int i) {
        oakQuad q = Tilted(i, picture, BLEND_DEFAULT);
        q.maskTex = mask;
        const float us[4] = {0, 1, 1, 0}, vs[4] = {0, 0, 1, 1};
        for (int k = 0; k < 4; ++k) {
            q.v[k].tx2 = us[k];
            q.v[k].ty2 = vs[k];
        }
        return q;
    }

    // Frames that take most roads: a render target drawn into, then on the screen
    // plain, textured and masked quads in several blend modes with more than one
    // buffer of them, a view transform, a clip rectangle, lines, triangles and the target.
    std::vector<std::uint32_t> Scene() {
        EXPECT_TRUE(oak->Gfx_BeginScene(target));
        oak->Gfx_Clear(0xFF102030);
        for (int i = 0; i < 12; ++i) Draw(Tilted(i, picture, BLEND_DEFAULT));
        oak->Gfx_EndScene();

        Frame(
            [&] {
                const int blends[] = {BLEND_DEFAULT, BLEND_COLORADD | BLEND_ALPHABLEND, 0,
                                      BLEND_CUSTOM | 0x40 | 0x20000};
                for (int i = 0; i < 2600; ++i) {
                    if (i % 400 == 7) {
                        Draw(Masked(i));
                        continue;
                    }
                    Draw(Tilted(i, i % 3 ? picture : 0, blends[(i / 500) % 4]));
                }
                oak->Gfx_SetTransform(30, 20, 2.5f, -1.5f, 0.4f, 1.25f, 0.75f);
                for (int i = 0; i < 40; ++i) Draw(Tilted(i, picture, BLEND_DEFAULT));
                oak->Gfx_SetTransform();
                oak->Gfx_SetClipping(9, 5, 30, 21);
                for (int i = 0; i < 40; ++i) Draw(Tilted(i + 40, 0, BLEND_DEFAULT));
                oak->Gfx_SetClipping();
                for (int i = 0; i < 10; ++i)
                    oak->Gfx_RenderLine(1.5f + 3 * i, 2.0f, 40.25f - 2 * i, 45.5f, 0xFFFF8000u - 0x1100 * i, 0.5f);
                oakTriple tri{};
                tri.blend = BLEND_DEFAULT;
                tri.tex = picture;
                const float pts[3][2] = {{50.5f, 2.25f}, {62.0f, 20.0f}, {41.0f, 30.75f}};
                for (int k = 0; k < 3; ++k)
                    tri.v[k] = oakVertex{pts[k][0], pts[k][1], 0.25f, 0xC0FFFFFFu, 0.1f * k, 0.5f, 0, 0};
                oak->Gfx_RenderTriple(&tri);
                Draw(Quad(44.5f, 28.25f, 60.5f, 44.25f, kWhite, oak->Target_GetTexture(target)));
            },
            0xFF404040u);
        return Screen();
    }

    static int Differing(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b) {
        int n = 0;
        for (size_t i = 0; i < a.size() && i < b.size(); ++i) n += a[i] != b[i];
        return n + static_cast<int>(a.size() > b.size() ? a.size() - b.size() : b.size() - a.size());
    }

    HTEXTURE picture = 0, mask = 0;
    HTARGET target = 0;
};

// Depth tested against a buffer cleared to 1 and never written changes no pixel, but
// it keeps the depth in the vertices: the same frames without the depth test go the
// short way, with the masked quads among them taking the full one in the same frame.
TEST_F(DrawPathTest, VerticesWithAndWithoutDepthAndMaskCoordinatesDrawTheSame) {
    Dev().ResetStats();
    const std::vector<std::uint32_t> full = Scene();
    EXPECT_GT(Dev().Stats().vertexUploads, 0u);
    EXPECT_EQ(Dev().Stats().compactUploads, 0u);

    oak->System_SetStateBool(OAK_ZBUFFER, false);
    Dev().ResetStats();
    const std::vector<std::uint32_t> compact = Scene();
    EXPECT_GT(Dev().Stats().compactUploads, 0u);
    EXPECT_LT(Dev().Stats().compactUploads, Dev().Stats().vertexUploads);  // the masked ones
    EXPECT_EQ(Differing(full, compact), 0);
}

// A depth outside 0..1 is clipped away whether depth is tested or not; such vertices
// keep their depth, where the short layout's own depth would show them.
TEST_F(DrawPathTest, DepthOutsideTheClipRangeIsClippedWithoutTheDepthTest) {
    oak->System_SetStateBool(OAK_ZBUFFER, false);
    const struct {
        float z;
        bool drawn;
    } cases[] = {{0.0f, true}, {1.0f, true}, {-0.25f, false}, {1.5f, false}, {NAN, false}};
    for (const auto& c : cases) {
        Frame([&] {
            Draw(Quad(2, 2, 6, 6, kGreen));
            oakQuad q = Quad(10, 2, 14, 6, kRed);
            for (oakVertex& v : q.v) v.z = c.z;
            Draw(q);
        });
        EXPECT_EQ(Pixel(3, 3), kGreen) << c.z;
        EXPECT_EQ(Pixel(11, 3) == kRed, c.drawn) << c.z;
    }
}

}  // namespace
}  // namespace gfxtest
