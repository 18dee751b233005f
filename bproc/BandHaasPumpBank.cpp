#include "bproc/BandHaasPumpBank.h"

BandHaasPumpBank::BandHaasPumpBank()
{
    qs.fill (bandbank::defaultQ);
    frequencies = bandGridFrequencies();
    for (auto& level : livePumpLevels)
        level.store (0.0f, std::memory_order_relaxed);
}

void BandHaasPumpBank::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = bandbank::validSampleRate (spec.sampleRate, 44100.0);
    channels = bandbank::channelCount (spec);
    const size_t block = bandbank::blockLength (spec);

    // 30 ms of delay plus room for the interpolation.
    maximumDelaySamples = 8 + (int) (0.03 * sampleRate);
    const juce::dsp::ProcessSpec monoSpec{ sampleRate, spec.maximumBlockSize, 1 };

    channelStates.resize ((size_t) channels);
    for (auto& state : channelStates)
    {
        bandbank::resetRow (state.filters);
        for (auto& d : state.delays)
        {
            d.prepare (monoSpec);
            d.setMaximumDelayInSamples (maximumDelaySamples);
        }
        state.currentDelays.fill (-1.0f);
    }

    wet.resize (block, 0.0f);
    gate.resize (block, 0.0f);
    for (auto& e : envelopes)
        e.resize (block, 0.0f);

    kickDetector.prepare (sampleRate);
    pumpAttack = 1.0f - (float) std::exp (-1.0 / (0.001 * sampleRate));
    pumpEnvelopes.fill (0.0f);
    for (auto& level : livePumpLevels)
        level.store (0.0f, std::memory_order_relaxed);

    // Release coefficients depend on the rate: recompute them from the stored times.
    const auto releaseTimes = pumpReleaseMs;
    pumpReleaseMs.fill (-1.0f);
    setPumps (pumpOn, releaseTimes);

    levels.fill (0.0f);
    qs.fill (bandbank::defaultQ);
    frequencies = bandbank::gridFrequencies (warpLow, warpHigh);
}

void BandHaasPumpBank::reset() noexcept
{
    for (auto& state : channelStates)
    {
        bandbank::resetRow (state.filters);
        for (auto& d : state.delays)
            d.reset();
        state.currentDelays.fill (-1.0f);
    }

    kickDetector.reset();
    pumpEnvelopes.fill (0.0f);
    for (auto& level : livePumpLevels)
        level.store (0.0f, std::memory_order_relaxed);
}

void BandHaasPumpBank::setLevels (const bandbank::Values& newLevels, float defaultLeftSeconds,
                                  float defaultRightSeconds)
{
    if (!std::isnan (defaultLeftSeconds))
        defaultLeft = defaultLeftSeconds;
    if (!std::isnan (defaultRightSeconds))
        defaultRight = defaultRightSeconds;

    bandbank::storeChanged (
        levels, newLevels, [] (float l) { return l; }, [] (int) {});
}

void BandHaasPumpBank::setQs (const bandbank::Values& bandQs)
{
    bandbank::storeChanged (qs, bandQs, bandbank::clampQ, [] (int) {});
}

void BandHaasPumpBank::setFrequencies (const bandbank::Values& frequenciesHz)
{
    bandbank::storeIfAnyDiffers (frequencies, frequenciesHz);
}

void BandHaasPumpBank::setPerBandDelays (const bandbank::Values& leftSeconds,
                                         const bandbank::Values& rightSeconds) noexcept
{
    bandbank::storeIfAnyDiffers (delaysLeft, leftSeconds);
    bandbank::storeIfAnyDiffers (delaysRight, rightSeconds);
    perBandDelaysEnabled = true;
}

void BandHaasPumpBank::setPumps (const Switches& newPumpOn, const bandbank::Values& releaseMs) noexcept
{
    pumpOn = newPumpOn;

    for (size_t b = 0; b < releaseMs.size(); ++b)
    {
        const float ms = std::isnan (releaseMs[b]) ? 1.0f : std::max (releaseMs[b], 1.0f);
        if (ms == pumpReleaseMs[b])
            continue;

        pumpReleaseMs[b] = ms;
        pumpRelease[b] = 1.0f - (float) std::exp (-1.0 / ((double) ms * sampleRate / 1000.0));
    }
}

float BandHaasPumpBank::getLivePumpLevel (int band) const noexcept
{
    if (band < 0 || band >= bandbank::numBands)
        return 0.0f;

    return livePumpLevels[(size_t) band].load (std::memory_order_relaxed);
}
