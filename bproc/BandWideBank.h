#pragma once

#include "bproc/BandCascade.h"

// Per-band stereo width of the band processor: each band scales its part of the side signal by
// its level (1 unchanged, 0 removed, 3 tripled at the centre); the mid signal passes unchanged.
class BandWideBank
{
public:
    BandWideBank();

    // Rate, filter states reset, levels 1, Q 1.2, frequencies on the (warped) grid, every band designed.
    void prepare (const juce::dsp::ProcessSpec& spec);

    void reset() noexcept;

    // Redesigns the bands whose level changed (approximate compare); below 0 acts as 0.
    void setLevels (const bandbank::Values& levels) noexcept;
    // Each clamped to 0.3..8; redesigns the bands that changed.
    void setQs (const bandbank::Values& bandQs) noexcept;
    // Stores and redesigns all 21 when any differs exactly.
    void setFrequencies (const bandbank::Values& frequenciesHz) noexcept;
    void designFilters() noexcept;

    // Filters the side signal of the first two channels in place; blocks of fewer than two
    // channels pass unchanged, further channels are not touched. Any block length.
    void process (juce::dsp::AudioBlock<float> block) noexcept;

    double getSampleRate() const noexcept { return sampleRate; }
    const bandbank::Values& getLevels() const noexcept { return levels; }
    // Every level at 1 (approximate compare): the side signal passes as it is.
    bool passesThrough() const noexcept { return allLevelsAtOne; }
    const bandbank::Values& getQs() const noexcept { return qs; }
    const bandbank::Values& getFrequencies() const noexcept { return frequencies; }
    // The section band plays on the side signal now.
    BiquadCoeffs getBandSection (int band) const noexcept;

private:
    void designBand (int band) noexcept;

    double sampleRate = 44100.0;
    bandshape::StateRow sideStates; // the 21 width filters on the side signal, in series
    bandbank::CoefficientRow coefficients;
    void noteLevels() noexcept;

    bandbank::Values levels{};
    bool allLevelsAtOne = false;
    bandbank::Values qs{};
    float warpLow = 0.0f, warpHigh = 0.0f;
    bandbank::Values frequencies;
};
