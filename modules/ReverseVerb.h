#pragma once

#include "core/KickDetector.h"

#include <cstdint>
#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>
#include <vector>

// The REVERSE impulse: two channels of decaying noise from a fixed seed, t × rate × 1.5
// samples long, scaled to an RMS of 0.01.
juce::AudioBuffer<float> makeReverseVerbImpulse (float decaySeconds, double sampleRate);

// REVERSE: a reverb swell that a detected kick starts, rising over one swell length (set in
// beats at its own tempo) and falling over another, added to the dry signal.
class ReverseVerb
{
public:
    ReverseVerb();

    // Sizes the work buffers and filters, prepares the convolution and the detector, resets,
    // builds the 1.2 s impulse and designs the 8 kHz low-pass and 200 Hz high-pass. Allocates.
    void prepare (const juce::dsp::ProcessSpec& spec);

    // Clears filters and the convolution, sets the swell idle and the last trigger far back.
    void reset();

    void setEnabled (bool shouldBeEnabled) noexcept { enabled = shouldBeEnabled; }
    void setSolo (bool shouldBeSolo) noexcept { solo = shouldBeSolo; }
    void setCurve (float exponent) noexcept; // at least 0.05
    void setKickSettings (float thresholdDb, float detectFreqHz, float loCutHz) noexcept;
    void setTempo (float bpm) noexcept;         // at least 1
    void setLengthBeats (float beats) noexcept; // at least 0.01
    void setWet (float gain) noexcept;          // clamped to 0..2

    // At least 0.05 s. A changed value marks the impulse for rebuilding; building and loading it
    // allocates, so it must not happen on the audio thread (see rebuildImpulseIfNeeded).
    void setDecaySeconds (float seconds) noexcept;
    void setLowPassHz (float hz) noexcept;
    void setHighPassHz (float hz) noexcept;

    // Design the wet low-pass or high-pass for every channel at hz clamped to 20..0.49 × rate.
    void updateLowPass (float hz) noexcept;
    void updateHighPass (float hz) noexcept;

    // Builds and loads the impulse for the current decay when it changed. Allocates.
    void rebuildImpulseIfNeeded();

    // When off the trigger indicator goes off, the swell reads idle and the block passes.
    void process (juce::AudioBuffer<float>& buffer);

    bool isEnabled() const noexcept { return enabled; }
    bool isSolo() const noexcept { return solo; }
    float getCurve() const noexcept { return curve; }
    float getTempo() const noexcept { return tempo; }
    float getLengthBeats() const noexcept { return lengthBeats; }
    float getWet() const noexcept { return wetGain; }
    float getDecaySeconds() const noexcept { return decaySeconds; }
    bool isImpulsePending() const noexcept { return impulsePending; }
    std::int64_t getSwellLengthSamples() const noexcept { return swellLengthSamples; }
    float getSwellIncrement() const noexcept { return rampIncrement; }
    bool getTriggerFlag() const noexcept { return indicatorFlag; }
    float getSwellPhase() const noexcept { return swellValue; }
    double getSampleRate() const noexcept { return sampleRate; }
    int getNumChannels() const noexcept { return channels; }
    int getWorkCapacity() const noexcept { return wetBuffer.getNumSamples(); }

private:
    using Filter = juce::dsp::IIR::Filter<float>;

    void updateSwellLength() noexcept;

    double sampleRate = 44100.0;
    int channels = 2;
    bool enabled = false;
    bool solo = false;
    float tempo = 120.0f;
    float lengthBeats = 1.0f;
    float curve = 1.0f;
    float wetGain = 0.6f;

    KickDetector kickDetector;
    float kickThresholdDb = -18.0f;
    float kickDetectHz = 100.0f;
    float kickLowCutHz = 20.0f;

    std::int64_t sampleCounter = 0;
    std::int64_t lastTrigger = -1000000;
    float ramp = 2.0f;
    float rampIncrement = 0.001f;
    std::int64_t swellLengthSamples = 1;
    int indicatorCountdown = 0;
    bool indicatorFlag = false;
    float swellValue = 2.0f;

    std::vector<float> swellGains;
    juce::AudioBuffer<float> wetBuffer;
    juce::AudioBuffer<float> highPassCopy;
    juce::dsp::Convolution convolution;
    std::vector<Filter> lowPassFilters;
    std::vector<Filter> highPassFilters;
    juce::dsp::IIR::Coefficients<float>::Ptr lowPassCoefficients;
    juce::dsp::IIR::Coefficients<float>::Ptr highPassCoefficients;

    float decaySeconds = -1.0f; // wanted
    float appliedDecay = -1.0f; // loaded into the convolution
    bool impulsePending = false;
    float appliedLowPassHz = -1.0f;
    float appliedHighPassHz = -1.0f;
};
