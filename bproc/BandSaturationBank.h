#pragma once

#include "bproc/BandShaping.h"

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
    // 0..1 per band (NaN reads as 0); a band below 0.005 is off.
    void setAmounts (const bandbank::Values& amounts) noexcept;
    // Stored clamped to 100..5000 Hz; NaN is ignored.
    void setCrossover (float hz) noexcept;

    // Adds each active band's shaped change in place; channels beyond the prepared count pass.
    void process (juce::dsp::AudioBlock<float> block) noexcept;

    // The per-band shaper for an amount, a band frequency and a crossover; pure, for the block
    // process and for checking the curve on its own.
    struct Shaper
    {
        Shaper (float amount, float bandHz, float crossoverHz) noexcept;

        // The band sample after shaping and mixing, limited to +-1.
        float operator() (float y) const noexcept;

        float blend, mix, tanhBias, tanhPreGain, tanhOffset, tanhNormaliser, tanhScale, clipperGain;
    };

    double getSampleRate() const noexcept { return sampleRate; }
    int getNumChannels() const noexcept { return channels; }
    size_t getWorkLength() const noexcept { return added.size(); }
    float getCrossover() const noexcept { return crossover; }
    const bandbank::Values& getAmounts() const noexcept { return amountsPerBand; }
    const bandbank::Values& getQs() const noexcept { return qs; }
    const bandbank::Values& getFrequencies() const noexcept { return frequencies; }

private:
    // The packed bands' shapers, lane by lane.
    struct LaneShapers
    {
        bandshape::LaneValues blend, mix, tanhBias, tanhPreGain, tanhOffset, tanhScale, clipperGain;
        std::array<bool, bandshape::laneGroups> anyTanh{}; // a lane of the group lies below the blend's top

        // What the lanes were built from.
        bandshape::PackedBands builtFor;
        bandbank::Values builtAmounts{}, builtFrequencies{};
        float builtCrossover = -1.0f;

        // Rebuilds the lanes only when the bands, their amounts or frequencies or the crossover
        // changed since the last block.
        void pack (const BandSaturationBank& bank, const bandshape::PackedBands& packed) noexcept;
        // The change a group's band samples y get: the shaped band minus y.
        template <typename V>
        ORVEL_LANES_INLINE V change (size_t group, V y) const noexcept;
    };

    void designFilters();
    void shapeChannel (bandshape::StateRow& rowStates, float* data, size_t numSamples) noexcept;

    double sampleRate = 44100.0;
    int channels = 2;
    std::vector<bandshape::StateRow> filters;
    bandshape::SectionRow sections;
    bandbank::Values amountsPerBand{};
    bool anyBandOn = false; // some amount at or above the threshold: worked out when amounts arrive
    bandbank::Values qs;
    std::vector<float> added;
    float warpLow = 0.0f, warpHigh = 0.0f;
    bandbank::Values frequencies;
    float crossover = 700.0f;
    bandshape::ActiveBands active;
    bandshape::PackedBands packed;
    bandshape::LaneSections laneSections;
    LaneShapers laneShapers;
    bandshape::LaneRows laneRows;
};
