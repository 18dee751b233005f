/*
 * Computes the dormant kick-swept filter's one-pole coefficients for a sample rate and zeroes its
 * per-channel and detector state. reset zeroes the same state without allocating.
 */
#include "modules/dormant/PunchFilter.h"

#include "dsp/PiConstants.h"

#include <cmath>

void PunchFilter::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    channels = std::max (1, (int) spec.numChannels);
    channelState.assign ((size_t) channels, { 0.0f, 0.0f });

    const double times[] = { 0.001, 0.015, 0.050, 0.150 };
    for (size_t i = 0; i < envelopeCoefficients.size(); ++i)
        envelopeCoefficients[i] = (float) std::exp (-1.0 / (times[i] * sampleRate));

    // One-pole pairs: a coefficient of exp(-2π f / rate) with a gain of one minus it, so DC passes
    // at unity.
    detectLowPass = (float) std::exp (-twoPi * detectFrequencyHz / sampleRate);
    detectLowPassGain = 1.0f - detectLowPass;
    detectLowCut = (float) std::exp (-twoPi * detectLowCutHz / sampleRate);
    detectLowCutGain = 1.0f - detectLowCut;

    // Attack is floored at 0.1 ms and release at 1 ms, so neither time constant reaches zero.
    attackCoefficient = (float) std::exp (-1.0 / (std::max (attackMs, 0.1f) * sampleRate / 1000.0));
    releaseCoefficient = (float) std::exp (-1.0 / (std::max (releaseMs, 1.0f) * sampleRate / 1000.0));

    detectorState.fill (0.0f);
}

void PunchFilter::reset() noexcept
{
    for (auto& s : channelState)
        s = { 0.0f, 0.0f };
    detectorState.fill (0.0f);
}
