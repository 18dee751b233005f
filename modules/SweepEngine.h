#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <vector>

// Per-block settings of SWEEP (and of the sweep inside every VERB).
struct SweepSettings
{
    bool enabled = false;
    bool flangerOn = true;
    bool phaserOn = true;
    float flangerMix = 50.0f;   // %
    float flangerSweep = 50.0f; // %
    int flangerBars = 2;        // division index 0..7
    float phaserMix = 50.0f;
    float phaserSweep = 50.0f;
    int phaserBars = 2;
};

// Cycle length in beats of a division, for the index clamped to 0..7.
double sweepDivisionBeats (int index, double beatsPerBar) noexcept;

// SWEEP: a tempo-synced flanger into a phaser whose LFOs follow the host's song position.
class SweepEngine
{
public:
    SweepEngine() = default;

    // Allocates.
    void prepare (double sampleRate, int numChannels);

    // Clears delay buffers, filters and LFO state, and restarts the internal song position.
    void reset();

    void setSettings (const SweepSettings& newSettings) noexcept { settings = newSettings; }
    const SweepSettings& getSettings() const noexcept { return settings; }

    // Playing means playing with a valid position; tempo is taken only above 1 bpm, the bar
    // length only when numerator and denominator are positive.
    void setTransport (bool isPlaying, bool hasPpqPosition, double ppqPosition, double bpm, int timeSigNumerator,
                       int timeSigDenominator) noexcept;

    // Works only when enabled, with channels and samples, and the flanger or the phaser on;
    // the song position advances in every call.
    void process (juce::AudioBuffer<float>& buffer);
    void process (float* const* channels, int numChannels, int numSamples);

    double getSampleRate() const noexcept { return sampleRate; }
    int getNumChannels() const noexcept { return channels; }
    double getTempo() const noexcept { return tempo; }
    double getBeatsPerBar() const noexcept { return beatsPerBar; }
    bool isPlaying() const noexcept { return playing; }
    double getSongPosition() const noexcept { return internalPosition; }
    int getFlangerBufferLength() const noexcept { return flangerBufferLength; }

private:
    SweepSettings settings;
    double sampleRate = 48000.0;
    double tempo = 120.0;
    double beatsPerBar = 4.0;
    double hostPosition = 0.0;
    double internalPosition = 0.0;
    bool playing = false;
    int channels = 2;
    int maxBlockSize = 512;
    float gain = 1.0f;
    int flangerBufferLength = 256;
    std::vector<std::vector<float>> flangerBuffers;
};
