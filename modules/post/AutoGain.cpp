#include "modules/post/AutoGain.h"

#include "dsp/CpuClones.h"
#include "dsp/Gain.h"
#include "dsp/Lanes.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

namespace
{
// Gains at or below this level are silence.
constexpr float silentDb = -100.0f;

// A sample beyond +80 dBFS is no audio but a fault upstream; like a NaN it is left out of the
// statistics, which would otherwise take many seconds to forget it.
constexpr float maxPlausibleSample = 1.0e4f;

using Quad = KWeightingFilter::Quad;
using QuadState = KWeightingFilter::QuadState;

struct UncheckedRun
{
    double inSum = 0.0, outSum = 0.0;
    float inPeak = 0.0f, outPeak = 0.0f;
    bool anyImplausible = false;
};

// The four filters of a stereo block in the lanes of one vector (one register where the
// processor has them), without a check per sample: the left sums as the run goes, the right
// samples kept for their sums after, the peaks of all four. Every lane takes the single filter's
// sums and the single (float) rounding.
ORVEL_CPU_CLONES
UncheckedRun weighStereoUnchecked (const KWeightingFilter& kWeighting, QuadState& state, const float* const* input,
                                   const float* const* output, float* inRightWeighted, float* outRightWeighted,
                                   int numSamples) noexcept
{
    using Floats = lanes::Floats4;
    using FloatBits = lanes::Ints4;
    constexpr FloatBits magnitudeBits = FloatBits{} + 0x7fffffff;

    double inSum = 0.0, outSum = 0.0;
    Floats peaks{};
    FloatBits implausible{};
    for (int i = 0; i < numSamples; ++i)
    {
        const Quad x{ input[0][i], input[1][i], output[0][i], output[1][i] };
        Quad y;
        kWeighting.processLanesUnchecked (state, x, y);
        const Floats v = __builtin_convertvector(y, Floats);
        const Floats magnitude = (Floats) ((FloatBits) v & magnitudeBits);
        implausible |= ~(magnitude <= maxPlausibleSample); // also set for NaN
        peaks = peaks < magnitude ? magnitude : peaks;
        inRightWeighted[i] = v[1];
        outRightWeighted[i] = v[3];
        inSum += (double) v[0] * (double) v[0];
        outSum += (double) v[2] * (double) v[2];
    }

    UncheckedRun run;
    run.inSum = inSum;
    run.outSum = outSum;
    run.inPeak = std::max (peaks[0], peaks[1]);
    run.outPeak = std::max (peaks[2], peaks[3]);
    run.anyImplausible = (implausible[0] | implausible[1] | implausible[2] | implausible[3]) != 0;
    return run;
}
} // namespace

void AutoGain::prepare (const juce::dsp::ProcessSpec& spec)
{
    // A rate that is not a positive number leaves auto gain inactive (rate 0).
    sampleRate = (std::isfinite (spec.sampleRate) && spec.sampleRate > 0.0) ? spec.sampleRate : 0.0;
    if (sampleRate > 0.0)
        kWeighting.design (sampleRate);

    states = {};

    const int channels = juce::jmax (1, (int) spec.numChannels);
    const int samples = (int) juce::jmin (spec.maximumBlockSize, (juce::uint32) std::numeric_limits<int>::max());
    if (inputCopy.getNumChannels() != channels || inputCopy.getNumSamples() != samples)
        inputCopy.setSize (channels, samples);
    for (auto& scratch : weightedScratch)
        scratch.assign ((size_t) samples, 0.0f);
    coefficientsLength = 0;

    inputCopyClear = false; // a resized buffer is not known to be clear
    reset();
}

void AutoGain::reset() noexcept
{
    if (!inputCopyClear)
    {
        inputCopy.clear();
        inputCopyClear = true;
    }

    inMs = outMs = inPeak = outPeak = 0.0f;
    appliedGain = hasGain.load (std::memory_order_relaxed)
                      ? dbToGainPow (gainDb.load (std::memory_order_relaxed), silentDb)
                      : 1.0f;
    states = {};
}

void AutoGain::setPendingLearnedDb (float db) noexcept
{
    pendingLearnedDb.exchange (db);
    pendingLearned.exchange (true);
}

void AutoGain::captureInput (const float* const* channels, int numChannels, int numSamples) noexcept
{
    if (!enabled || channels == nullptr)
        return;

    // The copy is sized in prepare; a longer or wider block is cut to it rather than grown.
    const int copyChannels = std::min (numChannels, inputCopy.getNumChannels());
    const int copySamples = std::min (numSamples, inputCopy.getNumSamples());
    if (copyChannels <= 0 || copySamples <= 0)
        return;

    for (int ch = 0; ch < copyChannels; ++ch)
        std::copy (channels[ch], channels[ch] + copySamples, inputCopy.getWritePointer (ch));
    inputCopyClear = false;
}

void AutoGain::captureInput (const juce::AudioBuffer<float>& buffer) noexcept
{
    captureInput (buffer.getArrayOfReadPointers(), buffer.getNumChannels(), buffer.getNumSamples());
}

float AutoGain::levelDb (float meanSquare, float peak) noexcept
{
    const float rmsDb = std::max (gainToDb (std::sqrt (std::max (meanSquare, 1.0e-10f))), -100.0f);
    const float peakDb = std::max (gainToDb (std::max (peak, 1.0e-10f)), -100.0f);
    return 0.8f * rmsDb + 0.2f * peakDb;
}

float AutoGain::kWeight (int side, int channel, float x) noexcept
{
    if (channel < 0 || channel >= maxFilteredChannels)
        return x;

    auto& state = states[(size_t) (std::clamp (side, 0, 1) * maxFilteredChannels + channel)];
    return (float) kWeighting.process (state, (double) x);
}

void AutoGain::adoptPendingLearnedGain() noexcept
{
    if (!pendingLearned.exchange (false))
        return;

    // A restored value that is not a number would pass the clamp and multiply the audio by NaN.
    const float restored = pendingLearnedDb.load();
    if (!std::isfinite (restored))
        return;

    const float db = std::clamp (restored, -maxGainDb, maxGainDb);
    gainDb.store (db, std::memory_order_relaxed);
    hasGain.store (true, std::memory_order_relaxed);
    appliedGain = dbToGainPow (db, silentDb);
}

AutoGain::BlockStats AutoGain::measure (int side, const float* const* channels, int numChannels,
                                        int numSamples) noexcept
{
    double sum = 0.0;
    float peak = 0.0f;
    const auto add = [&sum, &peak] (float v)
    {
        if (!(std::abs (v) <= maxPlausibleSample)) // also true for NaN
            return false;
        sum += (double) v * (double) v;
        peak = std::max (peak, std::abs (v));
        return true;
    };

    for (int ch = 0; ch < numChannels; ++ch)
    {
        const float* x = channels[ch];
        if (!useKWeighting || ch >= maxFilteredChannels)
        {
            for (int i = 0; i < numSamples; ++i)
                add (x[i]);
            continue;
        }

        auto& state = states[(size_t) (std::clamp (side, 0, 1) * maxFilteredChannels + ch)];
        for (int i = 0; i < numSamples; ++i)
            if (!add ((float) kWeighting.process (state, (double) x[i])))
                state = {}; // nor may it ring on in the filter
    }

    const double count = (double) numChannels * (double) numSamples;
    BlockStats stats;
    stats.meanSquare = count > 0.0 ? (float) (sum / count) : 0.0f;
    stats.peak = peak;
    return stats;
}

void AutoGain::measureStereoPair (const float* const* input, const float* const* output, int numSamples,
                                  BlockStats& inStats, BlockStats& outStats) noexcept
{
    // Input left and right in one pair of lanes, output left and right in the other.
    using Pair = KWeightingFilter::Pair;
    KWeightingFilter::PairState inPair, outPair;
    inPair.setLane (0, states[0]);
    inPair.setLane (1, states[1]);
    outPair.setLane (0, states[(size_t) maxFilteredChannels]);
    outPair.setLane (1, states[(size_t) maxFilteredChannels + 1]);
    float* inRightWeighted = weightedScratch[0].data();
    float* outRightWeighted = weightedScratch[1].data();

    const auto plausible = [] (float v) { return std::abs (v) <= maxPlausibleSample; }; // false for NaN
    const auto weigh = [this] (KWeightingFilter::PairState& state, Pair x)
    {
        const auto y = kWeighting.processPair (state, x);
        const float v0 = (float) y[0], v1 = (float) y[1];
        // Nor may an implausible sample ring on in its filter. In float, as measure compares.
        const KWeightingFilter::LaneMask implausible = { std::abs (v0) <= maxPlausibleSample ? 0 : -1,
                                                         std::abs (v1) <= maxPlausibleSample ? 0 : -1 };
        if (implausible[0] | implausible[1])
            state.clearLanes (implausible);
        return std::pair<float, float> (v0, v1);
    };

    // Each sum adds its channels in the order measure takes them, left through the block, then
    // right: the left halves of both sums run in the filters' loop, the right halves together after.
    const auto add = [&plausible] (double& sum, float& peak, float v)
    {
        if (!plausible (v))
            return;
        sum += (double) v * (double) v;
        peak = std::max (peak, std::abs (v));
    };
    double inSum = 0.0, outSum = 0.0;
    float inBlockPeak = 0.0f, outBlockPeak = 0.0f;

    // First without a check per sample. A block in which every filtered sample is plausible and
    // the states end finite never cleared a state, so it gave what the checked loop gives; any
    // other block runs again through the checked loop from where it began.
    const auto inBefore = inPair, outBefore = outPair;
    auto quad = KWeightingFilter::joinPairs (inPair, outPair);
    const auto run =
        weighStereoUnchecked (kWeighting, quad, input, output, inRightWeighted, outRightWeighted, numSamples);
    KWeightingFilter::splitQuad (quad, inPair, outPair);
    inSum = run.inSum;
    outSum = run.outSum;
    inBlockPeak = run.inPeak;
    outBlockPeak = run.outPeak;

    const bool checked =
        run.anyImplausible || !KWeightingFilter::isFinite (inPair) || !KWeightingFilter::isFinite (outPair);
    if (checked)
    {
        inPair = inBefore;
        outPair = outBefore;
        inSum = outSum = 0.0;
        inBlockPeak = outBlockPeak = 0.0f;
        for (int i = 0; i < numSamples; ++i)
        {
            const auto [inLeft, inRight] = weigh (inPair, Pair{ input[0][i], input[1][i] });
            const auto [outLeft, outRight] = weigh (outPair, Pair{ output[0][i], output[1][i] });
            inRightWeighted[i] = inRight;
            outRightWeighted[i] = outRight;
            add (inSum, inBlockPeak, inLeft);
            add (outSum, outBlockPeak, outLeft);
        }
    }
    states[0] = inPair.lane (0);
    states[1] = inPair.lane (1);
    states[(size_t) maxFilteredChannels] = outPair.lane (0);
    states[(size_t) maxFilteredChannels + 1] = outPair.lane (1);

    // The unchecked run found every sample plausible and took the right halves' peaks already.
    if (checked)
        for (int i = 0; i < numSamples; ++i)
        {
            add (inSum, inBlockPeak, inRightWeighted[i]);
            add (outSum, outBlockPeak, outRightWeighted[i]);
        }
    else
        for (int i = 0; i < numSamples; ++i)
        {
            inSum += (double) inRightWeighted[i] * (double) inRightWeighted[i];
            outSum += (double) outRightWeighted[i] * (double) outRightWeighted[i];
        }

    const double count = 2.0 * (double) numSamples;
    inStats = { (float) (inSum / count), inBlockPeak };
    outStats = { (float) (outSum / count), outBlockPeak };
}

void AutoGain::process (float* const* channels, int numChannels, int numSamples) noexcept
{
    adoptPendingLearnedGain();

    if (!enabled || numSamples <= 0 || numChannels <= 0 || channels == nullptr || sampleRate <= 0.0)
    {
        appliedGain = 1.0f;
        return;
    }

    const int n = numSamples;
    BlockStats in, out;
    if (useKWeighting && numChannels == 2 && inputCopy.getNumChannels() >= 2 && n <= inputCopy.getNumSamples()
        && (size_t) n <= weightedScratch[0].size())
    {
        measureStereoPair (inputCopy.getArrayOfReadPointers(), channels, n, in, out);
    }
    else
    {
        in = measure (0, inputCopy.getArrayOfReadPointers(), std::min (numChannels, inputCopy.getNumChannels()),
                      std::min (n, inputCopy.getNumSamples()));
        out = measure (1, channels, numChannels, n);
    }

    const double seconds = (double) n / sampleRate;
    if (n != coefficientsLength)
    {
        coefficientsLength = n;
        smoothingStep = (float) (1.0 - std::exp (-seconds / 0.3));
        adaptationStep = (float) (1.0 - std::exp (-seconds / 0.7));
    }
    const float c = smoothingStep;
    const auto smoothPeak = [c] (float& peak, float blockPeak)
    { peak = blockPeak > peak ? blockPeak : peak + (blockPeak - peak) * c; };

    inMs += (in.meanSquare - inMs) * c;
    outMs += (out.meanSquare - outMs) * c;
    smoothPeak (inPeak, in.peak);
    smoothPeak (outPeak, out.peak);

    float target = 1.0f;
    const float inLevel = levelDb (inMs, inPeak);
    float db = gainDb.load (std::memory_order_relaxed);
    if (inLevel > silenceDb)
    {
        const float outLevel = levelDb (outMs, outPeak);
        const float adapt = adaptationStep;
        db += adapt * (std::clamp (inLevel - outLevel, -maxGainDb, maxGainDb) - db);
        gainDb.store (db, std::memory_order_relaxed);
        hasGain.store (true, std::memory_order_relaxed);
        target = dbToGainPow (db, silentDb);
    }
    else if (hasGain.load (std::memory_order_relaxed)) // silence holds what was learned
    {
        target = dbToGainPow (db, silentDb);
    }

    // One linear ramp per block from the last block's gain to the new target. A ramp that stays
    // at its start is that constant gain exactly, and a gain of 1 leaves the block as it is.
    const float start = appliedGain;
    const float last = (float) (n - 1);
    const bool steady = start == target && std::isfinite (start);
    for (int ch = 0; ch < numChannels; ++ch)
    {
        float* x = channels[ch];
        if (steady)
        {
            if (start != 1.0f)
                juce::FloatVectorOperations::multiply (x, start, n);
            continue;
        }
        if (n == 1)
        {
            x[0] *= target;
            continue;
        }
        for (int k = 0; k < n; ++k)
            x[k] *= start + (target - start) * ((float) k / last);
    }
    appliedGain = target;
}

void AutoGain::process (juce::AudioBuffer<float>& buffer) noexcept
{
    process (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), buffer.getNumSamples());
}
