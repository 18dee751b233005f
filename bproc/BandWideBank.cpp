#include "bproc/BandWideBank.h"

BandWideBank::BandWideBank() { frequencies = bandGridFrequencies(); }

void BandWideBank::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = bandbank::validSampleRate (spec.sampleRate, 44100.0);
    bandbank::resetRow (filters);
    levels.fill (1.0f);
    qs.fill (bandbank::defaultQ);
    frequencies = bandbank::gridFrequencies (warpLow, warpHigh);
}

void BandWideBank::reset() noexcept { bandbank::resetRow (filters); }

void BandWideBank::setLevels (const bandbank::Values& newLevels)
{
    bandbank::storeChanged (
        levels, newLevels, [] (float l) { return l; }, [] (int) {});
}

void BandWideBank::setQs (const bandbank::Values& bandQs)
{
    bandbank::storeChanged (qs, bandQs, bandbank::clampQ, [] (int) {});
}

void BandWideBank::setFrequencies (const bandbank::Values& frequenciesHz)
{
    bandbank::storeIfAnyDiffers (frequencies, frequenciesHz);
}
