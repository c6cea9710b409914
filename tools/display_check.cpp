// The application as the program starts it, with a test card on its logical screen:
// a grey field, a white frame on its edge, both diagonals and a red square in each
// corner. Wherever the card does not reach, the display mode's letterbox shows black.
// Run it from a folder whose "app.ini" says the mode ([SYSTEM] Windowed, Widescreen);
// it writes its logs into a "save" folder there and runs until its window is closed.
#include <cstdio>
#include <filesystem>

#include "Tarrock/Application/Application.h"
#include "framework/Entity/Entity.h"
#include "framework/Entity/EntityManager.h"
#include "platform/os/DisplayModes.h"

namespace {

constexpr float kW = 1024.0f, kH = 768.0f;

void Rect(OAK* oak, float x1, float y1, float x2, float y2, std::uint32_t color) {
    oakQuad q;
    q.Reset();
    q.blend = BLEND_DEFAULT;
    const float xs[4] = {x1, x2, x2, x1}, ys[4] = {y1, y1, y2, y2};
    for (int i = 0; i < 4; ++i) q.v[i] = oakVertex{xs[i], ys[i], 0.5f, color, 0, 0, 0, 0};
    oak->Gfx_RenderQuad(&q);
}

class TestCard : public PlinthFramework::CEntity {
public:
    explicit TestCard(OAK* oak) : mOak(oak) {}
    void Render() override {
        Rect(mOak, 0, 0, kW, kH, 0xFF606060u);
        Rect(mOak, 0, 0, kW, 4, 0xFFFFFFFFu);
        Rect(mOak, 0, kH - 4, kW, kH, 0xFFFFFFFFu);
        Rect(mOak, 0, 0, 4, kH, 0xFFFFFFFFu);
        Rect(mOak, kW - 4, 0, kW, kH, 0xFFFFFFFFu);
        mOak->Gfx_RenderLine(0, 0, kW, kH, 0xFFFFFF00u);
        mOak->Gfx_RenderLine(kW, 0, 0, kH, 0xFFFFFF00u);
        for (float x : {8.0f, kW - 72.0f})
            for (float y : {8.0f, kH - 72.0f}) Rect(mOak, x, y, x + 64, y + 64, 0xFFFF0000u);
    }

private:
    OAK* mOak;
};

}  // namespace

int main() {
    Tarrock::CApplication app;
    app.mScreenWidth = kW;
    app.mScreenHeight = kH;
    app.mDeviceWidth = kW;
    app.mDeviceHeight = kH;
    ChooseDisplayMode(kW, kH, &app.mDeviceWidth, &app.mDeviceHeight, true);
    app.mTitle = u"Display check";
    std::filesystem::create_directories("save");
    app.mSaveFolder = (std::filesystem::current_path() / "save").string() + "/";
    if (!app.Init()) return 1;
    app.mOak->System_SetStateBool(OAK_DONTSUSPEND, true);
    app.mEntityManager->AddEntity(new TestCard(app.mOak));
    std::printf("device %gx%g, %s, %s\n", app.mDeviceWidth, app.mDeviceHeight,
                app.IsFullScreen() ? "full screen" : "window", app.IsWidescreen() ? "wide" : "not wide");
    std::fflush(stdout);
    app.Run();
    return 0;
}
