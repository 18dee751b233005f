#pragma once

#include <algorithm>
#include <vector>

// A fixed-capacity multichannel delay line. Modules whose processing reports latency use it
// to carry exactly that latency until their own signal path replaces it, so the latency
// bookkeeping around them can be checked for real. Sized in prepare; process never allocates.
class PlaceholderDelay
{
public:
    // Sizes for numChannels channels and delays up to maxDelaySamples. Allocates.
    void prepare (int numChannels, int maxDelaySamples)
    {
        channels = std::max (0, numChannels);
        maxDelay = std::max (0, maxDelaySamples);
        ringSize = maxDelay + 1;
        ring.assign ((size_t) channels * (size_t) ringSize, 0.0f);
        delay = std::min (delay, maxDelay);
        writeIndex = 0;
    }

    void reset() noexcept
    {
        std::fill (ring.begin(), ring.end(), 0.0f);
        writeIndex = 0;
    }

    // Switches the tap at once; clamped to 0..maxDelay.
    void setDelay (int samples) noexcept { delay = std::clamp (samples, 0, maxDelay); }

    int getDelay() const noexcept { return delay; }
    int getMaxDelay() const noexcept { return maxDelay; }
    int getNumChannels() const noexcept { return channels; }

    // Delays the first min(numChannels, prepared channels) channels in place; later channels
    // are left alone. Every prepared channel's ring advances, so channels stay aligned.
    void process (float* const* data, int numChannels, int numSamples) noexcept
    {
        if (channels == 0 || numSamples <= 0 || data == nullptr)
            return;

        const int used = std::clamp (numChannels, 0, channels);
        for (int i = 0; i < numSamples; ++i)
        {
            const int readIndex = readPosition();
            for (int c = 0; c < channels; ++c)
            {
                float* line = ring.data() + (size_t) c * (size_t) ringSize;
                if (c < used)
                {
                    line[writeIndex] = data[c][i];
                    data[c][i] = line[readIndex];
                }
                else
                {
                    line[writeIndex] = 0.0f;
                }
            }
            advance();
        }
    }

    // One frame of up to the prepared channel count, in place.
    void processFrame (float* frame, int numChannels) noexcept
    {
        if (channels == 0 || frame == nullptr)
            return;

        const int used = std::clamp (numChannels, 0, channels);
        const int readIndex = readPosition();
        for (int c = 0; c < channels; ++c)
        {
            float* line = ring.data() + (size_t) c * (size_t) ringSize;
            line[writeIndex] = c < used ? frame[c] : 0.0f;
            if (c < used)
                frame[c] = line[readIndex];
        }
        advance();
    }

private:
    int readPosition() const noexcept
    {
        const int r = writeIndex - delay;
        return r < 0 ? r + ringSize : r;
    }

    void advance() noexcept { writeIndex = writeIndex + 1 == ringSize ? 0 : writeIndex + 1; }

    std::vector<float> ring;
    int channels = 0;
    int maxDelay = 0;
    int ringSize = 1;
    int delay = 0;
    int writeIndex = 0;
};
