/*
 * Sizes TRANS's frame, kernel and hop from the sample rate and, while enabled, delays up to eight
 * channels by hop plus kernel half-length. prepare sizes and clears that delay before any process.
 */
#include "modules/TransStftEngine.h"

#include <algorithm>

// 48 kHz gives 1, 96 kHz gives 2 and 192 kHz gives 4; a rate of exactly 50000 takes 1.
int TransStftEngine::sizeFactorFor (double rate) noexcept { return rate <= 50000.0 ? 1 : (rate <= 100000.0 ? 2 : 4); }

void TransStftEngine::prepare (double newSampleRate, int numChannels)
{
    sampleRate = newSampleRate;
    channels = std::max (1, numChannels);
    sizeFactor = sizeFactorFor (sampleRate);
    fftSize = 8192 * sizeFactor;
    kernelHalf = 2048 * sizeFactor;
    hopSize = 1024 * sizeFactor;

    // At 48 kHz the delay is 1024 + 2048 = 3072 samples.
    lookahead.prepare (std::min (channels, maxChannels), getLatencySamples());
    lookahead.setDelay (getLatencySamples());
    reset();
}

void TransStftEngine::reset() { lookahead.reset(); }

void TransStftEngine::process (juce::AudioBuffer<float>& buffer)
{
    if (!settings.enabled)
        return;

    const int c = std::min ({ channels, buffer.getNumChannels(), maxChannels });
    if (c <= 0 || buffer.getNumSamples() <= 0)
        return;

    // The gain curve joins here with TRANS's signal path; the delay already lines it up.
    lookahead.process (buffer.getArrayOfWritePointers(), c, buffer.getNumSamples());
}
