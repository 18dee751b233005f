#pragma once

#include "air/AirRepair.h"
#include "air/AirSections.h"
#include "support/AirRestingResponse.h"
#include "support/Signals.h"

#include <gtest/gtest.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <initializer_list>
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
    return signals::uniformNoise (2, length, amplitude, seed);
}

inline juce::AudioBuffer<float> sine (int length, double freq, double fs, float amplitude)
{
    return signals::sine (2, length, fs, freq, amplitude);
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

// Magnitude in dB of the spectrum of `signal` at a frequency, by direct summation.
inline double spectrumDbAt (const std::vector<double>& signal, double freq, double fs)
{
    std::complex<double> sum = 0.0;
    for (size_t i = 0; i < signal.size(); ++i)
        sum += signal[i] * std::polar (1.0, -2.0 * pi * freq * (double) i / fs);
    return 20.0 * std::log10 (std::abs (sum));
}

// AIR's designed impulse response at rest (see support/AirRestingResponse.h); with `lowPass` it
// also passes the module's low-pass just below Nyquist (two sections), as the whole enabled
// module does.
inline std::vector<double> restingResponse (double fs, double crossoverSetting, int length, bool lowPass)
{
    auto h = airresting::allpassResponse (fs, crossoverSetting, length);
    if (lowPass)
    {
        auto lp = designed (AirBiquadType::lowPass, fs, fs / 2.0 - 80.0, 0.5, 0.0);
        for (int pass = 0; pass < 2; ++pass)
        {
            lp.clearState();
            for (auto& v : h)
                v = lp.process ((float) v, 0);
        }
    }
    return h;
}

// The transfer from x to y (y read `delay` samples later) at a frequency, in dB: the averaged
// cross spectrum over the input's spectrum, frames of 4096 Hann-windowed samples.
inline double transferDb (const std::vector<float>& x, const std::vector<float>& y, int delay, double freq, double fs)
{
    const int n = 4096;
    std::complex<double> cross = 0.0;
    double power = 0.0;
    for (size_t start = 0; start + n + (size_t) delay <= std::min (x.size(), y.size()); start += n / 2)
    {
        std::complex<double> X = 0.0, Y = 0.0;
        for (int i = 0; i < n; ++i)
        {
            const double w = 0.5 - 0.5 * std::cos (2.0 * pi * i / n);
            const auto turn = std::polar (w, -2.0 * pi * freq * i / fs);
            X += (double) x[start + (size_t) i] * turn;
            Y += (double) y[start + (size_t) (i + delay)] * turn;
        }
        cross += Y * std::conj (X);
        power += std::norm (X);
    }
    return 20.0 * std::log10 (std::abs (cross) / power);
}

inline std::vector<float> channel (const juce::AudioBuffer<float>& b, int c, int start = 0, int end = -1)
{
    const int last = end < 0 ? b.getNumSamples() : end;
    return std::vector<float> (b.getReadPointer (c) + start, b.getReadPointer (c) + last);
}
} // namespace airtest
