/*
 * A per-sample kick-onset detector. prepare sets the envelope time constants and clears the state,
 * configure recomputes the filter coefficients and threshold, and processSample does the work one
 * sample at a time. Until prepare runs, every envelope coefficient is 0, so both envelopes equal
 * the level and no hit is reported.
 */
#pragma once

#include <cmath>

// Kick-drum onset detector: a low-passed (optionally low-cut) level followed by a fast and a
// slow envelope; a hit is the fast envelope above the threshold and well above the slow one.
class KickDetector
{
public:
    KickDetector() = default;

    void prepare (double newSampleRate)
    {
        // A rate of zero or below falls back to 48000 Hz.
        sampleRate = newSampleRate > 0.0 ? newSampleRate : 48000.0;
        // The coefficient is exp(-1 / (rate × seconds)); 1 ms at 48000 Hz gives exp(-1/48) ≈
        // 0.979.
        fastAttack = coefficientFor (0.001);
        fastRelease = coefficientFor (0.015);
        slowAttack = coefficientFor (0.05);
        slowRelease = coefficientFor (0.15);
        updateCoefficients();
        reset();
    }

    void reset()
    {
        detectState = loCutState = fastEnv = slowEnv = 0.0f;
        wasHit = false;
    }

    void configure (float newThresholdDb, float newDetectFreqHz, float newLoCutHz)
    {
        // Exact comparison, so calling this every block with the same values costs nothing.
        if (newThresholdDb == thresholdDb && newDetectFreqHz == detectFreqHz && newLoCutHz == loCutHz)
            return;

        thresholdDb = newThresholdDb;
        detectFreqHz = newDetectFreqHz;
        loCutHz = newLoCutHz;
        updateCoefficients();
    }

    // True on the first sample of a hit.
    bool processSample (float x)
    {
        if (loCutOn)
        {
            // Subtracting the one-pole low-pass from the input leaves a high-pass.
            loCutState = loCutState * loCutCoef + x * loCutGain;
            x -= loCutState;
        }

        detectState = detectState * detectCoef + x * detectGain;
        const float v = std::abs (detectState);
        const float cf = v > fastEnv ? fastAttack : fastRelease;
        fastEnv = (1.0f - cf) * v + cf * fastEnv;
        const float cs = v > slowEnv ? slowAttack : slowRelease;
        slowEnv = (1.0f - cs) * v + cs * slowEnv;

        const bool hit = fastEnv > threshold && fastEnv > 1.8f * slowEnv;
        // Only the rising edge counts, so a hit that lasts many samples reports once.
        const bool rising = hit && ! wasHit;
        wasHit = hit;
        return rising;
    }

private:
    float coefficientFor (double seconds) const { return (float) std::exp (-1.0 / (sampleRate * seconds)); }

    void updateCoefficients()
    {
        constexpr double twoPi = 6.283185307179586;
        // At -18 dB the threshold is 10^(-0.9) ≈ 0.126. At -100 dB or below it is 0, and only the
        // ratio test remains.
        threshold = thresholdDb > -100.0f ? std::pow (10.0f, thresholdDb / 20.0f) : 0.0f;
        detectCoef = (float) std::exp (-twoPi * detectFreqHz / sampleRate);
        detectGain = 1.0f - detectCoef;
        // At the 20 Hz default the low cut stays off; the half-hertz margin tolerates rounding.
        loCutOn = loCutHz > 20.5f;
        loCutCoef = (float) std::exp (-twoPi * loCutHz / sampleRate);
        loCutGain = 1.0f - loCutCoef;
    }

    double sampleRate = 48000.0;
    float thresholdDb = -18.0f, detectFreqHz = 100.0f, loCutHz = 20.0f;
    float threshold = 0.2f;
    float detectCoef = 0.0f, detectGain = 1.0f, loCutCoef = 0.0f, loCutGain = 1.0f;
    bool loCutOn = false;
    float fastAttack = 0.0f, fastRelease = 0.0f, slowAttack = 0.0f, slowRelease = 0.0f;
    float detectState = 0.0f, loCutState = 0.0f, fastEnv = 0.0f, slowEnv = 0.0f;
    bool wasHit = false;
};
