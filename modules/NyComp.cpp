/*
 * NY maps its own settings onto a core compressor and adds per-channel 60 Hz high-pass and 8 kHz
 * high-shelf filters, sized together with a work buffer in prepare. Each channel's filter points
 * at one shared coefficient object per kind. process needs prepare first, because its guard uses
 * the prepared channel count and block size.
 */
#include "modules/NyComp.h"

// Pushes the default settings through the mapping, so the core holds them before any host call.
NyComp::NyComp() { setSettings (settings); }

void NyComp::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    // Both counts are at least 1, so the filter vectors and work buffer are never empty.
    channels = std::max (1, (int) spec.numChannels);
    maxBlockSize = std::max (1, (int) spec.maximumBlockSize);

    comp.prepare ({ sampleRate, (juce::uint32) maxBlockSize, (juce::uint32) channels });

    // Only a changed shape reallocates, so preparing again at the same spec keeps the buffer.
    if (work.getNumChannels() != channels || work.getNumSamples() != maxBlockSize)
        work.setSize (channels, maxBlockSize);

    lowCutCoefficients = Coefficients::makeHighPass (sampleRate, 60.0f);
    airCoefficients = Coefficients::makeHighShelf (sampleRate, 8000.0f, 0.7f, 1.0f);
    lowCutFilters.resize ((size_t) channels);
    airFilters.resize ((size_t) channels);
    for (auto& f : lowCutFilters)
        f.coefficients = lowCutCoefficients;
    for (auto& f : airFilters)
        f.coefficients = airCoefficients;

    // No real frequency or gain equals -1000, so any later comparison against these values sees a
    // change.
    lastLowCutHz = -1000.0f;
    lastAirDb = -1000.0f;
    reset();
}

void NyComp::reset()
{
    comp.reset();
    for (auto& f : lowCutFilters)
        f.reset();
    for (auto& f : airFilters)
        f.reset();
}

void NyComp::setSettings (const NyCompSettings& newSettings) noexcept
{
    settings = newSettings;

    // The core always runs fully wet with auto release off and a 20 Hz sidechain high-pass. NY's
    // target gain reduction is passed in as the core's makeup.
    GlueSettings core;
    core.enabled = settings.enabled;
    core.thresholdDb = settings.thresholdDb;
    core.ratio = settings.ratio;
    core.attackMs = settings.attackMs;
    core.releaseMs = settings.releaseMs;
    core.autoRelease = false;
    core.scHpfHz = 20.0f;
    core.makeupDb = settings.targetGrDb;
    core.mix = 1.0f;
    comp.setSettings (core);
}

void NyComp::process (juce::AudioBuffer<float>& buffer, bool learning)
{
    const int n = std::min (channels, buffer.getNumChannels());
    const int numSamples = buffer.getNumSamples();
    // The work buffer holds only maxBlockSize samples, so a longer block is skipped untouched.
    if (n <= 0 || numSamples <= 0 || numSamples > maxBlockSize)
        return;

    if (!settings.enabled)
    {
        // The core is disabled too, so it only records its level history.
        if (learning)
            comp.process (buffer, true);
        return;
    }

    // The compressed copy joins here with NY's signal path; until then the block passes.
}
