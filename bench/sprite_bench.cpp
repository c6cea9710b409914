// Sprite throughput: N textured 64 x 64 alpha-blended sprites per frame, drawn
// through oakSprite and the core, against a floor of raw OpenGL that draws the same
// quads from one buffer with one draw call per texture. Prints the frame time of
// both, their ratio, and the core's draw calls per frame.
#include <SDL.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "backend/gfx/device.h"
#include "backend/gfx/gl.h"
#include "platform/helpers/oakSprite.h"
#include "platform/oak/oak_impl.h"

namespace {

constexpr int kScreenW = 1024, kScreenH = 768;
constexpr int kTextures = 4;
constexpr int kSpriteSize = 64;

bool NoFrame() { return true; }

// Where sprite i is in frame f: spread over the screen, drifting a little each frame.
void Position(int i, int f, float* x, float* y) {
    *x = static_cast<float>((i * 37 + f * 3) % (kScreenW - kSpriteSize));
    *y = static_cast<float>((i * 53 + f * 2) % (kScreenH - kSpriteSize));
}

std::uint32_t Texel(int t, int x, int y) {
    std::uint32_t a = static_cast<std::uint32_t>(255 - (std::abs(x - 32) + std::abs(y - 32)) * 3);
    return (a << 24) | (static_cast<std::uint32_t>(t * 60) << 16) | (static_cast<std::uint32_t>(x * 4) << 8) |
           static_cast<std::uint32_t>(y * 4);
}

double Seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

struct CoreResult {
    double frameMs;
    double drawCalls;
};

// Sprites grouped by texture, as a sorted render list would hand them over.
CoreResult RunCore(OAK_Impl* oak, std::vector<oakSprite>& sprites, int n, int frames) {
    backend::gfx::Device& dev = *oak->pD3DDevice;
    auto frame = [&](int f) {
        oak->Gfx_BeginScene();
        oak->Gfx_Clear(0xFF000000);
        for (int t = 0; t < kTextures; ++t)
            for (int i = t; i < n; i += kTextures) {
                float x, y;
                Position(i, f, &x, &y);
                sprites[t].Render(x, y);
            }
        oak->Gfx_EndScene();
        glFinish();
    };
    frame(0);  // uploads
    dev.ResetStats();
    auto start = std::chrono::steady_clock::now();
    for (int f = 1; f <= frames; ++f) frame(f);
    auto end = std::chrono::steady_clock::now();
    return CoreResult{Seconds(start, end) * 1000.0 / frames, static_cast<double>(dev.Stats().drawCalls) / frames};
}

const char* kFloorVS = R"(#version 330 core
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec4 aColor;
layout(location = 2) in vec2 aUV;
out vec4 vColor;
out vec2 vUV;
void main() {
    gl_Position = vec4(aPos.x / 512.0 - 1.0, aPos.y / 384.0 - 1.0, 0.5, 1.0);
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

// The same quads from one buffer, one draw call per texture, into a frame buffer
// of the same format, shown the same way.
double RunFloor(SDL_Window* window, int n, int frames) {
    GLuint prog = glCreateProgram();
    glAttachShader(prog, Shader(GL_VERTEX_SHADER, kFloorVS));
    glAttachShader(prog, Shader(GL_FRAGMENT_SHADER, kFloorFS));
    glLinkProgram(prog);
    GLuint tex[kTextures];
    glGenTextures(kTextures, tex);
    std::vector<std::uint32_t> px(kSpriteSize * kSpriteSize);
    for (int t = 0; t < kTextures; ++t) {
        for (int y = 0; y < kSpriteSize; ++y)
            for (int x = 0; x < kSpriteSize; ++x) px[y * kSpriteSize + x] = Texel(t, x, y);
        glBindTexture(GL_TEXTURE_2D, tex[t]);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kSpriteSize, kSpriteSize, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV,
                     px.data());
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    }
    GLuint fbo, rb;
    glGenFramebuffers(1, &fbo);
    glGenRenderbuffers(1, &rb);
    glBindRenderbuffer(GL_RENDERBUFFER, rb);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGB8, kScreenW, kScreenH);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb);
    GLuint vao, vbo, ibo;
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);
    glGenBuffers(1, &vbo);
    glGenBuffers(1, &ibo);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(FloorVertex), reinterpret_cast<void*>(0));
    glVertexAttribPointer(1, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(FloorVertex), reinterpret_cast<void*>(8));
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(FloorVertex), reinterpret_cast<void*>(12));
    std::vector<std::uint32_t> indices(static_cast<size_t>(n) * 6);
    for (int q = 0; q < n; ++q) {
        std::uint32_t b = static_cast<std::uint32_t>(q * 4);
        const std::uint32_t pattern[6] = {b, b + 1, b + 2, b + 2, b + 3, b};
        std::copy(pattern, pattern + 6, &indices[static_cast<size_t>(q) * 6]);
    }
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * 4), indices.data(), GL_STATIC_DRAW);
    glUseProgram(prog);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_SCISSOR_TEST);
    glViewport(0, 0, kScreenW, kScreenH);

    std::vector<FloorVertex> verts(static_cast<size_t>(n) * 4);
    int perTexture[kTextures] = {};
    auto frame = [&](int f) {
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        size_t k = 0;
        for (int t = 0; t < kTextures; ++t) {
            perTexture[t] = 0;
            for (int i = t; i < n; i += kTextures, ++perTexture[t]) {
                float x, y;
                Position(i, f, &x, &y);
                const float s = kSpriteSize;
                verts[k++] = FloorVertex{x, y, 0xFFFFFFFF, 0, 0};
                verts[k++] = FloorVertex{x + s, y, 0xFFFFFFFF, 1, 0};
                verts[k++] = FloorVertex{x + s, y + s, 0xFFFFFFFF, 1, 1};
                verts[k++] = FloorVertex{x, y + s, 0xFFFFFFFF, 0, 1};
            }
        }
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(verts.size() * sizeof(FloorVertex)), verts.data(),
                     GL_STREAM_DRAW);
        size_t first = 0;
        for (int t = 0; t < kTextures; ++t) {
            glBindTexture(GL_TEXTURE_2D, tex[t]);
            glDrawElements(GL_TRIANGLES, perTexture[t] * 6, GL_UNSIGNED_INT,
                           reinterpret_cast<void*>(first * 6 * sizeof(std::uint32_t)));
            first += static_cast<size_t>(perTexture[t]);
        }
        int dw, dh;
        SDL_GL_GetDrawableSize(window, &dw, &dh);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        glBlitFramebuffer(0, 0, kScreenW, kScreenH, 0, dh, dw, 0, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        SDL_GL_SwapWindow(window);
        glFinish();
    };
    frame(0);
    auto start = std::chrono::steady_clock::now();
    for (int f = 1; f <= frames; ++f) frame(f);
    auto end = std::chrono::steady_clock::now();

    glDeleteBuffers(1, &vbo);
    glDeleteBuffers(1, &ibo);
    glDeleteVertexArrays(1, &vao);
    glDeleteFramebuffers(1, &fbo);
    glDeleteRenderbuffers(1, &rb);
    glDeleteTextures(kTextures, tex);
    glDeleteProgram(prog);
    return Seconds(start, end) * 1000.0 / frames;
}

}  // namespace

int main() {
    OAK_Impl* oak = static_cast<OAK_Impl*>(oakCreate(OAK_VERSION));
    oak->System_SetStateBool(OAK_WINDOWED, true);
    oak->System_SetStateBool(OAK_USESOUND, false);
    oak->System_SetStateInt(OAK_SCREENWIDTH, kScreenW);
    oak->System_SetStateInt(OAK_SCREENHEIGHT, kScreenH);
    oak->System_SetStateFunc(OAK_FRAMEFUNC, &NoFrame);
    if (!oak->System_Initiate()) {
        std::fprintf(stderr, "sprite_bench: %s\n", oak->System_GetErrorMessage());
        return 1;
    }
    std::vector<oakSprite> sprites;
    for (int t = 0; t < kTextures; ++t) {
        HTEXTURE tex = oak->Texture_Create(kSpriteSize, kSpriteSize);
        std::uint32_t* p = oak->Texture_Lock(tex, false);
        for (int y = 0; y < kSpriteSize; ++y)
            for (int x = 0; x < kSpriteSize; ++x) p[y * kSpriteSize + x] = Texel(t, x, y);
        oak->Texture_Unlock(tex);
        sprites.emplace_back(tex, 0.0f, 0.0f, static_cast<float>(kSpriteSize), static_cast<float>(kSpriteSize));
    }

    struct Run {
        int n, frames;
        CoreResult core;
        double floorMs;
    } runs[] = {{1000, 60, {}, 0}, {10000, 15, {}, 0}};
    // The core first for every size: the floor's raw GL calls bypass the device's state.
    for (Run& r : runs) r.core = RunCore(oak, sprites, r.n, r.frames);
    for (Run& r : runs) r.floorMs = RunFloor(static_cast<SDL_Window*>(oak->System_GetStateHwnd(OAK_HWND)), r.n, r.frames);

    std::printf("sprite_bench: %d textures, %dx%d alpha-blended sprites, %dx%d screen\n", kTextures, kSpriteSize,
                kSpriteSize, kScreenW, kScreenH);
    for (const Run& r : runs) {
        // Sprites come grouped by texture; a batch also ends when the buffer is full.
        int fullBuffers = 0;
        for (int t = 0; t < kTextures; ++t) fullBuffers += ((r.n - t + kTextures - 1) / kTextures - 1) / 1000;
        std::printf("N=%5d  core %8.3f ms/frame  floor %8.3f ms/frame  ratio %.3f  draw calls/frame %.1f"
                    "  (texture changes + 1 = %d, full-buffer flushes %d)\n",
                    r.n, r.core.frameMs, r.floorMs, r.core.frameMs / r.floorMs, r.core.drawCalls, kTextures,
                    fullBuffers);
    }
    sprites.clear();
    oak->Release();
    return 0;
}
