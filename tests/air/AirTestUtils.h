#pragma once

#include "air/AirRepair.h"
#include "air/AirSections.h"

#include <gtest/gtest.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <complex>
#include <vector>

// Helpers shared by the AIR module's tests: section responses, signals and a block runner.
namespace airtest
{
constexpr double pi = 3.141592653589793238462643383279502884;

template <typename Section>
std::complex<double> response (const Section& s, double f, double fs)
{
    const auto z1 = std::polar (1.0, -2.0 * pi * f / fs);
    return (s.b0 + s.b1 * z1 + s.b2 * z1 * z1) / (1.0 + s.a1 * z1 + s.a2 * z1 * z1);
}

template <typename Section>
double responseDb (const Section& s, double f, double fs)
{
    return 20.0 * std::log10 (std::abs (response (s, f, fs)));
}

template <typename Section>
::testing::AssertionResult sameCoefficients (const Section& a, const Section& b)
{
    if (a.b0 == b.b0 && a.b1 == b.b1 && a.b2 == b.b2 && a.a1 == b.a1 && a.a2 == b.a2)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "coefficients differ";
}

inline AirBiquad designed (AirBiquadType type, double fs, double freq, double q, double gainDb)
{
    AirBiquad s;
    designAirBiquad (s, type, fs, freq, q, gainDb);
    return s;
}

inline AirNotchSection notchAt (double fs, double freq, double q, double gainDb)
{
    AirNotchSection s;
    s.targetFreq = freq;
    s.targetQ = q;
    s.targetGainDb = gainDb;
    s.jumpToTargets (fs);
    return s;
}

inline juce::AudioBuffer<float> noise (int length, float amplitude, juce::int64 seed)
{
    juce::AudioBuffer<float> b (2, length);
    juce::Random random (seed);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < length; ++i)
            b.setSample (c, i, amplitude * (2.0f * random.nextFloat() - 1.0f));
    return b;
}

inline juce::AudioBuffer<float> sine (int length, double freq, double fs, float amplitude)
{
    juce::AudioBuffer<float> b (2, length);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < length; ++i)
            b.setSample (c, i, amplitude * (float) std::sin (2.0 * pi * freq * i / fs));
    return b;
}

inline juce::AudioBuffer<float> impulse (int length, int at, float value = 1.0f)
{
    juce::AudioBuffer<float> b (2, length);
    b.clear();
    b.setSample (0, at, value);
    b.setSample (1, at, value);
    return b;
}

// Runs `input` through the module in blocks of `blockSize` (in place on a copy), calling
// `beforeBlock(start)` ahead of each block so settings can change on the way.
template <typename BeforeBlock>
juce::AudioBuffer<float> run (AirRepair& air, const juce::AudioBuffer<float>& input, int blockSize,
                              BeforeBlock&& beforeBlock)
{
    juce::AudioBuffer<float> out (input);
    for (int start = 0; start < out.getNumSamples(); start += blockSize)
    {
        const int n = std::min (blockSize, out.getNumSamples() - start);
        beforeBlock (start);
        juce::dsp::AudioBlock<float> block (out.getArrayOfWritePointers(), 2, (size_t) start, (size_t) n);
        air.process (block);
    }
    return out;
}

inline juce::AudioBuffer<float> run (AirRepair& air, const juce::AudioBuffer<float>& input, int blockSize = 512)
{
    return run (air, input, blockSize, [] (int) {});
}

inline AirSettings enabledSettings()
{
    AirSettings s;
    s.enabled = true;
    return s;
}

// Magnitude in dB of the spectrum of `signal` at bin k of an n-point transform (n a power of
// two, zero-padded), by direct summation.
inline double spectrumDbAt (const std::vector<double>& signal, double freq, double fs)
{
    std::complex<double> sum = 0.0;
    for (size_t i = 0; i < signal.size(); ++i)
        sum += signal[i] * std::polar (1.0, -2.0 * pi * freq * (double) i / fs);
    return 20.0 * std::log10 (std::abs (sum));
}
} // namespace airtest
