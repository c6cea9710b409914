// When the core ends a batch: draw calls counted by the device.
#include "gfx_fixture.h"

namespace gfxtest {
namespace {

using BatchingTest = GfxTest;

TEST_F(BatchingTest, AThousandQuadsAreOneDrawCall) {
    HTEXTURE t = SolidTexture(4, 4, kWhite);
    oakQuad q = Quad(0, 0, 4, 4, kWhite, t);
    EXPECT_EQ(DrawCalls([&] {
                  for (int i = 0; i < 1000; ++i) Draw(q);
              }),
              1u);
    EXPECT_EQ(Dev().Stats().primitives, 2000u);
    EXPECT_EQ(DrawCalls([&] {
                  for (int i = 0; i < 1001; ++i) Draw(q);
              }),
              2u);
}

TEST_F(BatchingTest, FullBuffersOfLinesAndTriangles) {
    auto lines = [&](int n) {
        return DrawCalls([&] {
            for (int i = 0; i < n; ++i) oak->Gfx_RenderLine(0, 0, 10, 10);
        });
    };
    EXPECT_EQ(lines(2000), 1u);
    EXPECT_EQ(lines(2001), 2u);

    oakTriple tri{};
    tri.blend = BLEND_DEFAULT;
    auto triangles = [&](int n) {
        return DrawCalls([&] {
            for (int i = 0; i < n; ++i) oak->Gfx_RenderTriple(&tri);
        });
    };
    EXPECT_EQ(triangles(1333), 1u);
    EXPECT_EQ(triangles(1334), 2u);
}

// Two quads, the second differing from the first in one way.
struct ChangeCase {
    const char* name;
    std::function<void(oakQuad&)> change;
    std::uint64_t drawCalls;
};

TEST_F(BatchingTest, StateChangesBetweenQuads) {
    HTEXTURE a = SolidTexture(4, 4, kWhite), b = SolidTexture(4, 4, kRed), m = SolidTexture(4, 4, kWhite);
    const ChangeCase cases[] = {
        {"nothing", [](oakQuad&) {}, 1},
        {"texture", [&](oakQuad& q) { q.tex = b; }, 2},
        {"mask texture", [&](oakQuad& q) { q.maskTex = m; }, 2},
        {"blend", [](oakQuad& q) { q.blend = BLEND_COLORADD | BLEND_ALPHABLEND; }, 2},
        {"stencil mode", [](oakQuad& q) { q.stencilMode = 1; }, 2},
        {"clamp flag", [](oakQuad& q) { q.clamp = false; }, 2},
        {"colour and position", [](oakQuad& q) { q.v[0].col = kRed; q.v[2].x += 5; }, 1},
        {"mask scale and offset", [](oakQuad& q) { q.maskScaleX = 2; q.maskOffsetY = 0.5f; }, 1},
    };
    for (const ChangeCase& c : cases) {
        oakQuad first = Quad(0, 0, 4, 4, kWhite, a), second = first;
        c.change(second);
        EXPECT_EQ(DrawCalls([&] {
                      Draw(first);
                      Draw(second);
                  }),
                  c.drawCalls)
            << c.name;
    }
}

TEST_F(BatchingTest, PrimitiveTypeChangesEndTheBatch) {
    oakQuad q = Quad(0, 0, 4, 4, kWhite);
    oakTriple tri{};
    tri.blend = BLEND_DEFAULT;
    EXPECT_EQ(DrawCalls([&] {
                  Draw(q);
                  oak->Gfx_RenderLine(0, 0, 1, 1);
                  oak->Gfx_RenderTriple(&tri);
                  Draw(q);
              }),
              4u);
}

// Lines share one batch only untextured with the default blend.
TEST_F(BatchingTest, LinesAfterOtherBlendsOrTextures) {
    HTEXTURE t = SolidTexture(4, 4, kWhite);
    EXPECT_EQ(DrawCalls([&] {
                  Draw(Quad(0, 0, 4, 4, kWhite, t));
                  oak->Gfx_RenderLine(0, 0, 1, 1);
                  oak->Gfx_RenderLine(0, 0, 1, 1);
                  Draw(Quad(0, 0, 4, 4, kWhite, 0, BLEND_COLORADD));
                  oak->Gfx_RenderLine(0, 0, 1, 1);
              }),
              4u);
}

TEST_F(BatchingTest, ClippingAndTransformsDrawThePendingBatch) {
    oakQuad q = Quad(0, 0, 4, 4, kWhite);
    EXPECT_EQ(DrawCalls([&] {
                  Draw(q);
                  oak->Gfx_SetClipping(0, 0, 10, 10);
                  Draw(q);
                  oak->Gfx_SetTransform(0, 0, 1, 1, 0, 1, 1);
                  Draw(q);
                  oak->System_SetStateBool(OAK_TEXTUREFILTER, false);
                  Draw(q);
              }),
              4u);
}

TEST_F(BatchingTest, TriangleListsCopyCompleteValidTriangles) {
    oakTriangleList list;
    for (int i = 0; i < 4; ++i) list.vertices.push_back(oakVertex{float(i), 0, 0.5f, kWhite, 0, 0, 0, 0});
    // Two good triangles, one with an index past the vertices, and two stray indices.
    list.indices = {0, 1, 2, 1, 2, 3, 0, 1, 9, 0, 1};
    EXPECT_EQ(DrawCalls([&] { oak->Gfx_RenderTriangleList(&list); }), 1u);
    EXPECT_EQ(Dev().Stats().primitives, 2u);

    // More triangles than the buffer holds are drawn in several batches.
    list.indices.clear();
    for (int i = 0; i < 1400; ++i) list.indices.insert(list.indices.end(), {0, 1, 2});
    EXPECT_EQ(DrawCalls([&] { oak->Gfx_RenderTriangleList(&list); }), 2u);
    EXPECT_EQ(Dev().Stats().primitives, 1400u);

    list.indices.clear();
    EXPECT_EQ(DrawCalls([&] { oak->Gfx_RenderTriangleList(&list); }), 0u);
}

TEST_F(BatchingTest, CallerFilledBatchesHoldWhatFits) {
    ASSERT_TRUE(oak->Gfx_BeginScene());
    int max = 0;
    EXPECT_NE(oak->Gfx_StartBatch(OAKPRIM_LINES, 0, 0, BLEND_DEFAULT, &max), nullptr);
    EXPECT_EQ(max, 2000);
    EXPECT_NE(oak->Gfx_StartBatch(OAKPRIM_TRIPLES, 0, 0, BLEND_DEFAULT, &max), nullptr);
    EXPECT_EQ(max, 1333);
    Dev().ResetStats();
    oak->Gfx_FinishBatch(5000);  // more than fits: only what fits is drawn
    oak->Gfx_EndScene();
    EXPECT_EQ(Dev().Stats().primitives, 1333u);
}

// The vertex ring starts small and grows when a frame needs more: a frame of many
// quads after a small one draws every quad, and once the ring has grown the same frame
// goes as one GL draw again.
TEST_F(BatchingTest, AFrameLargerThanTheRingDrawsEveryQuadAndTheRingGrows) {
    HTEXTURE t = SolidTexture(4, 4, kWhite);
    Frame([&] { Draw(Quad(0, 0, 1, 1, kWhite, t)); });
    // 40,000 quads (5 MB of vertices), all but the last few off the screen; the marked
    // ones come first, in the middle and last.
    auto many = [&] {
        for (int i = 0; i < 40000; ++i) {
            const bool marked = i == 0 || i == 20000 || i == 39999;
            const float x = marked ? (i == 0 ? 1.0f : i == 20000 ? 2.0f : 3.0f) : 100.0f;
            Draw(Quad(x, 1, x + 1, 2, kRed, t));
        }
    };
    Frame(many);
    EXPECT_EQ(Pixel(1, 1), kRed);
    EXPECT_EQ(Pixel(2, 1), kRed);
    EXPECT_EQ(Pixel(3, 1), kRed);
    Frame(many);
    EXPECT_EQ(DrawCalls(many), 40u);
    // Joined draws of at most 16,000 such quads (see the next test); the grown ring holds
    // the frame, so a wrap splits one of them at most.
    EXPECT_LE(Dev().Stats().glDraws, 11u) << "the grown ring holds the frame: a wrap splits it at most once";
}

// A frame of many quads goes to the driver in parts, and the driver is told to draw
// whenever a part is complete, so that what it bins a part into is used again for the
// next instead of being taken fresh. A part ends by what its quads cover: 8192 triangles
// of half a 64x64 sprite each, or 32768 triangles of smaller ones, so that small sprites
// do not pay a part's cost for little to draw. A frame of fewer goes whole, as one draw,
// at the present. Every quad is drawn either way.
TEST_F(BatchingTest, AFrameOfManyQuadsGoesToTheDriverInPartsByWhatTheyCover) {
    HTEXTURE t = SolidTexture(4, 4, kWhite);
    struct Case {
        float side;
        int quads;
        std::uint64_t glDraws;  // joined draws of 1000 quads each
        std::uint64_t parts;    // times the driver was told to draw before the present
    };
    const Case cases[] = {
        {64, 10000, 3, 1},  // 4000 quads (8000 triangles) a part
        {4, 10000, 1, 0},   // the frame's 20,000 triangles are one part
        {1, 40000, 3, 1},   // 16,000 quads a draw, and a part once 32768 triangles have gone
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.side);
        auto quads = [&] {
            for (int i = 0; i < c.quads; ++i) {
                // The last quad of every thousand is red, on a pixel of its own; the others
                // lie off the screen.
                if (i % 1000 == 999) {
                    const float x = static_cast<float>(i / 1000);
                    Draw(Quad(x, 3, x + 1, 4, kRed, t));
                } else {
                    Draw(Quad(-1000, 3, -1000 + c.side, 3 + c.side, kWhite, t));
                }
            }
        };
        Frame(quads);  // the ring grows
        Frame(quads);
        for (int i = 0; i < c.quads / 1000; ++i) EXPECT_EQ(Pixel(i, 3), kRed) << i;
        EXPECT_EQ(DrawCalls(quads), static_cast<std::uint64_t>(c.quads / 1000));
        EXPECT_EQ(Dev().Stats().glDraws, c.glDraws);
        EXPECT_EQ(Dev().Stats().parts, c.parts);
        EXPECT_EQ(Dev().Stats().primitives, static_cast<std::uint64_t>(2 * c.quads));
    }
}

// The device joins consecutive full buffers that share every state into one GL draw;
// the core's batches stay what they were, and every quad of every batch is drawn.
TEST_F(BatchingTest, FullBuffersWithTheSameStatesGoAsOneGLDraw) {
    HTEXTURE t = SolidTexture(4, 4, kWhite), other = SolidTexture(4, 4, kWhite);
    // 2500 one-pixel quads: black ones on the first row, then one red one each in the
    // second and third batches.
    Frame([&] {
        for (int i = 0; i < 2500; ++i) {
            const bool marked = i == 1500 || i == 2499;
            const float x = marked ? (i == 1500 ? 10.0f : 20.0f) : static_cast<float>(i % kW);
            const float y = marked ? 5.0f : 0.0f;
            Draw(Quad(x, y, x + 1, y + 1, marked ? kRed : kWhite, t));
        }
        Dev().ResetStats();
        Draw(Quad(30, 5, 31, 6, kRed, t));  // one more, then a change of texture
        Draw(Quad(40, 5, 41, 6, kRed, other));
    });
    EXPECT_EQ(Pixel(10, 5), kRed);
    EXPECT_EQ(Pixel(20, 5), kRed);
    EXPECT_EQ(Pixel(30, 5), kRed);
    EXPECT_EQ(Pixel(40, 5), kRed);
    EXPECT_EQ(Pixel(3, 0), kWhite);

    EXPECT_EQ(DrawCalls([&] {
                  for (int i = 0; i < 2500; ++i) Draw(Quad(0, 0, 1, 1, kWhite, t));
              }),
              3u);
    EXPECT_EQ(Dev().Stats().glDraws, 1u);
    // A state change between two buffers keeps them apart.
    EXPECT_EQ(DrawCalls([&] {
                  for (int i = 0; i < 1000; ++i) Draw(Quad(0, 0, 1, 1, kWhite, t));
                  oak->Gfx_SetClipping(0, 0, 10, 10);
                  for (int i = 0; i < 1000; ++i) Draw(Quad(0, 0, 1, 1, kWhite, t));
              }),
              2u);
    EXPECT_EQ(Dev().Stats().glDraws, 2u);
}

// The vertex stream wraps around its buffer several times a frame when a frame draws
// more than it holds; quads on either side of every wrap are drawn.
TEST_F(BatchingTest, QuadsAcrossTheStreamsWrapAreDrawn) {
    HTEXTURE t = SolidTexture(4, 4, kWhite);
    const int total = 300000;  // more than two buffers of vertices
    Frame([&] {
        for (int i = 0; i < total; ++i) {
            // Quad i lands on pixel i % (kW * kH): the last pass over the screen is red.
            const int p = i % (kW * kH);
            const float x = static_cast<float>(p % kW), y = static_cast<float>(p / kW);
            Draw(Quad(x, y, x + 1, y + 1, i >= total - kW * kH ? kRed : kGreen, t));
        }
    });
    std::vector<std::uint32_t> px = Screen();
    int notRed = 0;
    for (std::uint32_t p : px) notRed += p != kRed;
    EXPECT_EQ(notRed, 0);
}

}  // namespace
}  // namespace gfxtest
