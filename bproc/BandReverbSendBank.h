#pragma once

#include "bproc/BandShaping.h"
#include "bproc/ReverbImpulse.h"

#include <vector>

// Per-band reverb send: each band's band-passed signal, scaled by its send, feeds a wet bus that
// is convolved with a synthetic decaying-noise impulse and added to the dry signal.
//
// The convolution is partitioned non-uniformly (a head in blocks of the host's size, the rest in
// partitions 32 times longer; no added latency) and is skipped once the wet bus has been silent for
// longer than the impulse and its partitions, when its output can only be zeros. A new reverb time
// builds its impulse on a background thread; the audio thread collects it and the convolution
// crossfades to it.
class BandReverbSendBank
{
public:
    BandReverbSendBank();
    ~BandReverbSendBank();

    // Rate, fresh send filters for max(1, numChannels) channels, a wet buffer of channels x the
    // maximum block, reverb time 1 s with its impulse built and installed here, the convolution,
    // sends 0, Q 1.2, grid frequencies. Allocates.
    void prepare (const juce::dsp::ProcessSpec& spec);

    // Clears the send filters, the wet bus and the convolution.
    void reset() noexcept;

    void setQs (const bandbank::Values& bandQs);
    void setFrequencies (const bandbank::Values& frequenciesHz);
    // Reverb time in seconds, 0.02..2; a change (approximate compare) asks for a new impulse,
    // built off the audio thread. Non-finite values are ignored.
    void setTime (float seconds) noexcept;
    // 0..1 per band (NaN reads as 0); a band below 0.001 sends nothing.
    void setSends (const bandbank::Values& sends) noexcept;

    // Adds the reverb of the sends in place; channels beyond the prepared count pass.
    void process (juce::dsp::AudioBlock<float> block) noexcept;

    double getSampleRate() const noexcept { return sampleRate; }
    int getNumChannels() const noexcept { return channels; }
    float getTime() const noexcept { return reverbTime; }
    const juce::AudioBuffer<float>& getWetBuffer() const noexcept { return wet; }
    const bandbank::Values& getSends() const noexcept { return sendLevels; }
    const bandbank::Values& getQs() const noexcept { return qs; }
    const bandbank::Values& getFrequencies() const noexcept { return frequencies; }

    // The impulse handed to the convolution last: its reverb time, length and noise seed.
    float getImpulseSeconds() const noexcept { return impulseSeconds; }
    int getImpulseLength() const noexcept { return impulseLength; }
    juce::int64 getImpulseSeed() const noexcept { return impulseSeed; }
    // True while a requested impulse is still being built or waits to be collected.
    bool isImpulsePending() const noexcept { return builder.isBusy(); }
    // True while the convolution is skipped: the wet bus has long been silent and the impulse
    // handed over last is the one sounding.
    bool isConvolutionIdle() const
    {
        return silentSamples > idleAfterSamples && getSoundingImpulseLength() == impulseLength;
    }
    // Length of the impulse the convolution is playing now (it switches over some time after a
    // new one is handed to it).
    int getSoundingImpulseLength() const { return convolution != nullptr ? convolution->getCurrentIRSize() : 0; }

    // Head of the non-uniform partitioning for a maximum block: 32 blocks, 128 to 4096 samples,
    // the fastest on average at block sizes up to 128 and within a tenth of it above (measured).
    // The long partitions' work, done in one block every head's worth of samples, hardly depends
    // on the head (every partition of the impulse is multiplied once per head); the cap keeps
    // the convolution's memory and the time until it can rest short.
    static int convolutionHeadSize (int maximumBlock) noexcept;
    int getConvolutionHeadSize() const noexcept { return headSize; }

private:
    void designFilters();
    void adoptBuiltImpulse() noexcept;
    void noteImpulseLength (int length) noexcept;
    void sendBands (size_t numChannels, juce::dsp::AudioBlock<float>& block, size_t start, size_t length) noexcept;

    double sampleRate = 44100.0;
    int channels = 2;
    float reverbTime = -1.0f; // none built yet
    std::vector<bandshape::StateRow> sendFilters;
    bandshape::SectionRow sections;
    bandbank::Values sendLevels{};
    bool anySendOn = false; // some band sends: worked out when the sends arrive
    bandbank::Values qs;
    float warpLow = 0.0f, warpHigh = 0.0f;
    bandbank::Values frequencies;
    juce::AudioBuffer<float> wet;
    std::unique_ptr<juce::dsp::Convolution> convolution; // made in prepare, for its head size
    int headSize = 0;
    bandshape::ActiveBands active;
    bandshape::PackedBands packed;
    bandshape::LaneSections laneSections;
    bandshape::LaneValues laneSends;
    bandshape::LaneRows laneRows;

    float impulseSeconds = 0.0f;
    int impulseLength = 0;
    juce::int64 impulseSeed = 0;

    // Samples the wet bus has been silent for, and how long until the convolution's output can
    // only be zeros: the longest impulse still sounding, its partitions, and time for a freshly
    // handed-over impulse to be loaded and crossfaded in.
    juce::int64 silentSamples = 0;
    juce::int64 idleAfterSamples = 0;
    int longestSoundingImpulse = 0;

    ReverbImpulseBuilder builder; // last, so its thread stops before the rest goes
};
