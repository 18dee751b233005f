#include "modules/dynamics/NyComp.h"

#include "dsp/FloatCompare.h"

#include <cmath>

NyComp::NyComp()
    : lowCutCoefficients (new Coefficients (1.0f, 0.0f, 1.0f, 0.0f))
    , airCoefficients (new Coefficients (1.0f, 0.0f, 1.0f, 0.0f))
{
    setSettings (settings);
}

void NyComp::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    channels = std::max (1, (int) spec.numChannels);
    maxBlockSize = std::max (1, (int) spec.maximumBlockSize);

    comp.prepare ({ sampleRate, (juce::uint32) maxBlockSize, (juce::uint32) channels });

    if (work.getNumChannels() != channels || work.getNumSamples() != maxBlockSize)
        work.setSize (channels, maxBlockSize);

    lowCutCoefficients = Coefficients::makeHighPass (sampleRate, 60.0f);
    // Below 20 kHz rates 8 kHz would sit above Nyquist; the block path designs it there too.
    airCoefficients = Coefficients::makeHighShelf (sampleRate, (float) std::min (0.4 * sampleRate, 8000.0), 0.7f, 1.0f);
    lowCutFilters.resize ((size_t) channels);
    airFilters.resize ((size_t) channels);
    for (auto& f : lowCutFilters)
        f.coefficients = lowCutCoefficients;
    for (auto& f : airFilters)
        f.coefficients = airCoefficients;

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

void NyComp::updateCopyFilters()
{
    if (approximatelyEqualValues (settings.lowCutHz, lastLowCutHz)
        && approximatelyEqualValues (settings.airDb, lastAirDb))
        return;

    lastLowCutHz = settings.lowCutHz;
    lastAirDb = settings.airDb;

    *lowCutCoefficients = glueHighPassCoefficients (sampleRate, settings.lowCutHz);
    const float shelfGain = settings.airDb > -100.0f ? std::pow (10.0f, settings.airDb * 0.05f) : 0.0f;
    *airCoefficients = juce::dsp::IIR::ArrayCoefficients<float>::makeHighShelf (
        sampleRate, (float) std::min (0.4 * sampleRate, 8000.0), 0.7f, shelfGain);
}

void NyComp::process (juce::AudioBuffer<float>& buffer, bool learning)
{
    const int n = std::min (channels, buffer.getNumChannels());
    const int numSamples = buffer.getNumSamples();

    // A block longer than the work buffer would need an allocation: it passes, unrecorded.
    if (n <= 0 || numSamples <= 0 || numSamples > maxBlockSize || numSamples > work.getNumSamples())
        return;

    if (!settings.enabled)
    {
        // The core is disabled too: it records its level history while learning, leaves the
        // audio alone, and drops its meter so the NY page does not hold the last reduction.
        comp.process (buffer, learning);
        return;
    }

    updateCopyFilters();

    for (int c = 0; c < n; ++c)
        work.copyFrom (c, 0, buffer, c, 0, numSamples);
    comp.process (work.getArrayOfWritePointers(), n, numSamples, learning);

    const bool lowCutOn = settings.lowCutHz > 20.5f;
    const bool airOn = std::abs (settings.airDb) > 0.01f;
    for (int c = 0; c < n; ++c)
    {
        float* copy = work.getWritePointer (c);
        if (lowCutOn)
            for (int i = 0; i < numSamples; ++i)
                copy[i] = lowCutFilters[(size_t) c].processSample (copy[i]);
        if (airOn)
            for (int i = 0; i < numSamples; ++i)
                copy[i] = airFilters[(size_t) c].processSample (copy[i]);

        // A non-finite block would otherwise leave the filters ringing NaN for good.
        if (!std::isfinite (copy[numSamples - 1]))
        {
            lowCutFilters[(size_t) c].reset();
            airFilters[(size_t) c].reset();
        }
    }

    // At or below -100 dB nothing is added, so the output is the input exactly.
    if (!(settings.mixDb > -100.0f))
        return;

    const float wet = std::pow (10.0f, settings.mixDb * 0.05f);
    for (int c = 0; c < n; ++c)
        buffer.addFrom (c, 0, work, c, 0, numSamples, wet);
}
