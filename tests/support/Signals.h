#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <random>

// Fixed-seed test signals, so that every run of a test hears the same input.
namespace signals
{
// Uniform noise in ±peak, channel after channel, continuing the given generator's sequence.
inline void fillUniformNoise (juce::AudioBuffer<float>& buffer, float peak, juce::Random& random)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (c, i, peak * (2.0f * random.nextFloat() - 1.0f));
}

// Uniform noise in ±peak from one generator, channel after channel.
inline void fillUniformNoise (juce::AudioBuffer<float>& buffer, float peak, juce::int64 seed)
{
    juce::Random random (seed);
    fillUniformNoise (buffer, peak, random);
}

inline juce::AudioBuffer<float> uniformNoise (int channels, int samples, float peak, juce::int64 seed)
{
    juce::AudioBuffer<float> b (channels, samples);
    fillUniformNoise (b, peak, seed);
    return b;
}

// Uniform noise in ±peak from one std::mt19937, sample after sample across the channels; the same
// on every channel when correlated.
inline juce::AudioBuffer<float> mersenneNoise (int channels, int samples, float peak, unsigned seed,
                                               bool correlated = false)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-peak, peak);
    juce::AudioBuffer<float> b (channels, samples);
    for (int i = 0; i < samples; ++i)
    {
        const float shared = dist (rng);
        for (int c = 0; c < channels; ++c)
            b.setSample (c, i, correlated ? shared : dist (rng));
    }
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

// Pink from white, one sample at a time: Paul Kellet's sum of one-pole low-passes, within 0.5 dB
// of -3 dB/octave over the audio band. Unit white noise comes out near 0.1 to 0.2 RMS, depending
// on the noise's own distribution: scale the result to the level a test needs.
class PinkFilter
{
public:
    double next (double white) noexcept
    {
        b0 = 0.99886 * b0 + white * 0.0555179;
        b1 = 0.99332 * b1 + white * 0.0750759;
        b2 = 0.96900 * b2 + white * 0.1538520;
        b3 = 0.86650 * b3 + white * 0.3104856;
        b4 = 0.55000 * b4 + white * 0.5329522;
        b5 = -0.7616 * b5 - white * 0.0168980;
        const double pink = b0 + b1 + b2 + b3 + b4 + b5 + b6 + white * 0.5362;
        b6 = white * 0.115926;
        return pink;
    }

private:
    double b0 = 0.0, b1 = 0.0, b2 = 0.0, b3 = 0.0, b4 = 0.0, b5 = 0.0, b6 = 0.0;
};

// Pink noise from uniform white noise in ±1, a generator per channel seeded seed + channel.
inline juce::AudioBuffer<float> pinkNoisePerChannel (int channels, int samples, juce::int64 seed)
{
    juce::AudioBuffer<float> b (channels, samples);
    for (int c = 0; c < channels; ++c)
    {
        juce::Random random (seed + c);
        PinkFilter pink;
        for (int i = 0; i < samples; ++i)
            b.setSample (c, i, (float) pink.next (2.0 * random.nextDouble() - 1.0));
    }
    return b;
}

// peak · sin(2π · hz · i / rate + phase), the same in every channel.
inline void fillSine (juce::AudioBuffer<float>& buffer, double rate, double hz, double peak, double phase = 0.0)
{
    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        const auto v = (float) (peak * std::sin (juce::MathConstants<double>::twoPi * hz * i / rate + phase));
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            buffer.setSample (c, i, v);
    }
}

inline juce::AudioBuffer<float> sine (int channels, int samples, double rate, double hz, double peak,
                                      double phase = 0.0)
{
    juce::AudioBuffer<float> b (channels, samples);
    fillSine (b, rate, hz, peak, phase);
    return b;
}
// Bursts of a sine at the start of every period, silence between: kicks for the detectors.
inline juce::AudioBuffer<float> sineBursts (int channels, int periods, int periodSamples, int burstSamples, double rate,
                                            double hz, double peak)
{
    juce::AudioBuffer<float> audio (channels, periods * periodSamples);
    audio.clear();
    for (int i = 0; i < audio.getNumSamples(); ++i)
        if (i % periodSamples < burstSamples)
            for (int ch = 0; ch < channels; ++ch)
                audio.setSample (ch, i, (float) (peak * std::sin (juce::MathConstants<double>::twoPi * hz * i / rate)));
    return audio;
}
} // namespace signals
