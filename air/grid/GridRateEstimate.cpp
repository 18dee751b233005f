/*
 * Estimates a song's frame-grid rate by scoring each candidate rate and then picking one.
 * estimateGridRate runs scoreGridRateCandidates, which takes the middle window from gridRateWindow
 * and folds every channel twice: once at the candidate's grid phase and once at a detuned control
 * phase. countPeaks then counts the harmonics whose main magnitude towers over the control's local
 * median, and chooseGridRate reads the scores in candidate order. The cancel flag is polled before
 * each candidate and once more before choosing.
 */
#include "air/grid/GridRateEstimate.h"

#include "air/grid/GridFold.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace
{
// Per channel, the magnitudes of harmonics lo..hi of the samples [begin, end) folded into binCount
// bins at inc.
std::vector<std::vector<double>> foldedHarmonicMagnitudes (const ChannelView* channels, int channelCount,
                                                           std::int64_t begin, std::int64_t end, int binCount,
                                                           double inc, int lo, int hi)
{
    std::vector<std::vector<double>> folds ((size_t) channelCount, std::vector<double> ((size_t) binCount, 0.0));
    std::vector<double*> bins;
    std::vector<const float*> samples;
    for (int c = 0; c < channelCount; ++c)
    {
        // The pointers index into folds, which is never resized afterwards, so they stay valid
        // through the fold and the harmonic sums.
        bins.push_back (folds[(size_t) c].data());
        samples.push_back (channels[c].samples);
    }
    foldChannelsByGridPhase (bins.data(), binCount, samples.data(), channelCount, begin, end, inc, FoldMode::sum);

    // One table per bin count serves every channel and harmonic; entry j of a channel's result
    // belongs to harmonic lo + j.
    const GridSinCosTable table (binCount);
    std::vector<std::vector<double>> magnitudes ((size_t) channelCount);
    for (int c = 0; c < channelCount; ++c)
        for (int h = lo; h <= hi; ++h)
            magnitudes[(size_t) c].push_back (harmonicMagnitude (harmonicSum (bins[(size_t) c], binCount, h, table)));
    return magnitudes;
}

// Harmonics whose main magnitude is strictly above four times the median of the control
// magnitudes within 10 positions of them.
int countPeaks (const std::vector<double>& main, const std::vector<double>& control)
{
    const int count = (int) main.size();
    std::vector<double> window;
    int peaks = 0;
    for (int j = 0; j < count; ++j)
    {
        // At the edges the window shrinks: for j = 0 it holds control[0..10], 11 values, and the
        // sixth smallest is taken; inside it holds 21 values and takes the eleventh.
        const int first = std::max (0, j - 10);
        const int last = std::min (j + 10, count - 1);
        window.assign (control.begin() + first, control.begin() + last + 1);
        const auto middle = window.begin() + (std::ptrdiff_t) (window.size() / 2);
        std::nth_element (window.begin(), middle, window.end());
        // The comparison is strict, so a zero control median still needs a positive main
        // magnitude.
        if (main[(size_t) j] > 4.0 * *middle)
            ++peaks;
    }
    return peaks;
}
} // namespace

GridRateWindow gridRateWindow (std::int64_t n, double fs) noexcept
{
    GridRateWindow window;
    // For example, fs = 48000 wants 4320000 samples.
    const double wanted = roundHalfUp (90.0 * fs);
    n = std::max<std::int64_t> (0, n);
    window.length = wanted < (double) n ? std::max<std::int64_t> (0, (std::int64_t) wanted) : n;
    // Centres the window: with n = 5000000 and length 4320000, begin is 340000. A song no longer
    // than wanted starts at 0.
    window.begin = std::max<std::int64_t> (0, (std::int64_t) std::floor ((double) (n - window.length) * 0.5));
    return window;
}

std::vector<GridRateScore> scoreGridRateCandidates (const ChannelView* channels, int channelCount, double fs,
                                                    const std::atomic<bool>* cancel)
{
    std::vector<GridRateScore> scores;
    if (channels == nullptr || channelCount <= 0 || !(fs > 0.0) || !std::isfinite (fs))
        return scores;

    const std::int64_t n = commonChannelLength (channels, channelCount);
    if (n <= 0)
        return scores;

    const auto window = gridRateWindow (n, fs);
    const std::int64_t begin = window.begin, end = window.begin + window.length;

    for (const double rate : frameGridCandidates)
    {
        // A candidate with fewer than 16 samples per period gets no entry, so the list can be
        // shorter than the candidate array.
        if (fs / rate < 16.0)
            continue;
        if (isGridPassCancelled (cancel))
            return scores;

        // With fs = 44100 and rate 21.533203125: period 2048, lo = ceil(46.4) = 47, hi = min(1023,
        // floor(16000 / 21.53)) = 743, giving 697 harmonics.
        const int period = (int) roundHalfUp (fs / rate);
        const int lo = (int) std::ceil (1000.0 / rate);
        const int hi = std::min (period / 2 - 1, (int) std::floor (std::min (fs * 0.5 - 500.0, 16000.0) / rate));
        const int harmonicCount = hi - lo + 1;

        // The control is folded one bin longer than the period at the detuned rate, so it is a whole
        // period (and its bins exact) whenever the candidate's is.
        const double inc = rate / fs;
        // A control cycle lasts (period + 1) × fs / (period × rate) samples, which is exactly
        // period + 1 when fs / rate is a whole period.
        const double controlInc = ((double) period * rate / (double) (period + 1)) / fs;
        const int factor = isWholePeriod (inc, period) ? 1 : fractionalPeriodBinFactor;

        std::vector<std::vector<double>> main, control;
        // With no harmonic in range (a low fs), nothing is folded and every channel scores 0.
        if (harmonicCount > 0)
        {
            main = foldedHarmonicMagnitudes (channels, channelCount, begin, end, factor * period, inc, lo, hi);
            control = foldedHarmonicMagnitudes (channels, channelCount, begin, end, factor * (period + 1), controlInc,
                                                lo, hi);
        }

        // The best channel counts; of equal scores the first one's peaks stay.
        GridRateScore best{ rate, 0.0, 0 };
        for (int c = 0; c < channelCount; ++c)
        {
            const int peaks = harmonicCount > 0 ? countPeaks (main[(size_t) c], control[(size_t) c]) : 0;
            const double score = harmonicCount > 0 ? (double) peaks / (double) harmonicCount : 0.0;
            // Channel 0 seeds best even at score 0, so peakCount always comes from a real channel.
            if (c == 0 || score > best.score)
            {
                best.score = score;
                best.peakCount = peaks;
            }
        }
        scores.push_back (best);
    }
    return scores;
}

double chooseGridRate (const std::vector<GridRateScore>& scores) noexcept
{
    // An empty list leaves this sentinel untouched and the function returns 0.
    double best = -1e9;
    for (const auto& s : scores)
        best = std::max (best, s.score);

    // Candidate order decides: if 50 Hz scores 0.4 and 100 Hz scores 0.5, then 50 Hz passes 0.75 ×
    // 0.5 = 0.375 and wins, given 15 peaks.
    for (const auto& s : scores)
        if (s.score >= 0.15 && s.peakCount >= 15 && s.score >= 0.75 * best)
            return s.rateHz;
    return 0.0;
}

double estimateGridRate (const ChannelView* channels, int channelCount, double fs, const std::atomic<bool>* cancel)
{
    const auto scores = scoreGridRateCandidates (channels, channelCount, fs, cancel);
    // A cancelled scoring pass returns a partial list; checking here returns 0 rather than a rate
    // chosen from that list.
    if (isGridPassCancelled (cancel))
        return 0.0;
    return chooseGridRate (scores);
}
