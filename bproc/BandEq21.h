#pragma once

#include "bproc/BandBankCommon.h"

#include <vector>

// The band processor's equaliser: 21 peaking sections in series per channel, one per band, shaped
// by one of four models (0 CLEAN, 1 MASTER, 2 RICH, 3 PASSIVE). The processor holds a stereo
// instance (with the nonlinearity on) and a Mid and a Side instance.
class BandEq21
{
public:
    BandEq21();

    // Sample rate, per-channel filters for max(1, numChannels) channels, HF correction, cleared
    // states, gains 0 dB, Q 1.2, frequencies on the (warped) grid. Allocates.
    void prepare (const juce::dsp::ProcessSpec& spec);

    // Clears every filter, HF correction and RICH state.
    void reset() noexcept;

    // The MASTER saturation and RICH band shaping; switched on for the stereo instance only.
    void setNonlinearityEnabled (bool shouldBeEnabled) noexcept { nonlinearityEnabled = shouldBeEnabled; }

    // Stores the bands that changed (approximate compare), then refreshes the nonlinearity constants.
    void setGains (const bandbank::Values& gainsDb);
    // Each clamped to 0.3..8; stores the bands that changed.
    void setQs (const bandbank::Values& bandQs);
    // Stores all 21 when any differs exactly.
    void setFrequencies (const bandbank::Values& frequenciesHz);
    // Model index, clamped to 0..3; a change clears the HF and RICH states (not the filter states).
    void setEqModel (int model);

    // The band sections are not designed yet: audio passes unchanged.
    void processBandEq (juce::dsp::AudioBlock<float>) noexcept {}

    // Zeroes the RICH band states of every channel.
    void clearBandStates() noexcept;

    // Global saturation constants from the largest band gain.
    void updateNonlinearity() noexcept;

    struct HfCorrection
    {
        float k0 = 1.0f, k1 = 0.0f, pole = 0.0f; // y = k0 x + z, z <- k1 x - pole y
    };

    double getSampleRate() const noexcept { return sampleRate; }
    int getNumChannels() const noexcept { return (int) filters.size(); }
    int getEqModel() const noexcept { return eqModel; }
    bool isNonlinearityEnabled() const noexcept { return nonlinearityEnabled; }
    float getPreCubic() const noexcept { return preCubic; }
    float getPostCubic() const noexcept { return postCubic; }
    float getClipLevel() const noexcept { return clipLevel; }
    const HfCorrection& getHfCorrection() const noexcept { return hf; }
    const bandbank::Values& getGains() const noexcept { return gains; }
    const bandbank::Values& getQs() const noexcept { return qs; }
    const bandbank::Values& getFrequencies() const noexcept { return frequencies; }

private:
    void computeHfCorrection() noexcept;

    struct RichBand
    {
        double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
        double d0 = 0.0, d1 = 0.0, d2 = 0.0, gainMinusOne = 0.0, c2 = 0.0, c3 = 0.0;
        bool active = false, saturating = false;
    };

    struct RichState
    {
        double z1 = 0.0, z2 = 0.0, ms = 0.0;
    };

    double sampleRate = 44100.0;
    int eqModel = 0;
    bool nonlinearityEnabled = false;
    float preCubic = 0.0f, postCubic = 0.0f, clipLevel = 10.0f;
    HfCorrection hf;
    std::vector<float> hfStates;
    std::array<RichBand, bandbank::numBands> richBands;
    std::vector<std::array<RichState, bandbank::numBands>> richStates;
    std::vector<bandbank::FilterRow> filters;
    bandbank::Values gains{};
    bandbank::Values qs;
    float warpLow = 0.0f, warpHigh = 0.0f;
    bandbank::Values frequencies;
};
