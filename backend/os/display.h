// The display as the system describes it: the modes of the primary display, the
// desktop's own mode and work area, and the monitor's EDID block. Tests put a
// display of their own in place of the real one.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace backend::os {

struct DisplayMode {
    int width = 0;
    int height = 0;
    int bitsPerPixel = 0;  // 15, 16, 24 or 32; 0 when unknown
};

struct DisplayInfo {
    // False when no video driver works (no display at all): nothing below is known.
    bool available = true;
    // Every mode of the primary display, in the system's order.
    std::vector<DisplayMode> modes;
    // The desktop's current mode.
    DisplayMode desktop;
    // The desktop's usable area (without panels), in pixels.
    int workWidth = 0;
    int workHeight = 0;
    // The connected monitor's EDID block; empty when none could be read.
    std::vector<std::uint8_t> edid;
};

// The display as it is now, or as the test display says.
DisplayInfo QueryDisplay();

// The display every query answers with; tests set their own and get the previous one
// back. An empty function restores the real one.
using DisplaySource = std::function<DisplayInfo()>;
DisplaySource SetDisplaySource(DisplaySource source);

// The EDID block of the first connected output under the given DRM class folder
// (/sys/class/drm in a real run): the outputs are tried in name order, an output
// counts as connected when its "status" file says "connected". A block is taken only
// when it holds 128 to 1024 bytes; anything else is no EDID.
std::vector<std::uint8_t> ReadConnectedEdid(const char* drmFolder = "/sys/class/drm");

}  // namespace backend::os
