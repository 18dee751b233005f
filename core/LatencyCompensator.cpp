#include "core/LatencyCompensator.h"

#include <algorithm>

void LatencyCompensator::prepare (double sampleRate, int latency)
{
    reportedLatency = latency;

    int size = 1;
    while (size < latency + 2)
        size *= 2;
    ringSize = std::max (size, 2);

    for (auto& r : ring)
        r.assign ((size_t) ringSize, 0.0f);

    writePosition = 0;
    currentDelay = -1;
    previousDelay = 0;
    fadeRemaining = 0;
    fadeLength = std::max (32, (int) (0.01 * sampleRate));
}

void LatencyCompensator::reset() noexcept
{
    for (auto& r : ring)
        std::fill (r.begin(), r.end(), 0.0f);

    writePosition = 0;
    currentDelay = -1;
    previousDelay = 0;
    fadeRemaining = 0;
}

void LatencyCompensator::process (juce::AudioBuffer<float>& buffer, int activeLatency) noexcept
{
    if (ring[0].empty())
        return;

    const int delay = std::clamp (reportedLatency - activeLatency, 0, ringSize - 2);

    if (currentDelay < 0)
        currentDelay = delay;

    if (delay != currentDelay)
    {
        // A change during a running crossfade keeps fading out from the original tap.
        if (fadeRemaining == 0)
            previousDelay = currentDelay;

        currentDelay = delay;
        fadeRemaining = fadeLength;
    }

    const int channels = std::min (buffer.getNumChannels(), 2);
    const int numSamples = buffer.getNumSamples();
    const int mask = ringSize - 1;
    float* data[2] = { channels > 0 ? buffer.getWritePointer (0) : nullptr,
                       channels > 1 ? buffer.getWritePointer (1) : nullptr };

    for (int i = 0; i < numSamples; ++i)
    {
        const float g = fadeRemaining > 0 ? (float) fadeRemaining / (float) fadeLength : 0.0f;

        for (int c = 0; c < channels; ++c)
        {
            auto& r = ring[c];
            r[(size_t) writePosition] = data[c][i];
            float y = r[(size_t) ((writePosition - currentDelay) & mask)];

            if (g > 0.0f)
                y = g * r[(size_t) ((writePosition - previousDelay) & mask)] + (1.0f - g) * y;

            data[c][i] = y;
        }

        if (fadeRemaining > 0)
            --fadeRemaining;

        writePosition = (writePosition + 1) & mask;
    }
}
