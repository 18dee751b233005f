/*
 * Turns the settings into high-repair filter targets for one sample rate, and sizes or clears the
 * removed-signal monitor's delay rings, which prepare must allocate before process writes into
 * them.
 */
#include "air/AirHighRepair.h"

#include <algorithm>

namespace
{
enum HighRepairPreset : std::int32_t
{
    sunoSafe = 0,
    sunoStrong = 1,
    onlyUltrasonic = 2,
};
} // namespace

AirHighRepairTargets computeHighRepairTargets (const AirSettings& s, double fs) noexcept
{
    const double nyquist = fs / 2.0;
    const double amount = s.highRepair ? s.highRepairAmount : 0.0;

    AirHighRepairTargets t;
    // Each frequency is held between a floor and a margin below Nyquist: at 44.1 kHz a shimmer
    // setting of 24000 Hz becomes 22050 - 500 = 21550 Hz.
    t.shelfFreq = std::max (4000.0, std::min (s.shelfFreq, nyquist - 800.0));
    t.shimmerFreq = std::max (6000.0, std::min (s.shimFreq, nyquist - 500.0));

    // The ultrasonic-only preset zeroes both gains but keeps the low-pass; every preset except the
    // strong one gets shimmer Q 18, so band-pass Q is 0.72 × 18 = 12.96, or 17.28 for strong.
    const bool ultrasonicOnly = s.highRepairPreset == onlyUltrasonic;
    t.shelfGainDb = ultrasonicOnly ? 0.0 : amount * s.shelfDepth;
    t.shimmerGainDb = ultrasonicOnly ? 0.0 : amount * s.shimDepth;
    t.shimmerQ = s.highRepairPreset == sunoStrong ? 24.0 : 18.0;

    if (s.highRepair)
    {
        t.lowPassFreq = std::max (1000.0, std::min (s.smoothFreq, nyquist - 120.0));
        t.lowPassQ1 = 0.5412;
        t.lowPassQ2 = 1.3066;
    }
    else
    {
        t.lowPassFreq = std::max (1000.0, nyquist - 80.0);
        t.lowPassQ1 = 0.5;
        t.lowPassQ2 = 0.5;
    }

    t.removedHighPassFreq = t.shelfFreq;
    t.shimmerBandPassFreq = t.shimmerFreq;
    t.shimmerBandPassQ = std::max (8.0, 0.72 * t.shimmerQ);
    return t;
}

void AirRemovedMonitor::prepare (std::int32_t lookahead, std::int32_t baseDelay)
{
    for (auto& ring : rings)
        ring.assign ((size_t) (lookahead + baseDelay + 4097), 0.0f);
    writeIndex = 0;
}

// Keeps the ring sizes and only zeroes their contents.
void AirRemovedMonitor::reset() noexcept
{
    for (auto& ring : rings)
        std::fill (ring.begin(), ring.end(), 0.0f);
    writeIndex = 0;
}
