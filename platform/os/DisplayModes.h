// The monitor's shape and the display modes: the native resolution from the
// monitor's EDID block, its aspect ratio, and the wide display mode that the wide
// full-screen mode letterboxes the logical screen on.
#pragma once

#include <cstdint>
#include <vector>

// Width / height above this counts as widescreen: 4:3 does not, 16:10 and 16:9 do.
constexpr float kWidescreenAspect = 1.34f;

// One display mode weighed during the choice.
struct SDisplayModeCandidate {
    float width = 0.0f;
    float height = 0.0f;
    bool aspectFirst = false;
    float designAspect = 0.0f;
    float monitorAspect = 0.0f;
    float designWidth = 0.0f;
    float designHeight = 0.0f;

    float AspectError() const;
    // Against a monitor wider than the design the height counts, else the width;
    // the width's error is signed, so wider modes weigh less.
    float SizeError() const;
    // Whether this candidate replaces the best so far; ties keep the best.
    bool IsBetter(const SDisplayModeCandidate& best) const;
};

// The native size in the first detailed timing descriptor of an EDID block; false
// when the block is too short or that descriptor holds no timing.
bool DecodeEdidNativeResolution(const std::vector<std::uint8_t>& edid, unsigned* width, unsigned* height);

// The connected monitor's native resolution; false with the outputs untouched when
// its EDID cannot be read or has no timing.
bool GetMonitorNativeResolution(unsigned* width, unsigned* height);

// Raises width x height to the largest display mode, larger side first; a mode is
// larger when it has more pixels, or as many and is wider. Callers start from 0 x 0.
void GetLargestDisplayMode(unsigned* width, unsigned* height);

// Width / height of the native resolution, else of the largest display mode, else of
// the desktop; 0 when none is known.
float GetMonitorAspect();

// The wide display size for a logical screen of designWidth x designHeight. Without
// any known aspect the outputs stay as the caller set them.
void ChooseDisplayMode(float designWidth, float designHeight, float* outWidth, float* outHeight, bool aspectFirst);

// Whether some display mode has exactly this size, at any colour depth.
bool IsDisplayModeSupported(int width, int height);

bool IsWidescreenAspect(float width, float height);
