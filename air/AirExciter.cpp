/*
 * Saturates the high-passed input at four times the rate. prepare builds a tanh table, a two-stage
 * half-band IIR oversampler for two channels and a two-channel work buffer. prePass high-passes
 * both channels into that buffer, upsamples, shapes each sample through the table and downsamples
 * back into the same buffer, where sample() reads it. prepare must run before prePass, and
 * numSamples must not exceed the prepared block size.
 */
#include "air/AirExciter.h"

#include <cmath>

void AirExciter::prepare (int maximumBlockSize)
{
    for (int i = 0; i < tableSize; ++i)
        table[(size_t) i] = (float) std::tanh (1.8 * ((double) i / 1024.0 - 1.0));

    oversampler = std::make_unique<juce::dsp::Oversampling<float>> (
        2, 2, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, false, false);
    oversampler->initProcessing ((size_t) maximumBlockSize);

    if (work.getNumChannels() != 2 || work.getNumSamples() != maximumBlockSize)
        work.setSize (2, maximumBlockSize);
    work.clear();
}

void AirExciter::reset() noexcept
{
    if (oversampler != nullptr)
        oversampler->reset();
}

void AirExciter::prePass (const float* left, const float* right, int numSamples, AirBiquad& highPass) noexcept
{
    const float* input[2] = { left, right };
    for (int c = 0; c < 2; ++c)
    {
        auto* out = work.getWritePointer (c);
        for (int i = 0; i < numSamples; ++i)
            out[i] = (float) highPass.process (input[c][i], c);
    }

    juce::dsp::AudioBlock<float> block (work.getArrayOfWritePointers(), 2, (size_t) numSamples);
    auto up = oversampler->processSamplesUp (block);
    for (size_t c = 0; c < up.getNumChannels(); ++c)
    {
        auto* data = up.getChannelPointer (c);
        for (size_t i = 0; i < up.getNumSamples(); ++i)
            data[i] = shape (data[i]);
    }
    // The downsampled result is written back into block, which is the work buffer itself.
    oversampler->processSamplesDown (block);
}
