#include "bproc/BandSaturationBank.h"

BandSaturationBank::BandSaturationBank()
{
    qs.fill (bandbank::defaultQ);
    frequencies = bandGridFrequencies();
}

void BandSaturationBank::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = bandbank::validSampleRate (spec.sampleRate, 44100.0);
    channels = bandbank::channelCount (spec);

    filters.clear();
    filters.resize ((size_t) channels);
    added.resize (bandbank::blockLength (spec), 0.0f);

    amountsPerBand.fill (0.0f);
    qs.fill (bandbank::defaultQ);
    frequencies = bandbank::gridFrequencies (warpLow, warpHigh);
    reset();
}

void BandSaturationBank::reset() noexcept
{
    for (auto& row : filters)
        bandbank::resetRow (row);
}

void BandSaturationBank::setQs (const bandbank::Values& bandQs)
{
    bandbank::storeChanged (qs, bandQs, bandbank::clampQ, [] (int) {});
}

void BandSaturationBank::setFrequencies (const bandbank::Values& frequenciesHz)
{
    bandbank::storeIfAnyDiffers (frequencies, frequenciesHz);
}

void BandSaturationBank::setCrossover (float hz) noexcept
{
    if (!std::isnan (hz))
        crossover = std::clamp (hz, 100.0f, 5000.0f);
}
