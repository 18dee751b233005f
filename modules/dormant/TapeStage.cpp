/*
 * Builds the dormant tape stage's 2× oversampler, six per-channel all-pass groups and per-channel
 * delay lines for a spec, then clears them. reset clears them again without allocating and zeroes
 * the meter.
 */
#include "modules/dormant/TapeStage.h"

#include <cmath>

void TapeStage::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    channels = std::max (1, (int) spec.numChannels);
    blockSize = std::max (1, (int) spec.maximumBlockSize);

    // An order of 1 gives 2× oversampling through half-band polyphase IIR filters, at maximum
    // quality and with integer latency.
    oversampler = std::make_unique<juce::dsp::Oversampling<float>> (
        (size_t) channels, 1, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true, true);
    oversampler->initProcessing ((size_t) blockSize);

    for (auto& group : filterGroups)
    {
        group.resize ((size_t) channels);
        for (auto& f : group)
        {
            f.coefficients = juce::dsp::IIR::Coefficients<float>::makeAllPass (sampleRate, 1000.0f, 0.70710677f);
            f.reset();
        }
    }

    // Each line holds ceil(0.5 ms × rate) + 4 samples, so 24 + 4 = 28 at 48 kHz.
    delayLines.assign ((size_t) channels,
                       std::vector<float> ((size_t) std::ceil (0.5 * sampleRate / 1000.0) + 4, 0.0f));
    position = 0;

    lastApplied = Settings{};
    lastApplied.driveDb = driveSentinel;
    reset();
}

void TapeStage::reset() noexcept
{
    if (oversampler != nullptr)
        oversampler->reset();
    for (auto& group : filterGroups)
        for (auto& f : group)
            f.reset();
    for (auto& line : delayLines)
        std::fill (line.begin(), line.end(), 0.0f);
    position = 0;
    meterDb.exchange (0.0f);
}
