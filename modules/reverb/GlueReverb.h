#pragma once

#include "dsp/FloatSection.h"

#include "modules/sweep/SweepEngine.h"

#include <array>
#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>
#include <vector>

// Per-block settings of VERB (and of the M/S reverb).
struct GlueReverbSettings
{
    bool enabled = false;
    float mixDb = -26.0f;
    float size = 1.0f;  // gvSize / 100
    float decay = 0.4f; // seconds
    float dampHz = 7000.0f;
    float lowCutHz = 250.0f;
    float width = 1.0f;         // gvWidth / 100
    float flangerAmount = 0.0f; // 0..100
    float phaserAmount = 0.0f;  // 0..100
    int flangerBars = 2;
    int phaserBars = 2;
    float flangerSweep = 50.0f;
    float phaserSweep = 50.0f;
};

// VERB: a short stereo room (early reflections into a four-line feedback network, with an
// optional sweep on the wet) added on top of the unchanged dry signal.
class GlueReverb
{
public:
    static constexpr int numCombs = 4;
    static constexpr int numTaps = 12;

    GlueReverb();

    // Designs the input filters, sizes the lines and the wet buffers for the block size and
    // prepares the embedded sweep for two channels, then resets. Allocates.
    void prepare (const juce::dsp::ProcessSpec& spec);

    // Clears filters, lines, damping and the sweep; the write indices stay where they are.
    void reset();

    // As reset, but the sweep's internal song position keeps counting.
    void clearHeldAudio() noexcept;

    void setSettings (const GlueReverbSettings& newSettings) noexcept { settings = newSettings; }
    const GlueReverbSettings& getSettings() const noexcept { return settings; }

    // Forwarded to the embedded sweep.
    void setTransport (bool isPlaying, bool hasPpqPosition, double ppqPosition, double bpm, int timeSigNumerator,
                       int timeSigDenominator) noexcept;

    // Does nothing unless enabled; adds the wet signal in place. A block longer than the wet
    // buffers runs in pieces of their length, so the audio thread never allocates.
    void process (juce::AudioBuffer<float>& buffer);

    double getSampleRate() const noexcept { return sampleRate; }
    int getNumChannels() const noexcept { return channels; }
    int getReflectionLineLength() const noexcept { return (int) reflectionLines[0].size(); }
    int getCombLineLength (int index) const noexcept
    {
        return (int) combLines[(size_t) juce::jlimit (0, numCombs - 1, index)].size();
    }
    int getWetCapacity() const noexcept { return wet.getNumSamples(); }
    const SweepEngine& getSweep() const noexcept { return sweep; }

    // For the block about to run: the comb delays in samples and their loop gains.
    int getCombDelay (int index) const noexcept { return combDelay[(size_t) juce::jlimit (0, numCombs - 1, index)]; }
    float getCombGain (int index) const noexcept { return combGain[(size_t) juce::jlimit (0, numCombs - 1, index)]; }

    // How many times the input filters were designed since prepare.
    int getFilterDesignCount() const noexcept { return filterDesigns; }

private:
    void updateFilters();
    void updateDelays() noexcept;
    void processPiece (float* const* io, int c, int numSamples) noexcept;

    double sampleRate = 44100.0;
    int channels = 2;
    bool prepared = false;
    GlueReverbSettings settings;
    GlueReverbSettings lastApplied;
    // The input filters: designed as juce::dsp::IIR coefficients, run inline on copies of them
    // (the same per-sample arithmetic as juce::dsp::IIR::Filter<float>::processSample).
    juce::dsp::IIR::Coefficients<float>::Ptr highPassDesign, lowPassDesign;
    SectionCoefficients highPass, lowPass;
    std::array<SectionState, 2> highPassState, lowPassState; // left, right
    std::array<std::vector<float>, 2> reflectionLines;
    int reflectionWrite = 0;
    std::array<std::array<int, numTaps>, 2> tapDelay{};
    std::array<std::vector<float>, numCombs> combLines;
    std::array<int, numCombs> combWrite{};
    std::array<int, numCombs> combDelay{};
    std::array<float, numCombs> combGain{};
    std::array<float, numCombs> dampState{};
    float dampCoeff = 0.0f;
    int filterDesigns = 0;
    juce::AudioBuffer<float> wet; // two channels: wet left, wet right
    SweepEngine sweep;
};
