#include "backend/os/display.h"

#include <SDL.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>

#include "backend/os/window.h"

namespace backend::os {
namespace {

constexpr std::uintmax_t kMinEdid = 128;
constexpr std::uintmax_t kMaxEdid = 1024;

std::mutex gSourceMutex;
DisplaySource gSource;

std::string FirstLine(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

DisplayInfo RealDisplay() {
    DisplayInfo info;
    if (!InitVideo()) {
        info.available = false;
        return info;
    }
    int n = SDL_GetNumDisplayModes(0);
    for (int i = 0; i < n; ++i) {
        SDL_DisplayMode m;
        // A driver without real modes lists one of size 0: that is no mode.
        if (SDL_GetDisplayMode(0, i, &m) != 0 || m.w <= 0 || m.h <= 0) continue;
        info.modes.push_back(DisplayMode{m.w, m.h, static_cast<int>(SDL_BITSPERPIXEL(m.format))});
    }
    // SDL lists the largest and deepest first; the choosers keep the earlier of two
    // equal candidates and expect the system's usual order, from the smallest up.
    std::reverse(info.modes.begin(), info.modes.end());
    SDL_DisplayMode d;
    if (SDL_GetDesktopDisplayMode(0, &d) == 0)
        info.desktop = DisplayMode{d.w, d.h, static_cast<int>(SDL_BITSPERPIXEL(d.format))};
    SDL_Rect r;
    if (SDL_GetDisplayUsableBounds(0, &r) == 0) {
        info.workWidth = r.w;
        info.workHeight = r.h;
    } else {
        info.workWidth = info.desktop.width;
        info.workHeight = info.desktop.height;
    }
    info.edid = ReadConnectedEdid();
    return info;
}

}  // namespace

DisplayInfo QueryDisplay() {
    DisplaySource source;
    {
        std::lock_guard<std::mutex> lock(gSourceMutex);
        source = gSource;
    }
    return source ? source() : RealDisplay();
}

DisplaySource SetDisplaySource(DisplaySource source) {
    std::lock_guard<std::mutex> lock(gSourceMutex);
    DisplaySource previous = std::move(gSource);
    gSource = std::move(source);
    return previous;
}

std::vector<std::uint8_t> ReadConnectedEdid(const char* drmFolder) {
    namespace fs = std::filesystem;
    std::error_code ec;
    std::vector<fs::path> outputs;
    for (fs::directory_iterator it(drmFolder, ec), end; !ec && it != end; it.increment(ec))
        outputs.push_back(it->path());
    std::sort(outputs.begin(), outputs.end());
    for (const fs::path& output : outputs) {
        if (FirstLine(output / "status") != "connected") continue;
        fs::path edid = output / "edid";
        // The kernel reports a size of 0 or 4096 for these files whatever they hold:
        // read at most one byte beyond the ceiling and judge what came.
        std::ifstream in(edid, std::ios::binary);
        if (!in) continue;
        std::vector<std::uint8_t> data;
        char buf[256];
        while (data.size() <= kMaxEdid && in.read(buf, sizeof buf).gcount() > 0)
            data.insert(data.end(), buf, buf + in.gcount());
        if (data.size() < kMinEdid || data.size() > kMaxEdid) continue;
        return data;
    }
    return {};
}

}  // namespace backend::os
