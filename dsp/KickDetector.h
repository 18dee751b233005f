#pragma once

#include "dsp/Lanes.h"

#include <cmath>

// Kick-drum onset detector: isolates the low end, follows it with a fast and a slow envelope
// and reports a hit while the fast envelope is above the threshold and well above the slow
// one. Used a block at a time by the input kick light, one sample at a time by the Haas pump,
// REVERSE and M/S.
class KickDetector
{
public:
    struct Result
    {
        bool hit = false;
        bool risingEdge = false; // first sample of a hit
    };

    KickDetector() = default;

    // Stores the rate, derives every coefficient and clears the envelopes and the latch.
    void prepare (double sampleRate);

    // Clears the envelopes and the latch; settings and coefficients stay.
    void reset() noexcept;

    // Recomputes the coefficients only when one of the three values changed (exact compare),
    // keeping the envelopes running.
    void setParameters (float thresholdDb, float detectFreqHz, float loCutHz);

    Result processSample (float x) noexcept;

    // A block of the mix of the first two channels (their sum over their count; silence without
    // a channel), as processSample takes it sample by sample; returns how many hits began.
    int countRisingEdges (const float* const* channels, int numChannels, int numSamples) noexcept;

    double getSampleRate() const noexcept { return sampleRate; }
    float getThresholdDb() const noexcept { return thresholdDb; }
    float getDetectFreqHz() const noexcept { return detectFreqHz; }
    float getLoCutHz() const noexcept { return loCutHz; }
    float getThreshold() const noexcept { return threshold; } // linear
    bool isLowCutOn() const noexcept { return loCutOn; }
    float getFastEnvelope() const noexcept { return running.envelopes[fastLane]; }
    float getSlowEnvelope() const noexcept { return running.envelopes[slowLane]; }

private:
    void updateCoefficients() noexcept;

    double sampleRate = 48000.0;
    float thresholdDb = -18.0f, detectFreqHz = 100.0f, loCutHz = 20.0f;
    float threshold = 0.2f;
    float detectCoef = 0.0f, detectGain = 1.0f;
    float loCutCoef = 0.0f, loCutGain = 1.0f;
    bool loCutOn = false;

    // The fast and the slow envelope follow the same rule with their own times, so they run in
    // two lanes of one vector (the other lanes stay 0); each lane does the scalar sums.
    static constexpr int fastLane = 0, slowLane = 1;
    lanes::Floats4 attack{}, release{}, oneMinusAttack{}, oneMinusRelease{};

    struct Running
    {
        float detect = 0.0f, loCut = 0.0f;
        lanes::Floats4 envelopes{};
        bool wasHit = false;
    };
    Running running;

    // One sample through the states s (the detector's own, or a copy kept in registers).
    Result step (Running& s, float x) const noexcept;
};

// Inline: every caller runs it once per sample.
inline KickDetector::Result KickDetector::step (Running& s, float x) const noexcept
{
    // A non-finite sample would poison every state for good.
    if (!(std::abs (x) <= 3.0e38f))
        x = 0.0f;

    if (loCutOn)
    {
        s.loCut = s.loCut * loCutCoef + x * loCutGain;
        x -= s.loCut;
    }

    s.detect = s.detect * detectCoef + x * detectGain;
    const float v = std::abs (s.detect);

    // Each envelope attacks while v is above it and releases otherwise: (1 - c) v + c env. Both
    // are worked out and one kept, so the choice does not wait on the comparison.
    const lanes::Floats4 level = lanes::Floats4{} + v;
    const auto rising = level > s.envelopes;
    const lanes::Floats4 attacked = oneMinusAttack * level + attack * s.envelopes;
    const lanes::Floats4 released = oneMinusRelease * level + release * s.envelopes;
    s.envelopes = rising ? attacked : released;

    const float fastEnv = s.envelopes[fastLane], slowEnv = s.envelopes[slowLane];
    Result r;
    r.hit = fastEnv > threshold && fastEnv > 1.8f * slowEnv;
    r.risingEdge = r.hit && !s.wasHit;
    s.wasHit = r.hit;
    return r;
}

inline KickDetector::Result KickDetector::processSample (float x) noexcept { return step (running, x); }
