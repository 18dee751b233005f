#pragma once

#include <cstdint>
#include <limits>

// The pre-analysis of a loaded song that AUTO uses to choose AIR settings.
struct AirSongMeasurement
{
    bool valid = false;            // at least one frame was measured
    double topOverNeutralDb = 0.0; // 8-16 kHz against 0.5-2 kHz, relative to a neutral spectrum
    double sideMidDb = -std::numeric_limits<double>::infinity(); // 6-16 kHz; minus infinity when mono
    double cliffHz = 0.0;                                        // codec cliff; 0 when none
    std::int32_t framesUsed = 0;
};
