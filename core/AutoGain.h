#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>

// The K-weighting of ITU-R BS.1770 (pre-filter high shelf, then RLB high-pass), both sections
// in transposed direct form II and double precision. One coefficient set serves any number of
// per-channel states. Before design both sections pass the signal unchanged.
struct KWeightingFilter
{
    struct Section
    {
        double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    };

    struct State
    {
        double shelf[2]{};
        double highPass[2]{};
    };

    void design (double sampleRate) noexcept;
    double process (State& state, double x) const noexcept;

    Section shelf, highPass;
};

// Auto gain: compares a copy of the input, taken just before the band processor, with the signal
// after the module chain, and learns a gain of at most +-18 dB that keeps the chain's loudness
// equal to the input's.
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
    // at the next processed block.
    void setPendingLearnedDb (float gainDb) noexcept;

    bool isEnabled() const noexcept { return enabled; }
    bool isUsingKWeighting() const noexcept { return useKWeighting; }
    double getSampleRate() const noexcept { return sampleRate; }
    const KWeightingFilter& getKWeighting() const noexcept { return kWeighting; }
    const juce::AudioBuffer<float>& getInputCopy() const noexcept { return inputCopy; }
    float getAppliedGain() const noexcept { return appliedGain; }

    // Read by the editor without a lock.
    bool hasLearnedGain() const noexcept { return hasGain.load (std::memory_order_relaxed); }
    float getGainDb() const noexcept { return gainDb.load (std::memory_order_relaxed); }

    static constexpr int maxFilteredChannels = 8;

private:
    KWeightingFilter kWeighting;
    std::array<KWeightingFilter::State, 2 * maxFilteredChannels> states{}; // side * 8 + channel

    bool useKWeighting = false;
    double sampleRate = 0.0; // nothing is measured or applied before prepare
    bool enabled = true;

    juce::AudioBuffer<float> inputCopy;
    bool inputCopyClear = true;

    float inMs = 0.0f, outMs = 0.0f, inPeak = 0.0f, outPeak = 0.0f;
    std::atomic<float> gainDb{ 0.0f };
    float appliedGain = 1.0f;
    std::atomic<bool> hasGain{ false };

    std::atomic<float> pendingLearnedDb{ 0.0f };
    std::atomic<bool> pendingLearned{ false };
};
