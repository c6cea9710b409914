/*
 * Maps SDL's power report onto PowerState and passes SDL's battery percentage through unchanged.
 * The seconds-left figure is discarded, and any unlisted SDL state becomes Unknown.
 */
#include "backend/os/power.h"

#include <SDL.h>

namespace backend::os {

PowerInfo ReadPowerInfo() {
    PowerInfo info;
    int seconds = -1;
    switch (SDL_GetPowerInfo(&seconds, &info.percent)) {
    case SDL_POWERSTATE_ON_BATTERY: info.state = PowerState::OnBattery; break;
    case SDL_POWERSTATE_NO_BATTERY: info.state = PowerState::NoBattery; break;
    case SDL_POWERSTATE_CHARGING: info.state = PowerState::Charging; break;
    case SDL_POWERSTATE_CHARGED: info.state = PowerState::Charged; break;
    default: info.state = PowerState::Unknown; break;
    }
    return info;
}

}  // namespace backend::os
