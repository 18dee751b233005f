#pragma once

#include "air/deringer/DeringerCommon.h"
#include "air/deringer/DeringerLayout.h"

#include <vector>

class DeringerRingAnalysis;

// Air rebuild: a cliff detector finds where a codec or the generator cut the top off (a drop of
// at least 12 dB within about 800 Hz above 13 kHz, with little left above it), and above that
// bin random-phase noise is added along the 4..10 kHz slope, starting 3 dB over the level below
// the cliff and shaped by the spectrum one octave down. The width decides how independent the
// two channels' new air is. The detector outlives a reset; a new size or overlap clears it.
class DeringerAirRebuild
{
public:
    // Allocates.
    void prepare();
    void clear() noexcept;

    static bool isOn (const DeringerSettings& s) noexcept { return s.enabled && s.air > 0.0; }

    // Row 0's background, once per frame inside its analysis; checks every cliff period.
    void detectCliff (const float* background, const DeringerFrame& frame) noexcept;

    // Confident enough to rebuild: more than three agreeing checks.
    bool isConfident() const noexcept { return confidence > 3; }
    std::int32_t getConfidence() const noexcept { return confidence; }
    std::int32_t getCliffBin() const noexcept { return cliffBin; }

    void rebuild (DeringerFrame& frame, const DeringerRingAnalysis& analysis, DeringerRandom& random) noexcept;

private:
    std::int32_t cliffBin = 0;
    std::int32_t confidence = 0;
    std::int32_t framesSinceCheck = 0;

    PhaseTable common;
    PrefixSums magnitudes, backgroundAmplitudes;
    std::vector<double> tailSums; // background summed from a bin to the top range's end
};
