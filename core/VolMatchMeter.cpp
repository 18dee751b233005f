#include "core/VolMatchMeter.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace
{
constexpr double absoluteGateLoudness = -70.0;
constexpr double relativeGateDb = -10.0;
constexpr double firstGateSeconds = 0.5;
constexpr double correctionDelaySeconds = 3.5;

// The slow integrator follows the elapsed time, between 0.4 s and 8 s.
float slowCoefficient (double elapsedSeconds, double fs) noexcept
{
    const double seconds = std::max (std::clamp (elapsedSeconds, 0.4, 8.0), 1.0e-5);
    return (float) std::exp (-1.0 / (seconds * fs));
}
} // namespace

void VolMatchMeter::prepare (double newSampleRate, int maximumBlockLength)
{
    sampleRate = (std::isfinite (newSampleRate) && newSampleRate > 0.0) ? newSampleRate : 48000.0;
    const size_t capacity = std::max (2 * (size_t) std::max (1, maximumBlockLength), (size_t) minimumGateFlagCapacity);
    gateFlags.assign (capacity, 0);
    kWeighting.design (sampleRate);
    updateCoefficients();
    reset();
}

void VolMatchMeter::updateCoefficients() noexcept
{
    const double fs = sampleRate;
    coefficientsRate = fs;
    fastCoefficient = (double) (float) std::exp (-1.0 / (0.4 * fs));
    gainCoefficient = (float) std::exp (-1.0 / (0.05 * fs));
    shortestSlowCoefficient = (double) slowCoefficient (0.0, fs);
    longestSlowCoefficient = (double) slowCoefficient (8.0, fs);
    absoluteGatePower = loudnessToPower (absoluteGateLoudness);
    relativeGateFactor = std::pow (10.0, relativeGateDb / 10.0);
}

// The slow integrator's coefficient at the elapsed time: fixed outside 0.4 .. 8 s.
double VolMatchMeter::slowCoefficientAt (double elapsedSeconds) const noexcept
{
    if (elapsedSeconds <= 0.4)
        return shortestSlowCoefficient;
    if (elapsedSeconds >= 8.0)
        return longestSlowCoefficient;
    return (double) slowCoefficient (elapsedSeconds, sampleRate);
}

void VolMatchMeter::reset() noexcept
{
    states = {};
    gain = 1.0f;
    inMs = outMs = inGated = outGated = elapsed = gateOpenTime = 0.0;
    gateOpen = false;
    correctionDb = 0.0f;
    gateFlagCount = 0;
}

double VolMatchMeter::measurePower (int side, float left, float right) noexcept
{
    const auto y =
        kWeighting.processPair (states[(size_t) std::clamp (side, 0, 1)], KWeightingFilter::Pair{ left, right });
    const double power = y[0] * y[0] + y[1] * y[1];
    return std::isfinite (power) ? power : 0.0;
}

void VolMatchMeter::measureInput (const float* const* channels, int numChannels, int numSamples) noexcept
{
    gateFlagCount = std::clamp (numSamples, 0, (int) gateFlags.size());
    std::fill (gateFlags.begin(), gateFlags.begin() + gateFlagCount, (std::uint8_t) 0);

    if (channels == nullptr || numChannels <= 0 || numSamples <= 0)
        return;

    const float* left = channels[0];
    const float* right = numChannels > 1 ? channels[1] : channels[0];
    if (coefficientsRate != sampleRate)
        updateCoefficients();
    const double fs = sampleRate;
    const double a400 = fastCoefficient;
    const double aT = slowCoefficientAt (elapsed);

    const bool pastFirstGate = elapsed > firstGateSeconds;

    // Both gates are compared in the power domain: the same decisions as on the loudness scale.
    // The block runs first without the filter's check per sample. When every power came out
    // finite and the states end finite, no state was cleared and the figures are those of the
    // checked run; otherwise the block runs again, checked, from where it began.
    const auto run = [&] (auto checkedRun)
    {
        constexpr bool checked = decltype (checkedRun)::value;
        bool allFinite = true;
        for (int i = 0; i < numSamples; ++i)
        {
            double p;
            if constexpr (checked)
            {
                p = measurePower (0, left[i], right[i]);
            }
            else
            {
                const auto y = kWeighting.processPairUnchecked (states[0], KWeightingFilter::Pair{ left[i], right[i] });
                p = y[0] * y[0] + y[1] * y[1];
                allFinite &= std::isfinite (p);
            }
            inMs += (p - inMs) * (1.0 - a400);

            const double level = std::max (inMs, loudnessPowerFloor);
            bool passed = false;
            // The sample's time is only needed until the gate's first half second is over.
            if ((pastFirstGate || (double) i / fs + elapsed > firstGateSeconds) && level > absoluteGatePower)
            {
                if (!gateOpen)
                {
                    const double t = (double) i / fs + elapsed;
                    // Both sides start from their own running level, so the two integrals are
                    // comparable from the first gated sample (an output integral starting at 0 took
                    // some 17 s to reach a 3 dB correction that should come 3.5 s after opening).
                    inGated = inMs;
                    outGated = outMs;
                    gateOpen = true;
                    gateOpenTime = t;
                    passed = true;
                }
                else if (level > std::max (inGated, loudnessPowerFloor) * relativeGateFactor)
                {
                    inGated += (inMs - inGated) * (1.0 - (inMs > inGated ? a400 : aT));
                    passed = true;
                }
            }

            if (i < gateFlagCount)
                gateFlags[(size_t) i] = passed ? 1 : 0;
        }
        return allFinite && KWeightingFilter::isFinite (states[0]);
    };

    const auto filterBefore = states[0];
    const double inMsBefore = inMs, inGatedBefore = inGated, outGatedBefore = outGated;
    const double gateOpenTimeBefore = gateOpenTime;
    const bool gateOpenBefore = gateOpen;
    if (!run (std::false_type{}))
    {
        states[0] = filterBefore;
        inMs = inMsBefore;
        inGated = inGatedBefore;
        outGated = outGatedBefore;
        gateOpenTime = gateOpenTimeBefore;
        gateOpen = gateOpenBefore;
        run (std::true_type{});
    }
}

void VolMatchMeter::measureInput (const juce::AudioBuffer<float>& buffer) noexcept
{
    measureInput (buffer.getArrayOfReadPointers(), buffer.getNumChannels(), buffer.getNumSamples());
}

void VolMatchMeter::processOutput (float* const* channels, int numChannels, int numSamples, bool volMatchOn,
                                   bool bypassed) noexcept
{
    if (channels == nullptr || numChannels <= 0 || numSamples <= 0)
        return;

    const double fs = sampleRate;
    const double blockSeconds = (double) numSamples / fs;

    if (bypassed)
    {
        elapsed += blockSeconds;
        gain = 1.0f;
        return;
    }

    const float target = (volMatchOn && correctionDb > -100.0f) ? std::pow (10.0f, correctionDb / 20.0f)
                         : volMatchOn                           ? 0.0f
                                                                : 1.0f;
    if (coefficientsRate != sampleRate)
        updateCoefficients();
    const double aT = slowCoefficientAt (elapsed);
    const double a400 = fastCoefficient;
    const float a50 = gainCoefficient;

    float* left = channels[0];
    float* right = numChannels > 1 ? channels[1] : nullptr;
    const int flagged = std::min (numSamples, gateFlagCount);

    // The measurement first, unchecked and then checked only if something in the block was not
    // finite (as for the input), then the gain, which does not depend on it. A gain at its
    // target stays there, so a steady gain is a plain multiplication and a steady 1 nothing.
    const auto measure = [&] (auto checkedRun)
    {
        constexpr bool checked = decltype (checkedRun)::value;
        bool allFinite = true;
        for (int i = 0; i < numSamples; ++i)
        {
            const float l = left[i], r = right != nullptr ? right[i] : left[i];
            double p;
            if constexpr (checked)
            {
                p = measurePower (1, l, r);
            }
            else
            {
                const auto y = kWeighting.processPairUnchecked (states[1], KWeightingFilter::Pair{ l, r });
                p = y[0] * y[0] + y[1] * y[1];
                allFinite &= std::isfinite (p);
            }
            outMs += (p - outMs) * (1.0 - a400);
            if (i < flagged && gateFlags[(size_t) i] != 0)
                outGated += (outMs - outGated) * (1.0 - (outMs > outGated ? a400 : aT));
        }
        return allFinite && KWeightingFilter::isFinite (states[1]);
    };

    const auto filterBefore = states[1];
    const double outMsBefore = outMs, outGatedBefore = outGated;
    if (!measure (std::false_type{}))
    {
        states[1] = filterBefore;
        outMs = outMsBefore;
        outGated = outGatedBefore;
        measure (std::true_type{});
    }

    if (gain == target)
    {
        if (gain != 1.0f)
            for (int i = 0; i < numSamples; ++i)
            {
                left[i] *= gain;
                if (right != nullptr)
                    right[i] *= gain;
            }
    }
    else
    {
        for (int i = 0; i < numSamples; ++i)
        {
            gain += (target - gain) * (1.0f - a50);
            left[i] *= gain;
            if (right != nullptr)
                right[i] *= gain;
        }
    }

    elapsed += blockSeconds;
    if (gateOpen && elapsed - gateOpenTime > correctionDelaySeconds)
        correctionDb = (float) std::min (0.0, powerToLoudness (inGated) - powerToLoudness (outGated));
}

void VolMatchMeter::processOutput (juce::AudioBuffer<float>& buffer, bool volMatchOn, bool bypassed) noexcept
{
    processOutput (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), buffer.getNumSamples(), volMatchOn,
                   bypassed);
}

double VolMatchMeter::getInputLoudness() const noexcept { return powerToLoudness (inGated); }
double VolMatchMeter::getOutputLoudness() const noexcept { return powerToLoudness (outGated); }
