#pragma once

#include "modules/maximizer/Maximizer.h"

#include <cmath>
#include <functional>
#include <vector>

namespace testing_support
{
// Where an impulse of the given amplitude, sent alone into a fresh maximizer with these settings
// at this rate, first meets `found`, counted from the maximizer's latency. The five-band split
// is an all-pass whose impulse response builds up over its first samples, so with the multiband
// stage running an impulse's arrival lies a sample or two past the latency; the limiters and
// DIRT's linear-phase filter keep it at the latency.
inline int maximizerArrivalOffset (const MaximizerSettings& settings, double rate, float amplitude,
                                   const std::function<bool (const float* response, int index, int length)>& found)
{
    Maximizer maximizer;
    maximizer.prepare (rate, 512);
    maximizer.setSettings (settings);
    constexpr int at = 100, length = 4096;
    juce::AudioBuffer<float> buffer (2, length);
    buffer.clear();
    buffer.setSample (0, at, amplitude);
    buffer.setSample (1, at, amplitude);
    maximizer.process (buffer);

    const float* response = buffer.getReadPointer (0);
    for (int i = 0; i < length; ++i)
        if (found (response, i, length))
            return i - at - maximizer.getCurrentLatency();
    return 0;
}

// The maximizer's own response to an impulse of the given amplitude (every stage linear at that
// level), from its latency on, per unit of input.
inline std::vector<double> maximizerImpulseResponse (const MaximizerSettings& settings, double rate, float amplitude,
                                                     int length)
{
    Maximizer maximizer;
    maximizer.prepare (rate, 512);
    maximizer.setSettings (settings);
    constexpr int at = 100;
    const int latency = maximizer.getCurrentLatency();
    juce::AudioBuffer<float> buffer (2, at + latency + length);
    buffer.clear();
    buffer.setSample (0, at, amplitude);
    buffer.setSample (1, at, amplitude);
    maximizer.process (buffer);

    std::vector<double> response ((size_t) length);
    for (int i = 0; i < length; ++i)
        response[(size_t) i] = buffer.getSample (0, at + latency + i) / amplitude;
    return response;
}

// The sample of largest magnitude.
inline bool isLargest (const float* x, int index, int length)
{
    for (int i = 0; i < length; ++i)
        if (std::abs (x[i]) > std::abs (x[index]))
            return false;
    return true;
}
} // namespace testing_support
