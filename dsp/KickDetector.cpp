#include "dsp/KickDetector.h"

#include "dsp/OnePole.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double twoPi = 6.283185307179586476925286766559;

// A filter corner outside 0..Nyquist (or not a number) would make the one-pole unstable.
double safeCorner (float hz, double fs) { return std::isfinite (hz) ? std::clamp ((double) hz, 0.0, 0.5 * fs) : 0.0; }
} // namespace

void KickDetector::prepare (double newSampleRate)
{
    sampleRate = (std::isfinite (newSampleRate) && newSampleRate > 0.0) ? newSampleRate : 48000.0;

    fastAttack = (float) onePoleDecay (sampleRate * 0.001);
    fastRelease = (float) onePoleDecay (sampleRate * 0.015);
    slowAttack = (float) onePoleDecay (sampleRate * 0.05);
    slowRelease = (float) onePoleDecay (sampleRate * 0.15);

    updateCoefficients();
    reset();
}

void KickDetector::reset() noexcept
{
    detectState = 0.0f;
    loCutState = 0.0f;
    fastEnv = 0.0f;
    slowEnv = 0.0f;
    wasHit = false;
}

void KickDetector::setParameters (float newThresholdDb, float newDetectFreqHz, float newLoCutHz)
{
    if (newThresholdDb == thresholdDb && newDetectFreqHz == detectFreqHz && newLoCutHz == loCutHz)
        return;

    thresholdDb = newThresholdDb;
    detectFreqHz = newDetectFreqHz;
    loCutHz = newLoCutHz;
    updateCoefficients();
}

void KickDetector::updateCoefficients() noexcept
{
    threshold = thresholdDb <= -100.0f ? 0.0f : (float) std::pow (10.0, thresholdDb / 20.0);

    detectCoef = (float) std::exp (-twoPi * safeCorner (detectFreqHz, sampleRate) / sampleRate);
    detectGain = 1.0f - detectCoef;

    loCutOn = loCutHz > 20.5f;
    loCutCoef = (float) std::exp (-twoPi * safeCorner (loCutHz, sampleRate) / sampleRate);
    loCutGain = 1.0f - loCutCoef;
}
