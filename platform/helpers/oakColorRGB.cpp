/*
 * Packs float components into a 0xAARRGGBB word, each scaled by 255 and truncated.
 */
#include "platform/helpers/oakColorRGB.h"

std::uint32_t oakColorRGB::GetHWColor() const {
    auto byte = [](float v) { return static_cast<std::uint32_t>(static_cast<int>(v * 255.0f)); };
    return (byte(a) << 24) + (byte(r) << 16) + (byte(g) << 8) + byte(b);
}
