#pragma once

#include "bproc/BandBankCommon.h"
#include "bproc/MatchedBiquad.h"
#include "support/Signals.h"

#include <cmath>
#include <complex>

// Helpers shared by the band-processor tests: section responses and test signals.
namespace bandtest
{
constexpr double twoPi = 2.0 * 3.141592653589793238;
constexpr int band1k = 11; // 1091 Hz

inline std::complex<double> response (const BiquadCoeffs& c, double f, double fs)
{
    const auto z1 = std::polar (1.0, -twoPi * f / fs);
    return (c.b0 + c.b1 * z1 + c.b2 * z1 * z1) / (1.0 + c.a1 * z1 + c.a2 * z1 * z1);
}

inline double responseDb (const BiquadCoeffs& c, double f, double fs)
{
    return 20.0 * std::log10 (std::abs (response (c, f, fs)));
}

inline BiquadCoeffs fromFilter (const juce::dsp::IIR::Coefficients<float>& k)
{
    const auto* raw = k.getRawCoefficients();
    return { raw[0], raw[1], raw[2], raw[3], raw[4] };
}

inline bandbank::Values filled (float v)
{
    bandbank::Values a;
    a.fill (v);
    return a;
}

// Deterministic white-ish noise in [-amplitude, amplitude].
inline void fillNoise (juce::AudioBuffer<float>& buffer, float amplitude, juce::int64 seed)
{
    signals::fillUniformNoise (buffer, amplitude, seed);
}

// The same noise in a buffer of its own.
inline juce::AudioBuffer<float> noise (int channels, int samples, float amplitude, juce::int64 seed)
{
    juce::AudioBuffer<float> buffer (channels, samples);
    fillNoise (buffer, amplitude, seed);
    return buffer;
}

inline void fillSine (juce::AudioBuffer<float>& buffer, double frequency, double fs, float amplitude)
{
    signals::fillSine (buffer, fs, frequency, amplitude);
}

// RMS of one channel over [start, end).
inline double rms (const juce::AudioBuffer<float>& buffer, int channel, int start, int end)
{
    double sum = 0.0;
    for (int i = start; i < end; ++i)
        sum += (double) buffer.getSample (channel, i) * buffer.getSample (channel, i);
    return std::sqrt (sum / std::max (1, end - start));
}

// Runs process over the buffer in blocks of blockSize (the last one shorter).
template <typename Process>
void processInBlocks (juce::AudioBuffer<float>& buffer, int blockSize, Process&& process)
{
    juce::dsp::AudioBlock<float> whole (buffer);
    for (int start = 0; start < buffer.getNumSamples(); start += blockSize)
    {
        const int n = std::min (blockSize, buffer.getNumSamples() - start);
        process (whole.getSubBlock ((size_t) start, (size_t) n));
    }
}

// The largest difference between two buffers of the same shape, over every channel.
inline float largestDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    float worst = 0.0f;
    for (int c = 0; c < a.getNumChannels(); ++c)
        for (int i = 0; i < a.getNumSamples(); ++i)
            worst = std::max (worst, std::abs (a.getSample (c, i) - b.getSample (c, i)));
    return worst;
}

inline bool identical (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;
    for (int c = 0; c < a.getNumChannels(); ++c)
        for (int i = 0; i < a.getNumSamples(); ++i)
            if (a.getSample (c, i) != b.getSample (c, i))
                return false;
    return true;
}
} // namespace bandtest
