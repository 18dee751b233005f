#pragma once

#include "air/AirSections.h"
#include "air/AirSettings.h"

struct AirTrackerResult;

// The ring notch: two notch sections in series at the ring frequency. The first carries the
// whole cut, or half of it with cascade, the second the other half. While depth or Q follow the
// band tracker, this block step leaves those targets to it; the fixed ones glide with 0.012 s.
void setRingNotchTargets (AirNotchSection& first, AirNotchSection& second, const AirSettings& settings) noexcept;

// The band tracker's targets for what adapts, gliding with 0.15 s.
void aimRingNotch (AirNotchSection& first, AirNotchSection& second, const AirTrackerResult& result, bool adaptDepth,
                   bool adaptQ) noexcept;
