// What the window system promises about the current context's window across a swap.
// Kept apart from the device so that the X and EGL headers' names stay out of it.
#pragma once

namespace backend::gfx {

// Whether the window system promises that a swap leaves the colour buffer the current
// context draws to as it was: an EGL surface whose swaps preserve it (asked for here
// where the surface's config allows it), or a GLX drawable whose config swaps by
// copying. A promise only: what a swap happens to leave counts for nothing. Depth and
// stencil are promised nothing across a swap either way.
bool SwapsKeepColour();

}  // namespace backend::gfx
