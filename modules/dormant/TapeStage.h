#pragma once

#include <array>
#include <atomic>
#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>
#include <memory>
#include <vector>

// A dormant tape stage. The processor prepares and resets it; no block passes through it.
class TapeStage
{
public:
    struct Settings
    {
        bool enabled = false;
        float driveDb = 6.0f;
        float bias = 0.3f; // tapeBias / 100
        bool speed30 = false;
        float headBumpDb = 1.5f;
        float flutter = 0.0f; // tapeFlutter / 100
        float outputDb = 0.0f;
    };

    static constexpr int numFilterGroups = 6;
    static constexpr float driveSentinel = -1000.0f;

    TapeStage() = default;

    // A 2× oversampler, six all-pass filter groups at 1 kHz and the delay lines; the
    // last-applied settings go back to defaults with the drive sentinel. Allocates.
    void prepare (const juce::dsp::ProcessSpec& spec);

    // Resets the oversampler, the filter groups, the delay lines and counters; zeroes the meter.
    void reset() noexcept;

    float getMeterDb() const noexcept { return meterDb.load(); }
    double getSampleRate() const noexcept { return sampleRate; }
    int getNumChannels() const noexcept { return channels; }
    int getBlockSize() const noexcept { return blockSize; }
    int getDelayLineLength() const noexcept { return delayLines.empty() ? 0 : (int) delayLines[0].size(); }
    const Settings& getLastApplied() const noexcept { return lastApplied; }
    bool hasOversampler() const noexcept { return oversampler != nullptr; }

private:
    using Filter = juce::dsp::IIR::Filter<float>;

    double sampleRate = 44100.0;
    int channels = 2;
    int blockSize = 512;
    Settings settings;
    Settings lastApplied;
    std::unique_ptr<juce::dsp::Oversampling<float>> oversampler;
    std::array<std::vector<Filter>, numFilterGroups> filterGroups;
    std::vector<std::vector<float>> delayLines;
    int position = 0;
    std::atomic<float> meterDb{ 0.0f };
};
