#pragma once

#include "air/AirDeringer.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <complex>
#include <random>
#include <vector>

// Signals, runners and measurements shared by the de-ringer's tests.
namespace deringertest
{
constexpr double pi = 3.141592653589793238462643383279502884;

// Uniform noise of the given peak, independent per channel, fixed seed.
inline juce::AudioBuffer<float> noise (int length, float peak, unsigned seed)
{
    juce::AudioBuffer<float> b (2, length);
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> uniform (-peak, peak);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < length; ++i)
            b.setSample (c, i, uniform (random));
    return b;
}

inline void addSine (juce::AudioBuffer<float>& b, double freq, double fs, float amplitude)
{
    for (int c = 0; c < b.getNumChannels(); ++c)
        for (int i = 0; i < b.getNumSamples(); ++i)
            b.addSample (c, i, amplitude * (float) std::sin (2.0 * pi * freq * i / fs));
}

// Noise with nothing above `cutoffHz` (a brick wall in one large transform), as a codec leaves it,
// tilted by `slopeDbPerOctave` around 1 kHz.
inline juce::AudioBuffer<float> lowPassedNoise (int length, float peak, unsigned seed, double cutoffHz, double fs,
                                                double slopeDbPerOctave = 0.0)
{
    auto b = noise (length, peak, seed);
    int order = 1;
    while ((1 << order) < length)
        ++order;
    const int size = 1 << order;
    juce::dsp::FFT fft (order);
    std::vector<std::complex<float>> in ((size_t) size), out ((size_t) size);
    for (int c = 0; c < 2; ++c)
    {
        for (int i = 0; i < size; ++i)
            in[(size_t) i] = i < length ? b.getSample (c, i) : 0.0f;
        fft.perform (in.data(), out.data(), false);
        for (int k = 0; k < size; ++k)
        {
            const double hz = std::min (k, size - k) * fs / size;
            if (hz > cutoffHz)
                out[(size_t) k] = 0.0f;
            else if (hz > 0.0)
                out[(size_t) k] *= (float) std::pow (10.0, slopeDbPerOctave * std::log2 (hz / 1000.0) / 20.0);
        }
        fft.perform (out.data(), in.data(), true);
        for (int i = 0; i < length; ++i)
            b.setSample (c, i, in[(size_t) i].real());
    }
    return b;
}

// Runs `input` through the de-ringer in blocks, handing `settings(start)` over before each block.
template <typename SettingsAt>
juce::AudioBuffer<float> runWith (AirDeringer& d, const juce::AudioBuffer<float>& input, SettingsAt&& settingsAt,
                                  int blockSize = 512)
{
    juce::AudioBuffer<float> out (input);
    float* left = out.getWritePointer (0);
    float* right = out.getWritePointer (1);
    for (int start = 0; start < out.getNumSamples(); start += blockSize)
    {
        d.setSettings (settingsAt (start));
        const int end = std::min (start + blockSize, out.getNumSamples());
        for (int i = start; i < end; ++i)
            d.processSample (left[i], right[i]);
    }
    return out;
}

inline juce::AudioBuffer<float> run (AirDeringer& d, const juce::AudioBuffer<float>& input,
                                     const AirDeringerSettings& settings)
{
    return runWith (d, input, [&settings] (int) { return settings; });
}

// The record with the de-ringer on and every treatment at 0 (the construction values otherwise:
// amount 45 %, threshold 5 dB, 5..20 kHz, stationarity 70 %, maximum cut 6 dB, N 2048, V 4).
inline AirDeringerSettings ringCutOnly()
{
    AirDeringerSettings s;
    s.on = true;
    return s;
}

// Every amount at 0 and the de-ringer off.
inline AirDeringerSettings nothing()
{
    AirDeringerSettings s;
    s.amount = 0.0;
    return s;
}

// Magnitude of channel c's content at `freq` over [start, start + length), Hann-windowed, as
// the amplitude of a sine there.
inline double sineAmplitude (const juce::AudioBuffer<float>& b, int c, double freq, double fs, int start, int length)
{
    std::complex<double> sum = 0.0;
    double windowSum = 0.0;
    for (int i = 0; i < length; ++i)
    {
        const double w = 0.5 - 0.5 * std::cos (2.0 * pi * i / length);
        sum += w * b.getSample (c, start + i) * std::polar (1.0, -2.0 * pi * freq * i / fs);
        windowSum += w;
    }
    return 2.0 * std::abs (sum) / windowSum;
}

// Mean power per bin over [loHz, hiHz] of channel c, averaged over Hann-windowed 4096-point
// frames in [start, end), in dB.
inline double bandPowerDb (const juce::AudioBuffer<float>& b, int c, double loHz, double hiHz, double fs, int start,
                           int end)
{
    constexpr int order = 12, size = 1 << order;
    juce::dsp::FFT fft (order);
    std::vector<std::complex<float>> in ((size_t) size), out ((size_t) size);
    double sum = 0.0;
    int count = 0;
    for (int frame = start; frame + size <= end; frame += size / 2)
    {
        for (int i = 0; i < size; ++i)
            in[(size_t) i] = (float) (0.5 - 0.5 * std::cos (2.0 * pi * i / size)) * b.getSample (c, frame + i);
        fft.perform (in.data(), out.data(), false);
        for (int k = (int) std::ceil (loHz * size / fs); k <= (int) std::floor (hiHz * size / fs); ++k)
        {
            sum += std::norm (out[(size_t) k]);
            ++count;
        }
    }
    return 10.0 * std::log10 (sum / std::max (count, 1) + 1.0e-30);
}

inline double rms (const juce::AudioBuffer<float>& b, int start, int end)
{
    double sum = 0.0;
    for (int c = 0; c < 2; ++c)
        for (int i = start; i < end; ++i)
            sum += (double) b.getSample (c, i) * b.getSample (c, i);
    return std::sqrt (sum / (2.0 * std::max (end - start, 1)));
}

// Correlation of the two channels over [start, end).
inline double channelCorrelation (const juce::AudioBuffer<float>& b, int start, int end)
{
    double lr = 0.0, ll = 0.0, rr = 0.0;
    for (int i = start; i < end; ++i)
    {
        const double l = b.getSample (0, i), r = b.getSample (1, i);
        lr += l * r;
        ll += l * l;
        rr += r * r;
    }
    return lr / std::sqrt (ll * rr + 1.0e-30);
}
} // namespace deringertest
