#pragma once

#include "modules/PlaceholderDelay.h"

#include <atomic>
#include <juce_audio_basics/juce_audio_basics.h>

// Per-block settings of TRANS.
struct TransSettings
{
    bool enabled = false;
    float compressionUp = 2.0f; // scCompUp, upward ratio 1..64
    float transient = 75.0f;    // scTransient × 0.5 + 50, so 50..100
};

// TRANS: a short-time envelope transient shaper that applies one gain curve to all channels
// (up to 8), aligned with the audio through its look-ahead delay.
class TransStftEngine
{
public:
    static constexpr int maxChannels = 8;

    TransStftEngine() = default;

    // Sizes follow the rate: k = 1 up to 50 kHz, 2 up to 100 kHz, else 4. Allocates.
    void prepare (double sampleRate, int numChannels);
    void reset();

    void setSettings (const TransSettings& newSettings) noexcept { settings = newSettings; }
    const TransSettings& getSettings() const noexcept { return settings; }

    // Returns at once when off; otherwise processes in place, delayed by getLatencySamples().
    void process (juce::AudioBuffer<float>& buffer);

    // Hop plus kernel half-length: what the engine delays the audio by while enabled.
    int getLatencySamples() const noexcept { return hopSize + kernelHalf; }
    int getFftSize() const noexcept { return fftSize; }
    int getKernelHalf() const noexcept { return kernelHalf; }
    int getHopSize() const noexcept { return hopSize; }
    int getSizeFactor() const noexcept { return sizeFactor; }
    double getSampleRate() const noexcept { return sampleRate; }
    int getNumChannels() const noexcept { return channels; }

    // Largest COMP UP lift and TRANSIENT boost (dB) since the panel last exchanged them with 0.
    std::atomic<float> liftMeterDb{ 0.0f };
    std::atomic<float> boostMeterDb{ 0.0f };

    static int sizeFactorFor (double sampleRate) noexcept;

private:
    TransSettings settings;
    double sampleRate = 48000.0;
    int channels = 2;
    int fftSize = 8192;
    int kernelHalf = 2048;
    int hopSize = 1024;
    int sizeFactor = 2;
    PlaceholderDelay lookahead;
};
