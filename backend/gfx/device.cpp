#include "backend/gfx/device.h"

#include <SDL.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "backend/gfx/dxt.h"
#include "backend/gfx/gl.h"
#include "backend/gfx/window_promise.h"

namespace backend::gfx {

namespace {

// Draws that read neither depth nor the mask coordinates take their vertices from the
// ring in a compact layout: position x and y, colour, one coordinate pair.
constexpr std::size_t kCompactStride = 20;

// The vertex ring, and the most quads one draw from it can hold.
constexpr std::size_t kRingFirstBytes = std::size_t(256) << 10;
constexpr std::size_t kRingBytes = std::size_t(16) << 20;
constexpr std::size_t kRingQuads = kRingBytes / (4 * kCompactStride);
// The longest presenting waits for the frame before (a driver that never finishes one
// must not hang the program).
constexpr GLuint64 kFrameWaitNs = 2'000'000'000;
// The driver is told to start drawing (see SubmitPending) once a part of the frame covers
// kPartPixels of the target: 8192 triangles of the size of half a 64x64 sprite, each
// primitive whose size is not worked out counting as one of them. Small primitives thus
// go in larger parts, of at most kPartMostPrimitives, which bounds what the driver bins.
constexpr std::size_t kPartPrimitives = 8192;
constexpr double kPixelsOfAPrimitive = 2048.0;
constexpr double kPartPixels = kPartPrimitives * kPixelsOfAPrimitive;
constexpr std::size_t kPartMostPrimitives = 32768;

// The primitives of a draw: two triangles a quad, or its vertices as lines or triangles.
std::size_t PrimitivesOf(bool quads, unsigned mode, std::size_t count) {
    return quads ? 2 * count : count / (mode == GL_LINES ? 2 : 3);
}

enum : std::uint32_t {
    kDirtyViewport = 1u << 0,
    kDirtyMatrix = 1u << 1,
    kDirtyTexMatrix = 1u << 2,
    kDirtyAlphaTest = 1u << 4,
    kDirtyBlend = 1u << 5,
    kDirtyDepth = 1u << 6,
    kDirtyStencil = 1u << 7,
    kDirtySampler0 = 1u << 8,
    kDirtySampler1 = 1u << 9,
};

// The bit of a program's key that says the mask stage takes part.
constexpr std::uint32_t kKeyMaskStage = 1u << 6;

const char* kVertexShader = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec4 aColor;
layout(location = 2) in vec2 aUV0;
layout(location = 3) in vec2 aUV1;
uniform mat4 uViewProj;
uniform vec2 uPixelShift;
out vec4 vColor;
out vec2 vUV0;
#if MASK_STAGE
uniform mat3 uTexMat1;
uniform int uTexXform1;
out vec2 vUV1;
#endif
void main() {
    vec4 p = uViewProj * vec4(aPos, 1.0);
    // y is mirrored so that GL's rows count downwards like the device's, and both
    // axes move by half a pixel: the device's pixel centres lie on whole numbers.
    gl_Position = vec4(p.x + uPixelShift.x * p.w, -p.y + uPixelShift.y * p.w, 2.0 * p.z - p.w, p.w);
    vColor = aColor;
    vUV0 = aUV0;
#if MASK_STAGE
    vUV1 = uTexXform1 != 0 ? (uTexMat1 * vec3(aUV1, 1.0)).xy : aUV1;
#endif
}
)";

// The fixed-function stages as one shader. Each combination of stage operations and
// alpha test in use is compiled from it with those states as constants, so a
// fragment runs only the operations it needs (software rasterisers would otherwise
// run every branch, and the mask's second texture fetch, for every fragment).
//   OP0_COLOR, OP0_ALPHA, OP1_COLOR, OP1_ALPHA: 1 the texture, 2 the colour so far,
//     3 their product, 4 their saturated sum
//   MASK_STAGE: 1 when stage 1 takes part
//   ALPHA_FUNC: the alpha test's comparison, -1 without the test
const char* kFragmentShader = R"(
in vec4 vColor;
in vec2 vUV0;
#if MASK_STAGE
in vec2 vUV1;
#endif
uniform sampler2D uTex0;
uniform sampler2D uTex1;
uniform float uAlphaRef;
out vec4 oColor;

#define STAGE(op, t, c) ((op) == 1 ? (t) : (op) == 3 ? (t) * (c) : (op) == 4 ? min((t) + (c), 1.0) : (c))

bool compare(int f, float a, float r) {
    if (f == 0) return false;
    if (f == 1) return a < r;
    if (f == 2) return a == r;
    if (f == 3) return a <= r;
    if (f == 4) return a > r;
    if (f == 5) return a != r;
    if (f == 6) return a >= r;
    return true;
}

void main() {
    vec4 cur = vColor;
#if OP0_COLOR != 2 || OP0_ALPHA != 2
    vec4 t = texture(uTex0, vUV0);
    cur = vec4(STAGE(OP0_COLOR, t.rgb, cur.rgb), STAGE(OP0_ALPHA, t.a, cur.a));
#endif
#if MASK_STAGE
    vec4 m = texture(uTex1, vUV1);
    cur = vec4(STAGE(OP1_COLOR, m.rgb, cur.rgb), STAGE(OP1_ALPHA, m.a, cur.a));
#endif
#if ALPHA_FUNC >= 0
    if (!compare(ALPHA_FUNC, floor(cur.a * 255.0 + 0.5), uAlphaRef)) discard;
#endif
    oColor = cur;
}
)";

GLenum GLBlend(std::uint32_t f) {
    switch (f) {
    case kBlendZero: return GL_ZERO;
    case kBlendOne: return GL_ONE;
    case kBlendSrcColor: return GL_SRC_COLOR;
    case kBlendInvSrcColor: return GL_ONE_MINUS_SRC_COLOR;
    case kBlendSrcAlpha: return GL_SRC_ALPHA;
    case kBlendInvSrcAlpha: return GL_ONE_MINUS_SRC_ALPHA;
    case kBlendDestAlpha: return GL_DST_ALPHA;
    case kBlendInvDestAlpha: return GL_ONE_MINUS_DST_ALPHA;
    case kBlendDestColor: return GL_DST_COLOR;
    case kBlendInvDestColor: return GL_ONE_MINUS_DST_COLOR;
    default: return GL_ONE;
    }
}

GLenum GLCompare(std::uint32_t f) {
    switch (f) {
    case kCmpNever: return GL_NEVER;
    case kCmpLess: return GL_LESS;
    case kCmpEqual: return GL_EQUAL;
    case kCmpLessEqual: return GL_LEQUAL;
    case kCmpGreater: return GL_GREATER;
    case kCmpNotEqual: return GL_NOTEQUAL;
    case kCmpGreaterEqual: return GL_GEQUAL;
    default: return GL_ALWAYS;
    }
}

GLenum GLStencilOp(std::uint32_t op) {
    switch (op) {
    case kStencilZero: return GL_ZERO;
    case kStencilReplace: return GL_REPLACE;
    case kStencilIncrSat: return GL_INCR;
    case kStencilDecrSat: return GL_DECR;
    case kStencilInvert: return GL_INVERT;
    case kStencilIncr: return GL_INCR_WRAP;
    case kStencilDecr: return GL_DECR_WRAP;
    default: return GL_KEEP;
    }
}

bool IsPowerOfTwo(int n) { return n > 0 && (n & (n - 1)) == 0; }

// The sides of a texture that may wrap: bit 0 across, bit 1 down; both without a texture.
unsigned WrapsSides(const Texture* t) {
    if (!t) return 3u;
    return (IsPowerOfTwo(t->Width()) ? 1u : 0u) | (IsPowerOfTwo(t->Height()) ? 2u : 0u);
}

GLenum GLAddress(std::uint32_t a) {
    switch (a) {
    case kAddressClamp: return GL_CLAMP_TO_EDGE;
    case kAddressBorder: return GL_CLAMP_TO_BORDER;
    default: return GL_REPEAT;
    }
}

// Internal format of a colour buffer or render-target texture in a back-buffer format.
GLenum GLColorBufferFormat(Format f) {
    switch (f) {
    case Format::A8R8G8B8:
    case Format::A1R5G5B5:
    case Format::A4R4G4B4: return GL_RGBA8;
    case Format::R5G6B5:
    case Format::X1R5G5B5: return GL_RGB565;
    default: return GL_RGB8;
    }
}

bool HasAlpha(Format f) {
    return f == Format::A8R8G8B8 || f == Format::A1R5G5B5 || f == Format::A4R4G4B4 || IsCompressed(f);
}

GLuint Compile(GLenum type, const char* prefix, const char* src, std::string* log) {
    GLuint s = glCreateShader(type);
    const char* parts[2] = {prefix, src};
    glShaderSource(s, 2, parts, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char buf[1024] = {};
        glGetShaderInfoLog(s, sizeof(buf) - 1, nullptr, buf);
        if (log) *log = buf;
        glDeleteShader(s);
        return 0;
    }
    return s;
}

void FlipRows(std::uint32_t* px, int w, int h) {
    for (int top = 0, bottom = h - 1; top < bottom; ++top, --bottom)
        std::swap_ranges(px + static_cast<size_t>(top) * w, px + static_cast<size_t>(top + 1) * w,
                         px + static_cast<size_t>(bottom) * w);
}

int FullChain(int w, int h) {
    int levels = 1;
    for (int m = std::max(w, h); m > 1; m >>= 1) ++levels;
    return levels;
}

}  // namespace

// Key of the program for the states in force: stage operations (3 bits each), the
// mask stage, and the alpha test's function.
std::uint32_t Device::ProgramKey() const {
    auto stageOp = [&](int s, StageState which, bool active) -> std::uint32_t {
        std::uint32_t op = mTSS[s][static_cast<int>(which)];
        if (!active || op == kTopDisable || op == kTopSelectArg2) return 2;
        return op == kTopSelectArg1 ? 1 : (op == kTopModulate ? 3 : 4);
    };
    const bool on0 = mTSS[0][static_cast<int>(StageState::ColorOp)] != kTopDisable && mTextures[0];
    const bool on1 = mTSS[0][static_cast<int>(StageState::ColorOp)] != kTopDisable &&
                     mTSS[1][static_cast<int>(StageState::ColorOp)] != kTopDisable && mTextures[1];
    std::uint32_t key = stageOp(0, StageState::ColorOp, on0) | stageOp(0, StageState::AlphaOp, on0) << 3;
    if (on1)
        key |= kKeyMaskStage | stageOp(1, StageState::ColorOp, true) << 7 | stageOp(1, StageState::AlphaOp, true) << 10;
    if (GetRenderState(RenderState::AlphaTestEnable) && !AlphaTestChangesNothing())
        key |= (GetRenderState(RenderState::AlphaFunc) & 7) << 13 | 1u << 16;
    return key;
}

// The core's alpha test (alpha at least 1 of 255) only drops fragments whose alpha is
// 0. Blended by their alpha onto what is there, without depth or stencil writes,
// such fragments leave every pixel as it was, so the test can go; a discarding shader
// costs a software rasteriser its fast paths.
bool Device::AlphaTestChangesNothing() const {
    const std::uint32_t dest = GetRenderState(RenderState::DestBlend);
    return GetRenderState(RenderState::AlphaFunc) == kCmpGreaterEqual && GetRenderState(RenderState::AlphaRef) <= 1 &&
           GetRenderState(RenderState::AlphaBlendEnable) && GetRenderState(RenderState::SrcBlend) == kBlendSrcAlpha &&
           (dest == kBlendInvSrcAlpha || dest == kBlendOne) &&
           !(GetRenderState(RenderState::ZEnable) && GetRenderState(RenderState::ZWriteEnable)) &&
           !GetRenderState(RenderState::StencilEnable);
}

Device::Program* Device::UseProgram(std::uint32_t key) {
    auto it = mPrograms.find(key);
    if (it == mPrograms.end()) {
        int alphaFunc = (key >> 16) & 1 ? static_cast<int>((key >> 13) & 7) : -1;
        std::string prefix = "#version 330 core\n#define OP0_COLOR " + std::to_string(key & 7) +
                             "\n#define OP0_ALPHA " + std::to_string((key >> 3) & 7) + "\n#define MASK_STAGE " +
                             std::to_string((key >> 6) & 1) + "\n#define OP1_COLOR " + std::to_string((key >> 7) & 7) +
                             "\n#define OP1_ALPHA " + std::to_string((key >> 10) & 7) + "\n#define ALPHA_FUNC " +
                             std::to_string(alphaFunc) + "\n";
        Program p;
        std::string log;
        GLuint vs = Compile(GL_VERTEX_SHADER, prefix.c_str(), kVertexShader, &log);
        GLuint fs = vs ? Compile(GL_FRAGMENT_SHADER, prefix.c_str(), kFragmentShader, &log) : 0;
        if (vs && fs) {
            p.id = glCreateProgram();
            glAttachShader(p.id, vs);
            glAttachShader(p.id, fs);
            glLinkProgram(p.id);
            GLint linked = 0;
            glGetProgramiv(p.id, GL_LINK_STATUS, &linked);
            if (!linked) {
                glDeleteProgram(p.id);
                p.id = 0;
            }
        }
        if (vs) glDeleteShader(vs);
        if (fs) glDeleteShader(fs);
        if (p.id) {
            glUseProgram(p.id);
            glUniform1i(glGetUniformLocation(p.id, "uTex0"), 0);
            glUniform1i(glGetUniformLocation(p.id, "uTex1"), 1);
            p.viewProj = glGetUniformLocation(p.id, "uViewProj");
            p.pixelShift = glGetUniformLocation(p.id, "uPixelShift");
            p.texMat1 = glGetUniformLocation(p.id, "uTexMat1");
            p.texXform1 = glGetUniformLocation(p.id, "uTexXform1");
            p.alphaRef = glGetUniformLocation(p.id, "uAlphaRef");
            mCurrentProgram = p.id;
        }
        it = mPrograms.emplace(key, p).first;
    }
    Program& p = it->second;
    if (!p.id) return nullptr;
    if (mCurrentProgram != p.id) {
        glUseProgram(p.id);
        mCurrentProgram = p.id;
    }
    return &p;
}

Device* Device::Create(SDL_Window* window, const PresentParams& params, std::string* error) {
    SDL_GLContext ctx = SDL_GL_CreateContext(window);
    if (!ctx) {
        if (error) *error = SDL_GetError();
        return nullptr;
    }
    Device* d = new Device();
    d->mWindow = window;
    d->mContext = ctx;
    d->mParams = params;
    d->mShared = std::make_shared<detail::DeviceShared>();
    d->mShared->device = d;
    d->mShared->glThread = std::this_thread::get_id();
    if (!d->InitGL(error)) {
        delete d;
        return nullptr;
    }
    return d;
}

bool Device::InitGL(std::string* error) {
    auto str = [](GLenum e) {
        const GLubyte* s = glGetString(e);
        return std::string(s ? reinterpret_cast<const char*>(s) : "");
    };
    mAdapter.driver = str(GL_VENDOR);
    mAdapter.description = str(GL_RENDERER);
    mAdapter.version = str(GL_VERSION);
    // The version text's numbers: GL's own, then the driver's ("4.5 (Core Profile) Mesa 22.3.6").
    int part = 0;
    for (size_t i = 0; i < mAdapter.version.size() && part < 4;) {
        if (std::isdigit(static_cast<unsigned char>(mAdapter.version[i]))) {
            int v = 0;
            while (i < mAdapter.version.size() && std::isdigit(static_cast<unsigned char>(mAdapter.version[i])))
                v = v * 10 + (mAdapter.version[i++] - '0');
            mAdapter.versionParts[part++] = v;
        } else {
            ++i;
        }
    }
    // A driver may hand out an older context than asked for; nothing here would draw on it.
    GLint major = 0, minor = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    if (major < 3 || (major == 3 && minor < 3)) {
        if (error)
            *error = "the driver made an OpenGL " + (mAdapter.version.empty() ? std::string("2.x or older")
                                                                               : mAdapter.version) + " context";
        return false;
    }
    GLint units = 0, maxSize = 0, extCount = 0;
    glGetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS, &units);
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    glGetIntegerv(GL_NUM_EXTENSIONS, &extCount);
    mAdapter.maxSimultaneousTextures = units;
    mMaxTextureSize = mOwnMaxTextureSize = maxSize;
    bool clipControl = major > 4 || (major == 4 && minor >= 5);
    for (GLint i = 0; i < extCount; ++i) {
        const char* e = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, i));
        if (e && std::strcmp(e, "GL_EXT_texture_compression_s3tc") == 0) mHasS3tc = true;
        if (e && std::strcmp(e, "GL_ARB_clip_control") == 0) clipControl = true;
    }
    if (clipControl)
        mClipControl = reinterpret_cast<void (*)(unsigned, unsigned)>(SDL_GL_GetProcAddress("glClipControl"));

    if (!UseProgram(ProgramKey())) {
        if (error) *error = "shader program does not build";
        return false;
    }
    glGenVertexArrays(2, mVaos);
    glBindVertexArray(mVaos[kLayoutFull]);
    mBoundLayout = kLayoutFull;
    glGenSamplers(2, mSamplers);
    glBindSampler(0, mSamplers[0]);
    glBindSampler(1, mSamplers[1]);
    glGenFramebuffers(1, &mTargetFbo);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DITHER);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);

    if (!BuildBackBuffer()) {
        if (error) *error = "back buffer cannot be made";
        return false;
    }
    ResetStates();
    SDL_GL_SetSwapInterval(mParams.vsync ? 1 : 0);
    while (glGetError() != GL_NO_ERROR) {
    }
    return true;
}

Device::~Device() {
    if (mShared) {
        std::lock_guard<std::mutex> lock(mShared->mutex);
        mShared->alive = false;
        mShared->device = nullptr;
    }
    mTextures[0].reset();
    mTextures[1].reset();
    mTarget.reset();
    mPending.kind = kPendingNone;
    if (mContext) {
        CollectGarbage();
        if (mRing) glDeleteBuffers(1, &mRing);
        if (mQuadIndices) glDeleteBuffers(1, &mQuadIndices);
        ReleaseBackBuffer();
        if (mTargetFbo) glDeleteFramebuffers(1, &mTargetFbo);
        if (mReadFbo) glDeleteFramebuffers(1, &mReadFbo);
        if (mSamplers[0]) glDeleteSamplers(2, mSamplers);
        if (mVaos[0]) glDeleteVertexArrays(2, mVaos);
        for (auto& p : mPrograms)
            if (p.second.id) glDeleteProgram(p.second.id);
        SDL_GL_DeleteContext(static_cast<SDL_GLContext>(mContext));
    }
}

// The window's own framebuffer serves as the back buffer where the window system
// promises that it keeps a frame's pixels after the frame is presented, as the designed
// device's copy swap keeps them: a single-buffered surface, which is never swapped, or
// one whose swaps keep the colour buffer. Depth and stencil are promised nothing across
// a swap, so a screen with them takes only a surface that is never swapped. The window
// must also be of the back buffer's size, 8 bits a channel without alpha (as X8R8G8B8),
// with depth and stencil when they are asked for. Its rows count upwards; the clip
// origin at the top makes them count downwards.
bool Device::WindowFits(int w, int h) const {
    if (mSimulateLosingWindow || !mClipControl || mParams.backBufferFormat != Format::X8R8G8B8) return false;
    int dw = 0, dh = 0;
    SDL_GL_GetDrawableSize(mWindow, &dw, &dh);
    if (dw != w || dh != h) return false;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    GLint doubleBuffered = 1, r = 0, g = 0, b = 0, a = 0, depth = 0, stencil = 0;
    glGetIntegerv(GL_DOUBLEBUFFER, &doubleBuffered);
    auto size = [](GLenum attachment, GLenum what, GLint* out) {
        glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, attachment, what, out);
    };
    size(GL_BACK_LEFT, GL_FRAMEBUFFER_ATTACHMENT_RED_SIZE, &r);
    size(GL_BACK_LEFT, GL_FRAMEBUFFER_ATTACHMENT_GREEN_SIZE, &g);
    size(GL_BACK_LEFT, GL_FRAMEBUFFER_ATTACHMENT_BLUE_SIZE, &b);
    size(GL_BACK_LEFT, GL_FRAMEBUFFER_ATTACHMENT_ALPHA_SIZE, &a);
    size(GL_DEPTH, GL_FRAMEBUFFER_ATTACHMENT_DEPTH_SIZE, &depth);
    size(GL_STENCIL, GL_FRAMEBUFFER_ATTACHMENT_STENCIL_SIZE, &stencil);
    const bool fits = glGetError() == GL_NO_ERROR && r == 8 && g == 8 && b == 8 && a == 0 &&
                      (!mParams.depthStencil || (depth == 24 && stencil == 8));
    while (glGetError() != GL_NO_ERROR) {
    }
    if (!fits) return false;
    if (!doubleBuffered) return true;
    return !mParams.depthStencil && SwapsKeepColour();
}

bool Device::BuildBackBuffer() {
    int w = std::max(1, mParams.backBufferWidth), h = std::max(1, mParams.backBufferHeight);
    mOnWindow = WindowFits(w, h);
    if (mParams.depthStencil) mBackDepth.reset(new DepthSurface(mShared, w, h, true, false));
    if (!mOnWindow) MakeOwnBackBuffer(w, h);
    mTarget.reset();
    mTargetDepth = mBackDepth.get();
    mTargetWidth = w;
    mTargetHeight = h;
    BindTarget();
    bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    return complete;
}

// A back buffer of the device's own: colour in the back buffer's format and, when
// there is a depth surface, its storage. It is left bound.
void Device::MakeOwnBackBuffer(int w, int h) {
    glGenFramebuffers(1, &mBackFbo);
    glGenRenderbuffers(1, &mBackColor);
    glBindRenderbuffer(GL_RENDERBUFFER, mBackColor);
    glRenderbufferStorage(GL_RENDERBUFFER, GLColorBufferFormat(mParams.backBufferFormat), w, h);
    glBindFramebuffer(GL_FRAMEBUFFER, mBackFbo);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, mBackColor);
    if (mBackDepth) {
        glGenRenderbuffers(1, &mBackDepth->mGLName);
        glBindRenderbuffer(GL_RENDERBUFFER, mBackDepth->mGLName);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, w, h);
    }
}

// The window stopped fitting (its size changed under a back buffer drawn on it): the
// device takes a back buffer of its own from here on, holding what the window shows.
void Device::LeaveWindow() {
    SubmitPending();
    const int w = std::max(1, mParams.backBufferWidth), h = std::max(1, mParams.backBufferHeight);
    MakeOwnBackBuffer(w, h);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    GLbitfield copied = GL_COLOR_BUFFER_BIT;
    if (mBackDepth) {
        glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                                  mBackDepth->mGLName);
        glDepthMask(GL_TRUE);
        glStencilMask(0xFF);
        mDirty |= kDirtyDepth | kDirtyStencil;
        copied |= GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT;
    }
    glBlitFramebuffer(0, 0, w, h, 0, h, w, 0, copied, GL_NEAREST);
    mOnWindow = false;
    BindTarget();
    mDirty |= kDirtyViewport | kDirtyMatrix;
}

void Device::ReleaseBackBuffer() {
    ForgetFrameFence(false);
    mBackDepth.reset();
    CollectGarbage();
    if (mBackColor) glDeleteRenderbuffers(1, &mBackColor);
    if (mBackFbo) glDeleteFramebuffers(1, &mBackFbo);
    mBackColor = mBackFbo = 0;
}

void Device::ResetStates() {
    auto rs = [&](RenderState s, std::uint32_t v) { mRS[static_cast<int>(s)] = v; };
    rs(RenderState::ZEnable, mParams.depthStencil ? 1 : 0);
    rs(RenderState::ZWriteEnable, 1);
    rs(RenderState::ZFunc, kCmpLessEqual);
    rs(RenderState::AlphaBlendEnable, 0);
    rs(RenderState::SrcBlend, kBlendOne);
    rs(RenderState::DestBlend, kBlendZero);
    rs(RenderState::AlphaTestEnable, 0);
    rs(RenderState::AlphaRef, 0);
    rs(RenderState::AlphaFunc, kCmpAlways);
    rs(RenderState::StencilEnable, 0);
    rs(RenderState::StencilFunc, kCmpAlways);
    rs(RenderState::StencilRef, 0);
    rs(RenderState::StencilMask, 0xFFFFFFFFu);
    rs(RenderState::StencilWriteMask, 0xFFFFFFFFu);
    rs(RenderState::StencilFail, kStencilKeep);
    rs(RenderState::StencilZFail, kStencilKeep);
    rs(RenderState::StencilPass, kStencilKeep);
    for (int s = 0; s < 2; ++s) {
        std::uint32_t* t = mTSS[s];
        t[static_cast<int>(StageState::ColorOp)] = s == 0 ? kTopModulate : kTopDisable;
        t[static_cast<int>(StageState::AlphaOp)] = s == 0 ? kTopSelectArg1 : kTopDisable;
        t[static_cast<int>(StageState::MinFilter)] = kFilterPoint;
        t[static_cast<int>(StageState::MagFilter)] = kFilterPoint;
        t[static_cast<int>(StageState::MipFilter)] = kFilterNone;
        t[static_cast<int>(StageState::AddressU)] = kAddressWrap;
        t[static_cast<int>(StageState::AddressV)] = kAddressWrap;
        t[static_cast<int>(StageState::BorderColor)] = 0;
        t[static_cast<int>(StageState::TextureTransformFlags)] = kTransformDisable;
        mTextures[s].reset();
    }
    for (Matrix& m : mTransforms) m = Matrix::Identity();
    mStream = nullptr;
    mIndices = nullptr;
    mLastStream = nullptr;
    mViewport = Viewport{0, 0, mTargetWidth, mTargetHeight};
    mDirty = ~0u;
}

// ---- loss and reset ----

void Device::SimulateLoss() {
    mPending.kind = kPendingNone;  // a lost device draws nothing
    mState = DeviceState::Lost;
    mInScene = false;
}

void Device::SimulateRegain() {
    if (mState == DeviceState::Lost) mState = DeviceState::NeedsReset;
}

bool Device::Reset(const PresentParams& params) {
    if (mState == DeviceState::Lost) return false;
    SubmitPending();
    mTextures[0].reset();
    mTextures[1].reset();
    mTarget.reset();
    mTargetDepth = nullptr;
    mStream = nullptr;
    mIndices = nullptr;
    if (mFailReset || mShared->defaultPoolLive.load() > 0) {
        mState = DeviceState::NeedsReset;
        return false;
    }
    ReleaseBackBuffer();
    mParams = params;
    if (!BuildBackBuffer()) {
        mState = DeviceState::NeedsReset;
        return false;
    }
    ResetStates();
    SDL_GL_SetSwapInterval(mParams.vsync ? 1 : 0);
    mInScene = false;
    mState = DeviceState::Ok;
    return true;
}

// ---- resources ----

std::shared_ptr<Texture> Device::CreateTexture(int width, int height, int levels, Format format, Pool pool,
                                               bool renderTarget, bool uninitialised) {
    if (width < 1 || height < 1 || width > mMaxTextureSize || height > mMaxTextureSize) return nullptr;
    if (format == Format::Unknown) return nullptr;
    if (IsCompressed(format) && (renderTarget || (width % 4) || (height % 4))) return nullptr;
    if (renderTarget) {
        pool = Pool::Default;
        levels = 1;
    }
    if (levels <= 0) levels = FullChain(width, height);
    levels = std::min(levels, FullChain(width, height));
    std::shared_ptr<Texture> t(new Texture(mShared, width, height, levels, format, pool, renderTarget, uninitialised));
    if (!IsCompressed(format) && !renderTarget && t->mPixels.empty()) return nullptr;
    return t;
}

std::shared_ptr<Texture> Device::CreateTextureFrom(int width, int height, int levels, Format format,
                                                   PixelStore& pixels) {
    if (width < 1 || height < 1 || width > mMaxTextureSize || height > mMaxTextureSize) return nullptr;
    if (format != Format::A8R8G8B8 && format != Format::X8R8G8B8) return nullptr;
    if (pixels.empty() || pixels.size() != static_cast<std::size_t>(width) * height) return nullptr;
    if (levels <= 0) levels = FullChain(width, height);
    levels = std::min(levels, FullChain(width, height));
    return std::shared_ptr<Texture>(
        new Texture(mShared, width, height, levels, format, Pool::Managed, false, false, &pixels));
}

std::unique_ptr<DepthSurface> Device::CreateDepthStencilSurface(int width, int height) {
    if (width < 1 || height < 1 || width > mMaxTextureSize || height > mMaxTextureSize) return nullptr;
    std::unique_ptr<DepthSurface> d(new DepthSurface(mShared, width, height, false, true));
    glGenRenderbuffers(1, &d->mGLName);
    glBindRenderbuffer(GL_RENDERBUFFER, d->mGLName);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT16, width, height);
    return d;
}

std::unique_ptr<VertexBuffer> Device::CreateVertexBuffer(std::size_t bytes) {
    if (!bytes) return nullptr;
    return std::unique_ptr<VertexBuffer>(new VertexBuffer(mShared, bytes));
}

std::unique_ptr<IndexBuffer> Device::CreateIndexBuffer(std::size_t count) {
    if (!count) return nullptr;
    return std::unique_ptr<IndexBuffer>(new IndexBuffer(mShared, count));
}

void Device::CollectGarbage() {
    SubmitPending();  // it may use what goes now
    std::vector<unsigned> tex, buf, rb;
    {
        std::lock_guard<std::mutex> lock(mShared->mutex);
        tex.swap(mShared->deadTextures);
        buf.swap(mShared->deadBuffers);
        rb.swap(mShared->deadRenderbuffers);
    }
    if (!tex.empty()) glDeleteTextures(static_cast<GLsizei>(tex.size()), tex.data());
    if (!buf.empty()) glDeleteBuffers(static_cast<GLsizei>(buf.size()), buf.data());
    if (!rb.empty()) glDeleteRenderbuffers(static_cast<GLsizei>(rb.size()), rb.data());
}

// ---- states ----

bool Device::SetRenderTarget(const std::shared_ptr<Texture>& target, DepthSurface* depth) {
    if (target && !target->IsRenderTarget()) return false;
    int w = target ? target->Width() : std::max(1, mParams.backBufferWidth);
    int h = target ? target->Height() : std::max(1, mParams.backBufferHeight);
    if (depth && (depth->Width() < w || depth->Height() < h)) return false;
    SubmitPending();
    mTarget = target;
    mTargetDepth = depth;
    mTargetWidth = w;
    mTargetHeight = h;
    BindTarget();
    mViewport = Viewport{0, 0, w, h};
    mDirty |= kDirtyViewport | kDirtyMatrix | kDirtyDepth | kDirtyStencil;
    return true;
}

void Device::EnsureTargetStorage(Texture* t) {
    if (t->mGLName) return;
    glGenTextures(1, &t->mGLName);
    glBindTexture(GL_TEXTURE_2D, t->mGLName);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    // A new target starts black rather than with whatever the memory held.
    std::vector<std::uint32_t> zero(static_cast<size_t>(t->Width()) * t->Height(), 0u);
    glTexImage2D(GL_TEXTURE_2D, 0, GLColorBufferFormat(t->GetFormat()), t->Width(), t->Height(), 0, GL_BGRA,
                 GL_UNSIGNED_INT_8_8_8_8_REV, zero.data());
    ++mStats.textureUploads;
}

void Device::BindTarget() {
    GLuint fbo = mTarget ? mTargetFbo : mBackFbo;
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    if (mClipControl) mClipControl(OnWindow() ? GL_UPPER_LEFT : GL_LOWER_LEFT, GL_NEGATIVE_ONE_TO_ONE);
    // The window's depth and stencil are its own.
    if (OnWindow()) return;
    if (mTarget) {
        EnsureTargetStorage(mTarget.get());
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, mTarget->mGLName, 0);
    }
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, 0);
    if (mTargetDepth)
        glFramebufferRenderbuffer(GL_FRAMEBUFFER,
                                  mTargetDepth->HasStencil() ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT,
                                  GL_RENDERBUFFER, mTargetDepth->mGLName);
}

void Device::SetViewport(int x, int y, int w, int h) {
    mViewport = Viewport{x, y, std::max(0, w), std::max(0, h)};
    mDirty |= kDirtyViewport | kDirtyMatrix;
}

void Device::SetTransform(TransformType type, const Matrix& m) {
    mTransforms[static_cast<int>(type)] = m;
    mDirty |= type == TransformType::Texture1 ? kDirtyTexMatrix : kDirtyMatrix;
}

void Device::SetRenderState(RenderState state, std::uint32_t value) {
    int i = static_cast<int>(state);
    if (i < 0 || i >= static_cast<int>(RenderState::Count) || mRS[i] == value) return;
    mRS[i] = value;
    switch (state) {
    case RenderState::ZEnable:
    case RenderState::ZWriteEnable:
    case RenderState::ZFunc: mDirty |= kDirtyDepth; break;
    case RenderState::AlphaBlendEnable:
    case RenderState::SrcBlend:
    case RenderState::DestBlend: mDirty |= kDirtyBlend; break;
    case RenderState::AlphaTestEnable:
    case RenderState::AlphaRef:
    case RenderState::AlphaFunc: mDirty |= kDirtyAlphaTest; break;
    default: mDirty |= kDirtyStencil; break;
    }
}

void Device::SetTextureStageState(int stage, StageState state, std::uint32_t value) {
    int i = static_cast<int>(state);
    if (stage < 0 || stage > 1 || i < 0 || i >= static_cast<int>(StageState::Count) || mTSS[stage][i] == value)
        return;
    mTSS[stage][i] = value;
    switch (state) {
    case StageState::ColorOp:
    case StageState::AlphaOp: break;  // part of the program's key
    case StageState::TextureTransformFlags: mDirty |= kDirtyTexMatrix; break;
    default: mDirty |= stage == 0 ? kDirtySampler0 : kDirtySampler1; break;
    }
}

std::uint32_t Device::GetTextureStageState(int stage, StageState state) const {
    int i = static_cast<int>(state);
    if (stage < 0 || stage > 1 || i < 0 || i >= static_cast<int>(StageState::Count)) return 0;
    return mTSS[stage][i];
}

void Device::SetTexture(int stage, std::shared_ptr<Texture> texture) {
    if (stage < 0 || stage > 1) return;
    if (mTextures[stage] == texture) return;
    // Whether a side wraps depends on the texture's size (see ApplyStates).
    if (WrapsSides(texture.get()) != WrapsSides(mTextures[stage].get()))
        mDirty |= stage == 0 ? kDirtySampler0 : kDirtySampler1;
    mTextures[stage] = std::move(texture);
}

const std::shared_ptr<Texture>& Device::GetTexture(int stage) const {
    static const std::shared_ptr<Texture> none;
    return stage >= 0 && stage <= 1 ? mTextures[stage] : none;
}

void Device::SetStreamSource(VertexBuffer* vb, int stride) {
    // Our one vertex layout is the only one there is.
    mStream = stride == kVertexStride ? vb : nullptr;
}

void Device::SetIndices(IndexBuffer* ib) { mIndices = ib; }

// ---- drawing ----

bool Device::BeginScene() {
    if (mInScene) return false;
    if (mOnWindow) {
        int dw = 0, dh = 0;
        SDL_GL_GetDrawableSize(mWindow, &dw, &dh);
        if (dw != std::max(1, mParams.backBufferWidth) || dh != std::max(1, mParams.backBufferHeight)) LeaveWindow();
    }
    mInScene = true;
    CollectGarbage();
    return true;
}

void Device::EndScene() {
    SubmitPending();
    mInScene = false;
}

void Device::Present() {
    if (mState != DeviceState::Ok) return;
    SubmitPending();
    mLastFrameStreamed = mFrameStreamed;
    mFrameStreamed = 0;
    mPartPrimitives = 0;  // presenting hands the frame over
    mPartPixels = 0;
    if (mOnWindow) {
        SDL_GL_SwapWindow(mWindow);
        ThrottleFrames();
        CollectGarbage();
        return;
    }
    int dw = 0, dh = 0;
    SDL_GL_GetDrawableSize(mWindow, &dw, &dh);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, mBackFbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    // Our rows run top-down, the window's bottom-up.
    glBlitFramebuffer(0, 0, mParams.backBufferWidth, mParams.backBufferHeight, 0, dh, dw, 0, GL_COLOR_BUFFER_BIT,
                      GL_NEAREST);
    SDL_GL_SwapWindow(mWindow);
    glBindFramebuffer(GL_FRAMEBUFFER, mTarget ? mTargetFbo : mBackFbo);
    CollectGarbage();
}

// A surface that is never swapped has nothing to wait for its frames: the driver would
// queue frame after frame of work, and the memory that holds it, ahead of drawing them.
// So on the window's own framebuffer, swapped or not, presenting waits as a swap chain
// does, until the frame before this one is drawn: at most one frame waits to be drawn
// while the next is made.
void Device::ThrottleFrames() {
    GLsync done = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    ForgetFrameFence(true);
    mFrameFence = done;
}

// Drops the fence of the frame presented last; `wait` first waits for that frame.
void Device::ForgetFrameFence(bool wait) {
    if (!mFrameFence) return;
    GLsync fence = static_cast<GLsync>(mFrameFence);
    if (wait) glClientWaitSync(fence, GL_SYNC_FLUSH_COMMANDS_BIT, kFrameWaitNs);
    glDeleteSync(fence);
    mFrameFence = nullptr;
}

void Device::Clear(std::uint32_t flags, std::uint32_t argb, float z, std::uint32_t stencil) {
    if (mState != DeviceState::Ok) return;
    SubmitPending();
    GLbitfield mask = 0;
    if (flags & CLEAR_TARGET) {
        glClearColor(((argb >> 16) & 0xFF) / 255.0f, ((argb >> 8) & 0xFF) / 255.0f, (argb & 0xFF) / 255.0f,
                     ((argb >> 24) & 0xFF) / 255.0f);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        mask |= GL_COLOR_BUFFER_BIT;
    }
    if ((flags & CLEAR_ZBUFFER) && mTargetDepth) {
        glClearDepth(z);
        glDepthMask(GL_TRUE);
        mask |= GL_DEPTH_BUFFER_BIT;
        mDirty |= kDirtyDepth;
    }
    if ((flags & CLEAR_STENCIL) && mTargetDepth && mTargetDepth->HasStencil()) {
        glClearStencil(static_cast<GLint>(stencil & 0xFF));
        glStencilMask(0xFF);
        mask |= GL_STENCIL_BUFFER_BIT;
        mDirty |= kDirtyStencil;
    }
    if (!mask || mViewport.width <= 0 || mViewport.height <= 0) return;
    // A clear covers the viewport's rectangle.
    glEnable(GL_SCISSOR_TEST);
    glScissor(mViewport.x, GLRow(mViewport.y, mViewport.height), mViewport.width, mViewport.height);
    glClear(mask);
    glDisable(GL_SCISSOR_TEST);
}

void Device::PrepareTexture(int stage) {
    Texture* t = mTextures[stage].get();
    glActiveTexture(GL_TEXTURE0 + stage);
    if (!t) {
        glBindTexture(GL_TEXTURE_2D, 0);
        return;
    }
    if (t->IsRenderTarget()) {
        EnsureTargetStorage(t);
        glBindTexture(GL_TEXTURE_2D, t->mGLName);
        return;
    }
    if (t->mGLName && !t->mNeedsUpload.load()) {
        glBindTexture(GL_TEXTURE_2D, t->mGLName);
        return;
    }
    std::lock_guard<std::mutex> lock(t->mMutex);
    bool fresh = t->mGLName == 0;
    if (fresh) {
        glGenTextures(1, &t->mGLName);
        glBindTexture(GL_TEXTURE_2D, t->mGLName);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, t->Levels() - 1);
        if (!HasAlpha(t->GetFormat())) glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_A, GL_ONE);
    } else {
        glBindTexture(GL_TEXTURE_2D, t->mGLName);
    }
    ++mStats.textureUploads;
    if (IsCompressed(t->GetFormat())) {
        if (mHasS3tc && t->Levels() == 1) {
            GLenum f = t->GetFormat() == Format::DXT1   ? GL_COMPRESSED_RGBA_S3TC_DXT1_EXT
                       : t->GetFormat() == Format::DXT3 ? GL_COMPRESSED_RGBA_S3TC_DXT3_EXT
                                                        : GL_COMPRESSED_RGBA_S3TC_DXT5_EXT;
            glCompressedTexImage2D(GL_TEXTURE_2D, 0, f, t->Width(), t->Height(), 0,
                                   static_cast<GLsizei>(t->mBlocks.size()), t->mBlocks.data());
        } else {
            std::vector<std::uint32_t> argb;
            DecompressDxt(t->GetFormat(), t->mBlocks.data(), t->Width(), t->Height(), &argb);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, t->Width(), t->Height(), 0, GL_BGRA,
                         GL_UNSIGNED_INT_8_8_8_8_REV, argb.data());
        }
    } else if (fresh) {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, t->Width(), t->Height(), 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV,
                     t->mPixels.data());
    } else if (t->mHasDirty) {
        const LockRect& r = t->mDirty;
        glPixelStorei(GL_UNPACK_ROW_LENGTH, t->Width());
        glPixelStorei(GL_UNPACK_SKIP_PIXELS, r.left);
        glPixelStorei(GL_UNPACK_SKIP_ROWS, r.top);
        glTexSubImage2D(GL_TEXTURE_2D, 0, r.left, r.top, r.right - r.left, r.bottom - r.top, GL_BGRA,
                        GL_UNSIGNED_INT_8_8_8_8_REV, t->mPixels.data());
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
        glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    }
    if (t->Levels() > 1) glGenerateMipmap(GL_TEXTURE_2D);
    t->mHasDirty = false;
    t->mNeedsUpload = false;
    t->DropCpuCopy();
}

bool Device::ApplyStates() {
    Program* p = UseProgram(ProgramKey());
    if (!p) return false;
    std::uint32_t d = mDirty;
    mDirty = 0;
    if (d & kDirtyViewport)
        glViewport(mViewport.x, GLRow(mViewport.y, mViewport.height), mViewport.width, mViewport.height);
    // Uniforms belong to a program: each catches up on what changed when it next draws.
    const std::uint32_t uniformBits = kDirtyMatrix | kDirtyTexMatrix | kDirtyAlphaTest;
    for (auto& e : mPrograms) e.second.pending |= d & uniformBits;
    const std::uint32_t u = p->pending;
    p->pending = 0;
    if (u & kDirtyMatrix) {
        Matrix vp = mTransforms[static_cast<int>(TransformType::View)] *
                    mTransforms[static_cast<int>(TransformType::Projection)];
        glUniformMatrix4fv(p->viewProj, 1, GL_FALSE, &vp.m[0][0]);
        float sx = mViewport.width > 0 ? 1.0f / mViewport.width : 0.0f;
        float sy = mViewport.height > 0 ? 1.0f / mViewport.height : 0.0f;
        glUniform2f(p->pixelShift, sx, sy);
    }
    if (u & kDirtyTexMatrix) {
        const Matrix& t = mTransforms[static_cast<int>(TransformType::Texture1)];
        float m3[9] = {t.m[0][0], t.m[0][1], t.m[0][2], t.m[1][0], t.m[1][1],
                       t.m[1][2], t.m[2][0], t.m[2][1], t.m[2][2]};
        glUniformMatrix3fv(p->texMat1, 1, GL_FALSE, m3);
        glUniform1i(p->texXform1,
                    mTSS[1][static_cast<int>(StageState::TextureTransformFlags)] == kTransformCount2 ? 1 : 0);
    }
    if (u & kDirtyAlphaTest) glUniform1f(p->alphaRef, static_cast<float>(GetRenderState(RenderState::AlphaRef) & 0xFF));
    if (d & kDirtyBlend) {
        if (GetRenderState(RenderState::AlphaBlendEnable)) glEnable(GL_BLEND);
        else glDisable(GL_BLEND);
        glBlendFunc(GLBlend(GetRenderState(RenderState::SrcBlend)), GLBlend(GetRenderState(RenderState::DestBlend)));
    }
    // Without a depth surface there is nothing to test against (the window's own depth
    // and stencil buffers are not the device's when none was asked for).
    if (d & kDirtyDepth) {
        if (GetRenderState(RenderState::ZEnable) && mTargetDepth) glEnable(GL_DEPTH_TEST);
        else glDisable(GL_DEPTH_TEST);
        glDepthMask(GetRenderState(RenderState::ZWriteEnable) ? GL_TRUE : GL_FALSE);
        glDepthFunc(GLCompare(GetRenderState(RenderState::ZFunc)));
    }
    if (d & kDirtyStencil) {
        if (GetRenderState(RenderState::StencilEnable) && mTargetDepth && mTargetDepth->HasStencil())
            glEnable(GL_STENCIL_TEST);
        else glDisable(GL_STENCIL_TEST);
        glStencilFunc(GLCompare(GetRenderState(RenderState::StencilFunc)),
                      static_cast<GLint>(GetRenderState(RenderState::StencilRef) & 0xFF),
                      GetRenderState(RenderState::StencilMask));
        glStencilOp(GLStencilOp(GetRenderState(RenderState::StencilFail)),
                    GLStencilOp(GetRenderState(RenderState::StencilZFail)),
                    GLStencilOp(GetRenderState(RenderState::StencilPass)));
        glStencilMask(GetRenderState(RenderState::StencilWriteMask));
    }
    for (int s = 0; s < 2; ++s) {
        if (!(d & (s == 0 ? kDirtySampler0 : kDirtySampler1))) continue;
        const std::uint32_t* t = mTSS[s];
        std::uint32_t minF = t[static_cast<int>(StageState::MinFilter)];
        std::uint32_t mip = t[static_cast<int>(StageState::MipFilter)];
        GLint glMin;
        if (mip == kFilterNone) glMin = minF == kFilterLinear ? GL_LINEAR : GL_NEAREST;
        else if (mip == kFilterPoint) glMin = minF == kFilterLinear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
        else glMin = minF == kFilterLinear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
        glSamplerParameteri(mSamplers[s], GL_TEXTURE_MIN_FILTER, glMin);
        glSamplerParameteri(mSamplers[s], GL_TEXTURE_MAG_FILTER,
                            t[static_cast<int>(StageState::MagFilter)] == kFilterLinear ? GL_LINEAR : GL_NEAREST);
        // A picture sits in a texture of its own size, with no border beyond its last row and
        // column: wrapping a side that is not a power of two would blend the opposite edge
        // into the picture's edge. Such a side is clamped, so its edge samples its own
        // colour, as the border padded beyond it would give.
        const unsigned wraps = WrapsSides(mTextures[s].get());
        GLenum wrapS = GLAddress(t[static_cast<int>(StageState::AddressU)]);
        GLenum wrapT = GLAddress(t[static_cast<int>(StageState::AddressV)]);
        if (wrapS == GL_REPEAT && !(wraps & 1u)) wrapS = GL_CLAMP_TO_EDGE;
        if (wrapT == GL_REPEAT && !(wraps & 2u)) wrapT = GL_CLAMP_TO_EDGE;
        glSamplerParameteri(mSamplers[s], GL_TEXTURE_WRAP_S, static_cast<GLint>(wrapS));
        glSamplerParameteri(mSamplers[s], GL_TEXTURE_WRAP_T, static_cast<GLint>(wrapT));
        std::uint32_t bc = t[static_cast<int>(StageState::BorderColor)];
        float border[4] = {((bc >> 16) & 0xFF) / 255.0f, ((bc >> 8) & 0xFF) / 255.0f, (bc & 0xFF) / 255.0f,
                           ((bc >> 24) & 0xFF) / 255.0f};
        glSamplerParameterfv(mSamplers[s], GL_TEXTURE_BORDER_COLOR, border);
    }
    return true;
}

bool Device::DrawAllowed() const {
    return mState == DeviceState::Ok && mInScene && mStream && !mStream->IsLocked() && mViewport.width > 0 &&
           mViewport.height > 0;
}

// The compact layout leaves out depth and the mask coordinates. It serves draws that
// read neither: the mask stage is off and depth is not tested, the transforms carry
// depth through unchanged (so it moves no x, y or w), and every depth lies in the 0..1
// that clipping keeps, as the compact vertices' own depth of 0 does.
int Device::StreamLayout(std::size_t bytes) {
    if (ProgramKey() & kKeyMaskStage) return kLayoutFull;
    if (GetRenderState(RenderState::ZEnable)) return kLayoutFull;
    const Matrix vp = mTransforms[static_cast<int>(TransformType::View)] *
                      mTransforms[static_cast<int>(TransformType::Projection)];
    const float(&m)[4][4] = vp.m;
    if (m[2][0] != 0 || m[2][1] != 0 || m[0][2] != 0 || m[1][2] != 0 || m[2][2] != 1 || m[3][2] != 0 ||
        m[0][3] != 0 || m[1][3] != 0 || m[2][3] != 0 || m[3][3] != 1)
        return kLayoutFull;
    const std::uint8_t* v = mStream->mData.data();
    for (std::size_t at = 0; at + kVertexStride <= bytes; at += kVertexStride) {
        float z;
        std::memcpy(&z, v + at + 8, sizeof z);
        if (!(z >= 0.0f && z <= 1.0f)) return kLayoutFull;
    }
    return kLayoutCompact;
}

std::size_t Device::LayoutStride(int layout) { return layout == kLayoutCompact ? kCompactStride : kVertexStride; }

void Device::BindLayout(int layout) {
    if (layout == mBoundLayout) return;
    glBindVertexArray(mVaos[layout]);
    mBoundLayout = layout;
}

int Device::StreamVertices(std::size_t bytes, int layout) {
    VertexBuffer* vb = mStream;
    bytes = std::min(bytes, vb->Size());
    if (!mRing) {
        glGenBuffers(1, &mRing);
        glBindBuffer(GL_ARRAY_BUFFER, mRing);
        mRingBytes = std::min(kRingBytes, std::max(kRingFirstBytes, bytes));
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(mRingBytes), nullptr, GL_STREAM_DRAW);
        for (int l = kLayoutFull; l <= kLayoutCompact; ++l) {
            const GLsizei stride = static_cast<GLsizei>(LayoutStride(l));
            const std::uintptr_t colour = l == kLayoutFull ? 12 : 8;
            glBindVertexArray(mVaos[l]);
            glEnableVertexAttribArray(0);
            glEnableVertexAttribArray(1);
            glEnableVertexAttribArray(2);
            // Two position coordinates leave z to GL's default of 0.
            glVertexAttribPointer(0, l == kLayoutFull ? 3 : 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(0));
            // ARGB words are B, G, R, A in memory: GL reads them as such with GL_BGRA.
            glVertexAttribPointer(1, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, stride, reinterpret_cast<void*>(colour));
            glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(colour + 4));
            if (l == kLayoutFull) {
                glEnableVertexAttribArray(3);
                glVertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(24));
            }
        }
        glBindVertexArray(mVaos[mBoundLayout]);
        mRingOffset = 0;
        mLastStream = nullptr;
    }
    // The same vertices, unchanged since they were streamed, are drawn from where they are.
    if (!vb->mDirty && vb == mLastStream && layout == mLastStreamLayout && bytes <= mLastStreamBytes)
        return mLastStreamFirst;
    const std::size_t stride = LayoutStride(layout);
    const std::size_t count = bytes / kVertexStride;
    const std::size_t out = count * stride;
    mRingOffset = (mRingOffset + stride - 1) / stride * stride;
    glBindBuffer(GL_ARRAY_BUFFER, mRing);
    if (mRingOffset + out > mRingBytes) {
        SubmitPending();
        // The ring grows to hold two frames of what the last frame or this one streams:
        // only then is new storage made (queued draws keep the old).
        const std::size_t want = 2 * std::max(mLastFrameStreamed, mFrameStreamed + out);
        std::size_t grown = mRingBytes;
        while (grown < want && grown < kRingBytes) grown *= 2;
        grown = std::min(grown, kRingBytes);
        if (grown != mRingBytes) {
            mRingBytes = grown;
            glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(mRingBytes), nullptr, GL_STREAM_DRAW);
        }
        mRingOffset = 0;
        mRingLapStarts = true;
    }
    if (out) {
        // A lap's first write waits, where a driver still reads the last lap, until
        // nothing does; the rest of the lap writes where no queued draw reads. New
        // storage each lap would cost a software rasteriser fresh memory, which it
        // zeroes, every lap.
        const GLbitfield access = mRingLapStarts ? GL_MAP_WRITE_BIT
                                                 : GL_MAP_WRITE_BIT | GL_MAP_UNSYNCHRONIZED_BIT |
                                                       GL_MAP_INVALIDATE_RANGE_BIT;
        mRingLapStarts = false;
        void* p = glMapBufferRange(GL_ARRAY_BUFFER, static_cast<GLintptr>(mRingOffset), static_cast<GLsizeiptr>(out),
                                   access);
        std::vector<std::uint8_t> staged;
        std::uint8_t* dst = static_cast<std::uint8_t*>(p);
        if (!dst) {
            staged.resize(out);
            dst = staged.data();
        }
        const std::uint8_t* src = vb->mData.data();
        if (layout == kLayoutFull) {
            std::memcpy(dst, src, out);
        } else {
            // x, y; then colour and the stage-0 pair.
            for (std::size_t i = 0; i < count; ++i, src += kVertexStride, dst += kCompactStride) {
                std::memcpy(dst, src, 8);
                std::memcpy(dst + 8, src + 12, 12);
            }
        }
        if (p)
            glUnmapBuffer(GL_ARRAY_BUFFER);
        else
            glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(mRingOffset), static_cast<GLsizeiptr>(out),
                            staged.data());
    }
    const int first = static_cast<int>(mRingOffset / stride);
    mRingOffset += out;
    mFrameStreamed += out;
    vb->mDirty = false;
    mLastStream = vb;
    mLastStreamFirst = first;
    mLastStreamBytes = bytes;
    mLastStreamLayout = layout;
    ++mStats.vertexUploads;
    if (layout == kLayoutCompact) ++mStats.compactUploads;
    return first;
}

bool Device::IsQuadPattern(IndexBuffer* ib) {
    if (!ib->mQuadsKnown) {
        bool quads = ib->Count() >= 6;
        for (std::size_t i = 0; quads && i + 6 <= ib->Count(); i += 6) {
            const std::uint16_t b = static_cast<std::uint16_t>(i / 6 * 4);
            const std::uint16_t* p = &ib->mData[i];
            quads = p[0] == b && p[1] == b + 1 && p[2] == b + 2 && p[3] == b + 2 && p[4] == b + 3 && p[5] == b;
        }
        ib->mQuads = quads;
        ib->mQuadsKnown = true;
    }
    return ib->mQuads;
}

bool Device::EnsureQuadIndices(std::size_t quads) {
    if (mQuadIndices && quads <= mQuadIndexQuads) return true;
    std::size_t cover = std::max<std::size_t>(mQuadIndexQuads, 1024);
    while (cover < quads) cover *= 2;
    cover = std::min(cover, kRingQuads);
    if (quads > cover) return false;
    std::vector<std::uint32_t> indices;
    indices.reserve(cover * 6);
    for (std::size_t q = 0; q < cover; ++q) {
        const std::uint32_t b = static_cast<std::uint32_t>(q * 4);
        for (std::uint32_t i : {b, b + 1, b + 2, b + 2, b + 3, b}) indices.push_back(i);
    }
    if (!mQuadIndices) glGenBuffers(1, &mQuadIndices);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, mQuadIndices);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * 4), indices.data(), GL_STATIC_DRAW);
    mQuadIndexQuads = cover;
    return mQuadIndices != 0;
}

bool Device::CanJoinPending(int kind, unsigned mode, std::size_t bytes, int quads, int layout, double pixels) const {
    if (mPending.kind != kind || mPending.mode != mode || mPending.layout != layout || mDirty != 0) return false;
    // The new vertices must land right after the pending ones, in the same storage.
    const std::size_t out = bytes / kVertexStride * LayoutStride(layout);
    if (!mStream->mDirty || mRingOffset != mPending.end || mRingOffset + out > mRingBytes) return false;
    if (kind == kPendingQuads && static_cast<std::size_t>(mPending.count) + quads > kRingQuads) return false;
    // No joined draw is larger than a part of the frame (see SubmitPending).
    const bool joinedQuads = kind == kPendingQuads;
    const std::size_t joined = static_cast<std::size_t>(mPending.count) +
                               (joinedQuads ? static_cast<std::size_t>(quads) : bytes / kVertexStride);
    if (PrimitivesOf(joinedQuads, mode, joined) > kPartMostPrimitives) return false;
    if (mPending.pixels + pixels > kPartPixels) return false;
    if (ProgramKey() != mPending.programKey) return false;
    for (int s = 0; s < 2; ++s) {
        const Texture* t = mTextures[s].get();
        if (t != mPending.textures[s]) return false;
        // A texture with pixels still to send needs GL work between the two draws.
        if (t && (!t->mGLName || (!t->IsRenderTarget() && t->mNeedsUpload.load()))) return false;
    }
    return true;
}

void Device::StartPending(int kind, unsigned mode, int first, int count, int layout, double pixels) {
    mPending.kind = kind;
    mPending.pixels = pixels;
    mPending.mode = mode;
    mPending.layout = layout;
    mPending.first = first;
    mPending.count = count;
    mPending.end = mRingOffset;
    mPending.programKey = ProgramKey();
    mPending.textures[0] = mTextures[0].get();
    mPending.textures[1] = mTextures[1].get();
}

// A software rasteriser bins a frame's primitives into memory of its own until it is
// told to draw them, and frees that memory once they are drawn: a frame of many small
// sprites handed over whole took it megabytes a frame, which the C library gave back to
// the system and took fresh again, zeroed and faulted in, the next frame. Told to draw
// after every part, it bins each part into memory an earlier part freed, and its threads
// draw one part while the next is binned. But every part costs this thread a scene of
// the driver's to set up and the driver's threads a join: parts of small primitives,
// which bring those threads little to draw, end by what they cover rather than by their
// count, so a frame of 10,000 small sprites goes whole and one of 50,000 in two parts,
// not in twelve.
void Device::SubmitPending() {
    if (mPending.kind == kPendingNone) return;
    BindLayout(mPending.layout);
    if (mPending.kind == kPendingQuads) {
        // Joined draws may have outgrown the pattern made for the first of them.
        if (!EnsureQuadIndices(static_cast<std::size_t>(mPending.count))) {
            mPending.kind = kPendingNone;
            return;
        }
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, mQuadIndices);
        glDrawElementsBaseVertex(GL_TRIANGLES, mPending.count * 6, GL_UNSIGNED_INT, nullptr, mPending.first);
    } else {
        glDrawArrays(mPending.mode, mPending.first, mPending.count);
    }
    ++mStats.glDraws;
    const bool quads = mPending.kind == kPendingQuads;
    mPending.kind = kPendingNone;
    CountPrimitives(PrimitivesOf(quads, mPending.mode, static_cast<std::size_t>(mPending.count)), mPending.pixels);
}

void Device::CountPrimitives(std::size_t primitives, double pixels) {
    mPartPrimitives += primitives;
    mPartPixels += pixels;
    if (mPartPrimitives < kPartMostPrimitives && mPartPixels < kPartPixels) return;
    glFlush();
    ++mStats.parts;
    mPartPrimitives = 0;
    mPartPixels = 0;
}

// The pixels `quads` quads from the start of the stream cover on the target, each the area
// of its corners' outline as the transforms and the viewport scale it.
double Device::QuadPixels(std::size_t quads) const {
    const Matrix vp = mTransforms[static_cast<int>(TransformType::View)] *
                      mTransforms[static_cast<int>(TransformType::Projection)];
    const double scale = std::fabs(static_cast<double>(vp.m[0][0]) * vp.m[1][1] -
                                   static_cast<double>(vp.m[0][1]) * vp.m[1][0]) *
                         mViewport.width * mViewport.height / 4.0;
    const std::uint8_t* v = mStream->mData.data();
    double area = 0;
    if (!std::isfinite(scale)) return static_cast<double>(quads) * 2 * kPixelsOfAPrimitive;
    for (std::size_t q = 0; q < quads; ++q, v += 4 * kVertexStride) {
        float p[4][2];
        for (int k = 0; k < 4; ++k) std::memcpy(p[k], v + k * kVertexStride, sizeof p[k]);
        // Half the cross product of the diagonals.
        const double a = std::fabs(static_cast<double>(p[2][0] - p[0][0]) * (p[3][1] - p[1][1]) -
                                   static_cast<double>(p[2][1] - p[0][1]) * (p[3][0] - p[1][0])) / 2.0 * scale;
        // Corners that are no numbers count as a quad of unknown size.
        area += std::isfinite(a) ? a : 2 * kPixelsOfAPrimitive;
    }
    return area;
}

bool Device::PrepareDraw() {
    SubmitPending();
    if (!ApplyStates()) return false;
    PrepareTexture(0);
    PrepareTexture(1);
    return true;
}

void Device::DrawPrimitive(PrimitiveType type, int startVertex, int primCount) {
    if (primCount <= 0 || startVertex < 0 || !DrawAllowed()) return;
    const int perPrim = type == PrimitiveType::LineList ? 2 : 3;
    const std::size_t end = static_cast<std::size_t>(startVertex + primCount * perPrim) * kVertexStride;
    if (end > mStream->Size()) return;
    const GLenum mode = type == PrimitiveType::LineList ? GL_LINES : GL_TRIANGLES;
    const int vertices = primCount * perPrim;
    const int layout = StreamLayout(end);
    const double pixels = primCount * kPixelsOfAPrimitive;
    if (startVertex == 0 && CanJoinPending(kPendingArrays, mode, end, 0, layout, pixels)) {
        StreamVertices(end, layout);
        mPending.count += vertices;
        mPending.pixels += pixels;
        mPending.end = mRingOffset;
    } else {
        if (!PrepareDraw()) return;
        const int first = StreamVertices(end, layout);
        if (startVertex == 0) {
            StartPending(kPendingArrays, mode, first, vertices, layout, pixels);
        } else {
            BindLayout(layout);
            glDrawArrays(mode, first + startVertex, vertices);
            ++mStats.glDraws;
            CountPrimitives(static_cast<std::size_t>(primCount), pixels);
        }
    }
    ++mStats.drawCalls;
    mStats.primitives += static_cast<std::uint64_t>(primCount);
}

void Device::DrawIndexedPrimitive(PrimitiveType type, int minIndex, int numVertices, int startIndex,
                                  int primCount) {
    if (primCount <= 0 || minIndex < 0 || numVertices <= 0 || startIndex < 0 || !mIndices || !DrawAllowed()) return;
    const int perPrim = type == PrimitiveType::LineList ? 2 : 3;
    const std::size_t count = static_cast<std::size_t>(primCount) * perPrim;
    if (static_cast<std::size_t>(startIndex) + count > mIndices->Count()) return;
    const std::size_t end = static_cast<std::size_t>(minIndex + numVertices) * kVertexStride;
    if (end > mStream->Size()) return;
    // Whole quads from the start of the quad pattern: such draws in a row join into one.
    const bool quads = type == PrimitiveType::TriangleList && minIndex == 0 && startIndex == 0 && primCount % 2 == 0 &&
                       numVertices == primCount * 2 && IsQuadPattern(mIndices);
    const int layout = StreamLayout(end);
    const double pixels = quads ? QuadPixels(static_cast<std::size_t>(primCount / 2)) : primCount * kPixelsOfAPrimitive;
    if (quads && CanJoinPending(kPendingQuads, GL_TRIANGLES, end, primCount / 2, layout, pixels)) {
        StreamVertices(end, layout);
        mPending.count += primCount / 2;
        mPending.pixels += pixels;
        mPending.end = mRingOffset;
    } else {
        if (!PrepareDraw()) return;
        const int first = StreamVertices(end, layout);
        if (quads && EnsureQuadIndices(static_cast<std::size_t>(primCount / 2))) {
            StartPending(kPendingQuads, GL_TRIANGLES, first, primCount / 2, layout, pixels);
        } else {
            BindLayout(layout);
            IndexBuffer* ib = mIndices;
            if (!ib->mGLName) glGenBuffers(1, &ib->mGLName);
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ib->mGLName);
            if (ib->mDirty) {
                glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(ib->Count() * 2), ib->mData.data(),
                             GL_STATIC_DRAW);
                ib->mDirty = false;
            }
            glDrawElementsBaseVertex(type == PrimitiveType::LineList ? GL_LINES : GL_TRIANGLES,
                                     static_cast<GLsizei>(count), GL_UNSIGNED_SHORT,
                                     reinterpret_cast<void*>(static_cast<std::uintptr_t>(startIndex) * 2), first);
            ++mStats.glDraws;
            CountPrimitives(static_cast<std::size_t>(primCount), pixels);
        }
    }
    ++mStats.drawCalls;
    mStats.primitives += static_cast<std::uint64_t>(primCount);
}

bool Device::ReadPixels(int x, int y, int w, int h, std::uint32_t* out) const {
    if (w <= 0 || h <= 0 || !out) return false;
    const_cast<Device*>(this)->SubmitPending();  // the pixels include every draw asked for
    glBindFramebuffer(GL_READ_FRAMEBUFFER, mTarget ? mTargetFbo : mBackFbo);
    glReadPixels(x, GLRow(y, h), w, h, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, out);
    // Rows come back in GL's order, which is ours (top row first) except on the window.
    if (OnWindow()) FlipRows(out, w, h);
    return glGetError() == GL_NO_ERROR;
}

bool Device::ReadTexture(Texture* t, const LockRect& r, std::uint32_t* out, int rowWords) {
    if (!t || !t->mGLName || !out) return false;
    // A caller may have made another context current on this thread since.
    if (SDL_GL_GetCurrentContext() != mContext && SDL_GL_MakeCurrent(mWindow, mContext) != 0) return false;
    while (glGetError() != GL_NO_ERROR) {
    }
    if (!mReadFbo) glGenFramebuffers(1, &mReadFbo);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, mReadFbo);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t->mGLName, 0);
    bool ok = glCheckFramebufferStatus(GL_READ_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    if (ok) {
        // Texture rows are stored top row first at GL's row 0, as the locks count them.
        glPixelStorei(GL_PACK_ROW_LENGTH, rowWords);
        glReadPixels(r.left, r.top, r.right - r.left, r.bottom - r.top, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, out);
        glPixelStorei(GL_PACK_ROW_LENGTH, 0);
        ok = glGetError() == GL_NO_ERROR;
    }
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, mTarget ? mTargetFbo : mBackFbo);
    return ok;
}

bool Device::ReadBackBuffer(std::vector<std::uint32_t>* out, int* width, int* height) const {
    const_cast<Device*>(this)->SubmitPending();
    int w = std::max(1, mParams.backBufferWidth), h = std::max(1, mParams.backBufferHeight);
    out->resize(static_cast<size_t>(w) * static_cast<size_t>(h));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, mBackFbo);
    glReadPixels(0, 0, w, h, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, out->data());
    if (mOnWindow) FlipRows(out->data(), w, h);
    bool ok = glGetError() == GL_NO_ERROR;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, mTarget ? mTargetFbo : mBackFbo);
    *width = w;
    *height = h;
    return ok;
}

Format DesktopFormat() {
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(0, &mode) != 0) return Format::Unknown;
    switch (SDL_BITSPERPIXEL(mode.format)) {
    case 15: return Format::X1R5G5B5;
    case 16: return Format::R5G6B5;
    case 24:
    case 32: return Format::X8R8G8B8;
    default: return Format::Unknown;
    }
}

}  // namespace backend::gfx
