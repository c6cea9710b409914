// A core with a small window and a device, and helpers to draw a frame and read
// the pixels back.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

#include "backend/gfx/device.h"
#include "platform/oak/oak_impl.h"
#include "support/end_core.h"
#include "support/temp_dir.h"

namespace gfxtest {

inline bool NoFrame() { return true; }

constexpr std::uint32_t kBlack = 0xFF000000u;
constexpr std::uint32_t kWhite = 0xFFFFFFFFu;
constexpr std::uint32_t kRed = 0xFFFF0000u;
constexpr std::uint32_t kGreen = 0xFF00FF00u;
constexpr std::uint32_t kBlue = 0xFF0000FFu;

// An 8-bit channel as the device stores a blended value: rounded to nearest.
inline std::uint32_t Unorm(double v) {
    v = v < 0 ? 0 : (v > 1 ? 1 : v);
    return static_cast<std::uint32_t>(std::floor(v * 255.0 + 0.5));
}
inline std::uint32_t Argb(std::uint32_t a, std::uint32_t r, std::uint32_t g, std::uint32_t b) {
    return (a << 24) | (r << 16) | (g << 8) | b;
}

class GfxTest : public ::testing::Test {
protected:
    static constexpr int kW = 64;
    static constexpr int kH = 48;

    void SetUp() override {
        oak = static_cast<OAK_Impl*>(oakCreate(OAK_VERSION));
        ASSERT_NE(oak, nullptr);
        oak->System_SetStateString(OAK_LOGFILE, dir.file("app.log").c_str());
        oak->System_SetStateBool(OAK_WINDOWED, true);
        oak->System_SetStateBool(OAK_USESOUND, false);
        oak->System_SetStateBool(OAK_ZBUFFER, zbuffer);
        oak->System_SetStateInt(OAK_SCREENWIDTH, screenW);
        oak->System_SetStateInt(OAK_SCREENHEIGHT, screenH);
        oak->System_SetStateFunc(OAK_FRAMEFUNC, &NoFrame);
        ASSERT_TRUE(oak->System_Initiate()) << oak->System_GetErrorMessage();
        oak->System_SetStateBool(OAK_TEXTURECLAMP, false);
    }
    void TearDown() override {
        testing_support::EndCore();
    }

    backend::gfx::Device& Dev() { return *oak->pD3DDevice; }

    // One frame on the screen: clear, draw, end the scene.
    void Frame(const std::function<void()>& draw, std::uint32_t clear = kBlack) {
        ASSERT_TRUE(oak->Gfx_BeginScene()) << oak->System_GetErrorMessage();
        oak->Gfx_Clear(clear);
        draw();
        oak->Gfx_EndScene();
    }

    // Three frames, each presented, the later ones drawn over the earlier without a
    // clear: the screen holds what all of them drew, on the screen and in the back buffer.
    void FramesOutlastTheirPresent() {
        Frame([&] { Draw(Quad(0, 0, 8, 8, kRed)); });
        ASSERT_TRUE(oak->Gfx_BeginScene());
        Draw(Quad(20, 0, 28, 8, kGreen));
        oak->Gfx_EndScene();
        ASSERT_TRUE(oak->Gfx_BeginScene());
        oak->Gfx_EndScene();
        ASSERT_TRUE(oak->Gfx_BeginScene());
        EXPECT_EQ(Pixel(2, 2), kRed);
        EXPECT_EQ(Pixel(22, 2), kGreen);
        EXPECT_EQ(Pixel(40, 2), kBlack);
        oak->Gfx_EndScene();
        std::vector<std::uint32_t> back;
        int w = 0, h = 0;
        ASSERT_TRUE(Dev().ReadBackBuffer(&back, &w, &h));
        ASSERT_EQ(w, kW);
        EXPECT_EQ(back[2 * kW + 2], kRed);
        EXPECT_EQ(back[2 * kW + 22], kGreen);
        EXPECT_EQ(back[2 * kW + 40], kBlack);
    }

    // Draw calls the device made while `draw` ran inside one frame.
    std::uint64_t DrawCalls(const std::function<void()>& draw) {
        EXPECT_TRUE(oak->Gfx_BeginScene());
        Dev().ResetStats();
        draw();
        oak->Gfx_EndScene();
        return Dev().Stats().drawCalls;
    }

    std::vector<std::uint32_t> Read(int x, int y, int w, int h) {
        std::vector<std::uint32_t> px(static_cast<size_t>(w) * h);
        EXPECT_TRUE(Dev().ReadPixels(x, y, w, h, px.data()));
        return px;
    }
    std::vector<std::uint32_t> Screen() { return Read(0, 0, kW, kH); }
    std::uint32_t Pixel(int x, int y) { return Read(x, y, 1, 1)[0]; }

    // The screen as a picture of '#' (pixels of `color`) and '.' (anything else), one
    // row per string, over the rectangle asked for.
    std::vector<std::string> Picture(std::uint32_t color, int x, int y, int w, int h) {
        std::vector<std::uint32_t> px = Read(x, y, w, h);
        std::vector<std::string> rows;
        for (int r = 0; r < h; ++r) {
            std::string row;
            for (int c = 0; c < w; ++c) row += px[static_cast<size_t>(r) * w + c] == color ? '#' : '.';
            rows.push_back(row);
        }
        return rows;
    }

    // Pixels of the colour in a rectangle, and whether they form exactly that rectangle.
    bool CoversExactly(std::uint32_t color, int x1, int y1, int x2, int y2) {
        std::vector<std::uint32_t> px = Screen();
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                bool inside = x >= x1 && x < x2 && y >= y1 && y < y2;
                if ((px[static_cast<size_t>(y) * kW + x] == color) != inside) {
                    ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << std::hex
                                  << px[static_cast<size_t>(y) * kW + x];
                    return false;
                }
            }
        return true;
    }

    // A texture filled by f(x, y) over its image size.
    HTEXTURE MakeTexture(int w, int h, const std::function<std::uint32_t(int, int)>& f) {
        HTEXTURE t = oak->Texture_Create(w, h);
        EXPECT_NE(t, 0u);
        std::uint32_t* p = oak->Texture_Lock(t, false);
        EXPECT_NE(p, nullptr);
        int pitch = oak->Texture_GetWidth(t);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) p[y * pitch + x] = f(x, y);
        oak->Texture_Unlock(t);
        return t;
    }
    HTEXTURE SolidTexture(int w, int h, std::uint32_t color) {
        return MakeTexture(w, h, [color](int, int) { return color; });
    }

    // An axis-aligned quad with texture coordinates over the texture's device size.
    oakQuad Quad(float x1, float y1, float x2, float y2, std::uint32_t color, HTEXTURE tex = 0,
                 int blend = BLEND_DEFAULT) {
        oakQuad q;
        q.Reset();
        q.blend = blend;
        q.maskMode = 0;
        q.tex = tex;
        const float xs[4] = {x1, x2, x2, x1}, ys[4] = {y1, y1, y2, y2};
        const float us[4] = {0, 1, 1, 0}, vs[4] = {0, 0, 1, 1};
        for (int i = 0; i < 4; ++i) {
            q.v[i].x = xs[i];
            q.v[i].y = ys[i];
            q.v[i].z = 0.5f;
            q.v[i].col = color;
            q.v[i].tx = us[i];
            q.v[i].ty = vs[i];
        }
        return q;
    }
    void Draw(const oakQuad& q) { oak->Gfx_RenderQuad(&q); }

    testing_support::TempDir dir;
    OAK_Impl* oak = nullptr;
    // The window's size; a fixture that needs another sets it before SetUp.
    int screenW = kW;
    int screenH = kH;
    bool zbuffer = true;
};

}  // namespace gfxtest
