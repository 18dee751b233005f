#pragma once

#include <cmath>

// Kick-drum onset detector: isolates the low end, follows it with a fast and a slow envelope
// and reports a hit while the fast envelope is above the threshold and well above the slow
// one. Used one sample at a time by the input kick light, the Haas pump, REVERSE and M/S.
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

    double getSampleRate() const noexcept { return sampleRate; }
    float getThresholdDb() const noexcept { return thresholdDb; }
    float getDetectFreqHz() const noexcept { return detectFreqHz; }
    float getLoCutHz() const noexcept { return loCutHz; }
    float getThreshold() const noexcept { return threshold; } // linear
    bool isLowCutOn() const noexcept { return loCutOn; }
    float getFastEnvelope() const noexcept { return fastEnv; }
    float getSlowEnvelope() const noexcept { return slowEnv; }

private:
    void updateCoefficients() noexcept;

    double sampleRate = 48000.0;
    float thresholdDb = -18.0f, detectFreqHz = 100.0f, loCutHz = 20.0f;
    float threshold = 0.2f;
    float detectCoef = 0.0f, detectGain = 1.0f;
    float loCutCoef = 0.0f, loCutGain = 1.0f;
    bool loCutOn = false;
    float fastAttack = 0.0f, fastRelease = 0.0f, slowAttack = 0.0f, slowRelease = 0.0f;
    float detectState = 0.0f, loCutState = 0.0f, fastEnv = 0.0f, slowEnv = 0.0f;
    bool wasHit = false;
};

// Inline: every caller runs it once per sample.
inline KickDetector::Result KickDetector::processSample (float x) noexcept
{
    // A non-finite sample would poison every state for good.
    if (!(std::abs (x) <= 3.0e38f))
        x = 0.0f;

    if (loCutOn)
    {
        loCutState = loCutState * loCutCoef + x * loCutGain;
        x -= loCutState;
    }

    detectState = detectState * detectCoef + x * detectGain;
    const float v = std::abs (detectState);

    const float cf = v > fastEnv ? fastAttack : fastRelease;
    fastEnv = (1.0f - cf) * v + cf * fastEnv;

    const float cs = v > slowEnv ? slowAttack : slowRelease;
    slowEnv = (1.0f - cs) * v + cs * slowEnv;

    Result r;
    r.hit = fastEnv > threshold && fastEnv > 1.8f * slowEnv;
    r.risingEdge = r.hit && !wasHit;
    wasHit = r.hit;
    return r;
}
