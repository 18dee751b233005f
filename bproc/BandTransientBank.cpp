#include "bproc/BandTransientBank.h"

BandTransientBank::BandTransientBank()
{
    qs.fill (bandbank::defaultQ);
    frequencies = bandGridFrequencies();
}

void BandTransientBank::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = bandbank::validSampleRate (spec.sampleRate, 44100.0);
    channels = bandbank::channelCount (spec);

    channelStates.clear();
    channelStates.resize ((size_t) channels);
    added.resize (bandbank::blockLength (spec), 0.0f);

    amountsPerBand.fill (0.0f);
    qs.fill (bandbank::defaultQ);

    const auto onePole = [this] (double seconds) { return (float) std::exp (-1.0 / (seconds * sampleRate)); };
    coefficients.fastAttack = onePole (0.001);
    coefficients.fastRelease = onePole (0.025);
    coefficients.slowAttack = onePole (0.015);
    coefficients.slowRelease = onePole (0.150);

    frequencies = bandbank::gridFrequencies (warpLow, warpHigh);
    reset();
}

void BandTransientBank::reset() noexcept
{
    for (auto& state : channelStates)
    {
        bandbank::resetRow (state.filters);
        state.fast.fill (0.0f);
        state.slow.fill (0.0f);
    }
}

void BandTransientBank::setQs (const bandbank::Values& bandQs)
{
    bandbank::storeChanged (qs, bandQs, bandbank::clampQ, [] (int) {});
}

void BandTransientBank::setFrequencies (const bandbank::Values& frequenciesHz)
{
    bandbank::storeIfAnyDiffers (frequencies, frequenciesHz);
}
