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

    for (int i = 0; i < numSamples;)
    {
        // While a crossfade runs, sample by sample.
        if (fadeRemaining > 0)
        {
            const float g = (float) fadeRemaining / (float) fadeLength;
            for (int c = 0; c < channels; ++c)
            {
                auto& r = ring[c];
                r[(size_t) writePosition] = data[c][i];
                const float y = r[(size_t) ((writePosition - currentDelay) & mask)];
                data[c][i] = g * r[(size_t) ((writePosition - previousDelay) & mask)] + (1.0f - g) * y;
            }
            --fadeRemaining;
            writePosition = (writePosition + 1) & mask;
            ++i;
            continue;
        }

        // Otherwise the ring is a plain delay: a run goes in whole, then comes out from the tap.
        // No run is longer than the ring less the delay, so none writes over a place it still
        // has to read from before.
        const int run = std::min (numSamples - i, ringSize - currentDelay);
        const int readPosition = (writePosition - currentDelay) & mask;
        for (int c = 0; c < channels; ++c)
        {
            float* r = ring[c].data();
            float* x = data[c] + i;
            const int inFirst = std::min (run, ringSize - writePosition);
            std::copy (x, x + inFirst, r + writePosition);
            std::copy (x + inFirst, x + run, r);
            const int outFirst = std::min (run, ringSize - readPosition);
            std::copy (r + readPosition, r + readPosition + outFirst, x);
            std::copy (r, r + (run - outFirst), x + outFirst);
        }
        writePosition = (writePosition + run) & mask;
        i += run;
    }
}
