/*
 * Sets up and runs the kick detector. prepare derives the envelope coefficients from the rate,
 * then the filter and threshold coefficients, and clears the state; setParameters refreshes only
 * the latter. Until prepare runs, the envelope coefficients are all zero, so the envelopes stay at
 * 0 and no hit is reported.
 */
#include "dsp/KickDetector.h"

#include "dsp/CpuClones.h"
#include "dsp/Gain.h"
#include "dsp/OnePole.h"
#include "dsp/PiConstants.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace
{
// A filter corner outside 0..Nyquist (or not a number) would make the one-pole unstable.
double safeCorner (float hz, double fs) { return std::isfinite (hz) ? std::clamp ((double) hz, 0.0, 0.5 * fs) : 0.0; }
} // namespace

void KickDetector::prepare (double newSampleRate)
{
    // A rate that is not finite or not positive becomes 48 kHz, so every coefficient below stays
    // finite.
    sampleRate = (std::isfinite (newSampleRate) && newSampleRate > 0.0) ? newSampleRate : 48000.0;

    const auto fastAttack = (float) onePoleDecay (sampleRate * 0.001);
    const auto fastRelease = (float) onePoleDecay (sampleRate * 0.015);
    const auto slowAttack = (float) onePoleDecay (sampleRate * 0.05);
    const auto slowRelease = (float) onePoleDecay (sampleRate * 0.15);
    // Lane 0 holds the fast times and lane 1 the slow; lanes 2 and 3 are never read.
    attack = lanes::Floats4{ fastAttack, slowAttack, 0.0f, 0.0f };
    release = lanes::Floats4{ fastRelease, slowRelease, 0.0f, 0.0f };
    oneMinusAttack = 1.0f - attack;
    oneMinusRelease = 1.0f - release;

    // updateCoefficients reads sampleRate, so it must run after the rate is stored.
    updateCoefficients();
    reset();
}

void KickDetector::reset() noexcept { running = {}; }

ORVEL_CPU_CLONES
int KickDetector::countRisingEdges (const float* const* channels, int numChannels, int numSamples) noexcept
{
    auto s = running; // a copy the loop keeps in registers
    int edges = 0;
    // The channel count becomes a compile-time constant, so the mix loop unrolls. For example, two
    // channels at 0.4 and 0.2 give x = 0.3.
    const auto run = [&] (auto mixedChannels)
    {
        constexpr int mixed = decltype (mixedChannels)::value;
        for (int i = 0; i < numSamples; ++i)
        {
            float x = 0.0f;
            if constexpr (mixed > 0)
            {
                float sum = 0.0f;
                for (int c = 0; c < mixed; ++c)
                    sum += channels[c][i];
                x = sum / (float) mixed;
            }
            if (step (s, x).risingEdge)
                ++edges;
        }
    };

    // Without channels, silence still runs through, so the envelopes keep decaying.
    if (channels == nullptr || numChannels <= 0)
        run (std::integral_constant<int, 0>{});
    else if (numChannels == 1)
        run (std::integral_constant<int, 1>{});
    else
        run (std::integral_constant<int, 2>{});

    // Written back so the next block continues from here.
    running = s;
    return edges;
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
    // Levels at or below -100 dB give 0; -18 dB gives about 0.126.
    threshold = (float) dbToGainPow ((double) thresholdDb, -100.0);

    // For example, 100 Hz at 48 kHz gives about 0.9870.
    detectCoef = (float) std::exp (-twoPi * safeCorner (detectFreqHz, sampleRate) / sampleRate);
    detectGain = 1.0f - detectCoef;

    // Only above 20.5 Hz, so the default 20 Hz leaves the low cut off.
    loCutOn = loCutHz > 20.5f;
    loCutCoef = (float) std::exp (-twoPi * safeCorner (loCutHz, sampleRate) / sampleRate);
    loCutGain = 1.0f - loCutCoef;
}
