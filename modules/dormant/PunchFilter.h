#pragma once

#include <array>
#include <juce_dsp/juce_dsp.h>
#include <vector>

// A dormant kick-swept filter. The processor prepares and resets it; no block passes through it.
class PunchFilter
{
public:
    PunchFilter() = default;

    // Rate, channels, per-channel state, envelope and detector coefficients. Allocates.
    void prepare (const juce::dsp::ProcessSpec& spec);

    // Zeroes the per-channel state pairs and the detector.
    void reset() noexcept;

    double getSampleRate() const noexcept { return sampleRate; }
    int getNumChannels() const noexcept { return channels; }
    float getEnvelopeCoefficient (int index) const noexcept
    {
        return envelopeCoefficients[(size_t) juce::jlimit (0, 3, index)];
    }
    float getDetectLowPassCoefficient() const noexcept { return detectLowPass; }
    float getDetectLowCutCoefficient() const noexcept { return detectLowCut; }
    float getAttackCoefficient() const noexcept { return attackCoefficient; }
    float getReleaseCoefficient() const noexcept { return releaseCoefficient; }

private:
    double sampleRate = 44100.0;
    int channels = 2;
    float attackMs = 5.0f;
    float releaseMs = 150.0f;
    float detectFrequencyHz = 150.0f;
    float detectLowCutHz = 20.0f;

    std::vector<std::array<float, 2>> channelState;
    std::array<float, 4> envelopeCoefficients{}; // 1, 15, 50, 150 ms
    float detectLowPass = 0.0f;
    float detectLowPassGain = 1.0f;
    float detectLowCut = 0.0f;
    float detectLowCutGain = 1.0f;
    float attackCoefficient = 0.0f;
    float releaseCoefficient = 0.0f;
    std::array<float, 4> detectorState{};
};
