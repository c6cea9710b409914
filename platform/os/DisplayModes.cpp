/*
 * Works out the monitor's shape and picks a display size from what the display backend reports,
 * querying the display anew on every public call. The aspect comes from the first EDID timing,
 * else from the largest listed mode, else from the desktop. ChooseDisplayMode copies one shared
 * base (design size and monitor aspect) into a candidate per valid mode and keeps the best by
 * IsBetter. It then caps the result at the desktop size when both have the same widescreen class.
 */
#include "platform/os/DisplayModes.h"

#include <algorithm>
#include <cmath>

#include "backend/os/display.h"

namespace {

// Bytes of the first detailed timing descriptor: pixel clock, then the active sizes.
constexpr std::size_t kTimingClockLow = 54, kTimingClockHigh = 55;
constexpr std::size_t kActiveWidthLow = 56, kActiveWidthHigh = 58;
constexpr std::size_t kActiveHeightLow = 59, kActiveHeightHigh = 61;

bool Larger(unsigned w, unsigned h, unsigned bestW, unsigned bestH) {
    // The products are 64-bit so large sizes cannot wrap. Equal areas go to the wider mode: 1920 x
    // 1080 beats 1440 x 1440, though both have 2073600 pixels.
    unsigned long long area = 1ULL * w * h, bestArea = 1ULL * bestW * bestH;
    return area > bestArea || (area == bestArea && w > bestW);
}

void LargestOf(const backend::os::DisplayInfo& info, unsigned* width, unsigned* height) {
    for (const backend::os::DisplayMode& m : info.modes) {
        // Each mode competes turned landscape, so 1080 x 1920 counts as 1920 x 1080. The caller's
        // values are the starting best, so the result never shrinks.
        if (m.width <= 0 || m.height <= 0) continue;
        unsigned w = static_cast<unsigned>(std::max(m.width, m.height));
        unsigned h = static_cast<unsigned>(std::min(m.width, m.height));
        if (Larger(w, h, *width, *height)) {
            *width = w;
            *height = h;
        }
    }
}

float AspectOf(const backend::os::DisplayInfo& info) {
    unsigned w = 0, h = 0;
    // With w and h at 0, LargestOf takes the first valid mode. A successful decode leaves both
    // nonzero, so the desktop is reached only when both sources fail.
    if (!DecodeEdidNativeResolution(info.edid, &w, &h)) LargestOf(info, &w, &h);
    // No EDID and no mode list (a driver that lists none): the desktop's own shape.
    if (w == 0 || h == 0) {
        w = static_cast<unsigned>(std::max(info.desktop.width, 0));
        h = static_cast<unsigned>(std::max(info.desktop.height, 0));
    }
    // A non-positive desktop height is clamped to 0 above, and this gives 0 rather than a division
    // by zero.
    return h == 0 ? 0.0f : static_cast<float>(w) / static_cast<float>(h);
}

}  // namespace

float SDisplayModeCandidate::AspectError() const {
    // A candidate without height scores the monitor aspect itself as its error.
    return height > 0.0f ? std::fabs(monitorAspect - width / height) : monitorAspect;
}

float SDisplayModeCandidate::SizeError() const {
    if (designAspect < monitorAspect) return std::fabs(designHeight - height);
    return designWidth - width;
}

bool SDisplayModeCandidate::IsBetter(const SDisplayModeCandidate& best) const {
    float a = AspectError(), ba = best.AspectError();
    float s = SizeError(), bs = best.SizeError();
    // Both keys use strict comparisons, so a candidate tying on both never replaces the best.
    if (aspectFirst) return a < ba || (a == ba && s < bs);
    return s < bs || (s == bs && a < ba);
}

bool DecodeEdidNativeResolution(const std::vector<std::uint8_t>& edid, unsigned* width, unsigned* height) {
    if (edid.size() <= kActiveHeightHigh) return false;
    // A descriptor with a pixel clock of 0 is a monitor descriptor (name, ranges), not a timing.
    if (edid[kTimingClockLow] == 0 && edid[kTimingClockHigh] == 0) return false;
    unsigned w = (edid[kActiveWidthHigh] >> 4) * 256u + edid[kActiveWidthLow];
    unsigned h = (edid[kActiveHeightHigh] >> 4) * 256u + edid[kActiveHeightLow];
    if (w == 0 || h == 0) return false;
    *width = w;
    *height = h;
    return true;
}

bool GetMonitorNativeResolution(unsigned* width, unsigned* height) {
    return DecodeEdidNativeResolution(backend::os::QueryDisplay().edid, width, height);
}

void GetLargestDisplayMode(unsigned* width, unsigned* height) { LargestOf(backend::os::QueryDisplay(), width, height); }

float GetMonitorAspect() { return AspectOf(backend::os::QueryDisplay()); }

void ChooseDisplayMode(float designWidth, float designHeight, float* outWidth, float* outHeight, bool aspectFirst) {
    const backend::os::DisplayInfo info = backend::os::QueryDisplay();
    float a = AspectOf(info);
    // Below this no aspect is known, and the outputs keep the caller's values.
    if (a < 0.00001f) return;
    const float desktopW = static_cast<float>(info.desktop.width), desktopH = static_cast<float>(info.desktop.height);
    // A portrait desktop turns the aspect into height / width (16 / 9 becomes 0.5625), so modes
    // are weighed in the desktop's orientation.
    if (desktopH > desktopW) a = 1.0f / a;

    SDisplayModeCandidate base;
    base.aspectFirst = aspectFirst;
    // A zero design height gives aspect 0, which is below any known monitor aspect, so SizeError
    // then weighs the height.
    base.designAspect = designHeight > 0.0f ? designWidth / designHeight : 0.0f;
    base.monitorAspect = a;
    base.designWidth = designWidth;
    base.designHeight = designHeight;

    // The first mode is the starting point: an empty 0 x 0 start could beat every
    // real mode (a portrait desktop) and be returned as the size to use.
    bool found = false;
    SDisplayModeCandidate best = base;
    for (const backend::os::DisplayMode& m : info.modes) {
        if (m.width <= 0 || m.height <= 0) continue;
        SDisplayModeCandidate c = base;
        c.width = static_cast<float>(m.width);
        c.height = static_cast<float>(m.height);
        // The first valid mode is taken unconditionally; later ones must beat it.
        if (!found || c.IsBetter(best)) best = c;
        found = true;
    }
    if (!found) {
        // No mode to choose from: the desktop's own size, when there is one.
        if (desktopW <= 0.0f || desktopH <= 0.0f) return;
        // best still holds the base's 0 x 0 size here, so both sides are replaced.
        best.width = desktopW;
        best.height = desktopH;
    }
    *outWidth = best.width;
    *outHeight = best.height;

    // Design 800 x 600 on a 1920 x 1080 desktop: if 2560 x 1440 wins, both are widescreen and it
    // has more pixels, so 1920 x 1080 is used instead.
    if (IsWidescreenAspect(best.width, best.height) == IsWidescreenAspect(desktopW, desktopH) &&
        best.width * best.height > desktopW * desktopH) {
        *outWidth = desktopW;
        *outHeight = desktopH;
    }
}

// Compares sizes only, so every mode of that size matches whatever its other settings.
bool IsDisplayModeSupported(int width, int height) {
    for (const backend::os::DisplayMode& m : backend::os::QueryDisplay().modes)
        if (m.width == width && m.height == height) return true;
    return false;
}

// 4:3 gives 1.333, which is not above 1.34, while 16:10 gives 1.6. A non-positive height is never
// widescreen.
bool IsWidescreenAspect(float width, float height) { return height > 0.0f && width / height > kWidescreenAspect; }
