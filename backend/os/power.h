// The machine's power source and battery charge.
#pragma once

namespace backend::os {

enum class PowerState {
    Unknown,    // the system cannot tell
    OnBattery,  // running from the battery
    NoBattery,  // on mains power, no battery present
    Charging,   // on mains power, the battery charging
    Charged,    // on mains power, the battery full
};

struct PowerInfo {
    PowerState state = PowerState::Unknown;
    int percent = -1;  // battery charge 0-100, -1 when unknown
};

PowerInfo ReadPowerInfo();

}  // namespace backend::os
