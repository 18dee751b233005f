/*
 * Rebuilds the grid comb of each song segment from single harmonics that stand out against an
 * off-grid control, then scales it block by block. shortSegmentBandWaveforms folds the whole
 * segment into one period per band. synthesiseShortSegmentComb projects each block's fold onto
 * those waveforms, median-smooths and caps the amplitudes against the channel's measured band
 * energies, and writes the interpolated sum. estimateShortSegmentComb measures the band energies
 * once for the channel and shares them with every segment.
 */
#include "air/grid/ShortSegmentComb.h"

#include "air/grid/CombGeometry.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int segmentBandCount = (int) gridBandEdges.size();

// Middle value of three; e.g. (3, 1, 2) gives max(min(3, 1), min(3, 2)) = max(1, 2) = 2.
double medianOfThree (double a, double b, double c) noexcept
{
    return std::max (std::min (a, b), std::min (std::max (a, b), c));
}
} // namespace

ShortSegmentWaveforms shortSegmentBandWaveforms (const double* fold, const double* controlFold, int period,
                                                 double gridHz, std::int64_t segmentLength,
                                                 const GridSinCosTable& table, const GridSinCosTable& controlTable)
{
    ShortSegmentWaveforms result;
    for (auto& w : result.waveforms)
        w.assign ((size_t) std::max (0, period), 0.0);
    // Harmonics run from 1 to below the fold's Nyquist bin; a period of 8 bins gives harmonics 1
    // to 3, and a period under 4 gives none, so the result stays all zero.
    const int maxHarmonic = period / 2 - 1;
    if (fold == nullptr || controlFold == nullptr || maxHarmonic < 1 || segmentLength <= 0 || table.size != period
        || controlTable.size != period + 1)
        return result;

    std::vector<HarmonicSums> on ((size_t) maxHarmonic + 1);
    std::vector<double> control ((size_t) maxHarmonic + 1, 0.0);
    // On-grid sums keep their cosine and sine parts for synthesis; the control, over P + 1 bins,
    // only needs magnitudes to set the local floor.
    for (int h = 1; h <= maxHarmonic; ++h)
    {
        on[(size_t) h] = harmonicSum (fold, period, h, table);
        control[(size_t) h] = harmonicMagnitude (harmonicSum (controlFold, period + 1, h, controlTable));
    }

    std::vector<double> around;
    for (int h = 1; h <= maxHarmonic; ++h)
    {
        const double f = (double) h * gridHz;
        // E.g. at gridHz 46.875 this keeps harmonic 20 (937.5 Hz) up to 426 (19968.75 Hz), as far
        // as maxHarmonic allows.
        if (f < 900.0 || f >= 20000.0)
            continue;
        const int band = gridBandIndex (f);
        if (band < 0)
            continue;
        // Control magnitudes within 10 harmonics on each side, h included, clipped to
        // 1..maxHarmonic; for an even count the median taken is the upper middle value.
        around.assign (control.begin() + std::max (1, h - 10), control.begin() + std::min (h + 10, maxHarmonic) + 1);
        std::sort (around.begin(), around.end());
        // Written negated so that a NaN magnitude or median fails the test.
        if (!(harmonicMagnitude (on[(size_t) h]) >= 4.0 * around[around.size() / 2]))
            continue;

        ++result.selected;
        // The fold sums the whole segment, so 2 / segmentLength turns its harmonic sums into
        // per-sample cosine and sine amplitudes.
        const double c = 2.0 * on[(size_t) h].cosSum / (double) segmentLength;
        const double s = 2.0 * on[(size_t) h].sinSum / (double) segmentLength;
        addHarmonicWave (result.waveforms[(size_t) band].data(), period, h, c, s, table);
    }
    // Energy is the sum of squares over one period; a band with no selected harmonic keeps 0,
    // which later steps use to skip it.
    for (int b = 0; b < segmentBandCount; ++b)
    {
        double energy = 0.0;
        for (const double v : result.waveforms[(size_t) b])
            energy += v * v;
        result.energies[(size_t) b] = energy;
    }
    return result;
}

void smoothAndCapShortAmplitudes (std::vector<double>& amplitudes, const std::vector<int>& blockLengths, int period,
                                  double waveformEnergy, const std::vector<double>& blockBandEnergies)
{
    const int count = (int) amplitudes.size();
    if (count == 0 || period <= 0)
        return;
    std::vector<double> smoothed ((size_t) count);
    for (int m = 0; m < count; ++m)
    {
        double a = medianOfThree (amplitudes[(size_t) std::max (m - 1, 0)], amplitudes[(size_t) m],
                                  amplitudes[(size_t) std::min (m + 1, count - 1)]);
        // A block holds blockLength / P periods, each carrying a^2 * waveformEnergy; e.g. modelled
        // 10 against band energy 8.33 gives cap 2.5 and scales a by sqrt(0.25) = 0.5, landing
        // exactly on the cap. A zero cap drives a to 0.
        const double modelled = (double) blockLengths[(size_t) m] / (double) period * a * a * waveformEnergy;
        const double cap = 0.3 * blockBandEnergies[(size_t) m];
        if (modelled > cap && modelled > 0.0)
            a *= std::sqrt (std::max (0.0, cap) / modelled);
        smoothed[(size_t) m] = a;
    }
    amplitudes = std::move (smoothed);
}

int synthesiseShortSegmentComb (ChannelView channel, double fs, double gridHz, SongSegment segment,
                                const BandBlockEnergies& energies, float* out, const std::atomic<bool>* cancel)
{
    const std::int64_t n = std::max (0, channel.count);
    const CombGeometry geometry (fs, gridHz, n);
    const std::int64_t s = std::max<std::int64_t> (0, segment.begin), e = std::min<std::int64_t> (n, segment.end);
    if (!geometry.usable() || channel.samples == nullptr || out == nullptr || e <= s || isGridPassCancelled (cancel))
        return 0;

    const int period = geometry.period, blockLength = geometry.blockLength;
    const GridSinCosTable table (period), controlTable (period + 1);
    std::vector<double> fold ((size_t) period, 0.0), controlFold ((size_t) period + 1, 0.0);
    // The on-grid fold uses the grid's phase increment; the control uses P + 1 bins with the
    // increment scaled by P / (P + 1), the detuned reference for the harmonic test.
    foldByGridPhase (fold.data(), period, channel.samples, s, e, geometry.inc, FoldMode::sum);
    foldByGridPhase (controlFold.data(), period + 1, channel.samples, s, e,
                     (double) period * geometry.inc / (double) (period + 1), FoldMode::sum);
    const auto shapes =
        shortSegmentBandWaveforms (fold.data(), controlFold.data(), period, gridHz, e - s, table, controlTable);

    // Blocks of the segment, counted from its start; block m stands for global block o + m.
    const std::int64_t length = e - s;
    // Ceiling division: length 10000 with blockLength 4096 gives 3 blocks, the last 1808 samples
    // long.
    const int blocks = (int) ((length + blockLength - 1) / blockLength);
    const auto first = (std::int64_t) roundHalfUp ((double) s / (double) blockLength);
    std::vector<int> lengths ((size_t) blocks);
    std::array<std::vector<double>, segmentBandCount> amplitudes;
    for (auto& a : amplitudes)
        a.assign ((size_t) blocks, 0.0);
    for (int m = 0; m < blocks; ++m)
    {
        // A stop here returns before any sample of out is written, so a cancelled segment leaves
        // its range untouched.
        if (isGridPassCancelled (cancel))
            return shapes.selected;
        const std::int64_t from = s + (std::int64_t) m * blockLength;
        const std::int64_t to = std::min<std::int64_t> (from + blockLength, e);
        lengths[(size_t) m] = (int) (to - from);
        std::fill (fold.begin(), fold.end(), 0.0);
        foldByGridPhase (fold.data(), period, channel.samples, from, to, geometry.inc, FoldMode::sum);
        for (int b = 0; b < segmentBandCount; ++b)
        {
            const double ew = shapes.energies[(size_t) b];
            if (!(ew > 0.0))
                continue;
            double projection = 0.0;
            for (int t = 0; t < period; ++t)
                projection += fold[(size_t) t] * shapes.waveforms[(size_t) b][(size_t) t];
            // The block fold sums lengths[m] / P periods, so its projection is a * ew * lengths[m]
            // / P; dividing gives the least-squares scale a, and negative scales become 0.
            amplitudes[(size_t) b][(size_t) m] =
                std::max (0.0, projection / (ew * (double) lengths[(size_t) m] / (double) period));
        }
    }

    std::vector<double> bandEnergies ((size_t) blocks);
    for (int b = 0; b < segmentBandCount; ++b)
    {
        if (!(shapes.energies[(size_t) b] > 0.0))
            continue;
        const auto& measured = energies[(size_t) b];
        for (int m = 0; m < blocks; ++m)
        {
            // Segments begin on block boundaries, so o + m is a block of the song; a segment that
            // does not is held to the last one.
            const auto global = (size_t) std::max<std::int64_t> (
                0, std::min<std::int64_t> (first + m, (std::int64_t) measured.size() - 1));
            // An empty energy list gives a zero cap, which zeroes every amplitude with positive
            // modelled energy.
            bandEnergies[(size_t) m] = measured.empty() ? 0.0 : measured[global];
        }
        smoothAndCapShortAmplitudes (amplitudes[(size_t) b], lengths, period, shapes.energies[(size_t) b],
                                     bandEnergies);
    }

    for (std::int64_t l = s; l < e; ++l)
    {
        // Block m's centre sits at u = m; with blockLength 1000, offset 1500 gives u = 1 (block 1
        // alone) and offset 2000 gives u = 1.5 (halfway to block 2). Before the first centre and
        // after the last, the end block is held.
        const double u = (double) (l - s) / (double) blockLength - 0.5;
        const int m0 = (int) std::max (0.0, std::min (std::floor (u), (double) (blocks - 1)));
        const int m1 = std::min (m0 + 1, blocks - 1);
        const double fr = std::max (0.0, std::min (u - m0, 1.0));
        // The phase bin comes from the song-wide index l, not l - s.
        const int t =
            geometry.wholePeriod ? (int) (l % period) : roundedFractionBin ((double) l * geometry.inc, period);
        double value = 0.0;
        for (int b = 0; b < segmentBandCount; ++b)
            if (shapes.energies[(size_t) b] > 0.0)
                value += ((1.0 - fr) * amplitudes[(size_t) b][(size_t) m0] + fr * amplitudes[(size_t) b][(size_t) m1])
                         * shapes.waveforms[(size_t) b][(size_t) t];
        out[l] = (float) value;
    }
    return shapes.selected;
}

int estimateShortSegmentComb (ChannelView channel, double fs, double gridHz, const std::vector<SongSegment>& segments,
                              std::vector<float>& y, const std::atomic<bool>* cancel)
{
    const std::int64_t n = std::max (0, channel.count);
    // y is zeroed first, so samples outside every segment, and all of y on unusable geometry, stay
    // 0; the return is the largest selection count, not the sum.
    y.assign ((size_t) n, 0.0f);
    const CombGeometry geometry (fs, gridHz, n);
    if (!geometry.usable() || channel.samples == nullptr)
        return 0;
    const auto energies = bandBlockEnergies (channel.samples, n, fs, geometry.blockLength, geometry.blockCount, cancel);
    int most = 0;
    for (const auto& segment : segments)
        most = std::max (most, synthesiseShortSegmentComb (channel, fs, gridHz, segment, energies, y.data(), cancel));
    return most;
}
