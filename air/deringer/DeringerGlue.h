#pragma once

#include "air/deringer/DeringerCommon.h"
#include "air/deringer/DeringerLayout.h"

#include <array>
#include <vector>

// Glue noise: a quiet random-phase bed from 1.5 to 16 kHz that follows the local spectrum
// (+-1/3 octave) about 17 dB under it, to cover the gaps that generation and the cuts leave.
class DeringerGlue
{
public:
    // Allocates.
    void prepare();
    // The local powers to 0: silence adds nothing.
    void reset() noexcept;

    static bool isOn (const DeringerSettings& s) noexcept { return s.enabled && s.glue > 0.0; }

    // One phase per bin of the glue range, shared by both channels.
    void drawPhases (const DeringerFrame& frame, DeringerRandom& random) noexcept;
    void apply (std::int32_t channel, DeringerFrame& frame) noexcept;

private:
    std::array<std::vector<float>, 2> localPower;
    PhaseTable phases;
    PrefixSums power;
};
