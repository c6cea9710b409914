// The graphics device the core draws through, over an OpenGL 3.3 core context.
//
// It has the shape of the fixed-function device the core was designed for: render
// states and texture-stage states set one by one, view, projection and stage-1
// texture transforms, a vertex stream of one fixed format, an index buffer, render
// targets, a scene bracket, presentation, and device loss with reset. One shader
// expresses every state combination the core uses; it is compiled once for each
// combination of stage operations and alpha test that is drawn with.
//
// Rasterisation follows the designed device, not GL: pixel centres lie on integer
// coordinates, rows count downwards from the top, colours and texels are 32-bit
// ARGB words. The translation between the two conventions happens here, so the
// core's coordinates and matrices give the pixels they were designed to give.
//
// The back buffer is the window's own framebuffer where the window system promises
// that it keeps its pixels from one frame to the next, else a framebuffer of the
// device's own that presenting copies to the window. Vertices go to GL in the stream's
// layout, or without depth and mask coordinates where a draw reads neither.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "backend/gfx/matrix.h"
#include "backend/gfx/resources.h"

struct SDL_Window;

namespace backend::gfx {

// Clear flags
enum : std::uint32_t { CLEAR_TARGET = 1, CLEAR_ZBUFFER = 2, CLEAR_STENCIL = 4 };

struct PresentParams {
    int backBufferWidth = 0;
    int backBufferHeight = 0;
    Format backBufferFormat = Format::X8R8G8B8;
    bool windowed = true;
    bool vsync = false;
    bool depthStencil = false;  // an automatic 24-bit depth / 8-bit stencil buffer
};

struct AdapterInfo {
    std::string driver;       // GL vendor
    std::string description;  // GL renderer
    std::string version;      // GL version text
    int versionParts[4] = {0, 0, 0, 0};
    int maxSimultaneousTextures = 0;
};

enum class DeviceState { Ok, Lost, NeedsReset };
enum class PrimitiveType { LineList, TriangleList };
enum class TransformType { View, Projection, Texture1 };

enum class RenderState {
    ZEnable,
    ZWriteEnable,
    ZFunc,
    AlphaBlendEnable,
    SrcBlend,
    DestBlend,
    AlphaTestEnable,
    AlphaRef,
    AlphaFunc,
    StencilEnable,
    StencilFunc,
    StencilRef,
    StencilMask,
    StencilWriteMask,
    StencilFail,
    StencilZFail,
    StencilPass,
    Count
};

enum class StageState {
    ColorOp,
    AlphaOp,
    MinFilter,
    MagFilter,
    MipFilter,
    AddressU,
    AddressV,
    BorderColor,
    TextureTransformFlags,
    Count
};

// Values of the states above.
enum BlendFactor : std::uint32_t {
    kBlendZero,
    kBlendOne,
    kBlendSrcColor,
    kBlendInvSrcColor,
    kBlendSrcAlpha,
    kBlendInvSrcAlpha,
    kBlendDestAlpha,
    kBlendInvDestAlpha,
    kBlendDestColor,
    kBlendInvDestColor,
};
enum CompareFunc : std::uint32_t {
    kCmpNever,
    kCmpLess,
    kCmpEqual,
    kCmpLessEqual,
    kCmpGreater,
    kCmpNotEqual,
    kCmpGreaterEqual,
    kCmpAlways,
};
enum StencilOperation : std::uint32_t {
    kStencilKeep,
    kStencilZero,
    kStencilReplace,
    kStencilIncrSat,
    kStencilDecrSat,
    kStencilInvert,
    kStencilIncr,
    kStencilDecr,
};
// Stage operations; argument 1 is the stage's texture, argument 2 the colour so far
// (the vertex colour on stage 0). A stage without a texture passes argument 2 on.
enum TextureOperation : std::uint32_t {
    kTopDisable,
    kTopSelectArg1,
    kTopSelectArg2,
    kTopModulate,
    kTopAdd,
};
enum TextureFilter : std::uint32_t { kFilterNone, kFilterPoint, kFilterLinear };
enum TextureAddress : std::uint32_t { kAddressWrap, kAddressClamp, kAddressBorder };
// Stage-1 coordinate transform: off, or (u, v, 1) times the transform's first three rows.
enum TextureTransformFlag : std::uint32_t { kTransformDisable, kTransformCount2 };

// The one vertex layout: position XYZ, ARGB colour, two coordinate pairs (32 bytes).
constexpr int kVertexStride = 32;

struct Viewport {
    int x = 0, y = 0, width = 0, height = 0;
};

struct DeviceStats {
    std::uint64_t drawCalls = 0;  // draws asked of the device
    std::uint64_t glDraws = 0;    // GL draw calls made for them: consecutive draws that share every state go as one
    std::uint64_t primitives = 0;
    std::uint64_t vertexUploads = 0;  // vertex data sent for a draw after an unlock
    std::uint64_t compactUploads = 0;  // of them, those sent without depth and mask coordinates
    std::uint64_t textureUploads = 0;
    std::uint64_t parts = 0;  // times the driver was told to draw what it had before the frame ended
};

class Device {
public:
    // Creates a context on the window; null with the reason in *error on failure.
    static Device* Create(SDL_Window* window, const PresentParams& params, std::string* error);
    ~Device();

    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    const AdapterInfo& Adapter() const { return mAdapter; }
    // Whether the window's own framebuffer is the back buffer (else the device keeps one).
    bool BackBufferIsWindow() const { return mOnWindow; }
    const PresentParams& Params() const { return mParams; }
    int MaxTextureSize() const { return mMaxTextureSize; }

    // ---- loss and reset ----
    DeviceState TestCooperativeLevel() const { return mState; }
    // Rebuilds the back buffer with new parameters and returns every state to its
    // default. Fails while the device is lost or while default-pool resources live.
    bool Reset(const PresentParams& params);
    // Tests drive the loss path with these: a lost device draws nothing until it is
    // regained and then reset.
    void SimulateLoss();
    void SimulateRegain();
    void SimulateResetFailure(bool fail) { mFailReset = fail; }
    // The window's framebuffer is the back buffer only where the window system promises
    // it keeps its pixels from one frame to the next; without that promise the device
    // keeps a back buffer of its own. Tests take that road with this, from the next reset.
    void SimulateWindowWithoutPromise(bool on) { mSimulateLosingWindow = on; }
    // Tests stand for a device whose textures are at most `side` pixels a side (no more
    // than its own); 0 gives back its own.
    void SimulateMaxTextureSize(int side) {
        mMaxTextureSize = side > 0 && side < mOwnMaxTextureSize ? side : mOwnMaxTextureSize;
    }

    // ---- resources ----
    // Thread-safe and GL-free. Sizes must lie in 1..MaxTextureSize; levels 0 makes a
    // full chain. Render targets live in the default pool.
    // `uninitialised` leaves level 0 as the memory held it, for a loader that writes
    // every pixel. Null also when the pixels cannot be allocated.
    std::shared_ptr<Texture> CreateTexture(int width, int height, int levels, Format format, Pool pool,
                                           bool renderTarget, bool uninitialised = false);
    // A managed 32-bit texture whose level 0 is `pixels` (width x height words), taken
    // over where they lie and `pixels` left empty: for a loader that already holds the
    // image at the texture's size, which would otherwise get a store of its own only to
    // throw it away. Null, `pixels` untouched, when sizes, format or count do not fit.
    std::shared_ptr<Texture> CreateTextureFrom(int width, int height, int levels, Format format, PixelStore& pixels);
    std::unique_ptr<DepthSurface> CreateDepthStencilSurface(int width, int height);
    std::unique_ptr<VertexBuffer> CreateVertexBuffer(std::size_t bytes);
    std::unique_ptr<IndexBuffer> CreateIndexBuffer(std::size_t count);
    // The back buffer's own depth/stencil buffer, null without one.
    DepthSurface* BackBufferDepth() const { return mBackDepth.get(); }

    // ---- states ----
    // Null target: the back buffer. The viewport becomes the whole target.
    bool SetRenderTarget(const std::shared_ptr<Texture>& target, DepthSurface* depth);
    const std::shared_ptr<Texture>& RenderTarget() const { return mTarget; }
    void SetViewport(int x, int y, int w, int h);
    const Viewport& GetViewport() const { return mViewport; }
    void SetTransform(TransformType type, const Matrix& m);
    const Matrix& GetTransform(TransformType type) const { return mTransforms[static_cast<int>(type)]; }
    void SetRenderState(RenderState state, std::uint32_t value);
    std::uint32_t GetRenderState(RenderState state) const { return mRS[static_cast<int>(state)]; }
    void SetTextureStageState(int stage, StageState state, std::uint32_t value);
    std::uint32_t GetTextureStageState(int stage, StageState state) const;
    void SetTexture(int stage, std::shared_ptr<Texture> texture);
    const std::shared_ptr<Texture>& GetTexture(int stage) const;
    void SetStreamSource(VertexBuffer* vb, int stride);
    void SetIndices(IndexBuffer* ib);

    // ---- drawing ----
    bool BeginScene();
    void EndScene();
    void Present();
    // Clears the viewport's rectangle of the current target.
    void Clear(std::uint32_t flags, std::uint32_t argb, float z, std::uint32_t stencil);
    void DrawPrimitive(PrimitiveType type, int startVertex, int primCount);
    void DrawIndexedPrimitive(PrimitiveType type, int minIndex, int numVertices, int startIndex, int primCount);

    const DeviceStats& Stats() const { return mStats; }
    void ResetStats() { mStats = DeviceStats(); }

    // Reads back the current render target as ARGB words, top row first.
    bool ReadPixels(int x, int y, int w, int h, std::uint32_t* out) const;
    // Reads back the whole back buffer, whatever target is current, as ARGB words, top row first.
    bool ReadBackBuffer(std::vector<std::uint32_t>* out, int* width, int* height) const;
    // Reads rectangle `r` of level 0 of an uploaded 32-bit texture from GL's copy into
    // `out`, rows `rowWords` words apart; for the texture's locks, on this thread only.
    bool ReadTexture(Texture* t, const LockRect& r, std::uint32_t* out, int rowWords);

private:
    Device() = default;
    bool InitGL(std::string* error);
    bool WindowFits(int w, int h) const;
    bool BuildBackBuffer();
    void MakeOwnBackBuffer(int w, int h);
    void LeaveWindow();
    void ThrottleFrames();
    void ForgetFrameFence(bool wait);
    // Whether drawing goes to the window's own framebuffer now.
    bool OnWindow() const { return mOnWindow && !mTarget; }
    // The GL row of a rectangle's lowest row from its top row y and height h on the current target.
    int GLRow(int y, int h) const { return OnWindow() ? mTargetHeight - y - h : y; }
    void ReleaseBackBuffer();
    void ResetStates();
    void CollectGarbage();
    void BindTarget();
    void EnsureTargetStorage(Texture* t);
    bool PrepareDraw();
    bool ApplyStates();
    void PrepareTexture(int stage);
    bool DrawAllowed() const;
    // The ring's layout for the first `bytes` of the stream drawn with the states now set.
    int StreamLayout(std::size_t bytes);
    // Copies the first `bytes` of the stream into the vertex ring in `layout`; the
    // ring's vertex number where they start.
    int StreamVertices(std::size_t bytes, int layout);
    static std::size_t LayoutStride(int layout);
    void BindLayout(int layout);
    bool IsQuadPattern(IndexBuffer* ib);
    bool EnsureQuadIndices(std::size_t quads);
    // Whether a draw of `kind` with the states now set can join the pending one.
    bool CanJoinPending(int kind, unsigned mode, std::size_t bytes, int quads, int layout, double pixels) const;
    void StartPending(int kind, unsigned mode, int first, int count, int layout, double pixels);
    // Makes the GL draw call of the pending draw, if there is one.
    void SubmitPending();

    SDL_Window* mWindow = nullptr;
    void* mContext = nullptr;
    PresentParams mParams;
    AdapterInfo mAdapter;
    int mMaxTextureSize = 0;
    int mOwnMaxTextureSize = 0;
    bool mHasS3tc = false;
    std::shared_ptr<detail::DeviceShared> mShared;

    DeviceState mState = DeviceState::Ok;
    bool mFailReset = false;
    bool mSimulateLosingWindow = false;
    bool mInScene = false;

    // Back buffer: the window's own framebuffer where it fits, else a framebuffer of
    // our own that Present copies to the window.
    bool mOnWindow = false;
    void (*mClipControl)(unsigned origin, unsigned depth) = nullptr;
    void* mFrameFence = nullptr;  // the GL sync object of the frame presented last on the window
    unsigned mBackFbo = 0;
    unsigned mBackColor = 0;
    std::unique_ptr<DepthSurface> mBackDepth;
    unsigned mTargetFbo = 0;
    unsigned mReadFbo = 0;  // textures read back for their locks

    std::shared_ptr<Texture> mTarget;
    DepthSurface* mTargetDepth = nullptr;
    int mTargetWidth = 0, mTargetHeight = 0;

    Viewport mViewport;
    Matrix mTransforms[3];
    std::uint32_t mRS[static_cast<int>(RenderState::Count)] = {};
    std::uint32_t mTSS[2][static_cast<int>(StageState::Count)] = {};
    std::shared_ptr<Texture> mTextures[2];
    VertexBuffer* mStream = nullptr;
    IndexBuffer* mIndices = nullptr;

    // The shader compiled for one combination of stage operations and alpha test.
    struct Program {
        unsigned id = 0;
        int viewProj = -1, pixelShift = -1, texMat1 = -1, texXform1 = -1, alphaRef = -1;
        std::uint32_t pending = ~0u;  // uniforms changed since it last drew
    };
    std::uint32_t ProgramKey() const;
    bool AlphaTestChangesNothing() const;
    // Makes the program for `key` current, building it on first use; null if it fails.
    Program* UseProgram(std::uint32_t key);

    // GL objects and what is applied to them.
    std::unordered_map<std::uint32_t, Program> mPrograms;
    unsigned mCurrentProgram = 0;
    // One vertex array object per layout of the ring: the stream's own, and the compact one.
    enum Layout { kLayoutFull, kLayoutCompact };
    unsigned mVaos[2] = {0, 0};
    int mBoundLayout = kLayoutFull;
    unsigned mSamplers[2] = {0, 0};
    std::uint32_t mDirty = ~0u;

    // Vertices stream through one buffer: each draw's vertices are written after the
    // last one's, in a range no queued draw uses, so the driver never waits, except
    // where it still draws from the last lap when the ring wraps. It starts small, since
    // the driver clears every byte of new storage, and grows when it wraps to hold two
    // frames of what the last frame or this one streams; only growing makes new storage.
    unsigned mRing = 0;
    std::size_t mRingBytes = 0;
    std::size_t mRingOffset = 0;
    bool mRingLapStarts = true;
    std::size_t mFrameStreamed = 0;      // bytes streamed since the last present
    std::size_t mLastFrameStreamed = 0;  // and in the frame before it
    // What the last draw streamed, for a draw of the same unchanged vertices.
    const VertexBuffer* mLastStream = nullptr;
    int mLastStreamFirst = 0;
    std::size_t mLastStreamBytes = 0;
    int mLastStreamLayout = kLayoutFull;
    // The quad pattern for as many quads as the largest draw of quads so far, in 32-bit
    // indices; it grows with the draws.
    unsigned mQuadIndices = 0;
    std::size_t mQuadIndexQuads = 0;

    // The draw held back so that the next one, with the same states and the vertices
    // that follow its own, can join it. It is made before anything else touches GL.
    enum PendingKind { kPendingNone, kPendingArrays, kPendingQuads };
    struct Pending {
        int kind = kPendingNone;
        unsigned mode = 0;  // arrays: the GL primitive
        int first = 0;      // first vertex in the ring
        int count = 0;      // vertices (arrays) or quads
        std::size_t end = 0;  // ring offset just past its vertices
        int layout = kLayoutFull;
        std::uint32_t programKey = 0;
        const Texture* textures[2] = {nullptr, nullptr};
        double pixels = 0;  // what its primitives cover of the target
    } mPending;

    // Primitives drawn since the driver was last told to draw (see SubmitPending).
    std::size_t mPartPrimitives = 0;
    double mPartPixels = 0;  // and what they cover of the target
    void CountPrimitives(std::size_t primitives, double pixels);
    double QuadPixels(std::size_t quads) const;

    DeviceStats mStats;
};

// Back-buffer format of the desktop's current mode; Unknown when it cannot be read.
Format DesktopFormat();

}  // namespace backend::gfx
