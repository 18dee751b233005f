#include "modules/post/VolMatchMeter.h"

#include "dsp/CpuClones.h"
#include "dsp/Gain.h"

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

// What the per-sample steps of one block take as fixed.
struct GateSettings
{
    double fs, elapsed, a400, aT, absoluteGatePower, relativeGateFactor;
    double outMsBefore; // the output's mean square before this block's output
    bool pastFirstGate;
};

// The input side of sample i with K-weighted power p: whether it passed the gate. Both gates
// are compared in the power domain: the same decisions as on the loudness scale.
inline bool gateInputStep (VolMatchMeter::Gate& g, const GateSettings& s, int i, double p) noexcept
{
    g.inMs += (p - g.inMs) * (1.0 - s.a400);

    const double level = std::max (g.inMs, loudnessPowerFloor);
    // The sample's time is only needed until the gate's first half second is over.
    if ((s.pastFirstGate || (double) i / s.fs + s.elapsed > firstGateSeconds) && level > s.absoluteGatePower)
    {
        if (!g.open)
        {
            const double t = (double) i / s.fs + s.elapsed;
            // Both sides start from their own running level, so the two integrals are comparable
            // from the first gated sample (an output integral starting at 0 took some 17 s to
            // reach a 3 dB correction that should come 3.5 s after opening).
            g.inGated = g.inMs;
            g.outGated = s.outMsBefore;
            g.open = true;
            g.openTime = t;
            return true;
        }
        if (level > std::max (g.inGated, loudnessPowerFloor) * s.relativeGateFactor)
        {
            g.inGated += (g.inMs - g.inGated) * (1.0 - (g.inMs > g.inGated ? s.a400 : s.aT));
            return true;
        }
    }
    return false;
}

// The output side of a sample with K-weighted power p, integrated where the input passed.
inline void gateOutputStep (VolMatchMeter::Gate& g, const GateSettings& s, double p, bool passed) noexcept
{
    g.outMs += (p - g.outMs) * (1.0 - s.a400);
    if (passed)
        g.outGated += (g.outMs - g.outGated) * (1.0 - (g.outMs > g.outGated ? s.a400 : s.aT));
}

// Both sides of a block in one loop, the input's left and right in lanes 0 and 1 of the
// filters' vector, the output's in 2 and 3 (one register where the processor has them), without
// a check per sample: false when a power was not finite. A power that is not finite leaves its
// side's mean square so for good, so one look at both after the loop finds it.
ORVEL_CPU_CLONES
bool measureSidesUnchecked (const KWeightingFilter& kWeighting, KWeightingFilter::QuadState& state,
                            VolMatchMeter::Gate& g, const GateSettings& s, const float* inLeft, const float* inRight,
                            const float* outLeft, const float* outRight, std::uint8_t* flags, int numSamples) noexcept
{
    using MeterQuad = KWeightingFilter::Quad;

    // Local copies: a store through the flags' byte pointer could alias anything, which would
    // send every state through memory once per sample.
    const auto filter = kWeighting;
    const auto settings = s;
    auto filterState = state;
    auto gate = g;
    for (int i = 0; i < numSamples; ++i)
    {
        const MeterQuad x{ inLeft[i], inRight[i], outLeft[i], outRight[i] };
        MeterQuad y;
        filter.processLanesUnchecked (filterState, x, y);
        // Each side's y[0] * y[0] + y[1] * y[1], the squares summed in one step for both.
        const MeterQuad squares = y * y;
        const MeterQuad powers = squares + MeterQuad{ squares[1], squares[0], squares[3], squares[2] };
        const bool passed = gateInputStep (gate, settings, i, powers[0]);
        flags[i] = passed ? 1 : 0;
        gateOutputStep (gate, settings, powers[2], passed);
    }
    state = filterState;
    g = gate;
    return std::isfinite (gate.inMs) && std::isfinite (gate.outMs);
}
} // namespace

void VolMatchMeter::prepare (double newSampleRate, int maximumBlockLength)
{
    sampleRate = (std::isfinite (newSampleRate) && newSampleRate > 0.0) ? newSampleRate : 48000.0;
    const size_t capacity = std::max (2 * (size_t) std::max (1, maximumBlockLength), (size_t) minimumGateFlagCapacity);
    gateFlags.assign (capacity, 0);
    for (auto& held : heldInput)
        held.assign (capacity, 0.0f);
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
    gate = {};
    elapsed = 0.0;
    inputHeld = false;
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
    const GateSettings settings{
        fs, elapsed, a400, aT, absoluteGatePower, relativeGateFactor, gate.outMs, elapsed > firstGateSeconds
    };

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
            const bool passed = gateInputStep (gate, settings, i, p);
            if (i < gateFlagCount)
                gateFlags[(size_t) i] = passed ? 1 : 0;
        }
        return allFinite && KWeightingFilter::isFinite (states[0]);
    };

    const auto filterBefore = states[0];
    const auto gateBefore = gate;
    if (!run (std::false_type{}))
    {
        states[0] = filterBefore;
        gate = gateBefore;
        run (std::true_type{});
    }
}

void VolMatchMeter::measureInput (const juce::AudioBuffer<float>& buffer) noexcept
{
    measureInput (buffer.getArrayOfReadPointers(), buffer.getNumChannels(), buffer.getNumSamples());
}

void VolMatchMeter::holdInput (const float* const* channels, int numChannels, int numSamples) noexcept
{
    measureHeldInput(); // a block held and never followed by its output is not lost
    if (channels == nullptr || numChannels <= 0 || numSamples <= 0 || (size_t) numSamples > heldInput[0].size())
    {
        measureInput (channels, numChannels, numSamples);
        return;
    }

    heldChannels = std::min (numChannels, 2);
    heldSamples = numSamples;
    for (int ch = 0; ch < heldChannels; ++ch)
        std::copy (channels[ch], channels[ch] + numSamples, heldInput[(size_t) ch].data());
    inputHeld = true;
}

void VolMatchMeter::holdInput (const juce::AudioBuffer<float>& buffer) noexcept
{
    holdInput (buffer.getArrayOfReadPointers(), buffer.getNumChannels(), buffer.getNumSamples());
}

void VolMatchMeter::measureHeldInput() noexcept
{
    if (!inputHeld)
        return;
    inputHeld = false;
    const float* held[] = { heldInput[0].data(), heldInput[1].data() };
    measureInput (held, heldChannels, heldSamples);
}

// The held input and the output in one loop, their filters side by side; false, with every
// figure as it was, when a power or a state was not finite, for the checked runs to take over.
bool VolMatchMeter::measureHeldInputWithOutputUnchecked (const float* left, const float* right, int numSamples,
                                                         double a400, double aT) noexcept
{
    if (!inputHeld || numSamples != heldSamples)
        return false;

    const float* inLeft = heldInput[0].data();
    const float* inRight = heldChannels > 1 ? heldInput[1].data() : inLeft;
    gateFlagCount = numSamples; // the copy is no larger than the flags

    const GateSettings settings{
        sampleRate, elapsed, a400, aT, absoluteGatePower, relativeGateFactor, gate.outMs, elapsed > firstGateSeconds
    };
    const auto gateBefore = gate;
    auto quad = KWeightingFilter::joinPairs (states[0], states[1]);
    const bool allFinite = measureSidesUnchecked (kWeighting, quad, gate, settings, inLeft, inRight, left, right,
                                                  gateFlags.data(), numSamples);
    KWeightingFilter::PairState inState, outState;
    KWeightingFilter::splitQuad (quad, inState, outState);
    if (!allFinite || !KWeightingFilter::isFinite (inState) || !KWeightingFilter::isFinite (outState))
    {
        gate = gateBefore;
        return false;
    }

    states[0] = inState;
    states[1] = outState;
    inputHeld = false;
    return true;
}

// The output's measurement, unchecked and then checked only if something in the block was not
// finite (as for the input).
void VolMatchMeter::measureOutput (const float* left, const float* right, int numSamples, double a400,
                                   double aT) noexcept
{
    const GateSettings settings{
        sampleRate, elapsed, a400, aT, absoluteGatePower, relativeGateFactor, gate.outMs, elapsed > firstGateSeconds
    };
    const int flagged = std::min (numSamples, gateFlagCount);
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
            gateOutputStep (gate, settings, p, i < flagged && gateFlags[(size_t) i] != 0);
        }
        return allFinite && KWeightingFilter::isFinite (states[1]);
    };

    const auto filterBefore = states[1];
    const auto gateBefore = gate;
    if (!measure (std::false_type{}))
    {
        states[1] = filterBefore;
        gate = gateBefore;
        measure (std::true_type{});
    }
}

void VolMatchMeter::processOutput (float* const* channels, int numChannels, int numSamples, bool volMatchOn,
                                   bool bypassed) noexcept
{
    if (channels == nullptr || numChannels <= 0 || numSamples <= 0 || bypassed)
        measureHeldInput();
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

    const float target = (volMatchOn && correctionDb > -100.0f) ? dbToGainPow (correctionDb) : volMatchOn ? 0.0f : 1.0f;
    if (coefficientsRate != sampleRate)
        updateCoefficients();
    const double aT = slowCoefficientAt (elapsed);
    const double a400 = fastCoefficient;
    const float a50 = gainCoefficient;

    float* left = channels[0];
    float* right = numChannels > 1 ? channels[1] : nullptr;

    // The measurement first, then the gain, which does not depend on it. A gain at its target
    // stays there, so a steady gain is a plain multiplication and a steady 1 nothing.
    if (!measureHeldInputWithOutputUnchecked (left, right != nullptr ? right : left, numSamples, a400, aT))
    {
        measureHeldInput();
        measureOutput (left, right, numSamples, a400, aT);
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
    if (gate.open && elapsed - gate.openTime > correctionDelaySeconds)
        correctionDb = (float) std::min (0.0, powerToLoudness (gate.inGated) - powerToLoudness (gate.outGated));
}

void VolMatchMeter::processOutput (juce::AudioBuffer<float>& buffer, bool volMatchOn, bool bypassed) noexcept
{
    processOutput (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), buffer.getNumSamples(), volMatchOn,
                   bypassed);
}

double VolMatchMeter::getInputLoudness() const noexcept { return powerToLoudness (gate.inGated); }
double VolMatchMeter::getOutputLoudness() const noexcept { return powerToLoudness (gate.outGated); }
