#pragma once

#include "bproc/BandBankCommon.h"

#include <vector>

// Per-band dynamics of the band processor (a dynamic EQ): a band-pass detector per band measures
// the mono input over 50 ms windows and turns that band's peaking filter down (or up) by up to
// its compression target.
class BandCompBank
{
public:
    BandCompBank();

    // Rate, 50 ms window, fresh gain filters for max(1, numChannels) channels, a sidechain of the
    // maximum block, targets/gains/peaks/position zeroed, frequencies on the (warped) grid. Allocates.
    void prepare (const juce::dsp::ProcessSpec& spec);

    // Clears every filter state and zeroes gains, peaks and the window position.
    void reset() noexcept;

    // Where each band's gain filter sits; the first call always counts as a change.
    void setTargetFrequencies (const bandbank::Values& frequenciesHz);
    void setDetectorQ (float q); // clamped to 0.3..12
    void setTargetQ (float q);   // clamped to 0.3..12
    void setFrequencies (const bandbank::Values& frequenciesHz);
    // Gain change at full loudness per band, dB (positive cuts when loud); written every block.
    void setCompressionTargets (const bandbank::Values& targetsDb) noexcept { compressionTargets = targetsDb; }

    // The band dynamics are not built yet: audio passes unchanged.
    void process (juce::dsp::AudioBlock<float>) noexcept {}

    // The gain each band's filter applies now, dB (for the band snapshot).
    const bandbank::Values& getGainsDb() const noexcept { return gains; }

    double getSampleRate() const noexcept { return sampleRate; }
    int getNumChannels() const noexcept { return channels; }
    int getWindowLength() const noexcept { return windowLength; }
    size_t getSidechainLength() const noexcept { return sidechain.size(); }
    float getDetectorQ() const noexcept { return detectorQ; }
    float getTargetQ() const noexcept { return targetQ; }
    bool areTargetsSet() const noexcept { return targetsSet; }
    const bandbank::Values& getTargetFrequencies() const noexcept { return targetFrequencies; }
    const bandbank::Values& getCompressionTargets() const noexcept { return compressionTargets; }
    const bandbank::Values& getFrequencies() const noexcept { return frequencies; }

private:
    float detectorQ = 4.0f, targetQ = 2.0f;
    bool targetsSet = false;
    bandbank::Values targetFrequencies{};
    double sampleRate = 44100.0;
    int channels = 2;
    int windowLength = 2205;
    int windowPosition = 0;
    bandbank::FilterRow detectors;
    std::vector<bandbank::FilterRow> gainFilters;
    bandbank::Values compressionTargets{};
    bandbank::Values gains{};
    bandbank::Values windowPeaks{};
    std::vector<float> sidechain;
    float warpLow = 0.0f, warpHigh = 0.0f;
    bandbank::Values frequencies;
};
