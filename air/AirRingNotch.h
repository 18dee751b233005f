#pragma once

#include "air/AirSections.h"
#include "air/AirSettings.h"

// The ring notch: two notch sections in series at the ring frequency. The first carries the
// whole cut, or half of it with cascade, the second the other half. While depth or Q follow the
// band tracker, this block step leaves those targets to it.
void setRingNotchTargets (AirNotchSection& first, AirNotchSection& second, const AirSettings& settings) noexcept;
