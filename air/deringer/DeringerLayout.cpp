/*
 * Turns the raw settings into clamped DeringerSettings, and derives from sample rate, FFT size and
 * overlap every frame timing, guard width, spread kernel and bin span that the stages read.
 * mapDeringerSettings sets NaN fields to defaults and clamps the rest into range.
 * makeDeringerLayout fills one DeringerLayout by value; each stage keeps all its loops inside that
 * layout's spans.
 */
#include "air/deringer/DeringerLayout.h"

#include <algorithm>
#include <cmath>

namespace
{
double finiteOr (double value, double fallback) noexcept { return std::isfinite (value) ? value : fallback; }

// NaN takes the fallback; infinities clamp to 0 or top.
double amountIn (double value, double fallback, double top) noexcept
{
    if (std::isnan (value))
        return fallback;
    return clampTo (value, 0.0, top);
}

std::int32_t roundToBin (double value) noexcept
{
    // Half away from zero; far-off values stay far off without overflowing.
    return (std::int32_t) std::lround (clampTo (value, -1.0e8, 1.0e8));
}
} // namespace

DeringerSettings mapDeringerSettings (const AirDeringerSettings& r) noexcept
{
    const DeringerSettings defaults;
    DeringerSettings s;
    s.enabled = r.on;
    s.delta = r.delta;
    s.amount = amountIn (r.amount, defaults.amount, 1.5);

    const double threshold = finiteOr (r.threshold, defaults.threshold);
    // 0 selects 4 dB, and anything below 0.5, negatives included, becomes 0.5.
    s.threshold = std::max (threshold == 0.0 ? 4.0 : threshold, 0.5);
    const double low = finiteOr (r.low, defaults.low);
    // A frequency of 0 selects 5 kHz or 20 kHz; the floors are 500 Hz and 2 kHz.
    s.low = std::max (low == 0.0 ? 5000.0 : low, 500.0);
    const double high = finiteOr (r.high, defaults.high);
    s.high = std::max (high == 0.0 ? 20000.0 : high, 2000.0);

    s.stationarity = amountIn (r.stationarity, defaults.stationarity, 1.0);
    // The sign of maxCut is dropped and the value capped at 48 dB, so infinity gives 48.
    s.maxCut = std::isnan (r.maxCut) ? defaults.maxCut : std::min (std::abs (r.maxCut), 48.0);
    // For the stage amounts, NaN means 0, which keeps the stage off.
    s.contour = amountIn (r.contour, 0.0, 1.0);
    s.air = amountIn (r.air, 0.0, 1.0);
    s.airWidth = amountIn (r.airWidth, defaults.airWidth, 1.0);
    s.denoise = amountIn (r.denoise, 0.0, 1.0);
    s.cymbal = amountIn (r.cymbal, 0.0, 1.0);
    s.metal = amountIn (r.metal, 0.0, 1.0);
    s.glue = amountIn (r.glue, 0.0, 1.0);
    s.neutral = amountIn (r.neutral, 0.0, 1.0);
    s.resynth = amountIn (r.resynth, 0.0, 1.0);
    s.topFill = amountIn (r.makeup, 0.0, 2.0);
    return s;
}

// The per-frame one-pole step for time constant tau: with a 0.01 s frame and tau 0.08, 1 -
// exp(-0.125) = 0.118.
double DeringerLayout::coefficient (double tau) const noexcept { return 1.0 - std::exp (-framePeriod / tau); }

BinSpan DeringerLayout::ringRange (double low, double high) const noexcept
{
    // Reversed limits are accepted; the span stays between guard + 1 and half - guard - 2.
    const double lower = std::min (low, high), upper = std::max (low, high);
    return { std::max (guard + 1, roundToBin (lower / binWidth)),
             std::min (roundToBin (upper / binWidth), half - guard - 2) };
}

std::int32_t DeringerLayout::topFillBandOf (std::int32_t bin) const noexcept
{
    const double hz = bin * binWidth;
    // Bins below the lower edge of the 1 kHz band return -1. Otherwise the band is the nearest
    // third octave counted from 1 kHz, so 2 kHz gives 3.
    if (hz < 1000.0 * std::pow (2.0, -1.0 / 6.0))
        return -1;
    const auto band = (std::int32_t) std::floor (3.0 * std::log2 (hz / 1000.0) + 0.5);
    return std::clamp (band, 0, topFillBands - 1);
}

std::int32_t topFillBandCountFor (double sampleRate) noexcept
{
    // Counts bands up to the one nearest fs/2: at 48 kHz, floor(3 log2(24) + 0.5) = 14, so 15
    // bands. Clamping keeps odd rates finite.
    const double top = std::floor (3.0 * std::log2 (std::max (sampleRate, 1.0) / 2000.0) + 0.5);
    return (std::int32_t) clampTo (top, 0.0, 1000.0) + 1;
}

DeringerLayout makeDeringerLayout (double fs, std::int32_t n, std::int32_t v) noexcept
{
    DeringerLayout d;
    d.sampleRate = fs;
    d.fftSize = n;
    d.overlap = v;
    // At 48 kHz, size 2048 and overlap 4: hop 512, bins 23.4 Hz wide, frames 10.7 ms apart.
    d.half = n / 2;
    d.hop = n / v;
    d.binWidth = fs / n;
    d.framePeriod = d.hop / fs;
    d.outputScale = 1.0 / (0.375 * v);
    d.noiseScale = std::sqrt ((double) v);

    // Periods in frames scale with overlap and are at least 1: overlap 4 gives 12, 2, 1 and 6.
    d.cliffPeriod = std::max (1, (std::int32_t) std::lround (3.0 * v));
    d.holdFrames = std::max (1, (std::int32_t) std::lround (v / 2.0));
    d.phaseLag = std::max (1, v / 4);
    d.displayPeriod = std::max (1, (std::int32_t) std::lround (1.5 * v));

    const double sizeRatio = n / 2048.0;
    // Bin counts scale with size against 2048: the guard is 24 bins at 2048 and 48 at 4096.
    d.guard = (std::int32_t) std::lround (24.0 * sizeRatio);
    d.toneHalfWidth = (std::int32_t) std::lround (6.0 * sizeRatio);
    d.runHalfWidth = (std::int32_t) std::lround (15.0 * sizeRatio);

    // 0.78, 0.5, 0.25 stretched to the bin spacing of this size, 0 beyond the table's end.
    static constexpr double spreadTable[] = { 0.78, 0.5, 0.25 };
    d.kernel.fill (0.0f);
    d.kernelSize = 0;
    // With size 4096 (ratio 2) six taps are sampled at positions 0, 0.5 .. 2.5: 0.78, 0.64, 0.5,
    // 0.375, 0.25, 0.125. Size 1024 keeps only 0.78. maxKernel caps the count.
    for (std::int32_t i = 1; i <= 3.0 * sizeRatio && d.kernelSize < DeringerLayout::maxKernel; ++i)
    {
        const double position = (i - 1) / sizeRatio;
        const auto below = (std::int32_t) std::floor (position);
        const double fraction = position - below;
        const auto at = [] (std::int32_t k) { return k >= 0 && k < 3 ? spreadTable[k] : 0.0; };
        d.kernel[(size_t) d.kernelSize++] = (float) (at (below) + (at (below + 1) - at (below)) * fraction);
    }

    const double b = d.binWidth;
    const std::int32_t half = d.half;
    const auto bin = [b] (double hz) { return roundToBin (hz / b); };
    // Keeps every span inside bins 1 .. half - 1.
    const auto limited = [half] (BinSpan s) -> BinSpan {
        return { std::max (s.first, 1), std::min (s.last, half - 1) };
    };
    // A band runs from the bin at centre * 2^(-1/6) to one below the bin at centre * 2^(1/6);
    // metal centres step by exactly 2^(1/3), so those bands do not overlap.
    const auto thirdOctave = [&] (double centre) -> BinSpan
    {
        return limited ({ std::max (1, bin (centre * std::pow (2.0, -1.0 / 6.0))),
                          std::min (bin (centre * std::pow (2.0, 1.0 / 6.0)), half) - 1 });
    };

    d.neutralReference = limited ({ std::max (1, bin (500.0)), bin (2000.0) });
    static constexpr double neutralCentres[] = { 2000, 2500, 3150, 4000, 5000, 6300, 8000, 10000, 12500, 16000 };
    for (std::int32_t i = 0; i < DeringerLayout::neutralBandCount; ++i)
        d.neutralBands[(size_t) i] = thirdOctave (neutralCentres[i]);
    d.neutralGainStart = std::max (1, bin (2000.0 * std::pow (2.0, -1.0 / 3.0)));
    d.resynth = limited ({ bin (5000.0), std::min (bin (14000.0), half - 2) });
    // The fit's last bin, at 10 kHz, is the anchor that the contour extends upward from; the first
    // bin stays outside the guard.
    d.contourFit = limited ({ std::max (bin (4000.0), d.guard + 1), bin (10000.0) });
    d.top = limited ({ bin (10000.0) + 1, std::min (bin (21000.0), half - d.guard - 2) });
    // Four bins inside the guard at each end, so the detector's ±3 neighbour reads stay within
    // guard + 1 .. half - guard - 2.
    d.metalCut = limited ({ std::max (bin (2000.0), d.guard + 4), std::min (bin (12000.0), half - d.guard - 5) });
    for (std::int32_t k = 0; k < DeringerLayout::metalBandCount; ++k)
        d.metalBands[(size_t) k] = thirdOctave (1600.0 * std::pow (2.0, k / 3.0));
    d.glue = limited ({ std::max (1, bin (1500.0)), std::min (bin (16000.0), half - 2) });
    d.topFillBands = topFillBandCountFor (fs);
    return d;
}
