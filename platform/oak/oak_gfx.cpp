// Graphics: device life, the scene bracket and clearing.
#include "backend/gfx/device.h"
#include "backend/os/window.h"
#include "platform/oak/oak_impl.h"

#define OAK_NOT_YET(name) System_Log("%s: not available yet", name)

bool OAK_Impl::_GfxInit() {
    oakPresentSet& set = bWindowed ? d3dppW : (bWidescreen ? d3dppWide : d3dppFS);
    set.windowed = bWindowed;
    set.backBufferWidth = bWindowed || !bWidescreen ? nScreenWidth : nWideWidth;
    set.backBufferHeight = bWindowed || !bWidescreen ? nScreenHeight : nWideHeight;
    set.vsync = nOakFPS == OAK_FPS_VSYNC;
    d3dpp = &set;

    backend::gfx::PresentParams pp;
    pp.backBufferWidth = set.backBufferWidth;
    pp.backBufferHeight = set.backBufferHeight;
    pp.windowed = set.windowed;
    pp.vsync = set.vsync;
    pp.depthStencil = bZBuffer;
    std::string why;
    pD3DDevice.reset(backend::gfx::Device::Create(window->Handle(), pp, &why));
    if (!pD3DDevice) {
        _PostError("Can't create D3D device");
        return false;
    }
    const backend::gfx::AdapterInfo& ai = pD3DDevice->Adapter();
    System_Log("D3D Driver: %s", ai.driver.c_str());
    System_Log("Description: %s", ai.description.c_str());
    System_Log("Version: %d.%d.%d.%d", ai.versionParts[0], ai.versionParts[1], ai.versionParts[2],
               ai.versionParts[3]);
    System_Log("MaxSimultaneousTextures: %d", ai.maxSimultaneousTextures);
    if (ai.maxSimultaneousTextures < 2) {
        _PostError("Single pass multitexturing not supported");
        pD3DDevice.reset();
        return false;
    }
    bScreenHasDepth = bZBuffer;
    nScreenBPP = 32;
    System_Log("Mode: %d x %d x %s\n", pp.backBufferWidth, pp.backBufferHeight, "A8R8G8B8");
    bSceneOpen = false;
    nPrim = 0;
    CurPrimType = OAKPRIM_QUADS;
    CurBlendMode = -1;
    CurTexture = CurMaskTexture = 0;
    nStencilMode = -1;
    Gfx_Clear(0);
    return true;
}

void OAK_Impl::_GfxDone() {
    bSceneOpen = false;
    pD3DDevice.reset();
}

void OAK_Impl::_GfxApplyZEnable() {}
void OAK_Impl::_GfxApplyFilter() {}
void OAK_Impl::_GfxApplyClamp() {}
void OAK_Impl::_GfxApplyStencilEnable() {}
void OAK_Impl::_GfxApplyStencilMode() {}
void OAK_Impl::_GfxApplyVSync(bool) {}
void OAK_Impl::_GfxApplyDisplayMode() { OAK_NOT_YET("display mode switching"); }
void OAK_Impl::_GfxResizeChild() {}

bool OAK_Impl::Gfx_CheckDeviceLost() { return !pD3DDevice; }

bool OAK_Impl::Gfx_BeginScene(HTARGET target) {
    if (Gfx_CheckDeviceLost()) return false;
    if (bSceneOpen) {
        _PostError("Gfx_BeginScene: Scene is already being rendered");
        return false;
    }
    if (target) {
        OAK_NOT_YET("render targets");
        return false;
    }
    pD3DDevice->BeginScene();
    bSceneOpen = true;
    return true;
}

void OAK_Impl::Gfx_EndScene() {
    if (!bSceneOpen || !pD3DDevice) return;
    pD3DDevice->EndScene();
    bSceneOpen = false;
    if (!pCurTarget) pD3DDevice->Present();
}

void OAK_Impl::Gfx_ClearEx(std::uint32_t color, float z, std::uint32_t stencil, std::uint32_t flags) {
    if (!pD3DDevice) return;
    if (!bScreenHasDepth) flags &= backend::gfx::CLEAR_TARGET;
    pD3DDevice->Clear(flags, color, z, stencil);
}

void OAK_Impl::Gfx_Clear(std::uint32_t color) {
    if (Gfx_CheckDeviceLost()) return;
    pD3DDevice->SetViewport(0, 0, d3dpp->backBufferWidth, d3dpp->backBufferHeight);
    Gfx_ClearEx(color, 1.0f, 1, 7);
}

void OAK_Impl::Gfx_RenderLine(float, float, float, float, std::uint32_t, float) {}
void OAK_Impl::Gfx_RenderTriple(const oakTriple*) {}
void OAK_Impl::Gfx_RenderQuad(const oakQuad*) {}
void OAK_Impl::Gfx_RenderTriangleList(const oakTriangleList*) {}
oakVertex* OAK_Impl::Gfx_StartBatch(int, HTEXTURE, HTEXTURE, int, int* max_prim) {
    if (max_prim) *max_prim = 0;
    return nullptr;
}
void OAK_Impl::Gfx_FinishBatch(int) {}
void OAK_Impl::Gfx_SetClipping(int, int, int, int) {}
void OAK_Impl::Gfx_SetTransform(float, float, float, float, float, float, float) {}

HTARGET OAK_Impl::Target_Create(int, int, bool) {
    OAK_NOT_YET("Target_Create");
    return 0;
}
void OAK_Impl::Target_Free(HTARGET) {}
HTEXTURE OAK_Impl::Target_GetTexture(HTARGET) { return 0; }

HTEXTURE OAK_Impl::Texture_Create(int, int) {
    OAK_NOT_YET("Texture_Create");
    return 0;
}
HTEXTURE OAK_Impl::Texture_Load(const char*, std::uint32_t, bool) {
    OAK_NOT_YET("Texture_Load");
    return 0;
}
void OAK_Impl::Texture_Free(HTEXTURE) {}
int OAK_Impl::Texture_GetWidth(HTEXTURE, bool) { return 0; }
int OAK_Impl::Texture_GetHeight(HTEXTURE, bool) { return 0; }
int OAK_Impl::Texture_GetSize(HTEXTURE, bool) { return 0; }
std::uint32_t* OAK_Impl::Texture_Lock(HTEXTURE, bool, int, int, int, int) { return nullptr; }
void OAK_Impl::Texture_Unlock(HTEXTURE) {}

void OAK_Impl::System_Snapshot(const char*) {
    if (!pD3DDevice) return;
    OAK_NOT_YET("System_Snapshot");
}

bool OAK_Impl::System_ToggleFullscreen() {
    bWinTab = false;
    fReturnToFullscreen = -1.0f;
    OAK_NOT_YET("System_ToggleFullscreen");
    return false;
}

bool OAK_Impl::System_IsModeAvailable(bool windowed, bool) { return windowed; }
