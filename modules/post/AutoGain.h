#pragma once

#include "dsp/KWeightingFilter.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <vector>

// Auto gain: compares a copy of the input, taken just before the band processor, with the signal
// after the module chain, and learns a gain of at most +-18 dB that keeps the chain's loudness
// equal to the input's.
//
// Per block: setEnabled, captureInput on the block before the band processor, then process on
// the same block after the module chain. Neither call allocates.
class AutoGain
{
public:
    AutoGain() = default;

    // Stores the rate, designs the K-weighting, clears its states, sizes the input copy to
    // (channels, maximum block) when either changed, then resets. Allocates.
    void prepare (const juce::dsp::ProcessSpec& spec);

    // Clears the statistics and the input copy; the applied gain restarts from the held
    // learned gain (unity while none was learned).
    void reset() noexcept;

    void setEnabled (bool shouldBeEnabled) noexcept { enabled = shouldBeEnabled; }

    // Whether the measurement runs through the K-weighting (switched on by the processor's prepare).
    void setUseKWeighting (bool shouldUse) noexcept { useKWeighting = shouldUse; }

    // A learned gain handed in by the state restore (message thread); adopted, clamped to +-18 dB,
    // at the next processed block. A value that is not a finite number is ignored there.
    void setPendingLearnedDb (float gainDb) noexcept;

    // Copies the block as the chain's input reference (only when enabled). At most the channels
    // and samples the copy was prepared for are taken.
    void captureInput (const float* const* channels, int numChannels, int numSamples) noexcept;
    void captureInput (const juce::AudioBuffer<float>& buffer) noexcept;

    // Measures the block against the captured input, learns the gain and applies it in place
    // with a ramp from the last block's gain.
    void process (float* const* channels, int numChannels, int numSamples) noexcept;
    void process (juce::AudioBuffer<float>& buffer) noexcept;

    // 0.8 x RMS dB + 0.2 x peak dB, each floored at -100 dB.
    static float levelDb (float meanSquare, float peak) noexcept;

    // x through the K-weighting of the given side (0 input, 1 output) and channel; channels
    // from the eighth on pass unfiltered.
    float kWeight (int side, int channel, float x) noexcept;

    bool isEnabled() const noexcept { return enabled; }
    bool isUsingKWeighting() const noexcept { return useKWeighting; }
    double getSampleRate() const noexcept { return sampleRate; }
    const KWeightingFilter& getKWeighting() const noexcept { return kWeighting; }
    const juce::AudioBuffer<float>& getInputCopy() const noexcept { return inputCopy; }
    float getAppliedGain() const noexcept { return appliedGain; }

    // Read by the editor without a lock.
    // A restored gain still waiting for the next block counts as learned, so a save before
    // that block does not lose it.
    bool hasLearnedGain() const noexcept { return pendingIsUsable() || hasGain.load (std::memory_order_relaxed); }
    float getGainDb() const noexcept
    {
        return pendingIsUsable() ? std::clamp (pendingLearnedDb.load(), -maxGainDb, maxGainDb)
                                 : gainDb.load (std::memory_order_relaxed);
    }

    static constexpr int maxFilteredChannels = 8;
    static constexpr float maxGainDb = 18.0f;
    static constexpr float silenceDb = -60.0f;

private:
    struct BlockStats
    {
        float meanSquare = 0.0f, peak = 0.0f;
    };

    void adoptPendingLearnedGain() noexcept;
    bool pendingIsUsable() const noexcept { return pendingLearned.load() && std::isfinite (pendingLearnedDb.load()); }
    BlockStats measure (int side, const float* const* channels, int numChannels, int numSamples) noexcept;

    // Both sides of a stereo block at once: the four filters run side by side in one pass, and
    // each sum still adds its samples in the order measure adds them, so the figures are the same.
    void measureStereoPair (const float* const* input, const float* const* output, int numSamples, BlockStats& inStats,
                            BlockStats& outStats) noexcept;

    KWeightingFilter kWeighting;
    std::array<KWeightingFilter::State, 2 * maxFilteredChannels> states{}; // side * 8 + channel

    bool useKWeighting = false;
    double sampleRate = 0.0; // nothing is measured or applied before prepare
    bool enabled = true;

    juce::AudioBuffer<float> inputCopy;
    bool inputCopyClear = true;

    // Filtered right-channel samples of both sides, kept for their sums (sized in prepare).
    std::array<std::vector<float>, 2> weightedScratch;

    // The smoothing and adaptation steps of the last block length, kept while the length stays.
    int coefficientsLength = 0;
    float smoothingStep = 0.0f, adaptationStep = 0.0f;

    float inMs = 0.0f, outMs = 0.0f, inPeak = 0.0f, outPeak = 0.0f;
    std::atomic<float> gainDb{ 0.0f };
    float appliedGain = 1.0f;
    std::atomic<bool> hasGain{ false };

    std::atomic<float> pendingLearnedDb{ 0.0f };
    std::atomic<bool> pendingLearned{ false };
};
