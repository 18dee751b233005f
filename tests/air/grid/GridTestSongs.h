#pragma once

// Synthetic songs for the frame-grid analysis: exact harmonic combs, pink and white noise, sines.
// Header-only so that the benchmarks can build the same songs. Every generator takes a seed.

#include "air/grid/GridFft.h"
#include "air/grid/GridTypes.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <random>
#include <vector>

namespace gridtest
{
constexpr double twoPi = 6.283185307179586476925286766559;

using Channel = std::vector<float>;

struct Song
{
    double fs = 48000.0;
    std::vector<Channel> channels;

    std::int64_t length() const { return channels.empty() ? 0 : (std::int64_t) channels[0].size(); }

    std::vector<ChannelView> views() const
    {
        std::vector<ChannelView> v;
        for (const auto& c : channels)
            v.push_back ({ c.data(), (std::int32_t) c.size() });
        return v;
    }
};

inline double rms (const Channel& x)
{
    double sum = 0.0;
    for (float v : x)
        sum += (double) v * (double) v;
    return x.empty() ? 0.0 : std::sqrt (sum / (double) x.size());
}

inline double dbToGain (double db) { return std::pow (10.0, db / 20.0); }

inline void scaleToRms (Channel& x, double targetRms)
{
    const double current = rms (x);
    if (current > 0.0)
        for (auto& v : x)
            v = (float) ((double) v * targetRms / current);
}

inline void addInto (Channel& to, const Channel& from)
{
    for (size_t i = 0; i < to.size() && i < from.size(); ++i)
        to[i] += from[i];
}

// A comb of equal-amplitude harmonics h * gridHz for h = firstHarmonic..lastHarmonic with random
// phases, scaled to rmsLevel. The grid rates are multiples of 1/1024 Hz and the rates whole
// numbers, so the signal repeats exactly every periodSamples samples: one period of the waveform
// is built with the analysis FFT (checked against a direct DFT in its own tests) and tiled.
inline Channel makeComb (double fs, double gridHz, int firstHarmonic, int lastHarmonic, double rmsLevel,
                         std::int64_t length, std::uint32_t seed, double phaseShiftCycles = 0.0,
                         std::int64_t shiftFrom = -1)
{
    const auto rateUnits = (std::int64_t) std::llround (gridHz * 1024.0);
    const auto fsUnits = (std::int64_t) std::llround (fs) * 1024;
    const std::int64_t divisor = std::gcd (rateUnits, fsUnits);
    const std::int64_t step = rateUnits / divisor;        // phase steps per sample
    const std::int64_t periodSamples = fsUnits / divisor; // phase steps per grid period

    // periodSamples = 2^a * r with r odd: the waveform at phase steps rho + r m (m = 0..2^a - 1)
    // is one inverse FFT of 2^a points for each rho < r.
    std::int64_t oddPart = periodSamples, fftSize = 1;
    while (oddPart % 2 == 0)
    {
        oddPart /= 2;
        fftSize *= 2;
    }
    const GridFft fft ((int) fftSize);

    // One period; a comb that moves at shiftFrom gets a second one with every harmonic h moved
    // by h * phaseShiftCycles.
    auto waveform = [&] (double shiftCycles)
    {
        std::mt19937 phases (seed);
        std::uniform_real_distribution<double> phaseOf (0.0, twoPi);
        std::vector<double> harmonicPhase;
        for (int h = firstHarmonic; h <= lastHarmonic; ++h)
            harmonicPhase.push_back (phaseOf (phases) + twoPi * (double) h * shiftCycles);

        std::vector<double> w ((size_t) periodSamples, 0.0), re ((size_t) fftSize), im ((size_t) fftSize);
        for (std::int64_t rho = 0; rho < oddPart; ++rho)
        {
            std::fill (re.begin(), re.end(), 0.0);
            std::fill (im.begin(), im.end(), 0.0);
            for (int h = firstHarmonic; h <= lastHarmonic; ++h)
            {
                const double phase = harmonicPhase[(size_t) (h - firstHarmonic)]
                                     + twoPi * (double) ((h * rho) % periodSamples) / (double) periodSamples;
                re[(size_t) (h % fftSize)] += std::cos (phase);
                im[(size_t) (h % fftSize)] += std::sin (phase);
            }
            fft.transform (re.data(), im.data(), true);
            for (std::int64_t m = 0; m < fftSize; ++m)
                w[(size_t) (rho + oddPart * m)] = re[(size_t) m] * (double) fftSize;
        }
        return w;
    };

    const auto before = waveform (0.0);
    const auto after = shiftFrom >= 0 ? waveform (phaseShiftCycles) : before;

    Channel x ((size_t) length);
    std::int64_t index = 0;
    for (std::int64_t j = 0; j < length; ++j)
    {
        const auto& w = (shiftFrom >= 0 && j >= shiftFrom) ? after : before;
        x[(size_t) j] = (float) w[(size_t) index];
        index += step;
        if (index >= periodSamples)
            index -= periodSamples;
    }
    scaleToRms (x, rmsLevel);
    return x;
}

// Pink noise (a sum of one-pole filtered white noise, within 0.5 dB of -3 dB/octave) at rmsLevel.
inline Channel makePinkNoise (std::int64_t length, double rmsLevel, std::uint32_t seed)
{
    std::mt19937 random (seed);
    std::normal_distribution<double> white (0.0, 1.0);
    double b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0;
    Channel x ((size_t) length);
    for (auto& v : x)
    {
        const double w = white (random);
        b0 = 0.99886 * b0 + w * 0.0555179;
        b1 = 0.99332 * b1 + w * 0.0750759;
        b2 = 0.96900 * b2 + w * 0.1538520;
        b3 = 0.86650 * b3 + w * 0.3104856;
        b4 = 0.55000 * b4 + w * 0.5329522;
        b5 = -0.7616 * b5 - w * 0.0168980;
        v = (float) (b0 + b1 + b2 + b3 + b4 + b5 + b6 + w * 0.5362);
        b6 = w * 0.115926;
    }
    scaleToRms (x, rmsLevel);
    return x;
}

inline Channel makeWhiteNoise (std::int64_t length, double rmsLevel, std::uint32_t seed)
{
    std::mt19937 random (seed);
    std::normal_distribution<double> white (0.0, rmsLevel);
    Channel x ((size_t) length);
    for (auto& v : x)
        v = (float) white (random);
    return x;
}

// amplitude * cos(2 pi f k / fs + phase) for k in [from, to), zero elsewhere.
inline void addSine (Channel& x, double fs, double frequency, double amplitude, double phase = 0.0,
                     std::int64_t from = 0, std::int64_t to = -1)
{
    if (to < 0 || to > (std::int64_t) x.size())
        to = (std::int64_t) x.size();
    for (std::int64_t k = std::max<std::int64_t> (0, from); k < to; ++k)
        x[(size_t) k] += (float) (amplitude * std::cos (twoPi * frequency * (double) k / fs + phase));
}
} // namespace gridtest
