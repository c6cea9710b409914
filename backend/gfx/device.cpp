#include "backend/gfx/device.h"

#include <SDL.h>

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <vector>

namespace backend::gfx {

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
    SDL_GL_SetSwapInterval(params.vsync ? 1 : 0);
    auto str = [](GLenum e) {
        const GLubyte* s = glGetString(e);
        return std::string(s ? reinterpret_cast<const char*>(s) : "");
    };
    d->mAdapter.driver = str(GL_VENDOR);
    d->mAdapter.description = str(GL_RENDERER);
    d->mAdapter.version = str(GL_VERSION);
    GLint major = 0, minor = 0, units = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    glGetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS, &units);
    d->mAdapter.versionParts[0] = major;
    d->mAdapter.versionParts[1] = minor;
    d->mAdapter.maxSimultaneousTextures = units;
    d->SetViewport(0, 0, params.backBufferWidth, params.backBufferHeight);
    return d;
}

Device::~Device() {
    if (mContext) SDL_GL_DeleteContext(static_cast<SDL_GLContext>(mContext));
}

bool Device::BeginScene() {
    if (mInScene) return false;
    mInScene = true;
    return true;
}

void Device::EndScene() { mInScene = false; }

void Device::Present() { SDL_GL_SwapWindow(mWindow); }

void Device::SetViewport(int x, int y, int w, int h) {
    mViewport[0] = x;
    mViewport[1] = y;
    mViewport[2] = w;
    mViewport[3] = h;
    // The device's origin is the top-left corner; GL's is the bottom-left.
    glViewport(x, mParams.backBufferHeight - (y + h), w, h);
}

void Device::Clear(std::uint32_t flags, std::uint32_t argb, float z, std::uint32_t stencil) {
    GLbitfield mask = 0;
    if (flags & CLEAR_TARGET) {
        glClearColor(((argb >> 16) & 0xFF) / 255.0f, ((argb >> 8) & 0xFF) / 255.0f, (argb & 0xFF) / 255.0f,
                     ((argb >> 24) & 0xFF) / 255.0f);
        mask |= GL_COLOR_BUFFER_BIT;
    }
    if (flags & CLEAR_ZBUFFER) {
        glClearDepth(z);
        glDepthMask(GL_TRUE);
        mask |= GL_DEPTH_BUFFER_BIT;
    }
    if (flags & CLEAR_STENCIL) {
        glClearStencil(static_cast<GLint>(stencil));
        glStencilMask(0xFF);
        mask |= GL_STENCIL_BUFFER_BIT;
    }
    // A clear covers the viewport's rectangle, as the device's does.
    glEnable(GL_SCISSOR_TEST);
    glScissor(mViewport[0], mParams.backBufferHeight - (mViewport[1] + mViewport[3]), mViewport[2], mViewport[3]);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    if (mask) glClear(mask);
    glDisable(GL_SCISSOR_TEST);
}

bool Device::ReadPixels(int x, int y, int w, int h, std::uint32_t* out) const {
    if (w <= 0 || h <= 0) return false;
    std::vector<unsigned char> rgba;
    rgba.resize(static_cast<size_t>(w) * h * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, mParams.backBufferHeight - (y + h), w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    for (int row = 0; row < h; ++row) {
        const unsigned char* src = &rgba[static_cast<size_t>(h - 1 - row) * w * 4];
        for (int col = 0; col < w; ++col, src += 4)
            out[static_cast<size_t>(row) * w + col] = (std::uint32_t(src[3]) << 24) | (std::uint32_t(src[0]) << 16) |
                                                       (std::uint32_t(src[1]) << 8) | src[2];
    }
    return glGetError() == GL_NO_ERROR;
}

}  // namespace backend::gfx
