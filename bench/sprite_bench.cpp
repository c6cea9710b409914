// Sprite throughput: N textured alpha-blended sprites per frame, drawn through
// oakSprite and the core, against a floor of raw OpenGL that draws the same quads
// from one buffer with one draw call per texture straight into the window, a frame buffer of the same
// format, shown the same way. The floor has a GL context of its own, so neither side
// disturbs the other's state; the two take turns in rounds. A turn draws its frames
// without waiting on the GPU and stops the clock after reading back one pixel of the
// last frame. After its rounds each case draws one more frame on both sides and
// compares them whole: a floor that draws another picture judges nothing, and the row
// then counts as not met.
#include <EGL/egl.h>
#include <SDL.h>
#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "backend/gfx/device.h"
#include "backend/gfx/gl.h"
#include "bench/bench.h"
#include "platform/helpers/oakSprite.h"
#include "platform/oak/oak_impl.h"

namespace bench {

namespace {

constexpr int kScreenW = 1024, kScreenH = 768;
constexpr int kTextures = 4;

bool NoFrame() { return true; }

// Where sprite i is in frame f: spread over the screen, drifting a little each frame.
void Position(int size, int i, int f, float* x, float* y) {
    *x = static_cast<float>((i * 37 + f * 3) % (kScreenW - size));
    *y = static_cast<float>((i * 53 + f * 2) % (kScreenH - size));
}

std::uint32_t Texel(int size, int t, int x, int y) {
    int c = size / 2;
    int d = (std::abs(x - c) + std::abs(y - c)) * 96 / size;
    std::uint32_t a = static_cast<std::uint32_t>(255 - d);
    return (a << 24) | (static_cast<std::uint32_t>(t * 60) << 16) |
           (static_cast<std::uint32_t>(x * 255 / size) << 8) | static_cast<std::uint32_t>(y * 255 / size);
}

struct Case {
    int size;     // sprite side in pixels
    int n;        // sprites per frame
    int frames;   // per turn
    double goal;
};

// The core's side: sprites grouped by texture, as a sorted render list hands them over.
class CoreSide {
public:
    CoreSide(OAK_Impl* oak, int size) : mOak(oak), mSize(size) {
        for (int t = 0; t < kTextures; ++t) {
            HTEXTURE tex = oak->Texture_Create(size, size);
            std::uint32_t* p = oak->Texture_Lock(tex, false);
            for (int y = 0; y < size; ++y)
                for (int x = 0; x < size; ++x) p[y * size + x] = Texel(size, t, x, y);
            oak->Texture_Unlock(tex);
            mTextures.push_back(tex);
            mSprites.emplace_back(tex, 0.0f, 0.0f, static_cast<float>(size), static_cast<float>(size));
        }
    }
    ~CoreSide() {
        mSprites.clear();
        for (HTEXTURE t : mTextures) mOak->Texture_Free(t);
    }

    void Frame(int n, int f) {
        mOak->Gfx_BeginScene();
        mOak->Gfx_Clear(0xFF000000);
        for (int t = 0; t < kTextures; ++t)
            for (int i = t; i < n; i += kTextures) {
                float x, y;
                Position(mSize, i, f, &x, &y);
                mSprites[t].Render(x, y);
            }
        mOak->Gfx_EndScene();
    }
    void ReadBack() {
        std::uint32_t px;
        mOak->pD3DDevice->ReadPixels(0, 0, 1, 1, &px);
    }
    // The whole back buffer, top row first.
    std::vector<std::uint32_t> Pixels() {
        std::vector<std::uint32_t> px;
        int w = 0, h = 0;
        if (!mOak->pD3DDevice->ReadBackBuffer(&px, &w, &h) || w != kScreenW || h != kScreenH) px.clear();
        return px;
    }

private:
    OAK_Impl* mOak;
    int mSize;
    std::vector<HTEXTURE> mTextures;
    std::vector<oakSprite> mSprites;
};

const char* kFloorVS = R"(#version 330 core
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec4 aColor;
layout(location = 2) in vec2 aUV;
out vec4 vColor;
out vec2 vUV;
void main() {
    // The window's rows count upwards.
    gl_Position = vec4(aPos.x / 512.0 - 1.0, 1.0 - aPos.y / 384.0, 0.5, 1.0);
    vColor = aColor;
    vUV = aUV;
}
)";
const char* kFloorFS = R"(#version 330 core
in vec4 vColor;
in vec2 vUV;
uniform sampler2D uTex;
out vec4 oColor;
void main() { oColor = texture(uTex, vUV) * vColor; }
)";

struct FloorVertex {
    float x, y;
    std::uint32_t col;
    float u, v;
};

GLuint Shader(GLenum type, const char* src) {
    GLuint s = glCreateShader(type);
    glShaderSource(s, 1, &src, nullptr);
    glCompileShader(s);
    return s;
}

// The floor: the least raw GL needs to draw the same frame.
class FloorSide {
public:
    FloorSide(SDL_Window* window, int size, int maxSprites) : mWindow(window), mSize(size) {
        mContext = SDL_GL_CreateContext(window);
        SDL_GL_SetSwapInterval(0);
        mProg = glCreateProgram();
        glAttachShader(mProg, Shader(GL_VERTEX_SHADER, kFloorVS));
        glAttachShader(mProg, Shader(GL_FRAGMENT_SHADER, kFloorFS));
        glLinkProgram(mProg);
        glGenTextures(kTextures, mTex);
        std::vector<std::uint32_t> px(static_cast<size_t>(size) * size);
        for (int t = 0; t < kTextures; ++t) {
            for (int y = 0; y < size; ++y)
                for (int x = 0; x < size; ++x) px[y * size + x] = Texel(size, t, x, y);
            glBindTexture(GL_TEXTURE_2D, mTex[t]);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, size, size, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, px.data());
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
            // Clamped at the edges, as the core draws sprites by default.
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        }
        glGenVertexArrays(1, &mVao);
        glBindVertexArray(mVao);
        glGenBuffers(1, &mVbo);
        glGenBuffers(1, &mIbo);
        glBindBuffer(GL_ARRAY_BUFFER, mVbo);
        glEnableVertexAttribArray(0);
        glEnableVertexAttribArray(1);
        glEnableVertexAttribArray(2);
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(FloorVertex), reinterpret_cast<void*>(0));
        glVertexAttribPointer(1, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(FloorVertex), reinterpret_cast<void*>(8));
        glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(FloorVertex), reinterpret_cast<void*>(12));
        std::vector<std::uint32_t> indices(static_cast<size_t>(maxSprites) * 6);
        for (int q = 0; q < maxSprites; ++q) {
            std::uint32_t b = static_cast<std::uint32_t>(q * 4);
            const std::uint32_t pattern[6] = {b, b + 1, b + 2, b + 2, b + 3, b};
            std::copy(pattern, pattern + 6, &indices[static_cast<size_t>(q) * 6]);
        }
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, mIbo);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * 4), indices.data(),
                     GL_STATIC_DRAW);
        glUseProgram(mProg);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_STENCIL_TEST);
        glDisable(GL_SCISSOR_TEST);
        glViewport(0, 0, kScreenW, kScreenH);
        mVerts.resize(static_cast<size_t>(maxSprites) * 4);
        // Storage once: a new store each frame costs the driver fresh memory, which
        // it zeroes, and the floor is the least the frame needs.
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(std::max<size_t>(mVerts.size(), 1) * sizeof(FloorVertex)),
                     nullptr, GL_STREAM_DRAW);
    }
    ~FloorSide() {
        glDeleteBuffers(1, &mVbo);
        glDeleteBuffers(1, &mIbo);
        glDeleteVertexArrays(1, &mVao);
        glDeleteTextures(kTextures, mTex);
        glDeleteProgram(mProg);
        SDL_GL_DeleteContext(mContext);
    }
    SDL_GLContext Context() const { return mContext; }

    void Frame(int n, int f) {
        Draw(n, f);
        SDL_GL_SwapWindow(mWindow);
    }
    void ReadBack() {
        std::uint32_t px;
        glReadPixels(0, 0, 1, 1, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, &px);
    }
    // Frame f drawn and read back whole before it is shown (a double-buffered window's
    // pixels are gone once it is), top row first.
    std::vector<std::uint32_t> Pixels(int n, int f) {
        Draw(n, f);
        std::vector<std::uint32_t> px(static_cast<size_t>(kScreenW) * kScreenH);
        glReadPixels(0, 0, kScreenW, kScreenH, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, px.data());
        for (int y = 0; y < kScreenH / 2; ++y)
            std::swap_ranges(px.begin() + y * kScreenW, px.begin() + (y + 1) * kScreenW,
                             px.begin() + (kScreenH - 1 - y) * kScreenW);
        return px;
    }

private:
    void Draw(int n, int f) {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        size_t k = 0;
        int perTexture[kTextures] = {};
        const float s = static_cast<float>(mSize);
        for (int t = 0; t < kTextures; ++t) {
            for (int i = t; i < n; i += kTextures, ++perTexture[t]) {
                float x, y;
                Position(mSize, i, f, &x, &y);
                mVerts[k++] = FloorVertex{x, y, 0xFFFFFFFF, 0, 0};
                mVerts[k++] = FloorVertex{x + s, y, 0xFFFFFFFF, 1, 0};
                mVerts[k++] = FloorVertex{x + s, y + s, 0xFFFFFFFF, 1, 1};
                mVerts[k++] = FloorVertex{x, y + s, 0xFFFFFFFF, 0, 1};
            }
        }
        glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(k * sizeof(FloorVertex)), mVerts.data());
        size_t first = 0;
        for (int t = 0; t < kTextures; ++t) {
            glBindTexture(GL_TEXTURE_2D, mTex[t]);
            glDrawElements(GL_TRIANGLES, perTexture[t] * 6, GL_UNSIGNED_INT,
                           reinterpret_cast<void*>(first * 6 * sizeof(std::uint32_t)));
            first += static_cast<size_t>(perTexture[t]);
        }
    }

    SDL_Window* mWindow;
    SDL_GLContext mContext;
    int mSize;
    GLuint mProg = 0, mTex[kTextures] = {}, mVao = 0, mVbo = 0, mIbo = 0;
    std::vector<FloorVertex> mVerts;
};

// Page faults of the process so far: a frame that touches fresh memory takes them.
long PageFaults() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_minflt + u.ru_majflt;
}

// One turn: the frames, then a read-back that waits for the last of them; ms per frame.
// The turn's page faults are added to *faults.
template <class Side>
Sample DrawTurn(Side& side, int n, int frames, int* frameNo, long* faults = nullptr) {
    const long before = PageFaults();
    Stopwatch watch;
    for (int f = 0; f < frames; ++f) side.Frame(n, ++*frameNo);
    side.ReadBack();
    const Sample s = watch.Stop(frames, 1000.0);
    if (faults) *faults += PageFaults() - before;
    return s;
}

}  // namespace

std::vector<Sample> FloorEmptyFrames(SDL_Window* window, int turns, int frames) {
    SDL_GLContext previous = SDL_GL_GetCurrentContext();
    std::vector<Sample> samples;
    {
        FloorSide floor(window, 4, 0);  // its context is current now, and while it goes
        int frameNo = 0;
        DrawTurn(floor, 0, 2, &frameNo);
        for (int k = 0; k < turns; ++k) samples.push_back(DrawTurn(floor, 0, frames, &frameNo));
    }
    SDL_GL_MakeCurrent(window, previous);
    return samples;
}

bool RunSprites(std::vector<Row>* rows) {
    // Each case runs in a process of its own, as the program runs: no allocator setting
    // of either side's, nor what an earlier case left in the heap, reaches it.
    OAK_Impl* oak = static_cast<OAK_Impl*>(oakCreate(OAK_VERSION));
    oak->System_SetStateBool(OAK_WINDOWED, true);
    oak->System_SetStateBool(OAK_USESOUND, false);
    oak->System_SetStateInt(OAK_SCREENWIDTH, kScreenW);
    oak->System_SetStateInt(OAK_SCREENHEIGHT, kScreenH);
    oak->System_SetStateFunc(OAK_FRAMEFUNC, &NoFrame);
    if (!oak->System_Initiate()) {
        std::fprintf(stderr, "sprite bench: %s\n", oak->System_GetErrorMessage());
        oak->Release();
        return false;
    }
    SDL_Window* window = static_cast<SDL_Window*>(oak->System_GetStateHwnd(OAK_HWND));
    SDL_GLContext coreContext = SDL_GL_GetCurrentContext();
    std::printf("sprites: a window of SDL's %s video through %s; the engine draws %s, the floor into the window\n",
                SDL_GetCurrentVideoDriver(), eglGetCurrentContext() != EGL_NO_CONTEXT ? "EGL" : "GLX",
                oak->pD3DDevice->BackBufferIsWindow() ? "straight into the window" : "into a back buffer of its own");

    const Case cases[] = {
        {64, 1000, 24, 1.05}, {64, 10000, 3, 1.05}, {4, 10000, 12, 1.25}, {4, 50000, 3, 1.25}};
    for (const Case& c : cases) {
        if (!RowWanted()) continue;
        CoreSide core(oak, c.size);
        FloorSide floor(window, c.size, c.n);  // its context is current now
        int coreFrame = 0, floorFrame = 0;
        // Faults and frames of the timed turns only: each side's first turn is a warm-up
        // whose time is not kept either, and the side that draws first pays there, once,
        // for what both share (the window's buffers touched for the first time) besides
        // its own shaders compiled.
        long coreFaults = 0, floorFaults = 0;
        int coreTurns = 0, floorTurns = 0, coreTimedFrames = 0, floorTimedFrames = 0;
        oak->pD3DDevice->ResetStats();
        Row row = Compare(
            "", "ms", c.goal,
            [&] {
                SDL_GL_MakeCurrent(window, coreContext);
                const bool timed = coreTurns++ > 0;
                if (timed) coreTimedFrames += c.frames;
                return DrawTurn(core, c.n, c.frames, &coreFrame, timed ? &coreFaults : nullptr);
            },
            [&] {
                SDL_GL_MakeCurrent(window, floor.Context());
                const bool timed = floorTurns++ > 0;
                if (timed) floorTimedFrames += c.frames;
                return DrawTurn(floor, c.n, c.frames, &floorFrame, timed ? &floorFaults : nullptr);
            });
        const double frames = coreFrame;
        // A frame at steady state should touch no fresh memory on either side.
        std::printf("sprites %d x %dx%d: page faults a frame, engine %.1f, floor %.1f\n", c.n, c.size, c.size,
                    static_cast<double>(coreFaults) / std::max(coreTimedFrames, 1),
                    static_cast<double>(floorFaults) / std::max(floorTimedFrames, 1));
        const double calls = static_cast<double>(oak->pD3DDevice->Stats().drawCalls) / frames;
        const double glDraws = static_cast<double>(oak->pD3DDevice->Stats().glDraws) / frames;
        // One frame more on each side, the same one, compared in colour (the window's
        // alpha is nobody's picture).
        SDL_GL_MakeCurrent(window, coreContext);
        core.Frame(c.n, coreFrame + 1);
        const std::vector<std::uint32_t> enginePixels = core.Pixels();
        SDL_GL_MakeCurrent(window, floor.Context());
        const std::vector<std::uint32_t> floorPixels = floor.Pixels(c.n, coreFrame + 1);
        bool same = !enginePixels.empty() && enginePixels.size() == floorPixels.size();
        for (std::size_t i = 0; same && i < enginePixels.size(); ++i)
            same = ((enginePixels[i] ^ floorPixels[i]) & 0xFFFFFFu) == 0;
        // The floor is destroyed first, in its own context; the core's textures need none.
        SDL_GL_MakeCurrent(window, floor.Context());
        row.name = "sprites " + std::to_string(c.n) + " x " + std::to_string(c.size) + "x" + std::to_string(c.size) +
                   " (" + std::to_string(static_cast<int>(calls + 0.5)) + "/" +
                   std::to_string(static_cast<int>(glDraws + 0.5)) + " draws)";
        if (!same) {
            std::fprintf(stderr, "sprite bench: the floor's frame of %d sprites of %dx%d differs from the engine's\n",
                         c.n, c.size, c.size);
            row.name += " FRAMES DIFFER";
            row.valid = false;
        }
        rows->push_back(row);
    }
    SDL_GL_MakeCurrent(window, coreContext);
    oak->Release();
    return true;
}

}  // namespace bench
