// Graphics: the device's life, the scene bracket, clearing, batching of lines,
// triangles and quads, blend modes, the mask stage, stencil modes, clipping and the
// view transform; textures and render targets.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "backend/gfx/dds.h"
#include "backend/gfx/device.h"
#include "backend/gfx/texture_loader.h"
#include "backend/os/display.h"
#include "backend/os/files.h"
#include "backend/os/kept_blocks.h"
#include "backend/os/paths.h"
#include "backend/os/window.h"
#include "platform/oak/oak_impl.h"

using backend::gfx::Device;
using backend::gfx::DeviceState;
using backend::gfx::Format;
using backend::gfx::Matrix;
using backend::gfx::PrimitiveType;
using backend::gfx::RenderState;
using backend::gfx::StageState;
using backend::gfx::TransformType;
namespace gfx = backend::gfx;

namespace {

// Runs the graphics side of the core: it picks present settings for windowed, normal full-screen
// and wide full-screen modes, creates the device, and rebuilds the buffers and render-target
// textures a reset destroys. Drawing happens between Gfx_BeginScene, which locks the shared vertex
// buffer into VertArray, and Gfx_EndScene, which flushes it and presents. Lines, triangles and
// quads gather in that buffer, and _render_batch draws them whenever the primitive type, textures,
// blend, stencil mode or clamp flag change or the buffer fills. Textures and render targets take
// handles from one counter, and the texture map is guarded by texMutex. Projection, viewport and
// clipping follow the letterbox layout from _GfxGeometry.
constexpr int kVertexBufferSize = 4000;  // vertices
// From 4000 vertices a batch holds 1000 quads, 1333 triangles or 2000 lines; the index buffer is
// sized for the quads.
constexpr int kMaxQuads = kVertexBufferSize / 4;
constexpr int kMaxTriangles = kVertexBufferSize / 3;
constexpr int kMaxLines = kVertexBufferSize / 2;

// Decides whether nScreenBPP is reported as 16 or 32, and which modes a 16-bit request may use.
bool Is16Bit(Format f) { return f == Format::R5G6B5 || f == Format::X1R5G5B5 || f == Format::A1R5G5B5; }

// The back-buffer format a display mode of that depth offers.
Format ModeFormat(int bitsPerPixel) {
    // Depths 24 and 32 both give X8R8G8B8; any other depth gives Unknown, which
    // SetPresentParametrs never picks.
    switch (bitsPerPixel) {
    case 15: return Format::X1R5G5B5;
    case 16: return Format::R5G6B5;
    case 24:
    case 32: return Format::X8R8G8B8;
    default: return Format::Unknown;
    }
}

// Higher ranks win in SetPresentParametrs; Unknown ranks 0, so any known format beats it.
int FormatRank(Format f) {
    switch (f) {
    case Format::A8R8G8B8: return 5;
    case Format::X8R8G8B8: return 4;
    case Format::A1R5G5B5: return 3;
    case Format::X1R5G5B5: return 2;
    case Format::R5G6B5: return 1;
    default: return 0;
    }
}

// Copies the fields the device needs; the set's window rectangle stays behind.
gfx::PresentParams ToParams(const oakPresentSet& set) {
    gfx::PresentParams pp;
    pp.backBufferWidth = set.backBufferWidth;
    pp.backBufferHeight = set.backBufferHeight;
    pp.backBufferFormat = set.format;
    pp.windowed = set.windowed;
    pp.vsync = set.vsync;
    pp.depthStencil = set.depthStencil;
    return pp;
}

// Custom blend factors: the first set bit of each group, else the usual alpha blend.
std::uint32_t CustomSource(int blend) {
    static const std::pair<int, std::uint32_t> bits[] = {
        {0x10, gfx::kBlendZero},         {0x20, gfx::kBlendOne},          {0x40, gfx::kBlendSrcColor},
        {0x80, gfx::kBlendInvSrcColor},  {0x200, gfx::kBlendInvSrcAlpha}, {0x400, gfx::kBlendDestAlpha},
        {0x800, gfx::kBlendInvDestAlpha}, {0x1000, gfx::kBlendDestColor}, {0x2000, gfx::kBlendInvDestColor},
    };
    // Table order decides between several set bits: the first entry found wins.
    for (const auto& b : bits)
        if (blend & b.first) return b.second;
    return gfx::kBlendSrcAlpha;
}

std::uint32_t CustomDest(int blend) {
    static const std::pair<int, std::uint32_t> bits[] = {
        {0x4000, gfx::kBlendZero},          {0x8000, gfx::kBlendOne},
        {0x10000, gfx::kBlendSrcColor},     {0x20000, gfx::kBlendInvSrcColor},
        {0x40000, gfx::kBlendSrcAlpha},     {0x100000, gfx::kBlendDestAlpha},
        {0x200000, gfx::kBlendInvDestAlpha}, {0x400000, gfx::kBlendDestColor},
        {0x800000, gfx::kBlendInvDestColor},
    };
    for (const auto& b : bits)
        if (blend & b.first) return b.second;
    // With no destination bit set, the usual inverse-source-alpha blend results.
    return gfx::kBlendInvSrcAlpha;
}

// Stage-1 transform: scale the mask coordinates, then move them by the negated offsets.
// Two-coordinate transforms take their translation from the third row.
Matrix MaskMatrix(float sx, float sy, float offX, float offY) {
    // A non-finite scale, as from a zero mask span in Gfx_RenderQuad, becomes 0.
    Matrix m = Matrix::Scaling(std::isfinite(sx) ? sx : 0.0f, std::isfinite(sy) ? sy : 0.0f, 1.0f);
    if (offX != 0.0f || offY != 0.0f) {
        m.m[2][0] = -offX;
        m.m[2][1] = -offY;
    }
    return m;
}

}  // namespace

// ---- device life ----

oakPresentSet* OAK_Impl::_GfxCurrentSet() { return bWindowed ? &d3dppW : (bWidescreen ? &d3dppWide : &d3dppFS); }

// Lays the logical screen into the wide device with its aspect kept. For 1024x768 in 1920x1080,
// scale is min(1.875, 1.40625) = 1.40625, the image is 1440 pixels wide, marginX is (1920 - 1440)
// / 2 = 240 and offsetY is 0. A minimum visible width of 800 gives cropX = 1.40625 * 224 / 2,
// truncated to 157. Outside wide full screen, or with a non-positive logical size, only the device
// size is set.
oakScreenGeometry OAK_Impl::_GfxGeometry() const {
    oakScreenGeometry g;
    bool wide = !bWindowed && bWidescreen;
    float W = static_cast<float>(nScreenWidth), H = static_cast<float>(nScreenHeight);
    g.deviceWidth = wide ? nWideWidth : nScreenWidth;
    g.deviceHeight = wide ? nWideHeight : nScreenHeight;
    if (!wide || nScreenWidth <= 0 || nScreenHeight <= 0) return g;
    // Until the device sets them, an unset minimum keeps the whole logical screen visible.
    float minW = nMinVisibleWidth < 0 ? W : static_cast<float>(nMinVisibleWidth);
    float minH = nMinVisibleHeight < 0 ? H : static_cast<float>(nMinVisibleHeight);
    g.scale = std::min(nWideWidth / W, nWideHeight / H);
    g.marginX = static_cast<int>((nWideWidth - g.scale * W) * 0.5f);
    g.offsetY = static_cast<int>((nWideHeight - g.scale * H) * -0.5f);
    g.marginY = -g.offsetY;
    // Crop values never go below the negated margins; offsetY is itself the negated vertical
    // margin.
    g.cropX = std::max(static_cast<int>(g.scale * (W - minW) * 0.5f), -g.marginX);
    g.cropY = std::max(static_cast<int>(g.scale * (H - minH) * 0.5f), g.offsetY);
    return g;
}

// Scales first, then shifts by the offsets and half a pixel, then maps x..x+w and -(y+h)..-y onto
// the viewport. Callers pass a negative sy, which turns logical y into -y before that window, so y
// grows downward on screen.
void OAK_Impl::_SetProjectionMatrix(float x, float y, float w, float h, float ox, float oy, float sx, float sy) {
    matProj = Matrix::Scaling(sx, sy, 1.0f) * Matrix::Translation(ox - 0.5f, oy + 0.5f, 0.0f) *
              Matrix::OrthoOffCenterLH(x, x + w, -(y + h), -y, 0.0f, 1.0f);
}

void OAK_Impl::_GfxScreenProjection() {
    // The viewport is the whole device here, so the projection's window is the device
    // too: a window of the logical size would put logical x 0 of a 1024-wide screen
    // scaled onto 1920 pixels near device x 449 instead of at the margin.
    oakScreenGeometry g = _GfxGeometry();
    // The margins move logical (0, 0) to (marginX, offsetY), and -scale flips y as
    // _SetProjectionMatrix expects.
    _SetProjectionMatrix(0, 0, static_cast<float>(g.deviceWidth), static_cast<float>(g.deviceHeight),
                         static_cast<float>(g.marginX), static_cast<float>(g.offsetY), g.scale, -g.scale);
}

// Refills a present set for a full-screen mode of exactly width x height, keeping only its window
// rectangle. Among matching display modes it keeps the highest-ranked format, and a 16-bit setting
// allows only 15- and 16-bit modes. With no match it posts a warning naming the set's address and
// returns false, leaving the set reset.
bool OAK_Impl::SetPresentParametrs(oakPresentSet* set, int width, int height) {
    oakModeWindow window = set->window;
    *set = oakPresentSet();
    set->window = window;
    Format best = Format::Unknown;
    for (const backend::os::DisplayMode& m : backend::os::QueryDisplay().modes) {
        if (m.width != width || m.height != height) continue;
        Format f = ModeFormat(m.bitsPerPixel);
        if (nScreenBPP == 16 && !Is16Bit(f)) continue;
        if (FormatRank(f) > FormatRank(best)) best = f;
    }
    if (best == Format::Unknown) {
        char text[160];
        std::snprintf(text, sizeof(text),
                      "----WARNING: failure SetPresentParametrs( ppValue %llu, width %d, height %d, Windowed 0 )",
                      static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(set)), width, height);
        _PostError(text);
        return false;
    }
    set->backBufferWidth = width;
    set->backBufferHeight = height;
    set->format = best;
    set->windowed = false;
    // vsync follows the FPS state and the depth buffer follows the z-buffer flag, as for the
    // windowed set.
    set->vsync = nOakFPS == OAK_FPS_VSYNC;
    set->depthStencil = bZBuffer;
    return true;
}

// Prepares all three present sets before the device exists: the windowed one from the desktop
// format (X8R8G8B8 when that is unknown) at the logical size, the two full-screen ones from the
// display modes. With neither full-screen mode found, the core is forced into a window.
void OAK_Impl::_GfxChooseMode() {
    Format desktop = gfx::DesktopFormat();
    if (desktop == Format::Unknown) desktop = Format::X8R8G8B8;
    d3dppW.backBufferWidth = nScreenWidth;
    d3dppW.backBufferHeight = nScreenHeight;
    d3dppW.format = desktop;
    d3dppW.windowed = true;
    d3dppW.vsync = nOakFPS == OAK_FPS_VSYNC;
    d3dppW.depthStencil = bZBuffer;
    bool normal = SetPresentParametrs(&d3dppFS, nScreenWidth, nScreenHeight);
    bool wide = SetPresentParametrs(&d3dppWide, nWideWidth, nWideHeight);
    if (!normal && !wide) {
        _PostError("Can't find appropriate full screen video mode");
        bWindowed = true;
    }
    // A full-screen start falls back to the other kind of full screen: no 1920x1080 mode but a
    // 1024x768 one turns wide off. With neither, bWindowed is already true here.
    if (!bWindowed && !System_IsModeAvailable(false, bWidescreen)) bWidescreen = !bWidescreen;
    d3dpp = _GfxCurrentSet();
}

// Creates the device on the window, so the window must exist. An unknown desktop format is fatal
// only in a window. A failed creation leaves a readable cause in szStartupCause. After logging the
// adapter, it builds the reset-sensitive resources and clears the screen.
bool OAK_Impl::_GfxInit() {
    Format desktop = gfx::DesktopFormat();
    if (desktop == Format::Unknown) {
        _PostError("Can't determine desktop video mode");
        if (bWindowed) return false;
    } else {
        d3dppW.format = desktop;
    }
    // When either minimum is unset, both become the logical size, so the whole screen stays
    // visible.
    if (nMinVisibleWidth < 0 || nMinVisibleHeight < 0) {
        nMinVisibleWidth = nScreenWidth;
        nMinVisibleHeight = nScreenHeight;
    }
    d3dpp = _GfxCurrentSet();
    // The depth reported follows the chosen set's format.
    nScreenBPP = Is16Bit(d3dpp->format) ? 16 : 32;

    std::string why;
    pD3DDevice.reset(Device::Create(window->Handle(), ToParams(*d3dpp), &why));
    if (!pD3DDevice) {
        _PostError("Can't create D3D device");
        szStartupCause = "cannot create an OpenGL 3.3 core context for the " +
                         std::to_string(d3dpp->backBufferWidth) + "x" + std::to_string(d3dpp->backBufferHeight) +
                         " window: " + (why.empty() ? std::string("no reason given") : why) + "; " + kTryOpenGL;
        return false;
    }
    const gfx::AdapterInfo& ai = pD3DDevice->Adapter();
    System_Log("D3D Driver: %s", ai.driver.c_str());
    System_Log("Description: %s", ai.description.c_str());
    System_Log("Version: %d.%d.%d.%d", ai.versionParts[0], ai.versionParts[1], ai.versionParts[2],
               ai.versionParts[3]);
    System_Log("MaxSimultaneousTextures: %d", ai.maxSimultaneousTextures);
    // The mask uses texture stage 1, so a device with fewer than two stages is dropped again and
    // start-up fails.
    if (ai.maxSimultaneousTextures < 2) {
        _PostError("Single pass multitexturing not supported");
        pD3DDevice.reset();
        return false;
    }
    // Records whether the screen has a depth buffer; Gfx_ClearEx reads it.
    bScreenHasDepth = bZBuffer;
    System_Log("Mode: %d x %d x %s\n", d3dpp->backBufferWidth, d3dpp->backBufferHeight,
               gfx::FormatName(d3dpp->format));

    // The scene starts closed, with drawing aimed at the screen and an identity view.
    VertArray = nullptr;
    bSceneOpen = false;
    pCurTarget = 0;
    _GfxScreenProjection();
    matView = Matrix::Identity();
    if (!_GfxInitLost()) return false;
    Gfx_Clear(0);
    return true;
}

// Everything the device loses on a reset, built again after it.
bool OAK_Impl::_GfxInitLost() {
    pScreenDepth = pD3DDevice->BackBufferDepth();
    // After a reset the device draws to the screen again.
    if (pCurTarget) {
        pCurTarget = 0;
        _GfxScreenProjection();
        matView = Matrix::Identity();
    }

    // Each target gets a new texture of its size in the current back-buffer format, stored under
    // its old handle, so handles from Target_GetTexture keep working; what was drawn on it before
    // is not carried over.
    for (oakTargetRecord& t : targets) {
        std::shared_ptr<gfx::Texture> tex =
            pD3DDevice->CreateTexture(t.width, t.height, 1, d3dpp->format, gfx::Pool::Default, true);
        // Any failure returns at once, leaving later targets and the buffers unbuilt.
        if (!tex) return false;
        if (t.hasDepth) {
            t.depth = pD3DDevice->CreateDepthStencilSurface(t.width, t.height);
            if (!t.depth) return false;
        }
        std::lock_guard<std::mutex> lock(texMutex);
        textures[t.tex].tex = tex;
    }

    pVB = pD3DDevice->CreateVertexBuffer(kVertexBufferSize * sizeof(oakVertex));
    if (!pVB) {
        _PostError("Can't create D3D vertex buffer");
        return false;
    }
    pD3DDevice->SetStreamSource(pVB.get(), sizeof(oakVertex));

    // Six indices per quad, written once here and shared by every quad batch.
    pIB = pD3DDevice->CreateIndexBuffer(kMaxQuads * 6);
    if (!pIB) {
        _PostError("Can't create D3D index buffer");
        return false;
    }
    std::uint16_t* idx = pIB->Lock();
    if (!idx) {
        _PostError("Can't lock D3D index buffer");
        return false;
    }
    for (int q = 0; q < kMaxQuads; ++q) {
        // Quad q uses vertices 4q to 4q+3 as the triangles (0,1,2) and (2,3,0): quad 1 gives
        // 4,5,6,6,7,4. The largest base, 3996, fits in 16 bits.
        std::uint16_t base = static_cast<std::uint16_t>(q * 4);
        *idx++ = base;
        *idx++ = base + 1;
        *idx++ = base + 2;
        *idx++ = base + 2;
        *idx++ = base + 3;
        *idx++ = base;
    }
    pIB->Unlock();
    pD3DDevice->SetIndices(pIB.get());

    Device& d = *pD3DDevice;
    // Default blending is source alpha over inverse source alpha, and the alpha test with
    // reference 1 and greater-or-equal drops pixels whose alpha is 0.
    d.SetRenderState(RenderState::ZEnable, bZBuffer ? 1 : 0);
    d.SetRenderState(RenderState::AlphaBlendEnable, 1);
    d.SetRenderState(RenderState::SrcBlend, gfx::kBlendSrcAlpha);
    d.SetRenderState(RenderState::DestBlend, gfx::kBlendInvSrcAlpha);
    d.SetRenderState(RenderState::AlphaTestEnable, 1);
    d.SetRenderState(RenderState::AlphaRef, 1);
    d.SetRenderState(RenderState::AlphaFunc, gfx::kCmpGreaterEqual);

    d.SetTextureStageState(0, StageState::ColorOp, gfx::kTopModulate);
    d.SetTextureStageState(0, StageState::AlphaOp, gfx::kTopModulate);
    d.SetTextureStageState(0, StageState::MipFilter, gfx::kFilterPoint);
    _GfxApplyFilter();
    _GfxApplyClamp();

    // Stage 1 carries the mask: its coordinates go through a two-coordinate transform from
    // MaskMatrix and are clamped, with border color 0.
    d.SetTextureStageState(1, StageState::TextureTransformFlags, gfx::kTransformCount2);
    d.SetTextureStageState(1, StageState::AddressU, gfx::kAddressClamp);
    d.SetTextureStageState(1, StageState::AddressV, gfx::kAddressClamp);
    d.SetTextureStageState(1, StageState::BorderColor, 0);

    // The cached batch state starts over: CurBlendMode -1 makes the next batch with any other
    // blend call _SetBlendMode, and nStencilMode -1 makes the next stencil mode from 0 to 4 be
    // applied.
    nPrim = 0;
    CurPrimType = OAKPRIM_QUADS;
    CurBlendMode = -1;
    CurTexture = CurMaskTexture = 0;
    CurTexWidth = CurTexHeight = CurMaskWidth = CurMaskHeight = 1;
    nStencilMode = -1;

    d.SetTransform(TransformType::View, matView);
    d.SetTransform(TransformType::Projection, matProj);
    return true;
}

// Releases what a reset needs released: the vertex array and buffers, the screen's
// surfaces and every render target's texture and depth surface.
void OAK_Impl::_GfxReleaseLost() {
    // A scene open during the release is closed: its vertex array is unlocked and drawing calls
    // are ignored until the next Gfx_BeginScene.
    if (VertArray) {
        pVB->Unlock();
        VertArray = nullptr;
        bSceneOpen = false;
    }
    pScreenDepth = nullptr;
    // Target textures lose their device texture but keep their map entry, so the handle survives
    // until _GfxInitLost fills it again.
    for (oakTargetRecord& t : targets) {
        {
            std::lock_guard<std::mutex> lock(texMutex);
            auto it = textures.find(t.tex);
            if (it != textures.end()) it->second.tex.reset();
        }
        t.depth.reset();
    }
    // Bindings are cleared before the buffers are dropped.
    if (pD3DDevice) {
        pD3DDevice->SetTexture(0, nullptr);
        pD3DDevice->SetTexture(1, nullptr);
        pD3DDevice->SetIndices(nullptr);
        pD3DDevice->SetStreamSource(nullptr, 0);
    }
    pIB.reset();
    pVB.reset();
}

// Rebuilds the device in the present set d3dpp points to. A device still lost after the reset
// counts as success: the warning is posted and the resources stay released until
// Gfx_CheckDeviceLost sees the device ready for a reset. A failed reset marks that set's format
// Unknown, so System_IsModeAvailable refuses the mode afterwards. On success the restore
// callback's answer is the result, or true without one.
bool OAK_Impl::_GfxRestore() {
    if (!pD3DDevice) return false;
    _GfxScreenProjection();
    _GfxReleaseLost();
    bool reset = pD3DDevice->Reset(ToParams(*d3dpp));
    char detail[96];
    std::snprintf(detail, sizeof(detail), "Width %d, Height %d, Windowed %d", d3dpp->backBufferWidth,
                  d3dpp->backBufferHeight, d3dpp->windowed ? 1 : 0);
    if (pD3DDevice->TestCooperativeLevel() == DeviceState::Lost) {
        _PostError(std::string("----WARNING: _GfxRestore - device lost - ") + detail);
        return true;
    }
    if (!reset) {
        _PostError(std::string("----WARNING: failure _GfxRestore - pD3DDevice->Reset - ") + detail);
        d3dpp->format = Format::Unknown;
        return false;
    }
    if (!_GfxInitLost()) {
        _PostError(std::string("----WARNING: failure _GfxRestore - _init_lost - ") + detail);
        return false;
    }
    return procGfxRestoreFunc ? procGfxRestoreFunc() : true;
}

// Returns true whenever drawing must be skipped: no device, a lost device, or a needed reset that
// failed or whose rebuild failed. After a successful reset and rebuild it returns false and
// drawing goes on.
bool OAK_Impl::Gfx_CheckDeviceLost() {
    if (!pD3DDevice) return true;
    switch (pD3DDevice->TestCooperativeLevel()) {
    case DeviceState::Lost: return true;
    case DeviceState::NeedsReset:
        // Render targets live in the default pool as well: a reset only succeeds
        // once they are released too.
        _GfxReleaseLost();
        // The set is chosen again from the current flags before the reset.
        d3dpp = _GfxCurrentSet();
        if (!pD3DDevice->Reset(ToParams(*d3dpp))) return true;
        return !_GfxInitLost();
    default: return false;
    }
}

// Frees every listed texture through Texture_Free outside the lock, since Texture_Free takes
// texMutex itself; then the reset-sensitive resources go, then the target records and their
// texture entries, and the device last.
void OAK_Impl::_GfxDone() {
    std::vector<HTEXTURE> listed;
    {
        std::lock_guard<std::mutex> lock(texMutex);
        for (const auto& e : textures)
            if (e.second.listed) listed.push_back(e.first);
    }
    for (HTEXTURE t : listed) Texture_Free(t);
    _GfxReleaseLost();
    {
        std::lock_guard<std::mutex> lock(texMutex);
        for (const oakTargetRecord& t : targets) textures.erase(t.tex);
    }
    targets.clear();
    pCurTarget = 0;
    pD3DDevice.reset();
}

// ---- states the setters apply ----

void OAK_Impl::_GfxApplyZEnable() { pD3DDevice->SetRenderState(RenderState::ZEnable, bZBuffer ? 1 : 0); }

// Flushes first so primitives already queued draw with the filter they were queued under; outside
// a scene the flush does nothing.
void OAK_Impl::_GfxApplyFilter() {
    _render_batch();
    std::uint32_t f = bTextureFilter ? gfx::kFilterLinear : gfx::kFilterPoint;
    pD3DDevice->SetTextureStageState(0, StageState::MinFilter, f);
    pD3DDevice->SetTextureStageState(0, StageState::MagFilter, f);
}

// Flushes first for the same reason as the filter; clamp off means wrap.
void OAK_Impl::_GfxApplyClamp() {
    _render_batch();
    std::uint32_t a = bTextureClamp ? gfx::kAddressClamp : gfx::kAddressWrap;
    pD3DDevice->SetTextureStageState(0, StageState::AddressU, a);
    pD3DDevice->SetTextureStageState(0, StageState::AddressV, a);
}

void OAK_Impl::_GfxApplyStencilEnable() { pD3DDevice->SetRenderState(RenderState::StencilEnable, bStencil ? 1 : 0); }

// Mode 0 draws only where the stencil holds 1; modes 1 and 2 write 1 or 0 wherever drawing passes;
// modes 3 and 4 add or subtract one, saturating. Other values, such as the -1 set after a reset,
// change nothing.
void OAK_Impl::_GfxApplyStencilMode() {
    Device& d = *pD3DDevice;
    switch (nStencilMode) {
    case 0:
        d.SetRenderState(RenderState::StencilFunc, gfx::kCmpEqual);
        d.SetRenderState(RenderState::StencilRef, 1);
        d.SetRenderState(RenderState::StencilPass, gfx::kStencilKeep);
        break;
    case 1:
    case 2:
        d.SetRenderState(RenderState::StencilFunc, gfx::kCmpAlways);
        d.SetRenderState(RenderState::StencilRef, nStencilMode == 1 ? 1 : 0);
        d.SetRenderState(RenderState::StencilPass, gfx::kStencilReplace);
        break;
    case 3:
    case 4:
        d.SetRenderState(RenderState::StencilFunc, gfx::kCmpAlways);
        d.SetRenderState(RenderState::StencilPass, nStencilMode == 3 ? gfx::kStencilIncrSat : gfx::kStencilDecrSat);
        break;
    default: break;
    }
}

// vsync is a present setting, so all three sets change and the device is restored in the current
// one.
void OAK_Impl::_GfxApplyVSync(bool vsync) {
    d3dppW.vsync = d3dppFS.vsync = d3dppWide.vsync = vsync;
    _GfxRestore();
}

// Points d3dpp at the set the flags now select and resets the device into it; the result is false
// only when that reset fails, which the callers undo. The window is moved or resized only when it
// is not embedded in a parent.
bool OAK_Impl::_GfxApplyDisplayMode() {
    d3dpp = _GfxCurrentSet();
    nScreenBPP = Is16Bit(d3dpp->format) ? 16 : 32;
    if (!_GfxRestore()) return false;
    if (window && !hwndParent) {
        const oakModeWindow& r = d3dpp->window;
        bool placed = bWindowed ? window->LeaveFullscreen(r.left, r.top, nScreenWidth, nScreenHeight)
                                : window->EnterFullscreen(d3dpp->backBufferWidth, d3dpp->backBufferHeight);
        // The device already draws in the new mode; a window the desktop would not
        // place shows it stretched until the next switch.
        if (!placed) System_Log("-WARNING: the window could not be placed for the new display mode");
    }
    return true;
}

// The window's client area becomes the new logical size and windowed back-buffer size; a zero or
// negative size changes nothing.
void OAK_Impl::_GfxResizeChild() {
    if (!window) return;
    int w = 0, h = 0;
    window->GetClientSize(&w, &h);
    if (w <= 0 || h <= 0) return;
    d3dppW.backBufferWidth = nScreenWidth = w;
    d3dppW.backBufferHeight = nScreenHeight = h;
    _GfxRestore();
}

// ---- scene bracket and clearing ----

oakTargetRecord* OAK_Impl::_FindTarget(HTARGET target) {
    // Linear search; null for an unknown handle.
    for (oakTargetRecord& t : targets)
        if (t.handle == target) return &t;
    return nullptr;
}

// Opens a scene on target 0, the screen, or on a render target. It returns false when the device
// is lost or cannot be restored, when a scene is already open, or when the target cannot be bound.
// Switching targets resets the projection (1:1 over a target's size, the letterbox layout for the
// screen) and the view to identity; staying on the same target keeps both.
bool OAK_Impl::Gfx_BeginScene(HTARGET target) {
    if (Gfx_CheckDeviceLost()) return false;
    DeviceState state = pD3DDevice->TestCooperativeLevel();
    if (state == DeviceState::Lost) return false;
    if (state == DeviceState::NeedsReset) {
        // In a window the back buffer takes the desktop's current format before the reset.
        if (bWindowed) {
            Format desktop = gfx::DesktopFormat();
            if (desktop == Format::Unknown) {
                _PostError("Can't determine desktop video mode");
                return false;
            }
            d3dppW.format = desktop;
            nScreenBPP = Is16Bit(desktop) ? 16 : 32;
        }
        if (!_GfxRestore()) return false;
    }
    if (VertArray) {
        _PostError("Gfx_BeginScene: Scene is already being rendered");
        return false;
    }
    if (target != pCurTarget) {
        oakTargetRecord* rec = target ? _FindTarget(target) : nullptr;
        std::shared_ptr<gfx::Texture> tex = rec ? _LookupTexture(rec->tex) : nullptr;
        // A nonzero handle with no record or no texture fails here.
        if ((target && !tex) ||
            !pD3DDevice->SetRenderTarget(tex, rec ? rec->depth.get() : pScreenDepth)) {
            _PostError("Gfx_BeginScene: Can't set render target");
            return false;
        }
        if (rec) {
            // A target uses depth only if it has its own depth surface.
            pD3DDevice->SetRenderState(RenderState::ZEnable, rec->depth ? 1 : 0);
            _SetProjectionMatrix(0, 0, static_cast<float>(rec->width), static_cast<float>(rec->height), 0, 0, 1, -1);
        } else {
            pD3DDevice->SetRenderState(RenderState::ZEnable, bZBuffer ? 1 : 0);
            _GfxScreenProjection();
        }
        pD3DDevice->SetTransform(TransformType::Projection, matProj);
        matView = Matrix::Identity();
        pD3DDevice->SetTransform(TransformType::View, matView);
        pCurTarget = target;
    }
    pD3DDevice->BeginScene();
    // A non-null VertArray is what every drawing call tests; a failed lock leaves the scene closed
    // and returns false.
    VertArray = static_cast<oakVertex*>(pVB->Lock());
    bSceneOpen = VertArray != nullptr;
    return bSceneOpen;
}

// Flushes with endScene so the buffer stays unlocked, and presents only when drawing to the
// screen; a target's picture stays in its texture.
void OAK_Impl::Gfx_EndScene() {
    if (!VertArray || !pD3DDevice) return;
    _render_batch(true);
    bSceneOpen = false;
    pD3DDevice->EndScene();
    if (!pCurTarget) pD3DDevice->Present();
}

// Without a depth surface only the color bit is kept, so depth and stencil clears never reach a
// surface lacking them. The screen's depth comes from bScreenHasDepth, a target's from its own
// surface.
void OAK_Impl::Gfx_ClearEx(std::uint32_t color, float z, std::uint32_t stencil, std::uint32_t flags) {
    if (!pD3DDevice) return;
    bool hasDepth = bScreenHasDepth;
    if (pCurTarget) {
        oakTargetRecord* rec = _FindTarget(pCurTarget);
        hasDepth = rec && rec->depth;
    }
    if (!hasDepth) flags &= gfx::CLEAR_TARGET;
    pD3DDevice->Clear(flags, color, z, stencil);
}

// On a render target the clear goes straight through. On the screen it spans the whole device
// under a 1:1 projection, and Gfx_SetClipping with width 0 then brings back the default viewport
// and projection.
void OAK_Impl::Gfx_Clear(std::uint32_t color) {
    if (Gfx_CheckDeviceLost()) return;
    if (pCurTarget) {
        Gfx_ClearEx(color, 1.0f, 1, 7);
        return;
    }
    // The whole device, letterbox bars included.
    oakScreenGeometry g = _GfxGeometry();
    pD3DDevice->SetViewport(0, 0, g.deviceWidth, g.deviceHeight);
    _SetProjectionMatrix(0, 0, static_cast<float>(g.deviceWidth), static_cast<float>(g.deviceHeight), 0, 0, 1, -1);
    pD3DDevice->SetTransform(TransformType::Projection, matProj);
    Gfx_ClearEx(color, 1.0f, 1, 7);
    Gfx_SetClipping(0, 0, 0, 0);
}

// ---- batching ----

void OAK_Impl::_render_batch(bool endScene) {
    // Outside a scene nothing happens. Otherwise the buffer is unlocked, what it holds is drawn,
    // and it is locked again for the next batch unless the scene is ending. Quads draw as indexed
    // triangles: 3 quads use 12 vertices and 6 triangles. A failed relock closes the scene, so
    // later drawing calls are ignored.
    if (!VertArray) return;
    pVB->Unlock();
    if (nPrim) {
        switch (CurPrimType) {
        case OAKPRIM_QUADS:
            pD3DDevice->DrawIndexedPrimitive(PrimitiveType::TriangleList, 0, nPrim * 4, 0, nPrim * 2);
            break;
        case OAKPRIM_TRIPLES: pD3DDevice->DrawPrimitive(PrimitiveType::TriangleList, 0, nPrim); break;
        case OAKPRIM_LINES: pD3DDevice->DrawPrimitive(PrimitiveType::LineList, 0, nPrim); break;
        }
        nPrim = 0;
    }
    VertArray = endScene ? nullptr : static_cast<oakVertex*>(pVB->Lock());
    bSceneOpen = VertArray != nullptr;
}

void OAK_Impl::_SetBlendMode(int blend) {
    // Custom blends take both factors from the bit tables. Other blends always use source alpha
    // and send only the flags that differ from the cached CurBlendMode. Stage 1 modulates color
    // either way.
    Device& d = *pD3DDevice;
    if (blend & BLEND_CUSTOM) {
        d.SetRenderState(RenderState::SrcBlend, CustomSource(blend));
        d.SetRenderState(RenderState::DestBlend, CustomDest(blend));
        d.SetTextureStageState(1, StageState::ColorOp, gfx::kTopModulate);
    } else {
        d.SetRenderState(RenderState::SrcBlend, gfx::kBlendSrcAlpha);
        // With alpha blending the destination is scaled by inverse source alpha; without it the
        // destination is added at full weight.
        if ((blend & BLEND_ALPHABLEND) != (CurBlendMode & BLEND_ALPHABLEND))
            d.SetRenderState(RenderState::DestBlend,
                             (blend & BLEND_ALPHABLEND) ? gfx::kBlendInvSrcAlpha : gfx::kBlendOne);
        if ((blend & BLEND_ZWRITE) != (CurBlendMode & BLEND_ZWRITE))
            d.SetRenderState(RenderState::ZWriteEnable, (blend & BLEND_ZWRITE) ? 1 : 0);
        // Color-add makes stage 0 add the vertex color to the texture instead of multiplying.
        if ((blend & BLEND_COLORADD) != (CurBlendMode & BLEND_COLORADD))
            d.SetTextureStageState(0, StageState::ColorOp,
                                   (blend & BLEND_COLORADD) ? gfx::kTopAdd : gfx::kTopModulate);
        d.SetTextureStageState(1, StageState::ColorOp, gfx::kTopModulate);
        d.SetTextureStageState(1, StageState::AlphaOp, gfx::kTopModulate);
    }
    CurBlendMode = blend;
}

void OAK_Impl::_SetTexture(int stage, HTEXTURE tex) {
    // An unknown handle binds nothing: the primitive draws untextured.
    std::shared_ptr<gfx::Texture> t = tex ? _LookupTexture(tex) : nullptr;
    // A stage with no texture records a 1x1 size.
    int w = t ? t->Width() : 1, h = t ? t->Height() : 1;
    pD3DDevice->SetTexture(stage, std::move(t));
    if (stage == 0) {
        CurTexture = tex;
        CurTexWidth = w;
        CurTexHeight = h;
    } else {
        CurMaskTexture = tex;
        CurMaskWidth = w;
        CurMaskHeight = h;
    }
}

void OAK_Impl::Gfx_RenderLine(float x1, float y1, float x2, float y2, std::uint32_t color, float z) {
    if (!VertArray) return;
    // A new batch starts unless the current one is already untextured, unmasked, default-blend
    // lines with room left; lines then draw with no textures bound.
    if (CurPrimType != OAKPRIM_LINES || nPrim >= kMaxLines || CurTexture || CurMaskTexture ||
        CurBlendMode != BLEND_DEFAULT) {
        _render_batch();
        CurPrimType = OAKPRIM_LINES;
        if (CurBlendMode != BLEND_DEFAULT) _SetBlendMode(BLEND_DEFAULT);
        _SetTexture(0, 0);
        _SetTexture(1, 0);
    }
    // Each primitive takes as many vertices as its type value, which serves as the per-primitive
    // vertex count.
    oakVertex* v = &VertArray[nPrim * OAKPRIM_LINES];
    v[0] = oakVertex{x1, y1, z, color, 0.0f, 0.0f, 0.0f, 0.0f};
    v[1] = oakVertex{x2, y2, z, color, 0.0f, 0.0f, 0.0f, 0.0f};
    ++nPrim;
}

void OAK_Impl::Gfx_RenderTriple(const oakTriple* triple) {
    if (!VertArray || !triple) return;
    // A triangle carries no mask: a bound one ends the batch as well.
    if (CurPrimType != OAKPRIM_TRIPLES || nPrim >= kMaxTriangles || CurTexture != triple->tex ||
        CurBlendMode != triple->blend || CurMaskTexture) {
        _render_batch();
        CurPrimType = OAKPRIM_TRIPLES;
        if (CurBlendMode != triple->blend) _SetBlendMode(triple->blend);
        if (CurTexture != triple->tex) _SetTexture(0, triple->tex);
        if (CurMaskTexture) _SetTexture(1, 0);
    }
    // Copies the triangle's three vertices as given.
    std::memcpy(&VertArray[nPrim * OAKPRIM_TRIPLES], triple->v, sizeof(oakVertex) * OAKPRIM_TRIPLES);
    ++nPrim;
}

// Quads and triangle lists: a batch ends with a full buffer or when the primitive's
// type, textures, blend, stencil mode or clamp flag differ from the batch's.
void OAK_Impl::_SwitchBatch(int type, int limit, HTEXTURE tex, HTEXTURE mask, int blend, int stencilMode,
                            bool clamp) {
    // The common case: same state and room left, so nothing is flushed.
    if (CurPrimType == type && nPrim < limit && CurTexture == tex && CurMaskTexture == mask &&
        CurBlendMode == blend && nStencilMode == stencilMode && bTextureClamp == clamp)
        return;
    _render_batch();
    CurPrimType = type;
    if (CurBlendMode != blend) _SetBlendMode(blend);
    // The stencil setter applies only a differing mode; the clamp setter's own flush finds the
    // batch already empty.
    System_SetStateInt(OAK_STENCILMODE, stencilMode);
    if (bTextureClamp != clamp) System_SetStateBool(OAK_TEXTURECLAMP, clamp);
    if (CurTexture != tex) _SetTexture(0, tex);
    if (CurMaskTexture != mask) _SetTexture(1, mask);
}

void OAK_Impl::Gfx_RenderQuad(const oakQuad* quad) {
    if (!VertArray || !quad) return;
    _SwitchBatch(OAKPRIM_QUADS, kMaxQuads, quad->tex, quad->maskTex, quad->blend, quad->stencilMode, quad->clamp);
    // The mask transform comes from each masked quad: the image texels its edge 0-1 covers, over
    // the mask texels the same edge covers, divided by the mask scale. A 256-wide image with tx 0
    // to 0.5 (128 texels) and a 64-wide mask with tx2 0 to 1 (64 texels) give scale 2 at
    // maskScaleX 1. The y spans use edge 1-2.
    if (quad->maskTex) {
        const oakVertex* v = quad->v;
        float maskSpanX = CurMaskWidth * (v[1].tx2 - v[0].tx2);
        float maskSpanY = CurMaskHeight * (v[2].ty2 - v[1].ty2);
        float imageSpanX = CurTexWidth * (v[1].tx - v[0].tx);
        float imageSpanY = CurTexHeight * (v[2].ty - v[1].ty);
        pD3DDevice->SetTransform(TransformType::Texture1,
                                 MaskMatrix(imageSpanX / maskSpanX / quad->maskScaleX,
                                            imageSpanY / maskSpanY / quad->maskScaleY, quad->maskOffsetX,
                                            quad->maskOffsetY));
    }
    std::memcpy(&VertArray[nPrim * OAKPRIM_QUADS], quad->v, sizeof(oakVertex) * OAKPRIM_QUADS);
    ++nPrim;
}

void OAK_Impl::Gfx_RenderTriangleList(const oakTriangleList* list) {
    if (!VertArray || !list) return;
    _SwitchBatch(OAKPRIM_TRIPLES, kMaxTriangles, list->tex, list->maskTex, list->blend, list->stencilMode,
                 list->clamp);
    // Masked lists give their scales to MaskMatrix directly.
    if (list->maskTex)
        pD3DDevice->SetTransform(TransformType::Texture1, MaskMatrix(list->maskScaleX, list->maskScaleY,
                                                                     list->maskOffsetX, list->maskOffsetY));
    const std::size_t nv = list->vertices.size();
    // Indices are read in threes: a trailing one or two are ignored, a triangle naming a vertex
    // outside the list is skipped, and a full buffer is drawn mid-list with the state unchanged.
    // Seven indices give two triangles.
    for (std::size_t i = 0; i + 2 < list->indices.size(); i += 3) {
        std::uint16_t a = list->indices[i], b = list->indices[i + 1], c = list->indices[i + 2];
        if (a >= nv || b >= nv || c >= nv) continue;
        if (nPrim >= kMaxTriangles) _render_batch();
        oakVertex* v = &VertArray[nPrim * OAKPRIM_TRIPLES];
        v[0] = list->vertices[a];
        v[1] = list->vertices[b];
        v[2] = list->vertices[c];
        ++nPrim;
    }
}

// Hands the caller the raw vertex buffer after flushing and binding the given blend and textures;
// the caller writes vertices and passes the count to Gfx_FinishBatch. max_prim gets 4000 divided
// by the type, so 1000 for quads. Stencil mode and clamp stay as they are. The result is null
// outside a scene or for an unknown type.
oakVertex* OAK_Impl::Gfx_StartBatch(int prim_type, HTEXTURE tex, HTEXTURE mask_tex, int blend, int* max_prim) {
    if (!VertArray) return nullptr;
    if (prim_type != OAKPRIM_LINES && prim_type != OAKPRIM_TRIPLES && prim_type != OAKPRIM_QUADS) return nullptr;
    _render_batch();
    CurPrimType = prim_type;
    if (CurBlendMode != blend) _SetBlendMode(blend);
    if (CurTexture != tex) _SetTexture(0, tex);
    if (CurMaskTexture != mask_tex) _SetTexture(1, mask_tex);
    if (max_prim) *max_prim = kVertexBufferSize / prim_type;
    return VertArray;
}

// The count is bounded to 0..max for the current type: 1200 quads become 1000, and a negative
// count becomes 0.
void OAK_Impl::Gfx_FinishBatch(int nprim) {
    // More than fits would draw past the buffer.
    nPrim = std::max(0, std::min(nprim, kVertexBufferSize / CurPrimType));
}

// ---- clipping and the view transform ----

oakClipping OAK_Impl::_GfxClipping(int x, int y, int w, int h) {
    // Turns a logical clip rectangle into a device viewport (the v fields) and a projection window
    // (the p fields). With 1024x768 in 1920x1080 and no crop (scale 1.40625, marginX 240),
    // clipping (0, 0, 0, 0) gives the viewport 240, 0, 1440, 1080 and the window 0, 0, 1440, 1080.
    oakScreenGeometry g = _GfxGeometry();
    const float S = g.scale;
    const int W = nScreenWidth, H = nScreenHeight;
    const int mx = g.marginX, my = g.marginY, cx = g.cropX, cy = g.cropY;
    // Width 0 means the visible area after cropping: with cropX 157, x becomes 157 / 1.40625 = 111
    // and w becomes 1024 - 223 = 800.
    if (w == 0) {
        x = static_cast<int>(cx / S);
        y = static_cast<int>(cy / S);
        w = static_cast<int>(W - 2 * cx / S);
        h = static_cast<int>(H - 2 * cy / S);
    }
    oakClipping c;
    c.scale = S;
    c.offsetX = -cx;
    c.offsetY = cy;
    c.px = static_cast<int>(S * x - cx);
    c.py = static_cast<int>(S * y - cy);
    c.pw = static_cast<int>(S * w);
    c.ph = static_cast<int>(S * h);
    c.vx = static_cast<int>(S * x + mx);
    c.vy = static_cast<int>(S * y + my);
    c.vw = static_cast<int>(S * w);
    c.vh = static_cast<int>(S * h);
    // Wv and Hv are the visible device size; on a render target they come from the target's size
    // instead.
    int Wv = static_cast<int>(S * W - 2 * cx), Hv = static_cast<int>(S * H - 2 * cy);
    if (oakTargetRecord* rec = pCurTarget ? _FindTarget(pCurTarget) : nullptr) {
        Wv = static_cast<int>(S * rec->width - cx + mx);
        Hv = static_cast<int>(S * rec->height - cy + my);
    }
    // The viewport is pulled inside the visible rectangle; a start beyond its right or bottom edge
    // leaves a zero size there.
    const int left = mx + cx, top = my + cy, right = left + Wv, bottom = top + Hv;
    if (c.vx < left) {
        c.vw -= left - c.vx;
        c.vx = left;
    }
    if (c.vy < top) {
        c.vh -= top - c.vy;
        c.vy = top;
    }
    if (c.vx > right) {
        c.vw = 0;
        c.vx = right;
    }
    if (c.vy > bottom) {
        c.vh = 0;
        c.vy = bottom;
    }
    if (c.vx + c.vw > right) c.vw = right - c.vx;
    if (c.vy + c.vh > bottom) c.vh = bottom - c.vy;
    c.vw = std::max(c.vw, 0);
    c.vh = std::max(c.vh, 0);
    // The projection window is likewise held within 0..Wv and 0..Hv.
    if (c.px < 0) {
        c.pw += c.px;
        c.px = 0;
    }
    if (c.py < 0) {
        c.ph += c.py;
        c.py = 0;
    }
    if (c.px + c.pw > Wv) c.pw = Wv - c.px;
    if (c.py + c.ph > Hv) c.ph = Hv - c.py;
    // A rectangle at or beyond the visible edge leaves an empty window; the projection
    // still needs a width and height to divide by (its viewport draws nothing anyway).
    c.pw = std::max(c.pw, 1);
    c.ph = std::max(c.ph, 1);
    return c;
}

// The rectangle is converted before the flush, and the flush draws queued primitives under the old
// viewport and projection before both change.
void OAK_Impl::Gfx_SetClipping(int x, int y, int w, int h) {
    if (!pD3DDevice) return;
    oakClipping c = _GfxClipping(x, y, w, h);
    _render_batch();
    pD3DDevice->SetViewport(c.vx, c.vy, c.vw, c.vh);
    _SetProjectionMatrix(static_cast<float>(c.px), static_cast<float>(c.py), static_cast<float>(c.pw),
                         static_cast<float>(c.ph), static_cast<float>(c.offsetX), static_cast<float>(c.offsetY),
                         c.scale, -c.scale);
    pD3DDevice->SetTransform(TransformType::Projection, matProj);
}

// A vscale of 0 resets the view. Otherwise a point moves so (x, y) sits at the origin, is scaled,
// rotated by -rot and moved to (x + dx, y + dy): at scale 1 and no rotation, x 100 and dx 10 shift
// everything 10 to the right. The flush keeps earlier primitives under the old view.
void OAK_Impl::Gfx_SetTransform(float x, float y, float dx, float dy, float rot, float hscale, float vscale) {
    if (Gfx_CheckDeviceLost()) return;
    if (vscale == 0.0f) {
        matView = Matrix::Identity();
    } else {
        matView = Matrix::Translation(-x, -y, 0.0f) * Matrix::Scaling(hscale, vscale, 1.0f) *
                  Matrix::RotationZ(-rot) * Matrix::Translation(x + dx, y + dy, 0.0f);
    }
    _render_batch();
    pD3DDevice->SetTransform(TransformType::View, matView);
}

// ---- textures ----

std::shared_ptr<gfx::Texture> OAK_Impl::_LookupTexture(HTEXTURE tex) {
    // The returned shared owner keeps the texture alive for the caller even if its entry is freed
    // meanwhile.
    std::lock_guard<std::mutex> lock(texMutex);
    auto it = textures.find(tex);
    return it == textures.end() ? nullptr : it->second.tex;
}

// Each call takes the next number from the counter render targets share, so texture and target
// handles come from one sequence. listed marks textures freed through Texture_Free or _GfxDone;
// target textures are unlisted.
HTEXTURE OAK_Impl::_AddTexture(std::shared_ptr<gfx::Texture> tex, int imageWidth, int imageHeight, bool listed,
                               std::string file) {
    std::lock_guard<std::mutex> lock(texMutex);
    HTEXTURE h = nNextHandle++;
    oakTextureEntry& e = textures[h];
    e.tex = std::move(tex);
    e.imageWidth = imageWidth;
    e.imageHeight = imageHeight;
    e.listed = listed;
    e.file = std::move(file);
    return h;
}

// Makes an A8R8G8B8 texture in the managed pool, recorded with the requested size as its image
// size. No device or a non-positive size posts an error and returns 0.
HTEXTURE OAK_Impl::Texture_Create(int width, int height) {
    std::shared_ptr<gfx::Texture> tex;
    if (pD3DDevice && width > 0 && height > 0)
        tex = pD3DDevice->CreateTexture(width, height, 1, Format::A8R8G8B8, gfx::Pool::Managed, false);
    if (!tex) {
        _PostError("Can't create texture");
        return 0;
    }
    return _AddTexture(std::move(tex), width, height, true);
}

// The largest power of two not above the device's texture limit: 3000 gives 2048, 4096 gives 4096.
// No device or a limit below 1 gives 0.
int OAK_Impl::Texture_MaxImageSide() const {
    const int max = pD3DDevice ? pD3DDevice->MaxTextureSize() : 0;
    if (max < 1) return 0;
    int side = 1;
    while (side <= max / 2) side <<= 1;
    return side;
}

namespace {

// Decodes an image file held in memory as the core's loads do: a DDS file keeps its own
// format when it can, anything else becomes A8R8G8B8, and the other way is tried next.
std::shared_ptr<gfx::Texture> DecodeImage(gfx::Device* device, const void* data, std::uint32_t size, bool mipmap,
                                          const char* name, gfx::ImageInfo* info, int* r1, int* r2) {
    // r1 and r2 receive the codes of the first and second attempt; the second runs only if the
    // first failed and the decoder did not abandon the work.
    const bool dds = gfx::IsDds(data, size);
    const gfx::LoadFormat first = dds ? gfx::LoadFormat::KeepFileFormat : gfx::LoadFormat::ForceA8R8G8B8;
    const gfx::LoadFormat second = dds ? gfx::LoadFormat::ForceA8R8G8B8 : gfx::LoadFormat::KeepFileFormat;
    std::shared_ptr<gfx::Texture> tex = gfx::LoadTextureFromMemory(device, data, size, mipmap, first, info, r1, name);
    if (!tex && !gfx::DecodeAbandoned())
        tex = gfx::LoadTextureFromMemory(device, data, size, mipmap, second, info, r2, name);
    return tex;
}

std::string CreateError(int r1, int r2, const std::string& file) {
    return "Can't create texture, HRESULT1 = " + std::to_string(r1) + ", HRESULT2 = " + std::to_string(r2) +
           "\nFileName: " + file;
}

}  // namespace

// With size 0, filename names a resource that is read, decoded and registered; otherwise it points
// at size bytes of image data already in memory. Failures post an error and return 0.
HTEXTURE OAK_Impl::Texture_Load(const char* filename, std::uint32_t size, bool bMipmap) {
    if (size == 0) {
        oakDecodedTexture decoded;
        Texture_Decode(filename, &decoded, bMipmap);
        return Texture_Adopt(std::move(decoded));
    }
    gfx::ImageInfo info;
    int r1 = 0, r2 = 0;
    // Bytes in memory have no name to tell a TGA image by, and are no text to print.
    std::shared_ptr<gfx::Texture> tex = DecodeImage(pD3DDevice.get(), filename, size, bMipmap, nullptr, &info, &r1, &r2);
    if (!tex) {
        _PostError(CreateError(r1, r2, "(memory)"));
        return 0;
    }
    return _AddTexture(std::move(tex), info.width, info.height, true);
}

// Decodes without registering a handle: the result and any error land in out for Texture_Adopt. A
// failed read leaves the reader's error in out->error.
bool OAK_Impl::Texture_Decode(const char* filename, oakDecodedTexture* out, bool bMipmap) {
    *out = oakDecodedTexture();
    std::uint32_t size = 0;
    // The file's bytes are gone again once it is decoded: the next load may read into them.
    bool kept = false;
    void* loaded = _ResourceRead(filename, &size, &kept, &out->error);
    if (!loaded) return false;
    gfx::ImageInfo info;
    int r1 = 0, r2 = 0;
    out->tex = DecodeImage(pD3DDevice.get(), loaded, size, bMipmap, filename, &info, &r1, &r2);
    // The bytes go back where they came from before the result is checked, so success and failure
    // both release them.
    if (kept)
        backend::os::GiveBackBlock(loaded);
    else
        Resource_Free(loaded);
    if (!out->tex) {
        out->error = CreateError(r1, r2, filename ? filename : "");
        return false;
    }
    out->imageWidth = info.width;
    out->imageHeight = info.height;
    // What a program set beside the game is given to load the same pictures.
    out->file = Resource_MakePath(filename);
    return true;
}

int oakDecodedTexture::TextureWidth() const { return tex ? tex->Width() : 0; }

int oakDecodedTexture::TextureHeight() const { return tex ? tex->Height() : 0; }

// Locks the whole top level and returns it as 32-bit words; null without a texture or when the
// lock fails.
std::uint32_t* oakDecodedTexture::Lock(bool readOnly) {
    gfx::LockedRect locked{};
    if (!tex || !tex->Lock(nullptr, readOnly, &locked)) return nullptr;
    return static_cast<std::uint32_t*>(locked.bits);
}

void oakDecodedTexture::Unlock() {
    if (tex) tex->Unlock();
}

// A decode that failed posts its stored error, if any, and yields 0; otherwise the texture is
// listed with its image size and source file.
HTEXTURE OAK_Impl::Texture_Adopt(oakDecodedTexture&& decoded) {
    if (!decoded.tex) {
        if (!decoded.error.empty()) _PostError(decoded.error);
        return 0;
    }
    return _AddTexture(std::move(decoded.tex), decoded.imageWidth, decoded.imageHeight, true,
                       std::move(decoded.file));
}

// Unknown handles and target textures are ignored.
void OAK_Impl::Texture_Free(HTEXTURE tex) {
    std::shared_ptr<gfx::Texture> dropped;
    std::lock_guard<std::mutex> lock(texMutex);
    auto it = textures.find(tex);
    // Render-target textures belong to their target.
    if (it == textures.end() || !it->second.listed) return;
    // dropped was declared before the lock, so the texture is destroyed after the lock is
    // released.
    dropped = std::move(it->second.tex);
    textures.erase(it);
}

// bOriginal answers from the recorded image size, which may differ from the texture's; otherwise
// from the device texture, whose third measure is LevelSize. For the image size the third measure
// is a pixel count: 300x200 gives 60000. Unknown handles give 0.
int OAK_Impl::_TextureMeasure(HTEXTURE tex, bool bOriginal, oakTextureMeasure what) {
    std::lock_guard<std::mutex> lock(texMutex);
    auto it = textures.find(tex);
    if (it == textures.end()) return 0;
    const oakTextureEntry& e = it->second;
    // The image's own size is known only for textures on the list.
    if (bOriginal) {
        if (!e.listed) return 0;
        return what == oakTextureMeasure::Width ? e.imageWidth
               : what == oakTextureMeasure::Height ? e.imageHeight
                                                  : e.imageWidth * e.imageHeight;
    }
    if (!e.tex) return 0;
    return what == oakTextureMeasure::Width ? e.tex->Width()
           : what == oakTextureMeasure::Height ? e.tex->Height()
                                              : static_cast<int>(e.tex->LevelSize());
}

int OAK_Impl::Texture_GetWidth(HTEXTURE tex, bool bOriginal) {
    return _TextureMeasure(tex, bOriginal, oakTextureMeasure::Width);
}

int OAK_Impl::Texture_GetHeight(HTEXTURE tex, bool bOriginal) {
    return _TextureMeasure(tex, bOriginal, oakTextureMeasure::Height);
}

int OAK_Impl::Texture_GetSize(HTEXTURE tex, bool bOriginal) {
    return _TextureMeasure(tex, bOriginal, oakTextureMeasure::Bytes);
}

// Only 32-bit texel formats can be locked; any other returns null without an error. A width or
// height of 0 locks the whole texture; otherwise the rectangle runs from (left, top) to (left +
// width, top + height). An unknown handle or failed lock posts an error and returns null.
std::uint32_t* OAK_Impl::Texture_Lock(HTEXTURE tex, bool bReadOnly, int left, int top, int width, int height) {
    std::shared_ptr<gfx::Texture> t = _LookupTexture(tex);
    if (t && t->GetFormat() != Format::A8R8G8B8 && t->GetFormat() != Format::X8R8G8B8) return nullptr;
    gfx::LockRect rect{left, top, left + width, top + height};
    gfx::LockedRect locked{};
    if (!t || !t->Lock(width && height ? &rect : nullptr, bReadOnly, &locked)) {
        _PostError("Can't lock texture");
        return nullptr;
    }
    return static_cast<std::uint32_t*>(locked.bits);
}

void OAK_Impl::Texture_Unlock(HTEXTURE tex) {
    if (std::shared_ptr<gfx::Texture> t = _LookupTexture(tex)) t->Unlock();
}

// ---- render targets ----

HTARGET OAK_Impl::Target_Create(int width, int height, bool zbuffer) {
    // A render target is a default-pool texture in the back-buffer format, sized as the device
    // made it, with an optional depth surface. Its texture is registered unlisted with image size
    // 0, and its handle comes from the same counter. A failed depth surface returns 0 before
    // anything is registered. New targets go to the front of the list.
    std::shared_ptr<gfx::Texture> tex;
    if (pD3DDevice && width > 0 && height > 0)
        tex = pD3DDevice->CreateTexture(width, height, 1, d3dpp->format, gfx::Pool::Default, true);
    if (!tex) {
        _PostError("Can't create render target texture");
        return 0;
    }
    oakTargetRecord rec;
    rec.width = tex->Width();
    rec.height = tex->Height();
    if (zbuffer) {
        rec.hasDepth = true;
        rec.depth = pD3DDevice->CreateDepthStencilSurface(rec.width, rec.height);
        if (!rec.depth) {
            _PostError("Can't create render target depth buffer");
            return 0;
        }
    }
    rec.tex = _AddTexture(std::move(tex), 0, 0, false);
    {
        std::lock_guard<std::mutex> lock(texMutex);
        rec.handle = nNextHandle++;
    }
    targets.push_front(std::move(rec));
    return targets.front().handle;
}

// Removes the target's texture entry and its record; an unknown handle changes nothing.
void OAK_Impl::Target_Free(HTARGET target) {
    for (auto it = targets.begin(); it != targets.end(); ++it) {
        if (it->handle != target) continue;
        {
            std::lock_guard<std::mutex> lock(texMutex);
            textures.erase(it->tex);
        }
        targets.erase(it);
        return;
    }
}

HTEXTURE OAK_Impl::Target_GetTexture(HTARGET target) {
    // Target 0 or an unknown handle gives 0.
    oakTargetRecord* rec = target ? _FindTarget(target) : nullptr;
    return rec ? rec->tex : 0;
}

// ---- display modes (their switching comes later) ----

namespace {

// Appends the lowest bytes of v, lowest first: 54 with 4 bytes gives 0x36, 0, 0, 0.
void PutLE(std::vector<unsigned char>& out, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

// A 24-bit bottom-up BMP of ARGB words given top row first.
bool WriteBmp(const std::string& path, const std::vector<std::uint32_t>& px, int w, int h) {
    // Each row is padded to a multiple of 4 bytes: 5 pixels use 15 bytes, stored as 16.
    const std::uint32_t stride = (static_cast<std::uint32_t>(w) * 3 + 3) & ~3u;
    const std::uint32_t dataSize = stride * static_cast<std::uint32_t>(h);
    std::vector<unsigned char> out;
    out.reserve(54 + dataSize);
    out.push_back('B');
    out.push_back('M');
    // 54 is the 14-byte file header plus the 40-byte info header, where the pixel data begins.
    PutLE(out, 54 + dataSize, 4);
    PutLE(out, 0, 4);
    PutLE(out, 54, 4);
    PutLE(out, 40, 4);
    PutLE(out, static_cast<std::uint32_t>(w), 4);
    PutLE(out, static_cast<std::uint32_t>(h), 4);
    PutLE(out, 1, 2);
    PutLE(out, 24, 2);
    PutLE(out, 0, 4);
    PutLE(out, dataSize, 4);
    PutLE(out, 2835, 4);
    PutLE(out, 2835, 4);
    PutLE(out, 0, 4);
    PutLE(out, 0, 4);
    // Rows go out bottom first; each pixel keeps its three low bytes, so alpha is dropped.
    for (int y = h - 1; y >= 0; --y) {
        for (int x = 0; x < w; ++x) PutLE(out, px[static_cast<size_t>(y) * w + x] & 0xFFFFFF, 3);
        for (std::uint32_t pad = static_cast<std::uint32_t>(w) * 3; pad < stride; ++pad) out.push_back(0);
    }
    // A pipe or device in the picture's place is refused at once, never waited on.
    const int fd = backend::os::OpenRegularFileForWriting(path, O_WRONLY | O_CREAT | O_TRUNC);
    if (fd < 0) return false;
    const std::string_view bytes(reinterpret_cast<const char*>(out.data()), out.size());
    // Success needs both a complete write and a clean close.
    const bool ok = backend::os::WriteAllAt(fd, 0, bytes) == 0;
    return ::close(fd) == 0 && ok;
}

}  // namespace

void OAK_Impl::System_Snapshot(const char* filename) {
    if (!pD3DDevice) return;
    std::string path;
    if (filename) {
        path = backend::os::ResolvePath(filename);
    } else {
        int count = 0;
        for (const char* name = Resource_EnumFiles("shot???.bmp"); name; name = Resource_EnumFiles()) ++count;
        char shot[32];
        std::snprintf(shot, sizeof(shot), "shot%03d.bmp", count);
        path = Resource_MakePath(shot);
    }
    std::vector<std::uint32_t> px;
    int w = 0, h = 0;
    if (pD3DDevice->ReadBackBuffer(&px, &w, &h)) WriteBmp(path, px, w, h);
}

// Clears any pending return to full screen and the WinTab flag first. The can-switch callback may
// refuse; otherwise the windowed flag is flipped through the setter, and the mode-switched
// callback runs whether or not the setter changed the mode.
bool OAK_Impl::System_ToggleFullscreen() {
    fReturnToFullscreen = -1.0f;
    bWinTab = false;
    if (procCanSwitchModeFunc && !procCanSwitchModeFunc()) return false;
    System_SetStateBool(OAK_WINDOWED, !bWindowed);
    if (procModeSwitchedFunc) procModeSwitchedFunc();
    return true;
}

// A set counts as available while its format is known; a failed reset in _GfxRestore sets it to
// Unknown.
bool OAK_Impl::System_IsModeAvailable(bool windowed, bool widescreen) {
    const oakPresentSet& set = windowed ? d3dppW : (widescreen ? d3dppWide : d3dppFS);
    return set.format != Format::Unknown;
}
