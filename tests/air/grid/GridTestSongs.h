#pragma once

// Synthetic songs for the frame-grid analysis: exact harmonic combs, pink and white noise, sines.
// Header-only so that the benchmarks can build the same songs. Every generator takes a seed.

#include "air/grid/BuzzCorrection.h"
#include "air/grid/GridFft.h"
#include "air/grid/GridFold.h"
#include "air/grid/GridTypes.h"
#include "dsp/Gain.h"
#include "support/Signals.h"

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

// Pink noise (from Gaussian white noise) at rmsLevel.
inline Channel makePinkNoise (std::int64_t length, double rmsLevel, std::uint32_t seed)
{
    std::mt19937 random (seed);
    std::normal_distribution<double> white (0.0, 1.0);
    signals::PinkFilter pink;
    Channel x ((size_t) length);
    for (auto& v : x)
        v = (float) pink.next (white (random));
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

namespace gridtest
{
// Pink noise shaped in the spectrum: every bin from the lowest up to Nyquist with power 1/f and a
// random phase, so the level at -3 dB/octave reaches far below the audio band (unlike the filtered
// generator above, whose spectrum flattens below about 10 Hz and so holds more of its power in the
// kHz range for the same total). The bins from bandLowHz up to bandHighHz go to band, the others
// to rest; both unscaled, band empty when no band is asked for.
struct PinkNoiseParts
{
    Channel rest, band;
};

inline PinkNoiseParts makeSpectralPinkNoise (std::int64_t length, double fs, std::uint32_t seed, double bandLowHz = 0.0,
                                             double bandHighHz = 0.0)
{
    int size = 1;
    while (size < length)
        size *= 2;
    std::mt19937 random (seed);
    std::normal_distribution<double> white (0.0, 1.0);
    const bool split = bandHighHz > bandLowHz;
    std::vector<double> re ((size_t) size, 0.0), im ((size_t) size, 0.0);
    std::vector<double> bandRe (split ? (size_t) size : 0, 0.0), bandIm (split ? (size_t) size : 0, 0.0);
    for (int k = 1; k < size / 2; ++k)
    {
        const double amplitude = 1.0 / std::sqrt ((double) k);
        const double a = amplitude * white (random), b = amplitude * white (random);
        const double f = k * fs / size;
        auto& toRe = split && f >= bandLowHz && f < bandHighHz ? bandRe : re;
        auto& toIm = split && f >= bandLowHz && f < bandHighHz ? bandIm : im;
        toRe[(size_t) k] = a;
        toIm[(size_t) k] = b;
        toRe[(size_t) (size - k)] = a;
        toIm[(size_t) (size - k)] = -b;
    }
    const GridFft fft (size);
    PinkNoiseParts parts;
    fft.transform (re.data(), im.data(), true);
    parts.rest.assign (re.begin(), re.begin() + length);
    if (split)
    {
        fft.transform (bandRe.data(), bandIm.data(), true);
        parts.band.assign (bandRe.begin(), bandRe.begin() + length);
    }
    return parts;
}

// A generated-song stand-in: stereo pink noise at -20 dBFS with a comb of every harmonic of the
// grid from 1 to 16 kHz at -40 dBFS (fixed seeds per channel); comb holds the comb alone. With a
// buzz depth, the noise's 4-8 kHz band has its power modulated by 1 + depth cos(2 pi g t).
struct CombSong
{
    Song song;
    std::vector<Channel> comb;
};

inline CombSong makeCombSong (double fs, double gridHz, double seconds, std::uint32_t seed = 1, double buzzDepth = 0.0)
{
    CombSong s;
    s.song.fs = fs;
    const auto length = (std::int64_t) std::llround (seconds * fs);
    const int first = (int) std::ceil (1000.0 / gridHz), last = (int) std::floor (16000.0 / gridHz);
    for (std::uint32_t c = 0; c < 2; ++c)
    {
        auto comb = makeComb (fs, gridHz, first, last, dbToGainPow (-40.0), length, seed * 100 + c);
        auto noise = makeSpectralPinkNoise (length, fs, seed * 100 + 10 + c, buzzDepth > 0.0 ? 4000.0 : 0.0,
                                            buzzDepth > 0.0 ? 8000.0 : 0.0);
        Channel x = noise.rest;
        if (!noise.band.empty())
            addInto (x, noise.band);
        const double scale = dbToGainPow (-20.0) / rms (x);
        for (std::int64_t k = 0; k < length; ++k)
        {
            double v = (double) noise.rest[(size_t) k];
            if (!noise.band.empty())
                v += (double) noise.band[(size_t) k]
                     * std::sqrt (1.0 + buzzDepth * std::cos (twoPi * gridHz * (double) k / fs));
            x[(size_t) k] = (float) (v * scale) + comb[(size_t) k];
        }
        s.song.channels.push_back (std::move (x));
        s.comb.push_back (std::move (comb));
    }
    return s;
}
// How far an estimate's error lies below the signal it estimates, in dB.
inline double errorBelowDb (const Channel& estimate, const Channel& truth)
{
    double signal = 0.0, error = 0.0;
    for (size_t k = 0; k < truth.size() && k < estimate.size(); ++k)
    {
        const double d = (double) estimate[k] - (double) truth[k];
        signal += (double) truth[k] * (double) truth[k];
        error += d * d;
    }
    return 10.0 * std::log10 (signal / error);
}

// The grid-rate modulation of a signal's power between lowHz and highHz (zero-phase fourth-order
// low-passes, upper minus lower): |first harmonic| / mean of the band's power folded on the grid
// period, 0.5 for power that swings by +-50 %.
inline double gridRateModulation (const Channel& x, double fs, double gridHz, double lowHz, double highHz)
{
    Channel band = x, lower = x;
    for (auto* signal : { &band, &lower })
    {
        const auto sections = butterworthLowPass4 (signal == &band ? highHz : lowHz, fs);
        runBiquadPair (*signal, sections[0], sections[1], false);
        runBiquadPair (*signal, sections[0], sections[1], true);
    }
    for (size_t k = 0; k < band.size(); ++k)
        band[k] -= lower[k];
    const int period = (int) std::lround (fs / gridHz);
    std::vector<double> fold ((size_t) period, 0.0);
    foldByGridPhase (fold.data(), period, band.data(), 0, (std::int64_t) band.size(), gridHz / fs, FoldMode::square);
    double mean = 0.0;
    for (const double v : fold)
        mean += v;
    return 2.0 * harmonicMagnitude (harmonicSum (fold.data(), period, 1, GridSinCosTable (period))) / mean;
}
} // namespace gridtest
