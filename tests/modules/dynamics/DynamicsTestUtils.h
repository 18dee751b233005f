#pragma once

#include <cmath>
#include <juce_audio_basics/juce_audio_basics.h>

#include "support/Signals.h"

// Signals and measurements for the dynamics module tests.
namespace dyntest
{
// A sine of the given peak in every channel.
inline juce::AudioBuffer<float> sine (int channels, int numSamples, double rate, double hz, double peak)
{
    return signals::sine (channels, numSamples, rate, hz, peak);
}

// Adds a sine of the given peak to every channel.
inline void addSine (juce::AudioBuffer<float>& b, double rate, double hz, double peak)
{
    for (int c = 0; c < b.getNumChannels(); ++c)
        for (int i = 0; i < b.getNumSamples(); ++i)
            b.addSample (c, i, (float) (peak * std::sin (juce::MathConstants<double>::twoPi * hz * i / rate)));
}

// White noise with a fixed seed, different in each channel, scaled by an envelope that
// steps through louder and quieter stretches so detectors keep moving.
inline juce::AudioBuffer<float> movingNoise (int channels, int numSamples, double rate, float peak = 0.5f)
{
    juce::AudioBuffer<float> b (channels, numSamples);
    juce::Random random (1234);
    for (int i = 0; i < numSamples; ++i)
    {
        const double t = i / rate;
        const float level = peak * (float) (0.55 + 0.45 * std::sin (juce::MathConstants<double>::twoPi * 1.7 * t))
                            * ((int) (t * 5.0) % 3 == 0 ? 0.1f : 1.0f);
        for (int c = 0; c < channels; ++c)
            b.setSample (c, i, level * (random.nextFloat() * 2.0f - 1.0f));
    }
    return b;
}

inline float peak (const juce::AudioBuffer<float>& b, int channel, int from, int to)
{
    float p = 0.0f;
    for (int i = from; i < to; ++i)
        p = std::max (p, std::abs (b.getSample (channel, i)));
    return p;
}

inline float peakDb (const juce::AudioBuffer<float>& b, int channel, int from, int to)
{
    return juce::Decibels::gainToDecibels (peak (b, channel, from, to), -300.0f);
}

// Amplitude of the hz component over [from, to) (a whole number of periods keeps it exact).
inline double amplitudeAt (const juce::AudioBuffer<float>& b, int channel, int from, int to, double rate, double hz)
{
    double re = 0.0, im = 0.0;
    for (int i = from; i < to; ++i)
    {
        const double phase = juce::MathConstants<double>::twoPi * hz * i / rate;
        re += b.getSample (channel, i) * std::cos (phase);
        im += b.getSample (channel, i) * std::sin (phase);
    }
    return 2.0 * std::sqrt (re * re + im * im) / (to - from);
}

inline double amplitudeDb (const juce::AudioBuffer<float>& b, int channel, int from, int to, double rate, double hz)
{
    return 20.0 * std::log10 (amplitudeAt (b, channel, from, to, rate, hz) + 1.0e-30);
}

inline float maxDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    float d = 0.0f;
    for (int c = 0; c < std::min (a.getNumChannels(), b.getNumChannels()); ++c)
        for (int i = 0; i < std::min (a.getNumSamples(), b.getNumSamples()); ++i)
            d = std::max (d, std::abs (a.getSample (c, i) - b.getSample (c, i)));
    return d;
}
} // namespace dyntest
