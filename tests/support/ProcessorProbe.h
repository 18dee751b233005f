#pragma once

#include "core/PlenwickAudioProcessor.h"

// Read access to the members the block loop drives, for tests that check what a block handed
// to them.
struct PlenwickAudioProcessorProbe
{
    PlenwickAudioProcessor& p;

    const MatchEq& matchMain() const { return p.matchEqMain; }
    const MatchEq& matchSide() const { return p.matchEqSide; }
    const TransStftEngine& trans() const { return p.transStft; }
    const Maximizer& maximizer() const { return p.maximizer; }
    const AirRepair& air() const { return p.airRepair; }
    const ReverseVerb& reverse() const { return p.reverseVerb; }
    const MsBalance& ms() const { return p.msBalance; }
    const GlueComp& glue() const { return p.glueComp; }
    const SweepEngine& sweep() const { return p.sweepEngine; }
    const ResonanceCutter& reso() const { return p.resonanceCutter; }
    bool transLimiterOn() const { return p.transLimiterRan; }
    const BandEq21& bandEq() const { return p.bandEq; }

    // The learned curves as LEARN or a restore would leave them, under their lock.
    void setResonanceSpectra (std::vector<float> spectrumDb, std::vector<float> trendDb,
                              std::vector<float> sideTrendDb = {})
    {
        const juce::ScopedLock lock (p.resonanceSpectraLock);
        p.resonanceSpectra.resSpectrumDb = std::move (spectrumDb);
        p.resonanceSpectra.resTrendDb = std::move (trendDb);
        p.resonanceSpectra.resSideTrendDb = std::move (sideTrendDb);
    }

    // A remembered VIBE amount as the listener or a restore would write it, under its lock.
    void setVibeAmountMemory (size_t preset, float amount)
    {
        const juce::ScopedLock lock (p.vibeAmountsLock);
        p.vibePresetAmounts.at (preset) = amount;
    }

    void setMatchBandGain (int band, float mainDb, float sideDb)
    {
        p.matchBandGains.mainDb[(size_t) band].store (mainDb);
        p.matchBandGains.sideDb[(size_t) band].store (sideDb);
    }
};
