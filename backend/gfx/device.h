// The graphics device the core draws through, over an OpenGL 3.3 core context.
#pragma once

#include <cstdint>
#include <string>

struct SDL_Window;

namespace backend::gfx {

// Clear flags
enum : std::uint32_t { CLEAR_TARGET = 1, CLEAR_ZBUFFER = 2, CLEAR_STENCIL = 4 };

struct PresentParams {
    int backBufferWidth = 0;
    int backBufferHeight = 0;
    bool windowed = true;
    bool vsync = false;
    bool depthStencil = false;
};

struct AdapterInfo {
    std::string driver;       // GL vendor
    std::string description;  // GL renderer
    std::string version;      // GL version text
    int versionParts[4] = {0, 0, 0, 0};
    int maxSimultaneousTextures = 0;
};

class Device {
public:
    // Creates a context on the window; null with the reason in *error on failure.
    static Device* Create(SDL_Window* window, const PresentParams& params, std::string* error);
    ~Device();

    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    const AdapterInfo& Adapter() const { return mAdapter; }
    const PresentParams& Params() const { return mParams; }

    bool BeginScene();
    void EndScene();
    void Present();
    void SetViewport(int x, int y, int w, int h);
    void Clear(std::uint32_t flags, std::uint32_t argb, float z, std::uint32_t stencil);

    // Reads back the current framebuffer as ARGB words, top row first.
    bool ReadPixels(int x, int y, int w, int h, std::uint32_t* out) const;

private:
    Device() = default;

    SDL_Window* mWindow = nullptr;
    void* mContext = nullptr;
    PresentParams mParams;
    AdapterInfo mAdapter;
    bool mInScene = false;
    int mViewport[4] = {0, 0, 0, 0};
};

}  // namespace backend::gfx
