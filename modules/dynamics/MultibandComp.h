#pragma once

#include "modules/dynamics/CrossoverBank.h"
#include "modules/dynamics/MultiSettings.h"
#include "modules/learn/LearnHistory.h"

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
    static constexpr int maxChannels = 8;

    MultibandComp();

    // Prepares the crossovers at 120, 500, 2000 and 8000 Hz, sizes the band buffers and the
    // learn history, then resets. Allocates.
    void prepare (const juce::dsp::ProcessSpec& spec);
    void reset();

    void setSettings (const MultiSettings& newSettings) noexcept { settings = newSettings; }
    const MultiSettings& getSettings() const noexcept { return settings; }

    // Splits, measures and steers the bands when enabled; learning alone measures and
    // records but leaves the block untouched. A block longer than the prepared size passes.
    void process (juce::AudioBuffer<float>& buffer, bool learning);

    // Applies the crossover rule and moves only the crossovers that changed; filter states
    // are kept, so crossovers can follow their parameters block by block.
    void designCrossovers (const std::array<float, 4>& hz);

    // The LEARN start empties the history.
    void clearLearnHistory() noexcept { history.clear(); }

    // The median relative level of each band over the recorded music (the upper middle
    // value for an even count); false and nothing written with fewer than 200 records.
    // Message thread, after the capture has stopped. Allocates.
    bool learnTargets (std::array<float, numBands>& targetsOut) const;

    float getBandGainChangeDb (int band) const noexcept { return grMeterDb[clampBand (band)].load(); }
    float getBandLevelDb (int band) const noexcept { return bandLevelDb[clampBand (band)].load(); }
    double getSampleRate() const noexcept { return sampleRate; }
    int getNumChannels() const noexcept { return channels; }
    int getMaxBlockSize() const noexcept { return maxBlockSize; }
    int getLearnHistoryCapacity() const noexcept { return history.capacity(); }
    int getLearnHistoryLength() const noexcept { return history.size(); }
    const std::array<float, numBands>& getLearnHistoryEntry (int index) const noexcept { return history[index]; }
    const CrossoverBank& getCrossovers() const noexcept { return crossovers; }

private:
    static size_t clampBand (int band) noexcept { return (size_t) juce::jlimit (0, numBands - 1, band); }

    void split (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples) noexcept;
    float wantedGainDb (int band, float relativeDb, float totalDb, float slope) const noexcept;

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
    LearnHistory<std::array<float, numBands>> history;
    bool prepared = false;
};
