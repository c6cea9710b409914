// Particle systems and distortion meshes on screen, read back by pixels.
#include <gtest/gtest.h>

#include <cmath>

#include "gfx/gfx_fixture.h"
#include "platform/helpers/oakDistortionMesh.h"
#include "platform/helpers/oakParticleSystem.h"
#include "platform/helpers/oakSprite.h"

using namespace gfxtest;

namespace {

class ParticleFrame : public GfxTest {
protected:
    // Both hold the core: they go before it.
    void TearDown() override {
        ps.reset();
        sprite.reset();
        GfxTest::TearDown();
    }

    // One motionless particle of the given colours near (x, y), drawn with a white
    // 8 x 8 sprite centred on it.
    void Emit(float x, float y, const oakColorRGB& start, const oakColorRGB& end) {
        sprite = std::make_unique<oakSprite>(SolidTexture(8, 8, kWhite), 0, 0, 8, 8);
        sprite->SetHotSpot(4, 4);
        oakParticleSystemInfo info{};
        info.nEmission = 1;
        info.fLifetime = -1;
        info.fParticleLifeMin = info.fParticleLifeMax = 10;
        info.fSizeStart = info.fSizeEnd = 1;
        info.colColorStart = start;
        info.colColorEnd = end;
        ps = std::make_unique<oakParticleSystem>(&info, sprite.get());
        ps->FireAt(x, y);
        ps->Update(1.0f);
        ASSERT_EQ(ps->GetParticlesAlive(), 1);
    }
    // The pixel under the particle's centre.
    std::uint32_t Centre() {
        const oakVector& at = ps->GetParticle(0)->vecLocation;
        return Pixel(static_cast<int>(std::floor(at.x)), static_cast<int>(std::floor(at.y)));
    }

    std::unique_ptr<oakSprite> sprite;
    std::unique_ptr<oakParticleSystem> ps;
};

TEST_F(ParticleFrame, DrawsEachParticleInItsColourClampedToOne) {
    // Red above 1 would spill into the alpha byte if it were packed as it is.
    Emit(20, 20, oakColorRGB(2.0f, 0.5f, 0.0f, 1.0f), oakColorRGB(2.0f, 0.5f, 0.0f, 1.0f));
    Frame([&] { ps->Render(); });
    EXPECT_EQ(Centre(), Argb(255, 255, 127, 0));
    EXPECT_EQ(Pixel(2, 2), kBlack);
    EXPECT_EQ(Pixel(40, 20), kBlack);
    EXPECT_EQ(sprite->GetColor(0), kWhite) << "the sprite's colour is put back";

    // Half the alpha: half the colour over black.
    Frame([&] { ps->RenderAlpha(0.5f); });
    EXPECT_EQ(Centre(), Argb(255, Unorm(127.0 / 255), Unorm(127.0 / 255 * 127.0 / 255), 0));

    // Translated and scaled, the particle is drawn elsewhere.
    ps->Transpose(10, 5);
    ps->SetScale(0.5f);
    const oakVector at = ps->GetParticle(0)->vecLocation;
    Frame([&] { ps->Render(); });
    EXPECT_EQ(Pixel(static_cast<int>(std::floor(10 + at.x * 0.5f)), static_cast<int>(std::floor(5 + at.y * 0.5f))),
              Argb(255, 255, 127, 0));
    EXPECT_EQ(Centre(), kBlack);
}

TEST_F(ParticleFrame, ANegativeRedKeepsTheSpritesColourAndFadesItsAlpha) {
    Emit(30, 24, oakColorRGB(-1.0f, 0.0f, 0.0f, 0.5f), oakColorRGB(-1.0f, 0.0f, 0.0f, 0.5f));
    sprite->SetColor(kGreen);
    Frame([&] { ps->Render(); });
    EXPECT_EQ(Centre(), Argb(255, 0, Unorm(127.0 / 255), 0));
    EXPECT_EQ(sprite->GetColor(3), kGreen);
}

TEST_F(ParticleFrame, WithoutASpriteNothingIsDrawn) {
    Emit(20, 20, oakColorRGB(1, 1, 1, 1), oakColorRGB(1, 1, 1, 1));
    ps->info.sprite = nullptr;
    Frame([&] { ps->Render(); });
    EXPECT_EQ(Centre(), kBlack);
}

class MeshFrame : public GfxTest {};

TEST_F(MeshFrame, TwoByTwoNodesDrawTheTextureRectangleAsOneQuad) {
    oakDistortionMesh mesh(2, 2);
    mesh.SetTexture(SolidTexture(16, 16, kWhite));
    mesh.SetTextureRect(0, 0, 8, 8);
    mesh.SetBlendMode(BLEND_DEFAULT);
    mesh.Clear(kRed);
    Frame([&] { mesh.Render(10, 12); });
    EXPECT_TRUE(CoversExactly(kRed, 10, 12, 18, 20));
}

TEST_F(MeshFrame, EachCellFollowsItsNodes) {
    oakDistortionMesh mesh(3, 3);
    mesh.SetTexture(SolidTexture(16, 16, kGreen));
    mesh.SetTextureRect(0, 0, 16, 16);
    mesh.SetBlendMode(BLEND_DEFAULT);
    Frame([&] { mesh.Render(0, 0); });
    EXPECT_TRUE(CoversExactly(kGreen, 0, 0, 16, 16));

    // The bottom-right corner pulled out by (8, 8) stretches the last cell.
    mesh.SetDisplacement(2, 2, 8, 8, OAKDISP_NODE);
    Frame([&] { mesh.Render(0, 0); });
    EXPECT_EQ(Pixel(18, 16), kGreen);
    EXPECT_EQ(Pixel(12, 12), kGreen);
    EXPECT_EQ(Pixel(23, 10), kBlack);
    EXPECT_EQ(Pixel(2, 20), kBlack);

    // A node's colour tints the cells around it, fading towards their other nodes.
    mesh.Clear(kWhite, 0.5f);
    mesh.SetColor(0, 0, kBlue);
    Frame([&] { mesh.Render(0, 0); });
    EXPECT_LT((Pixel(0, 0) >> 8) & 0xFF, 0x20u) << "a green texture times a blue node";
    EXPECT_GT((Pixel(7, 7) >> 8) & 0xFF, 0x80u);
    EXPECT_EQ(Pixel(12, 12), kGreen);
}

}  // namespace
