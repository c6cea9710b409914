// The image readers under fuzzing run without a GL device: nothing is ever drawn, so a
// lock never has anything to read back.
#include "backend/gfx/device.h"

namespace backend::gfx {

bool Device::ReadTexture(Texture*, const LockRect&, std::uint32_t*, int) { return false; }

}  // namespace backend::gfx
