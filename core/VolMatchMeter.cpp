#include "core/VolMatchMeter.h"

#include <algorithm>
#include <cmath>

void VolMatchMeter::prepare (double newSampleRate, int maximumBlockLength)
{
    sampleRate = (std::isfinite (newSampleRate) && newSampleRate > 0.0) ? newSampleRate : 48000.0;
    gateFlags.reserve (2 * (size_t) std::max (1, maximumBlockLength));
    kWeighting.design (sampleRate);
    reset();
}

void VolMatchMeter::reset() noexcept
{
    states = {};
    gain = 1.0f;
    inMs = inGated = outGated = elapsed = gateOpenTime = 0.0;
    gateOpen = false;
    correctionDb = 0.0f;
    gateFlags.clear();
}
