/*
 * SWEEP's LFO timing: setTransport records host play state, position, tempo and bar length. Each
 * process call takes its start position from the host PPQ while playing and from its own running
 * position otherwise. prepare sizes one flanger delay buffer per channel.
 */
#include "modules/SweepEngine.h"

#include <algorithm>
#include <cmath>

// Returns a division length in beats. Indices 0–2 scale with the bar and the rest are fixed.
// Out-of-range indices clamp, so in 3/4 index 1 gives 6 beats.
double sweepDivisionBeats (int index, double bar) noexcept
{
    switch (juce::jlimit (0, 7, index))
    {
        case 0: return 4.0 * bar;
        case 1: return 2.0 * bar;
        case 2: return bar;
        case 3: return 8.0 / 3.0;
        case 4: return 2.0;
        case 5: return 1.5;
        case 6: return 1.0;
        default: return 2.0 / 3.0;
    }
}

void SweepEngine::prepare (double newSampleRate, int numChannels)
{
    sampleRate = newSampleRate;
    channels = std::max (1, numChannels);

    // Room for 4 ms plus 64 samples, rounded up to a power of two: 44100 Hz needs 241 samples and
    // gets 256.
    const int needed = (int) std::ceil (sampleRate * 0.004) + 64;
    flangerBufferLength = juce::nextPowerOfTwo (std::max (1, needed));
    flangerBuffers.assign ((size_t) channels, std::vector<float> ((size_t) flangerBufferLength, 0.0f));

    reset();
}

void SweepEngine::reset()
{
    for (auto& b : flangerBuffers)
        std::fill (b.begin(), b.end(), 0.0f);
    internalPosition = 0.0;
}

void SweepEngine::setTransport (bool isPlaying, bool hasPpqPosition, double ppqPosition, double bpm, int numerator,
                                int denominator) noexcept
{
    // Without a PPQ position the internal clock is used even while the host plays.
    playing = isPlaying && hasPpqPosition;
    hostPosition = std::isfinite (ppqPosition) ? ppqPosition : 0.0;
    // An invalid or ≤ 1 bpm keeps the previous tempo. A bar measures in quarter notes, so 6/8
    // gives 3.
    if (bpm > 1.0 && std::isfinite (bpm))
        tempo = bpm;
    if (numerator > 0 && denominator > 0)
        beatsPerBar = numerator * 4.0 / denominator;
}

void SweepEngine::process (juce::AudioBuffer<float>& buffer)
{
    process (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), buffer.getNumSamples());
}

void SweepEngine::process (float* const* data, int numChannels, int numSamples)
{
    const double base = playing ? hostPosition : internalPosition;
    const int n = std::max (0, numSamples);

    // The flanger and phaser join here with SWEEP's signal path; until then the block passes,
    // but the LFO position keeps moving as it will then.
    juce::ignoreUnused (data, numChannels);

    // Advances by samples × bpm / 60 / rate, so 512 samples at 120 bpm and 48000 Hz add about
    // 0.0213 beats. Because it starts from the host position, it continues smoothly when playback
    // stops.
    internalPosition = base + n * tempo / 60.0 / sampleRate;
}
