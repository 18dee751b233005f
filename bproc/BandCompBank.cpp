#include "bproc/BandCompBank.h"

BandCompBank::BandCompBank()
{
    frequencies = bandGridFrequencies();
    gainFilters.resize ((size_t) channels);
}

void BandCompBank::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = bandbank::validSampleRate (spec.sampleRate, 44100.0);
    windowLength = std::max (1, (int) std::lround (0.05 * sampleRate));
    bandbank::resetRow (detectors);

    channels = bandbank::channelCount (spec);
    gainFilters.clear();
    gainFilters.resize ((size_t) channels);

    sidechain.assign (std::max ((size_t) 1, bandbank::blockLength (spec)), 0.0f);

    compressionTargets.fill (0.0f);
    gains.fill (0.0f);
    windowPeaks.fill (0.0f);
    windowPosition = 0;
    frequencies = bandbank::gridFrequencies (warpLow, warpHigh);
}

void BandCompBank::reset() noexcept
{
    bandbank::resetRow (detectors);
    for (auto& row : gainFilters)
        bandbank::resetRow (row);

    gains.fill (0.0f);
    windowPeaks.fill (0.0f);
    windowPosition = 0;
}

void BandCompBank::setTargetFrequencies (const bandbank::Values& frequenciesHz)
{
    bandbank::storeIfAnyDiffers (targetFrequencies, frequenciesHz);
    targetsSet = true;
}

void BandCompBank::setDetectorQ (float q)
{
    if (!std::isnan (q))
        detectorQ = std::clamp (q, 0.3f, 12.0f);
}

void BandCompBank::setTargetQ (float q)
{
    if (!std::isnan (q))
        targetQ = std::clamp (q, 0.3f, 12.0f);
}

void BandCompBank::setFrequencies (const bandbank::Values& frequenciesHz)
{
    bandbank::storeIfAnyDiffers (frequencies, frequenciesHz);
}
