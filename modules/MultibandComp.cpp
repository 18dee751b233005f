/*
 * Splits up to eight channels into five bands at 120, 500, 2000 and 8000 Hz, with one work buffer
 * per band sized to the prepared block. It also holds a 30 ms smoothing coefficient and a learn
 * history, and publishes per-band gain reduction and level through atomics that reset sets to 0 dB
 * and −60 dB. process rejects empty or oversized blocks, and runs only when enabled or learning.
 */
#include "modules/MultibandComp.h"

#include <cmath>

MultibandComp::MultibandComp()
{
    for (size_t b = 0; b < (size_t) numBands; ++b)
    {
        grMeterDb[b].store (0.0f);
        bandLevelDb[b].store (-60.0f);
    }
}

void MultibandComp::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    // Clamped to 1..8 channels, whatever the spec asks for.
    channels = juce::jlimit (1, 8, (int) spec.numChannels);
    maxBlockSize = std::max (1, (int) spec.maximumBlockSize);

    crossovers.prepare ({ sampleRate, (juce::uint32) maxBlockSize, (juce::uint32) channels });
    crossovers.setCrossovers (sanitiseCrossovers ({ 120.0f, 500.0f, 2000.0f, 8000.0f }));

    for (auto& b : bandBuffers)
        if (b.getNumChannels() != channels || b.getNumSamples() != maxBlockSize)
            b.setSize (channels, maxBlockSize);

    // 30 ms one-pole coefficient: 1 − e^(−1/1440) ≈ 0.00069 at 48 kHz.
    smoothCoeff = (float) (1.0 - std::exp (-1.0 / (0.030 * sampleRate)));

    // floor(rate × 35/32) + 16 value-initialised entries, e.g. 52516 at 48 kHz.
    history.assign ((size_t) std::floor (sampleRate * 35.0 / 32.0) + 16, {});
    historyLength = 0;
    historySampleCounter = 0;

    reset();
}

void MultibandComp::reset()
{
    crossovers.reset();
    bandPower.fill (0.0f);
    gainDb.fill (0.0f);
    for (size_t b = 0; b < (size_t) numBands; ++b)
    {
        grMeterDb[b].exchange (0.0f);
        bandLevelDb[b].exchange (-60.0f);
    }
}

void MultibandComp::clearLearnHistory() noexcept
{
    historyLength = 0;
    historySampleCounter = 0;
}

void MultibandComp::process (juce::AudioBuffer<float>& buffer, bool learning)
{
    const int n = std::min (channels, buffer.getNumChannels());
    const int numSamples = buffer.getNumSamples();
    if (n <= 0 || numSamples <= 0 || numSamples > maxBlockSize || !(settings.enabled || learning))
    {
        // Meters are zeroed only when the stage is disabled; an enabled stage that rejects a block
        // keeps its last readings.
        if (!settings.enabled)
            for (auto& m : grMeterDb)
                m.store (0.0f);
        return;
    }

    // The band split, steering and learn recording join here with MULTI's signal path;
    // until then the block passes.
}
