/*
 * Splits a song at its seams. Positive seam scores from the grid coherence profile give counted
 * peaks, each peak is moved to the block boundary that best separates the pattern before it from
 * the one after it, and the splits become sample segments of at least 4 blocks. Any failure or
 * missing peak falls back to one segment covering the song.
 */
#include "air/grid/StitchSegments.h"

#include <algorithm>
#include <cmath>

std::vector<int> findStitchPeaks (const std::vector<double>& scores)
{
    const int count = (int) scores.size();
    std::vector<int> peaks;
    for (int i = 0; i < count; ++i)
    {
        const double s = scores[(size_t) i];
        // Zero, negative and NaN scores never count.
        if (!(s > 0.0))
            continue;
        bool isPeak = true;
        // Among equal scores within reach only the first counts, since a later one finds the
        // earlier equal in its window.
        for (int j = std::max (0, i - 10); j <= std::min (i + 10, count - 1) && isPeak; ++j)
            isPeak = !(scores[(size_t) j] > s) && !(j < i && scores[(size_t) j] == s);
        if (isPeak && (peaks.empty() || i - peaks.back() >= 10))
            peaks.push_back (i);
    }
    return peaks;
}

namespace
{
// Row r of every channel's prefix table, side by side, as one real vector.
std::vector<double> concatenatedRow (const GridCoherenceProfile& profile, int row)
{
    std::vector<double> v;
    for (const auto& table : profile.channels)
        for (int e = 0; e < table.width; ++e)
            v.push_back (table.at (row, e));
    return v;
}

std::vector<double> difference (const std::vector<double>& to, const std::vector<double>& from)
{
    std::vector<double> d (to.size());
    for (size_t i = 0; i < d.size(); ++i)
        d[i] = to[i] - from[i];
    return d;
}

double dot (const std::vector<double>& x, const std::vector<double>& y)
{
    double sum = 0.0;
    for (size_t i = 0; i < x.size(); ++i)
        sum += x[i] * y[i];
    return sum;
}
} // namespace

int refineStitchSplit (const GridCoherenceProfile& profile, const std::vector<int>& peaks, size_t t)
{
    const int blocks = profile.blockCount;
    const int d = peaks[t];
    const int previous = t > 0 ? peaks[t - 1] : 0;
    const int next = t + 1 < peaks.size() ? peaks[t + 1] : blocks;

    // Up to 44 blocks each side, never past a neighbouring peak; candidates lie within 12 blocks
    // and strictly inside. E.g. peak 100 with far neighbours: window 56..144, candidates 88..112.
    const int f = std::max (previous, d - 44);
    const int h = std::min (d + 44, next);
    const int cStart = std::max (f + 1, d - 12);
    const int cEnd = std::min (d + 12, h - 1);
    // With no candidate range the clipped start is returned unrefined.
    if (cStart >= cEnd)
        return cStart;

    // Rows are clamped to 0..blocks; as prefix rows, row(b) - row(a) sums blocks a to b - 1.
    auto row = [&profile, blocks] (int r) { return concatenatedRow (profile, std::max (0, std::min (r, blocks))); };
    const int u = std::max (f + 1, d - 4);
    const int e = std::min (d + 4, h - 1);
    // The references skip 4 blocks on each side of the peak, so the seam does not shape them: left
    // sums blocks f..u-1, right sums e..h-1.
    const auto leftReference = difference (row (u), row (f));
    const auto rightReference = difference (row (h), row (e));
    // The 1e-300 keeps an all-zero reference from dividing by zero.
    const double leftNorm = std::sqrt (dot (leftReference, leftReference) + 1e-300);
    const double rightNorm = std::sqrt (dot (rightReference, rightReference) + 1e-300);

    std::vector<double> left, right;
    for (int c = cStart; c < cEnd; ++c)
    {
        const auto block = difference (row (c + 1), row (c));
        left.push_back (dot (block, leftReference) / leftNorm);
        right.push_back (dot (block, rightReference) / rightNorm);
    }

    // value(j): the blocks before j side with the left, the rest with the right; the earliest
    // best split wins.
    auto valueAt = [&] (int j)
    {
        double sum = 0.0;
        for (int c = cStart; c < j; ++c)
            sum += left[(size_t) (c - cStart)];
        for (int c = j; c < cEnd; ++c)
            sum += right[(size_t) (c - cStart)];
        return sum;
    };
    int split = cStart;
    double bestValue = valueAt (cStart);
    // Strict > keeps the earliest of equal values; j = cEnd gives every candidate to the left.
    for (int j = cStart + 1; j <= cEnd; ++j)
    {
        const double value = valueAt (j);
        if (value > bestValue)
        {
            bestValue = value;
            split = j;
        }
    }
    return split;
}

std::vector<SongSegment> segmentsFromSplits (const std::vector<int>& splits, int blockLength, std::int64_t n)
{
    // E.g. blockLength 1000, n 20000, splits 3, 10, 12, 18 keep only 10000, giving {0, 10000} and
    // {10000, 20000}; kept boundaries always rise.
    const std::int64_t minimum = 4 * (std::int64_t) blockLength;
    std::vector<std::int64_t> boundaries{ 0 };
    for (const int split : splits)
    {
        const std::int64_t p = (std::int64_t) split * blockLength;
        if (p - boundaries.back() >= minimum && n - p >= minimum)
            boundaries.push_back (p);
    }
    boundaries.push_back (n);

    std::vector<SongSegment> segments;
    for (size_t k = 0; k + 1 < boundaries.size(); ++k)
        segments.push_back ({ (std::int32_t) boundaries[k], (std::int32_t) boundaries[k + 1] });
    return segments;
}

std::vector<SongSegment> findStitchSegments (const ChannelView* channels, int channelCount, double fs, double gridRate,
                                             const std::atomic<bool>* cancel)
{
    const std::int64_t n = channels != nullptr && channelCount > 0 ? std::max (0, channels[0].count) : 0;
    const std::vector<SongSegment> whole{ { 0, (std::int32_t) n } };

    const auto profile = buildGridCoherenceProfile (channels, channelCount, fs, gridRate, cancel);
    if (!profile.scored || isGridPassCancelled (cancel))
        return whole;

    const auto peaks = findStitchPeaks (profile.scores);
    if (peaks.empty())
        return whole;

    std::vector<int> splits;
    for (size_t t = 0; t < peaks.size(); ++t)
        splits.push_back (refineStitchSplit (profile, peaks, t));
    return segmentsFromSplits (splits, profile.blockLength, n);
}
