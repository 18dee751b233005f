#pragma once

#include "bproc/BandCascade.h"
#include "bproc/MatchedBiquad.h"

#include <vector>

// The laws that turn a band's gain and Q into a section.
enum class BandEqModel
{
    clean = 0,
    master = 1,
    rich = 2,
    passive = 3
};

// The section one band plays through its float filters in the given model, at the band frequency
// clamped to [20 Hz, 0.49 fs]. A gain at or below -100 dB counts as silence: CLEAN designs a
// -200 dB notch, the other models -60 dB. Exactly 0 dB is the identity in every model.
BiquadCoeffs designBandEqSection (BandEqModel model, double sampleRate, float frequencyHz, float gainDb, float q);

// The band processor's equaliser: 21 peaking sections in series per channel, one per band, shaped
// by one of four models (0 CLEAN, 1 MASTER, 2 RICH, 3 PASSIVE). The processor holds a stereo
// instance (with the nonlinearity on) and a Mid and a Side instance.
class BandEq21
{
public:
    BandEq21();

    // Sample rate, per-channel filters for max(1, numChannels) channels, HF correction, cleared
    // states, gains 0 dB, Q 1.2, frequencies on the (warped) grid, every band designed. Allocates.
    void prepare (const juce::dsp::ProcessSpec& spec);

    // Clears every filter, HF correction and RICH state.
    void reset() noexcept;

    // The MASTER saturation and RICH band shaping; switched on for the stereo instance only. A
    // change redesigns the bands, since RICH decides per band whether it saturates.
    void setNonlinearityEnabled (bool shouldBeEnabled) noexcept;

    // Redesigns the bands that changed (approximate compare), then refreshes the nonlinearity constants.
    void setGains (const bandbank::Values& gainsDb) noexcept;
    // Each clamped to 0.3..8; redesigns the bands that changed.
    void setQs (const bandbank::Values& bandQs) noexcept;
    // Stores and redesigns all 21 when any differs exactly.
    void setFrequencies (const bandbank::Values& frequenciesHz) noexcept;
    // Model index, clamped to 0..3; a change clears the HF and RICH states (not the filter states)
    // and redesigns every band.
    void setEqModel (int model) noexcept;

    // Filters the block in place, over min(prepared, block) channels; any block length.
    void processBandEq (juce::dsp::AudioBlock<float> block) noexcept;

    // a on one signal and b on another, as processBandEq on each (the Mid and Side EQs); the two
    // share the lanes when both play their float sections without the nonlinearity.
    static void processBandEqPair (BandEq21& a, float* aSamples, BandEq21& b, float* bSamples,
                                   size_t numSamples) noexcept;

    // Redesigns one band and installs it in that band's filter of every channel. Never allocates:
    // the new coefficients are written into the band's shared set.
    void updateBandEqBand (int band) noexcept;

    // Zeroes the RICH band states of every channel.
    void clearBandStates() noexcept;

    // Global saturation constants from the largest band gain.
    void updateNonlinearity() noexcept;

    struct HfCorrection
    {
        float k0 = 1.0f, k1 = 0.0f, pole = 0.0f; // y = k0 x + z, z <- k1 x - pole y
    };

    // The RICH per-band section in double precision, with the shaper of a saturating boost.
    struct RichBand
    {
        double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
        double d0 = 0.0, d1 = 0.0, d2 = 0.0, gainMinusOne = 0.0, c2 = 0.0, c3 = 0.0;
        bool active = false, saturating = false;
    };

    double getSampleRate() const noexcept { return sampleRate; }
    int getNumChannels() const noexcept { return (int) filterStates.size(); }
    int getEqModel() const noexcept { return eqModel; }
    bool isNonlinearityEnabled() const noexcept { return nonlinearityEnabled; }
    float getPreCubic() const noexcept { return preCubic; }
    float getPostCubic() const noexcept { return postCubic; }
    float getClipLevel() const noexcept { return clipLevel; }
    const HfCorrection& getHfCorrection() const noexcept { return hf; }
    const bandbank::Values& getGains() const noexcept { return gains; }
    // Every band at 0 dB now and with nothing left to glide, in CLEAN or PASSIVE: each section is
    // the identity. A glide away from flat runs inside processBandEq, so a flat EQ with a target
    // elsewhere must run.
    bool passesThrough() const noexcept
    {
        return allGainsZero && !gliding
               && ((BandEqModel) eqModel == BandEqModel::clean || (BandEqModel) eqModel == BandEqModel::passive);
    }
    const bandbank::Values& getQs() const noexcept { return qs; }
    const bandbank::Values& getFrequencies() const noexcept { return frequencies; }
    const RichBand& getRichBand (int band) const noexcept
    {
        return richBands[(size_t) std::clamp (band, 0, numGridBands - 1)];
    }
    // The section band plays through its float filters now.
    BiquadCoeffs getBandSection (int band) const noexcept;

private:
    struct RichState
    {
        double z1 = 0.0, z2 = 0.0, ms = 0.0;
    };

    void computeHfCorrection() noexcept;
    void designRichBand (int band, double frequencyHz) noexcept;
    void redesignAllBands() noexcept;
    void processRich (juce::dsp::AudioBlock<float>& block, size_t channels) noexcept;
    void processMasterNonlinear (juce::dsp::AudioBlock<float>& block, size_t channels) noexcept;
    // The 21 float sections in series on the first `channels` channels, two at a time.
    void processFilters (juce::dsp::AudioBlock<float>& block, size_t channels) noexcept;
    bool playsPlainSections() const noexcept;
    void packSections (bandshape::LaneSections& sections) const noexcept;
    // The block with the designed sections, in pieces where gains or Qs glide.
    void processGliding (juce::dsp::AudioBlock<float>& block, size_t channels) noexcept;
    void processDesigned (juce::dsp::AudioBlock<float>& block, size_t channels) noexcept;
    // One glide step of every band whose gain or Q is not yet at its target.
    void stepGlide() noexcept;
    // Every band at its target at once: while no audio has run since prepare or reset.
    void jumpToTargets() noexcept;

    double sampleRate = 44100.0;
    int eqModel = 0;
    bool nonlinearityEnabled = false;
    float preCubic = 0.0f, postCubic = 0.0f, clipLevel = 10.0f;
    HfCorrection hf;
    std::vector<float> hfStates;
    std::array<RichBand, bandbank::numBands> richBands;
    std::vector<std::array<RichState, bandbank::numBands>> richStates;
    std::vector<bandshape::StateRow> filterStates; // per channel, the float sections' states
    bandbank::CoefficientRow bandCoefficients;
    // Whether every current gain is exactly 0; kept with the gains wherever they move.
    void noteGains() noexcept;

    bandbank::Values gains{};
    bool allGainsZero = true;
    bandbank::Values qs;
    // Where gains and Qs glide to once audio runs: a new design swapped into sections full of
    // the old one's state rings, and switched every few samples it rings past either design.
    bandbank::Values targetGains{}, targetQs;
    bool audioRunning = false, gliding = false;
    int glideStepSamples = 16, glideCountdown = 0;
    double glideStep = 0.0;
    float warpLow = 0.0f, warpHigh = 0.0f;
    bandbank::Values frequencies;
};
