#pragma once

#include "modules/dynamics/GlueComp.h"
#include "modules/dynamics/NyCompSettings.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>
#include <vector>

// NY: parallel compression. A copy of the block is compressed hard by a GlueComp core,
// low-cut and air-shelved, and added back under the dry signal.
class NyComp
{
public:
    NyComp();

    // Prepares the core, sizes the work buffer for the block size and designs the 60 Hz low
    // cut and 8 kHz shelf, then resets. Allocates.
    void prepare (const juce::dsp::ProcessSpec& spec);
    void reset();

    // Copies the record and configures the core (no auto release, side-chain filter off,
    // makeup = target gain reduction, mix 1).
    void setSettings (const NyCompSettings& newSettings) noexcept;
    const NyCompSettings& getSettings() const noexcept { return settings; }

    // Parallel compression in place when enabled; while learning it also feeds the core's
    // level history. A block longer than the prepared size passes untouched.
    void process (juce::AudioBuffer<float>& buffer, bool learning);

    const GlueComp& getCompressor() const noexcept { return comp; }
    GlueComp& getCompressor() noexcept { return comp; }
    float getGainReductionDb() const noexcept { return comp.getGainReductionDb(); }

    double getSampleRate() const noexcept { return sampleRate; }
    int getNumChannels() const noexcept { return channels; }
    int getMaxBlockSize() const noexcept { return maxBlockSize; }

    // The designed copy filters, for reading their response.
    const juce::dsp::IIR::Coefficients<float>& getLowCut() const noexcept { return *lowCutCoefficients; }
    const juce::dsp::IIR::Coefficients<float>& getAirShelf() const noexcept { return *airCoefficients; }

private:
    using Filter = juce::dsp::IIR::Filter<float>;
    using Coefficients = juce::dsp::IIR::Coefficients<float>;

    void updateCopyFilters();

    double sampleRate = 44100.0;
    int channels = 2;
    int maxBlockSize = 512;
    NyCompSettings settings;
    GlueComp comp;
    juce::AudioBuffer<float> work;
    Coefficients::Ptr lowCutCoefficients;
    Coefficients::Ptr airCoefficients;
    std::vector<Filter> lowCutFilters;
    std::vector<Filter> airFilters;
    float lastLowCutHz = -1000.0f;
    float lastAirDb = -1000.0f;
};
