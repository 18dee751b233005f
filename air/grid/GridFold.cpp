/*
 * Implements phase folding, harmonic sums and band block energies. Both fold entry points go
 * through foldChecked, which validates and clamps the range, picks the sum or square
 * instantiation, and takes the bin-by-run path when the increment makes one exact period, else the
 * per-sample rounded-fraction path. harmonicSum and addHarmonicWave walk the shared n-entry table
 * by stepping h modulo n. bandBlockEnergies filters each band once across the whole measured
 * range, keeping filter state from block to block.
 */
#include "air/grid/GridFold.h"

#include "air/grid/GridTypes.h"

#include <algorithm>
#include <cmath>

int gridBandIndex (double frequencyHz) noexcept
{
    // Edges are half-open and searched in order, so 2000 Hz falls in the second band.
    for (size_t i = 0; i < gridBandEdges.size(); ++i)
        if (gridBandEdges[i].lowHz <= frequencyHz && frequencyHz < gridBandEdges[i].highHz)
            return (int) i;
    return -1;
}

// A tolerance is needed because inc is a computed double; inc = 1/1024 with n = 1024 passes.
bool isWholePeriod (double inc, int n) noexcept { return std::abs ((double) n * inc - 1.0) < 1e-9; }

int roundedFractionBin (double phaseCycles, int n) noexcept
{
    if (!std::isfinite (phaseCycles) || n <= 0)
        return 0;
    // trunc keeps the sign, so negative phases give negative fractions fixed by the wrap below:
    // phase -0.1, n = 10 gives bin -1, then 9. Phase 2.96 gives 10, which wraps to 0.
    const double fraction = phaseCycles - std::trunc (phaseCycles); // fmod (phase, 1), exactly
    int bin = (int) std::floor (fraction * (double) n + 0.5);
    if (bin >= n)
        bin -= n;
    else if (bin < 0)
        bin += n;
    return bin;
}

namespace
{
template <FoldMode mode>
inline double foldValue (float x) noexcept
{
    const double d = (double) x;
    if constexpr (mode == FoldMode::square)
        return d * d;
    else
        return d;
}

// Whole period: runs of consecutive samples into consecutive bins, wrapping at n.
template <FoldMode mode>
void foldWholePeriod (double* bins, int n, const float* samples, std::int64_t start, std::int64_t end) noexcept
{
    // The starting bin comes from the absolute index, so every fold shares sample 0 as phase
    // origin; start is already clamped to 0 or more by foldChecked.
    int bin = (int) (start % n);
    for (std::int64_t k = start; k < end;)
    {
        // A run ends at the bin wrap or at end: with n = 4 and start 6, samples 6 and 7 fill bins
        // 2 and 3, then sample 8 restarts at bin 0.
        const int run = (int) std::min<std::int64_t> (n - bin, end - k);
        double* to = bins + bin;
        const float* from = samples + k;
        for (int i = 0; i < run; ++i)
            to[i] += foldValue<mode> (from[i]);
        k += run;
        bin = 0;
    }
}

template <FoldMode mode>
void foldRoundedFraction (double* const* bins, const float* const* samples, int channels, int n, std::int64_t start,
                          std::int64_t end, double inc) noexcept
{
    for (std::int64_t k = start; k < end; ++k)
    {
        // The bin is computed once per sample and shared by every channel.
        const int bin = roundedFractionBin ((double) k * inc, n);
        for (int c = 0; c < channels; ++c)
            bins[c][bin] += foldValue<mode> (samples[c][k]);
    }
}

template <FoldMode mode>
void foldAll (double* const* bins, const float* const* samples, int channels, int n, std::int64_t start,
              std::int64_t end, double inc) noexcept
{
    if (isWholePeriod (inc, n))
        for (int c = 0; c < channels; ++c)
            foldWholePeriod<mode> (bins[c], n, samples[c], start, end);
    else
        foldRoundedFraction<mode> (bins, samples, channels, n, start, end, inc);
}

void foldChecked (double* const* bins, const float* const* samples, int channels, int n, std::int64_t start,
                  std::int64_t end, double inc, FoldMode mode) noexcept
{
    if (n <= 0 || !std::isfinite (inc))
        return;
    // A null pointer for any channel abandons the fold for all of them.
    for (int c = 0; c < channels; ++c)
        if (bins[c] == nullptr || samples[c] == nullptr)
            return;
    // Only start is clamped; samples must hold at least end values.
    start = std::max<std::int64_t> (start, 0);
    if (mode == FoldMode::square)
        foldAll<FoldMode::square> (bins, samples, channels, n, start, end, inc);
    else
        foldAll<FoldMode::sum> (bins, samples, channels, n, start, end, inc);
}
} // namespace

void foldByGridPhase (double* bins, int n, const float* samples, std::int64_t start, std::int64_t end, double inc,
                      FoldMode mode) noexcept
{
    foldChecked (&bins, &samples, 1, n, start, end, inc, mode);
}

void foldChannelsByGridPhase (double* const* bins, int n, const float* const* samples, int channels, std::int64_t start,
                              std::int64_t end, double inc, FoldMode mode) noexcept
{
    if (bins != nullptr && samples != nullptr && channels > 0)
        foldChecked (bins, samples, channels, n, start, end, inc, mode);
}

std::int64_t foldBlockByGridPhase (std::vector<double>& fold, const float* samples, std::int64_t total, int blockLength,
                                   int b, double inc)
{
    std::fill (fold.begin(), fold.end(), 0.0);
    const std::int64_t begin = (std::int64_t) b * blockLength;
    const std::int64_t end = std::min<std::int64_t> (begin + blockLength, total);
    foldByGridPhase (fold.data(), (int) fold.size(), samples, begin, end, inc, FoldMode::sum);
    // A block starting past total folds nothing and reports 0.
    return std::max<std::int64_t> (0, end - begin);
}

HarmonicSums harmonicSum (const double* fold, int n, int h, const GridSinCosTable& table) noexcept
{
    HarmonicSums sums;
    if (fold == nullptr || n <= 0 || table.size != n)
        return sums;

    // Four interleaved streams, each with its own table index advanced by addition, so the
    // additions into the sums do not wait on each other.
    const int step = (int) (((std::int64_t) h % n + n) % n);
    // Streams start at 0, step, 2·step, 3·step and each jumps four samples' worth, so after k
    // rounds stream 0 sits at 4k·step mod n, correct for the tail loop.
    const int step4 = (int) ((4 * (std::int64_t) step) % n);
    auto advance = [n] (int index, int by) noexcept
    {
        index += by;
        return index >= n ? index - n : index;
    };

    const double* cosines = table.cosines.data();
    const double* sines = table.sines.data();
    int i0 = 0;
    int i1 = advance (i0, step), i2 = advance (i1, step), i3 = advance (i2, step);
    double c0 = 0.0, c1 = 0.0, c2 = 0.0, c3 = 0.0, s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
    int j = 0;
    for (; j + 3 < n; j += 4)
    {
        c0 += fold[j] * cosines[i0];
        s0 += fold[j] * sines[i0];
        c1 += fold[j + 1] * cosines[i1];
        s1 += fold[j + 1] * sines[i1];
        c2 += fold[j + 2] * cosines[i2];
        s2 += fold[j + 2] * sines[i2];
        c3 += fold[j + 3] * cosines[i3];
        s3 += fold[j + 3] * sines[i3];
        i0 = advance (i0, step4);
        i1 = advance (i1, step4);
        i2 = advance (i2, step4);
        i3 = advance (i3, step4);
    }
    for (; j < n; ++j)
    {
        c0 += fold[j] * cosines[i0];
        s0 += fold[j] * sines[i0];
        i0 = advance (i0, step);
    }
    // Adding in pairs merges the four partial sums.
    sums.cosSum = (c0 + c1) + (c2 + c3);
    sums.sinSum = (s0 + s1) + (s2 + s3);
    return sums;
}

void addHarmonicWave (double* wave, int n, int h, double c, double s, const GridSinCosTable& table) noexcept
{
    if (wave == nullptr || n <= 0 || table.size != n)
        return;
    const int step = (int) (((std::int64_t) h % n + n) % n);
    const double* cosines = table.cosines.data();
    const double* sines = table.sines.data();
    int index = 0;
    for (int t = 0; t < n; ++t)
    {
        wave[t] += c * cosines[index] + s * sines[index];
        index += step;
        if (index >= n)
            index -= n;
    }
}

double harmonicMagnitude (double c, double s) noexcept
{
    // Scaling by the larger part keeps the squares in range: c = 3e200, s = 4e200 gives m = 4e200,
    // ratios 0.75 and 1, result 5e200.
    const double m = std::max (std::abs (c), std::abs (s));
    if (m == 0.0)
        return 0.0;
    const double cr = c / m, sr = s / m;
    return m * std::sqrt (cr * cr + sr * sr);
}

namespace
{
// Second-order cookbook section, Q = 1/sqrt(2), run forwards in direct form I over the working
// buffer, each output stored back as float.
struct BandFilter
{
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;

    BandFilter (double frequency, double fs, bool highPass)
    {
        const double w0 = 6.283185307179586476925286766559 * frequency / fs;
        const double cosW0 = std::cos (w0);
        // With Q = 1/sqrt(2), the cookbook alpha sin(w0)/(2Q) reduces to sin(w0)/sqrt(2).
        const double alpha = std::sin (w0) / std::sqrt (2.0);
        const double norm = 1.0 + alpha;
        if (highPass)
        {
            b0 = b2 = (1.0 + cosW0) / 2.0 / norm;
            b1 = -(1.0 + cosW0) / norm;
        }
        else
        {
            b0 = b2 = (1.0 - cosW0) / 2.0 / norm;
            b1 = (1.0 - cosW0) / norm;
        }
        a1 = -2.0 * cosW0 / norm;
        a2 = (1.0 - alpha) / norm;
    }

    // The state fields persist across calls, so one filter runs continuously over consecutive
    // blocks of a band.
    void run (float* data, std::int64_t count) noexcept
    {
        for (std::int64_t k = 0; k < count; ++k)
        {
            const double x = (double) data[k];
            const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
            x2 = x1;
            x1 = x;
            y2 = y1;
            y1 = y;
            data[k] = (float) y;
        }
    }
};
} // namespace

BandBlockEnergies bandBlockEnergies (const float* samples, std::int64_t n, double fs, int blockLength, int nBlocks,
                                     const std::atomic<bool>* cancel)
{
    BandBlockEnergies energies;
    for (auto& band : energies)
        band.assign ((size_t) std::max (0, nBlocks), 0.0);
    if (samples == nullptr || n <= 0 || blockLength <= 0 || nBlocks <= 0 || !(fs > 0.0))
        return energies;

    // Every sample needs a block; samples past the last one are not measured.
    const std::int64_t measured = std::min<std::int64_t> (n, (std::int64_t) nBlocks * blockLength);
    std::vector<float> work ((size_t) blockLength);

    for (size_t i = 0; i < gridBandEdges.size(); ++i)
    {
        BandFilter highPass (gridBandEdges[i].lowHz, fs, true);
        BandFilter lowPass (gridBandEdges[i].highHz, fs, false);
        // At 44.1 kHz the limit is about 20.7 kHz, so even the 20 kHz edge is low-passed; at 32
        // kHz the 20 kHz low-pass is dropped while the 12 kHz one stays.
        const bool useLowPass = gridBandEdges[i].highHz < 0.47 * fs;

        for (std::int64_t begin = 0, block = 0; begin < measured; begin += blockLength, ++block)
        {
            // Cancelling leaves this band's later blocks and all later bands at zero.
            if (isGridPassCancelled (cancel))
                return energies;
            const std::int64_t count = std::min<std::int64_t> (blockLength, measured - begin);
            // The filters work in place, so each block is copied from the read-only input first.
            std::copy (samples + begin, samples + begin + count, work.begin());
            highPass.run (work.data(), count);
            if (useLowPass)
                lowPass.run (work.data(), count);
            double sum = 0.0;
            for (std::int64_t k = 0; k < count; ++k)
                sum += (double) work[(size_t) k] * (double) work[(size_t) k];
            energies[i][(size_t) block] = sum;
        }
    }
    return energies;
}
