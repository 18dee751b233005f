#pragma once

#include "bproc/BandBankCommon.h"

#include <vector>

// Per-band saturation: a band is driven into a shaper that blends from an asymmetric tanh below
// the crossover frequency to a symmetric soft clipper above it; only the change is added.
class BandSaturationBank
{
public:
    BandSaturationBank();

    // Rate, per-channel filters for max(1, numChannels) channels, a work buffer of the maximum
    // block, amounts 0, Q 1.2, grid frequencies, then reset. Allocates.
    void prepare (const juce::dsp::ProcessSpec& spec);

    // Clears every filter state.
    void reset() noexcept;

    void setQs (const bandbank::Values& bandQs);
    void setFrequencies (const bandbank::Values& frequenciesHz);
    void setAmounts (const bandbank::Values& amounts) noexcept { amountsPerBand = amounts; } // 0..1
    // Stored clamped to 100..5000 Hz; NaN is ignored.
    void setCrossover (float hz) noexcept;

    // The shaper is not built yet: audio passes unchanged.
    void process (juce::dsp::AudioBlock<float>) noexcept {}

    double getSampleRate() const noexcept { return sampleRate; }
    int getNumChannels() const noexcept { return channels; }
    size_t getWorkLength() const noexcept { return added.size(); }
    float getCrossover() const noexcept { return crossover; }
    const bandbank::Values& getAmounts() const noexcept { return amountsPerBand; }
    const bandbank::Values& getQs() const noexcept { return qs; }
    const bandbank::Values& getFrequencies() const noexcept { return frequencies; }

private:
    double sampleRate = 44100.0;
    int channels = 2;
    std::vector<bandbank::FilterRow> filters;
    bandbank::Values amountsPerBand{};
    bandbank::Values qs;
    std::vector<float> added;
    float warpLow = 0.0f, warpHigh = 0.0f;
    bandbank::Values frequencies;
    float crossover = 700.0f;
};
