#pragma once

#include "dsp/KickDetector.h"

#include <array>
#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>
#include <vector>

// A dormant pair of kick-triggered gain stages with two filter-sweep banks. The processor
// prepares it and resets it (also in every bypassed block); no block passes through it.
class PunchCompPair
{
public:
    // One kick-triggered gain stage.
    class Stage
    {
    public:
        Stage() = default;

        // Rate, channels, its detector, a 40 ms window, attack and release coefficients.
        void prepare (const juce::dsp::ProcessSpec& spec);
        void reset() noexcept;

        double getSampleRate() const noexcept { return sampleRate; }
        int getNumChannels() const noexcept { return channels; }
        int getWindowSamples() const noexcept { return windowSamples; }
        double getAttackCoefficient() const noexcept { return attackCoefficient; }
        double getReleaseCoefficient() const noexcept { return releaseCoefficient; }

    private:
        double sampleRate = 44100.0;
        int channels = 2;
        KickDetector kickDetector;
        int windowSamples = 1764;
        float attackMs = 165.0f;
        float releaseMs = 700.0f;
        double attackCoefficient = 0.0;
        double releaseCoefficient = 0.0;
        double detectorState = 0.0;
        double envelope = 0.0;
        int windowCounter = 0;
    };

    // One per-channel 1 kHz high-pass or low-pass bank, swept over 20 Hz..20 kHz.
    class FilterBank
    {
    public:
        FilterBank();

        // Sizes the per-channel bank, gives every channel a 1 kHz high-pass (flag true) or
        // low-pass (false), then resets it. Allocates.
        void prepare (const juce::dsp::ProcessSpec& spec, int numChannels, bool highPass);
        void reset() noexcept;

        bool isHighPass() const noexcept { return highPassMode; }
        int getNumChannels() const noexcept { return (int) filters.size(); }
        const juce::NormalisableRange<float>& getSweepRange() const noexcept { return sweepRange; }
        double getSampleRate() const noexcept { return sampleRate; }

    private:
        juce::NormalisableRange<float> sweepRange;
        double sampleRate = 44100.0;
        bool highPassMode = true;
        std::vector<juce::dsp::IIR::Filter<float>> filters;
    };

    PunchCompPair() = default;

    // Prepares both stages, sizes the work buffers to channels × block size, gives the two
    // edge filters a 20 Hz high-pass and a 60 Hz low-pass, and prepares both banks. Allocates.
    void prepare (const juce::dsp::ProcessSpec& spec);

    // Clears both stages, the work buffers and both banks. Does not allocate: it runs in
    // every bypassed block.
    void reset() noexcept;

    const Stage& getStage (int index) const noexcept { return stages[(size_t) juce::jlimit (0, 1, index)]; }
    const FilterBank& getHighPassBank() const noexcept { return highPassBank; }
    const FilterBank& getLowPassBank() const noexcept { return lowPassBank; }
    int getWorkCapacity() const noexcept { return work[0].getNumSamples(); }
    int getWorkChannels() const noexcept { return work[0].getNumChannels(); }

private:
    using Filter = juce::dsp::IIR::Filter<float>;

    std::array<Stage, 2> stages;
    std::array<juce::AudioBuffer<float>, 3> work;
    std::vector<Filter> edgeHighPass;
    std::vector<Filter> edgeLowPass;
    FilterBank highPassBank;
    FilterBank lowPassBank;
    double sampleRate = 44100.0;
};
