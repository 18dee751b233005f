#pragma once

#include "bproc/BandBankCommon.h"

#include <vector>

// Per-band reverb send: each band's band-passed signal, scaled by its send, feeds a wet bus that
// is convolved with a synthetic decaying-noise impulse and added to the dry signal.
class BandReverbSendBank
{
public:
    BandReverbSendBank();

    // Rate, fresh send filters for max(1, numChannels) channels, a wet buffer of channels x the
    // maximum block, the convolution, reverb time 1 s, sends 0, Q 1.2, grid frequencies. Allocates.
    void prepare (const juce::dsp::ProcessSpec& spec);

    // Clears the send filters, the wet bus and the convolution.
    void reset() noexcept;

    void setQs (const bandbank::Values& bandQs);
    void setFrequencies (const bandbank::Values& frequenciesHz);
    // Reverb time in seconds, at least 0.02; a change (approximate compare) means a new impulse.
    void setTime (float seconds);
    void setSends (const bandbank::Values& sends) noexcept { sendLevels = sends; }

    // The sends and the impulse are not built yet: audio passes unchanged.
    void process (juce::dsp::AudioBlock<float>) noexcept {}

    double getSampleRate() const noexcept { return sampleRate; }
    int getNumChannels() const noexcept { return channels; }
    float getTime() const noexcept { return reverbTime; }
    const juce::AudioBuffer<float>& getWetBuffer() const noexcept { return wet; }
    const bandbank::Values& getSends() const noexcept { return sendLevels; }
    const bandbank::Values& getQs() const noexcept { return qs; }
    const bandbank::Values& getFrequencies() const noexcept { return frequencies; }

private:
    double sampleRate = 44100.0;
    int channels = 2;
    float reverbTime = -1.0f; // none built yet
    std::vector<bandbank::FilterRow> sendFilters;
    bandbank::Values sendLevels{};
    bandbank::Values qs;
    float warpLow = 0.0f, warpHigh = 0.0f;
    bandbank::Values frequencies;
    juce::AudioBuffer<float> wet;
    juce::dsp::Convolution convolution;
};
