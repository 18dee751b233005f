/*
 * Sets up a high-pass sidechain filter for each prepared channel, a peak detector coefficient and
 * a learn history, then gates processing on the enabled setting or learning. Every sidechain
 * filter shares one coefficient object, so one redesign retunes them all. When the stage is
 * neither enabled nor learning, process zeroes the gain-reduction meter and leaves the audio
 * untouched.
 */
#include "modules/GlueComp.h"

#include <cmath>

GlueComp::GlueComp() = default;

void GlueComp::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    // At least one channel, so the filter vector is never empty even for a zero-channel spec.
    channels = std::max (1, (int) spec.numChannels);

    sidechainCoefficients = juce::dsp::IIR::Coefficients<float>::makeHighPass (sampleRate, 60.0f);
    sidechainFilters.resize ((size_t) channels);
    for (auto& f : sidechainFilters)
    {
        f.coefficients = sidechainCoefficients;
        f.reset();
    }
    lastSidechainHz = -1.0f;

    // A one-pole coefficient for a 3 ms time constant, 1 − e^(−1/(0.003 × rate)); at 48 kHz that
    // is 1 − e^(−1/144) ≈ 0.0069.
    detectorCoeff = (float) (1.0 - std::exp (-1.0 / (0.003 * sampleRate)));

    // floor(rate × 35/32) + 16 entries, e.g. 52516 at 48 kHz; allocated here so recording needs no
    // allocation later.
    learnHistory.assign ((size_t) std::floor (sampleRate * 35.0 / 32.0) + 16, 0.0f);
    historyLength = 0;
    historySampleCounter = 0;

    reset();
}

void GlueComp::reset()
{
    for (auto& f : sidechainFilters)
        f.reset();
    meanSquare = gainDb = fastEnvDb = slowEnvDb = 0.0f;
    grMeterDb.exchange (0.0f);
}

// Empties the history by zeroing its length and counter; the buffer keeps its size and old values.
void GlueComp::clearLearnHistory() noexcept
{
    historyLength = 0;
    historySampleCounter = 0;
}

void GlueComp::process (juce::AudioBuffer<float>& buffer, bool learning)
{
    process (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), buffer.getNumSamples(), learning);
}

void GlueComp::process (float* const* data, int numChannels, int numSamples, bool learning)
{
    // Channels beyond the prepared count are left untouched.
    const int n = std::min (channels, numChannels);
    if (data == nullptr || n <= 0 || numSamples <= 0)
        return;

    if (!(settings.enabled || learning))
    {
        grMeterDb.store (0.0f);
        return;
    }

    // Detection, gain and learn recording join here with GLUE's signal path; until then the
    // block passes.
}
