#include "bproc/BandReverbSendBank.h"

BandReverbSendBank::BandReverbSendBank()
{
    qs.fill (bandbank::defaultQ);
    frequencies = bandGridFrequencies();
    sendFilters.resize ((size_t) channels);
}

void BandReverbSendBank::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = bandbank::validSampleRate (spec.sampleRate, 44100.0);
    channels = bandbank::channelCount (spec);

    sendFilters.clear();
    sendFilters.resize ((size_t) channels);

    const int block = (int) std::min (spec.maximumBlockSize, (juce::uint32) std::numeric_limits<int>::max());
    if (wet.getNumChannels() != channels || wet.getNumSamples() != block)
        wet.setSize (channels, block);
    wet.clear();

    // The framework's convolution divides by the block size.
    convolution.prepare ({ sampleRate, std::max (spec.maximumBlockSize, (juce::uint32) 1), (juce::uint32) channels });

    // The impulse is rebuilt for the new rate.
    reverbTime = -1.0f;
    setTime (1.0f);

    sendLevels.fill (0.0f);
    qs.fill (bandbank::defaultQ);
    frequencies = bandbank::gridFrequencies (warpLow, warpHigh);
}

void BandReverbSendBank::reset() noexcept
{
    for (auto& row : sendFilters)
        bandbank::resetRow (row);

    wet.clear();
    convolution.reset();
}

void BandReverbSendBank::setQs (const bandbank::Values& bandQs)
{
    bandbank::storeChanged (qs, bandQs, bandbank::clampQ, [] (int) {});
}

void BandReverbSendBank::setFrequencies (const bandbank::Values& frequenciesHz)
{
    bandbank::storeIfAnyDiffers (frequencies, frequenciesHz);
}

void BandReverbSendBank::setTime (float seconds)
{
    if (!std::isfinite (seconds))
        return;

    const float t = std::max (seconds, 0.02f);
    if (!approximatelyEqualValues (t, reverbTime))
        reverbTime = t;
}
