#include "bproc/BandFillBank.h"

BandFillBank::BandFillBank()
{
    qs.fill (bandbank::defaultQ);
    frequencies = bandGridFrequencies();
    updateLowBandBoost();
}

void BandFillBank::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = bandbank::validSampleRate (spec.sampleRate, 44100.0);
    channels = bandbank::channelCount (spec);
    windowLength = std::max (1, (int) std::lround (0.1 * sampleRate));

    amountsPerBand.fill (0.0f);
    qs.fill (bandbank::defaultQ);
    frequencies = bandbank::gridFrequencies (warpLow, warpHigh);
    updateLowBandBoost();

    setRelease (releaseTime);
    attackCoef = 1.0f - (float) std::exp (-1.0 / (0.1 * sampleRate));
    reset();
}

void BandFillBank::reset() noexcept
{
    bandbank::resetRow (detectors);
    bandbank::resetRow (commonNoise);
    bandbank::resetRow (pairLeft);
    bandbank::resetRow (pairRight);

    smoothedDecorrelated.fill (0.0f);
    smoothedCommon.fill (0.0f);
    targetDecorrelated.fill (0.0f);
    targetCommon.fill (0.0f);
    windowPeaks.fill (0.0f);
    windowPosition = 0;
}

void BandFillBank::setRelease (float seconds) noexcept
{
    if (std::isnan (seconds))
        return;

    releaseTime = std::clamp (seconds, 0.1f, 2.8f);
    releaseCoef = 1.0f - (float) std::exp (-1.0 / ((double) releaseTime * sampleRate));
}

void BandFillBank::setQs (const bandbank::Values& bandQs)
{
    bandbank::storeChanged (qs, bandQs, bandbank::clampQ, [] (int) {});
}

void BandFillBank::setFrequencies (const bandbank::Values& frequenciesHz)
{
    if (bandbank::storeIfAnyDiffers (frequencies, frequenciesHz))
        updateLowBandBoost();
}

void BandFillBank::updateLowBandBoost() noexcept
{
    const double nyquistLimit = 0.49 * sampleRate;
    for (size_t b = 0; b < lowBoost.size(); ++b)
    {
        const double f = std::clamp ((double) frequencies[b], 20.0, nyquistLimit);
        lowBoost[b] =
            f >= 1000.0 ? 1.0f : (float) std::pow (10.0, std::min (8.0 * std::log2 (1000.0 / f), 30.0) / 20.0);
    }
}
