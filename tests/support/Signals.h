#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// Fixed-seed test signals, so that every run of a test hears the same input.
namespace signals
{
// Uniform noise in ±peak from one generator, channel after channel.
inline void fillUniformNoise (juce::AudioBuffer<float>& buffer, float peak, juce::int64 seed)
{
    juce::Random random (seed);
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (c, i, peak * (2.0f * random.nextFloat() - 1.0f));
}

inline juce::AudioBuffer<float> uniformNoise (int channels, int samples, float peak, juce::int64 seed)
{
    juce::AudioBuffer<float> b (channels, samples);
    fillUniformNoise (b, peak, seed);
    return b;
}

// Uniform noise in ±peak from a generator per channel, seeded seed + channel, so that a channel's
// noise does not depend on how many channels there are.
inline juce::AudioBuffer<float> uniformNoisePerChannel (int channels, int samples, float peak, juce::int64 seed)
{
    juce::AudioBuffer<float> b (channels, samples);
    for (int c = 0; c < channels; ++c)
    {
        juce::Random random (seed + c);
        for (int i = 0; i < samples; ++i)
            b.setSample (c, i, peak * (2.0f * random.nextFloat() - 1.0f));
    }
    return b;
}

// Uniform noise in -0.5..0.5 from one generator, channel after channel.
inline juce::AudioBuffer<float> centredNoise (int channels, int samples, juce::int64 seed)
{
    juce::Random random (seed);
    juce::AudioBuffer<float> b (channels, samples);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            b.setSample (c, i, random.nextFloat() - 0.5f);
    return b;
}
} // namespace signals
