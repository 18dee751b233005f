#pragma once

#include "modules/CrossoverBank.h"
#include "modules/MultiSettings.h"

#include <array>
#include <atomic>
#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>
#include <vector>

// MULTI: five bands over four crossovers, each steered towards its level target relative to
// the whole signal. While LEARN runs it records the relative band levels.
class MultibandComp
{
public:
    static constexpr int numBands = 5;

    MultibandComp();

    // Prepares the crossovers at 120, 500, 2000 and 8000 Hz, sizes the band buffers and the
    // learn history, then resets. Allocates.
    void prepare (const juce::dsp::ProcessSpec& spec);
    void reset();

    void setSettings (const MultiSettings& newSettings) noexcept { settings = newSettings; }
    const MultiSettings& getSettings() const noexcept { return settings; }

    // Leaves the block untouched unless enabled or learning.
    void process (juce::AudioBuffer<float>& buffer, bool learning);

    // The LEARN start empties the history.
    void clearLearnHistory() noexcept;

    float getBandGainChangeDb (int band) const noexcept { return grMeterDb[clampBand (band)].load(); }
    float getBandLevelDb (int band) const noexcept { return bandLevelDb[clampBand (band)].load(); }
    double getSampleRate() const noexcept { return sampleRate; }
    int getNumChannels() const noexcept { return channels; }
    int getMaxBlockSize() const noexcept { return maxBlockSize; }
    int getLearnHistoryCapacity() const noexcept { return (int) history.size(); }

private:
    static size_t clampBand (int band) noexcept { return (size_t) juce::jlimit (0, numBands - 1, band); }

    double sampleRate = 44100.0;
    int channels = 2;
    int maxBlockSize = 512;
    MultiSettings settings;
    CrossoverBank crossovers;
    std::array<juce::AudioBuffer<float>, numBands> bandBuffers;
    float smoothCoeff = 0.01f;
    std::array<float, numBands> bandPower{};
    std::array<float, numBands> gainDb{};
    std::array<std::atomic<float>, numBands> grMeterDb;
    std::array<std::atomic<float>, numBands> bandLevelDb;
    std::vector<std::array<float, numBands>> history;
    int historyLength = 0;
    int historySampleCounter = 0;
};
