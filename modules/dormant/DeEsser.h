#pragma once

#include <array>
#include <juce_dsp/juce_dsp.h>
#include <vector>

// A dormant de-esser. The processor prepares and resets it; no block passes through it.
class DeEsser
{
public:
    DeEsser() = default;

    // Shaping filters per channel, envelope coefficients (2, 80, 10 ms), the window, a reset,
    // then the detection band-pass at min(6000, 0.49 × rate) Hz, Q 1. Allocates.
    void prepare (const juce::dsp::ProcessSpec& spec);

    // Clears the detection and shaping filters and the envelope state.
    void reset() noexcept;

    double getSampleRate() const noexcept { return sampleRate; }
    int getNumChannels() const noexcept { return channels; }
    float getDetectionHz() const noexcept { return detectionHz; }
    int getWindowSamples() const noexcept { return windowSamples; }
    int getNumShapingFilters() const noexcept { return (int) shapingFilters.size(); }

private:
    using Filter = juce::dsp::IIR::Filter<float>;

    double sampleRate = 44100.0;
    int channels = 2;
    float detectionHz = -1.0f;
    Filter detectionFilter;
    std::vector<Filter> shapingFilters;
    std::array<float, 3> envelopeCoefficients{};
    int windowSamples = 1;
    float envelope = 0.0f;
    float slowEnvelope = 0.0f;
    float holdEnvelope = 0.0f;
};
