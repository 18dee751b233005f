#pragma once

#include "bproc/BandShaping.h"

#include <vector>

// Per-band transient shaping: a band's fast and slow envelopes decide how much its attacks are
// lifted (positive amount) or softened (negative); only the change is added to the signal.
class BandTransientBank
{
public:
    BandTransientBank();

    // Rate, per-channel filters and envelopes for max(1, numChannels) channels, a work buffer of
    // the maximum block, amounts 0, Q 1.2, envelope coefficients, grid frequencies, then reset.
    // Allocates.
    void prepare (const juce::dsp::ProcessSpec& spec);

    // Clears every filter state and envelope.
    void reset() noexcept;

    void setQs (const bandbank::Values& bandQs);
    void setFrequencies (const bandbank::Values& frequenciesHz);
    // -1..1 per band (NaN reads as 0); a band below 0.0001 in magnitude is off.
    void setAmounts (const bandbank::Values& amounts) noexcept;

    // Adds each active band's gain change in place; channels beyond the prepared count pass.
    void process (juce::dsp::AudioBlock<float> block) noexcept;

    struct EnvelopeCoefficients
    {
        float fastAttack = 0.0f, fastRelease = 0.0f, slowAttack = 0.0f, slowRelease = 0.0f;
    };

    double getSampleRate() const noexcept { return sampleRate; }
    int getNumChannels() const noexcept { return channels; }
    size_t getWorkLength() const noexcept { return added.size(); }
    const EnvelopeCoefficients& getEnvelopeCoefficients() const noexcept { return coefficients; }
    const bandbank::Values& getAmounts() const noexcept { return amountsPerBand; }
    const bandbank::Values& getQs() const noexcept { return qs; }
    const bandbank::Values& getFrequencies() const noexcept { return frequencies; }

private:
    struct ChannelState
    {
        bandshape::StateRow filters;
        bandbank::Values fast{}, slow{};
    };

    void designFilters();
    void processChannel (ChannelState& state, float* data, size_t numSamples) noexcept;

    double sampleRate = 44100.0;
    int channels = 2;
    std::vector<ChannelState> channelStates;
    bandshape::SectionRow sections;
    bandbank::Values amountsPerBand{};
    bool anyBandOn = false; // some amount at or above the threshold: worked out when amounts arrive
    bandbank::Values qs;
    std::vector<float> added;
    float warpLow = 0.0f, warpHigh = 0.0f;
    bandbank::Values frequencies;
    EnvelopeCoefficients coefficients;
    bandshape::ActiveBands active;
    bandshape::PackedBands packed;
    bandshape::LaneSections laneSections;
    bandshape::LaneValues laneAmounts;
    bandshape::LaneRows laneRows;
};
