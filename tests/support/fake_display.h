// A display of the test's own making in place of the real one: its mode list,
// desktop, work area and EDID block. The real display comes back when it goes.
#pragma once

#include <cstdint>
#include <vector>

#include "backend/os/display.h"

namespace testing_support {

// An EDID block whose first detailed timing has this active size; a pixel clock of 0
// makes that descriptor a monitor descriptor instead.
inline std::vector<std::uint8_t> EdidBlock(unsigned width, unsigned height, bool timing = true) {
    std::vector<std::uint8_t> e(128, 0);
    const std::uint8_t header[8] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
    for (int i = 0; i < 8; ++i) e[i] = header[i];
    if (timing) {
        e[54] = 0x02;
        e[55] = 0x3A;
    }
    e[56] = static_cast<std::uint8_t>(width & 0xFF);
    e[58] = static_cast<std::uint8_t>(((width >> 8) & 0x0F) << 4);
    e[59] = static_cast<std::uint8_t>(height & 0xFF);
    e[61] = static_cast<std::uint8_t>(((height >> 8) & 0x0F) << 4);
    return e;
}

class FakeDisplay {
public:
    explicit FakeDisplay(backend::os::DisplayInfo info = {}) : mInfo(std::move(info)) {
        mPrevious = backend::os::SetDisplaySource([this]() { return mInfo; });
    }
    ~FakeDisplay() { backend::os::SetDisplaySource(mPrevious); }
    FakeDisplay(const FakeDisplay&) = delete;
    FakeDisplay& operator=(const FakeDisplay&) = delete;

    backend::os::DisplayInfo& info() { return mInfo; }

    // Modes of 32 bits for each size; the desktop and its work area as given.
    static backend::os::DisplayInfo Make(std::vector<std::pair<int, int>> sizes, int desktopW, int desktopH,
                                         std::vector<std::uint8_t> edid = {}) {
        backend::os::DisplayInfo info;
        for (auto& s : sizes) info.modes.push_back(backend::os::DisplayMode{s.first, s.second, 32});
        info.desktop = backend::os::DisplayMode{desktopW, desktopH, 32};
        info.workWidth = desktopW;
        info.workHeight = desktopH;
        info.edid = std::move(edid);
        return info;
    }

private:
    backend::os::DisplayInfo mInfo;
    backend::os::DisplaySource mPrevious;
};

}  // namespace testing_support
