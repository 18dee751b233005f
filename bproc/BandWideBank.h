#pragma once

#include "bproc/BandBankCommon.h"

// Per-band stereo width of the band processor: each band scales its part of the side signal by
// its level (1 unchanged, 0 removed, 3 tripled at the centre); the mid signal passes unchanged.
class BandWideBank
{
public:
    BandWideBank();

    // Rate, filter states reset, levels 1, Q 1.2, frequencies on the (warped) grid.
    void prepare (const juce::dsp::ProcessSpec& spec);

    void reset() noexcept;

    // Stores the bands whose level changed (approximate compare).
    void setLevels (const bandbank::Values& levels);
    void setQs (const bandbank::Values& bandQs);
    void setFrequencies (const bandbank::Values& frequenciesHz);

    // The width filters are not designed yet: audio passes unchanged.
    void process (juce::dsp::AudioBlock<float>) noexcept {}

    double getSampleRate() const noexcept { return sampleRate; }
    const bandbank::Values& getLevels() const noexcept { return levels; }
    const bandbank::Values& getQs() const noexcept { return qs; }
    const bandbank::Values& getFrequencies() const noexcept { return frequencies; }

private:
    double sampleRate = 44100.0;
    bandbank::FilterRow filters;
    bandbank::Values levels{};
    bandbank::Values qs{};
    float warpLow = 0.0f, warpHigh = 0.0f;
    bandbank::Values frequencies;
};
