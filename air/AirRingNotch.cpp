/*
 * Writes the ring notch's glide targets from two places. setRingNotchTargets runs every block and
 * sets the frequency, plus depth and Q unless they adapt, with 12 ms glides; aimRingNotch runs
 * from the band tracker and sets only the adapting ones with 150 ms glides.
 */
#include "air/AirRingNotch.h"

#include "air/AirRingTracker.h"

#include <initializer_list>

void setRingNotchTargets (AirNotchSection& first, AirNotchSection& second, const AirSettings& s) noexcept
{
    constexpr double glideSeconds = 0.012;
    for (auto* section : { &first, &second })
    {
        section->targetFreq = s.cutFreq;
        section->tauFreq = glideSeconds;
    }

    if (!s.adaptDepth)
    {
        // With cascade a cut of -12 dB becomes -6 dB in each section.
        first.targetGainDb = s.cascade ? s.cutDepth / 2.0 : s.cutDepth;
        second.targetGainDb = s.cascade ? s.cutDepth / 2.0 : 0.0;
        first.tauGain = second.tauGain = glideSeconds;
    }

    if (!s.adaptQ)
    {
        first.targetQ = second.targetQ = s.cutQ;
        first.tauQ = second.tauQ = glideSeconds;
    }
}

void aimRingNotch (AirNotchSection& first, AirNotchSection& second, const AirTrackerResult& result, bool adaptDepth,
                   bool adaptQ) noexcept
{
    constexpr double glideSeconds = 0.15;
    if (adaptDepth)
    {
        first.targetGainDb = result.depth1Db;
        second.targetGainDb = result.depth2Db;
        first.tauGain = second.tauGain = glideSeconds;
    }

    if (adaptQ)
    {
        first.targetQ = second.targetQ = result.q;
        first.tauQ = second.tauQ = glideSeconds;
    }
}
