#pragma once

#include "support/ProcessorFixture.h"
#include "support/Signals.h"

#include <cmath>
#include <functional>
#include <random>

namespace testing_support
{
// Makes the processor's buses mono or stereo.
inline void setChannelCount (juce::AudioProcessor& proc, int channels)
{
    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    if (!proc.setBusesLayout (layout))
        throw std::runtime_error ("layout refused");
}

// Streams the input through the processor in blocks of blockSize. Before each block,
// beforeBlock (first sample index) may change parameters; hostBypass (first sample index)
// chooses the host's own bypass for that block.
struct StreamOptions
{
    int blockSize = 512;
    std::function<void (int)> beforeBlock;
    std::function<bool (int)> hostBypass;
};

inline juce::AudioBuffer<float> renderStream (juce::AudioProcessor& proc, const juce::AudioBuffer<float>& input,
                                              const StreamOptions& options)
{
    const int channels = input.getNumChannels();
    const int total = input.getNumSamples();
    juce::AudioBuffer<float> output (input);
    juce::MidiBuffer midi;

    for (int start = 0; start < total; start += options.blockSize)
    {
        const int n = std::min (options.blockSize, total - start);
        if (options.beforeBlock)
            options.beforeBlock (start);

        juce::AudioBuffer<float> view (output.getArrayOfWritePointers(), channels, start, n);
        if (options.hostBypass && options.hostBypass (start))
            proc.processBlockBypassed (view, midi);
        else
            proc.processBlock (view, midi);
    }
    return output;
}

// Uniform noise at the given peak, the same on every channel when correlated, else independent.
inline juce::AudioBuffer<float> makeNoise (int channels, int samples, float peak, unsigned seed = 7,
                                           bool correlated = false)
{
    return signals::mersenneNoise (channels, samples, peak, seed, correlated);
}

inline float peakOf (const juce::AudioBuffer<float>& b, int start, int length)
{
    float peak = 0.0f;
    for (int c = 0; c < b.getNumChannels(); ++c)
        for (int i = start; i < start + length; ++i)
            peak = std::max (peak, std::abs (b.getSample (c, i)));
    return peak;
}

// Largest difference between output[i] and input[i - delay] over [from, to).
inline float maxDelayedError (const juce::AudioBuffer<float>& input, const juce::AudioBuffer<float>& output, int delay,
                              int from, int to)
{
    float worst = 0.0f;
    for (int c = 0; c < input.getNumChannels(); ++c)
        for (int i = from; i < to; ++i)
        {
            const float expected = i - delay >= 0 ? input.getSample (c, i - delay) : 0.0f;
            worst = std::max (worst, std::abs (output.getSample (c, i) - expected));
        }
    return worst;
}
} // namespace testing_support
