#pragma once

#include "bproc/BandShaping.h"

#include <vector>

// Per-band fill: band-limited noise whose level follows each band's loudness over 100 ms windows.
// A positive amount adds decorrelated noise (left and right independent), a negative amount the
// same noise on every channel; low bands get more (+8 dB per octave below 1 kHz).
class BandFillBank
{
public:
    BandFillBank();

    // Rate, channels, 100 ms window, a work buffer of the maximum block, filters reset, amounts 0,
    // Q 1.2, grid frequencies, low-band boost, release and attack coefficients, then reset.
    void prepare (const juce::dsp::ProcessSpec& spec);

    // Clears every filter state, the smoothed levels, targets, peaks and the window position.
    void reset() noexcept;

    // Release time clamped to 0.1..2.8 s; NaN is ignored.
    void setRelease (float seconds) noexcept;
    void setDrive (bool on) noexcept { drive = on ? 0.4f : 0.0f; }
    void setQs (const bandbank::Values& bandQs);
    void setFrequencies (const bandbank::Values& frequenciesHz);
    // -1..1 per band (NaN reads as 0); within +-0.01 a band adds no new fill.
    void setAmounts (const bandbank::Values& amounts) noexcept;

    // Seeds the three noise generators (with seed, seed + 1 and seed + 2), so that a render can be
    // repeated; they are seeded at random otherwise. Prepare and reset leave them as they are.
    void seedNoise (juce::int64 seed) noexcept;

    // Measures the bands and adds their noise in place; channels beyond the prepared count pass.
    void process (juce::dsp::AudioBlock<float> block) noexcept;

    double getSampleRate() const noexcept { return sampleRate; }
    int getNumChannels() const noexcept { return channels; }
    int getWindowLength() const noexcept { return windowLength; }
    float getReleaseTime() const noexcept { return releaseTime; }
    float getReleaseCoefficient() const noexcept { return releaseCoef; }
    float getAttackCoefficient() const noexcept { return attackCoef; }
    float getDrive() const noexcept { return drive; }
    const bandbank::Values& getLowBandBoost() const noexcept { return lowBoost; }
    const bandbank::Values& getAmounts() const noexcept { return amountsPerBand; }
    const bandbank::Values& getQs() const noexcept { return qs; }
    const bandbank::Values& getFrequencies() const noexcept { return frequencies; }
    // The per-band noise levels as they move toward their targets (linear).
    const bandbank::Values& getDecorrelatedLevels() const noexcept { return smoothedDecorrelated; }
    const bandbank::Values& getCommonLevels() const noexcept { return smoothedCommon; }

private:
    void designFilters();
    void updateLowBandBoost() noexcept;
    void detect (const juce::dsp::AudioBlock<float>& block, size_t numChannels) noexcept;
    void endWindow() noexcept;
    void addNoise (juce::dsp::AudioBlock<float>& block, size_t numChannels) noexcept;
    void noisePiece (size_t length) noexcept;
    template <typename V>
    void noiseLanes (V lanesOf, size_t length) noexcept;

    double sampleRate = 44100.0;
    int channels = 2;
    int windowLength = 4410;
    int windowPosition = 0;
    bandshape::SectionRow detectorSections, noiseSections;
    bandshape::StateRow detectors;
    bandshape::StateRow commonNoise;
    bandshape::StateRow pairLeft, pairRight;
    bandbank::Values amountsPerBand{};
    bool anyAmount = false; // some band adds new fill: worked out when the amounts arrive
    bandbank::Values qs;
    bandbank::Values smoothedDecorrelated{}, smoothedCommon{};
    bool levelsSilent = true; // no smoothed level above silence, as of the last block that ran
    bandbank::Values targetDecorrelated{}, targetCommon{};
    bandbank::Values windowPeaks{};
    bandbank::Values lowBoost;
    float warpLow = 0.0f, warpHigh = 0.0f;
    bandbank::Values frequencies;
    float releaseTime = 0.5f;
    float releaseCoef = 0.0f;
    float attackCoef = 0.0f;
    float drive = 0.0f;
    juce::Random randomA, randomB, randomC;
    std::vector<float> monoInput;
    bandshape::ActiveBands live;

    // The noise of one piece of a block, for the lane groups whose levels are awake (packed whole,
    // so each band keeps its lane): each band's left, right and shared noise per sample, summed in
    // band order into the left and right sums.
    struct NoiseLanes
    {
        bandshape::PackedBands awake;
        bandshape::LaneSections sections;
        bandshape::LaneStates left, right, common;
        bandshape::LaneValues decorrelated, shared, decorrelatedTarget, sharedTarget;
        bandshape::LaneRows leftRows, rightRows, sharedRows;
        std::array<float, bandshape::lanePieceLength> noiseA{}, noiseB{}, noiseC{}, leftSum{}, rightSum{};
    };
    NoiseLanes noise;
};
