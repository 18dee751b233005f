/*
 * Builds a per-block seam score. For each channel it keeps the strongest grid harmonics and
 * accumulates their per-block cosine and sine sums into a prefix table. It then compares, band by
 * band, how well the phasor sums of 10-block windows agree across each block boundary with how
 * well they agree on each side. Every channel's table must be complete before any boundary is
 * scored, since bandCoherence reads them all.
 */
#include "air/grid/GridCoherenceProfile.h"

#include "air/grid/GridFold.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int maximumKeptHarmonics = 160;

struct KeptHarmonic
{
    int harmonic;
    double magnitude;
};

// The strongest harmonics of the whole channel between 900 Hz and 20 kHz that stand at least four
// times above the median of a fold detuned by P / (P + 1) around them: at most 160, by magnitude.
std::vector<KeptHarmonic> selectHarmonics (const ChannelView& channel, std::int64_t n, double fs, double gridRate,
                                           int period, const GridSinCosTable& mainTable,
                                           const GridSinCosTable& controlTable)
{
    // The control fold has P + 1 bins at a phase step of inc P / (P + 1); its magnitudes give the
    // noise level against which each harmonic of the main fold is tested.
    std::vector<double> mainFold ((size_t) period, 0.0), controlFold ((size_t) period + 1, 0.0);
    const double inc = gridRate / fs;
    foldByGridPhase (mainFold.data(), period, channel.samples, 0, n, inc, FoldMode::sum);
    foldByGridPhase (controlFold.data(), period + 1, channel.samples, 0, n, (double) period * inc / (period + 1),
                     FoldMode::sum);

    const int top = period / 2 - 1;
    std::vector<double> main ((size_t) std::max (0, top + 1), 0.0), control (main.size(), 0.0);
    for (int i = 1; i <= top; ++i)
    {
        main[(size_t) i] = harmonicMagnitude (harmonicSum (mainFold.data(), period, i, mainTable));
        control[(size_t) i] = harmonicMagnitude (harmonicSum (controlFold.data(), period + 1, i, controlTable));
    }

    std::vector<KeptHarmonic> kept;
    std::vector<double> window;
    for (int i = 1; i <= top; ++i)
    {
        const double frequency = (double) i * gridRate;
        if (!(frequency >= 900.0 && frequency < 20000.0))
            continue;
        // The reference is the median of the control magnitudes of harmonics i - 10 to i + 10,
        // clipped to 1..top. Example: i = 5 gives harmonics 1..15, and nth_element puts the 8th
        // smallest at the middle; for an even count the upper middle value is used.
        window.assign (control.begin() + std::max (1, i - 10), control.begin() + std::min (i + 10, top) + 1);
        const auto middle = window.begin() + (std::ptrdiff_t) (window.size() / 2);
        std::nth_element (window.begin(), middle, window.end());
        if (main[(size_t) i] >= 4.0 * *middle)
            kept.push_back ({ i, main[(size_t) i] });
    }

    // stable_sort keeps equal magnitudes in ascending harmonic order, so the cut at 160 does not
    // depend on the sort.
    std::stable_sort (kept.begin(), kept.end(),
                      [] (const KeptHarmonic& x, const KeptHarmonic& y) { return x.magnitude > y.magnitude; });
    if (kept.size() > (size_t) maximumKeptHarmonics)
        kept.resize ((size_t) maximumKeptHarmonics);
    return kept;
}

// The prefix table of the kept harmonics' block phasors, each block folded on its own with the
// song's phase origin. False when cancelled.
bool fillPhaseTable (HarmonicPhaseTable& table, const std::vector<KeptHarmonic>& kept, const ChannelView& channel,
                     std::int64_t n, double fs, double gridRate, int period, int blockLength, int blockCount,
                     const GridSinCosTable& mainTable, const std::atomic<bool>* cancel)
{
    // Each kept harmonic takes two columns, cosine then sine; its band comes from its frequency
    // and may be negative, which bandCoherence skips.
    const int width = 2 * (int) kept.size();
    table.width = width;
    table.bands.clear();
    for (const auto& k : kept)
        table.bands.push_back (gridBandIndex ((double) k.harmonic * gridRate));
    // Row 0 is all zeros and row u + 1 adds block u to row u, so the sum over blocks a..b-1 is row
    // b minus row a.
    table.prefix.assign ((size_t) (blockCount + 1) * (size_t) width, 0.0);

    const double inc = gridRate / fs;
    std::vector<double> fold ((size_t) period);
    for (int u = 0; u < blockCount; ++u)
    {
        if (isGridPassCancelled (cancel))
            return false;
        foldBlockByGridPhase (fold, channel.samples, n, blockLength, u, inc);

        const double* previous = table.prefix.data() + (size_t) u * (size_t) width;
        double* row = table.prefix.data() + (size_t) (u + 1) * (size_t) width;
        for (size_t k = 0; k < kept.size(); ++k)
        {
            const auto sums = harmonicSum (fold.data(), period, kept[k].harmonic, mainTable);
            row[2 * k] = previous[2 * k] + sums.cosSum;
            row[2 * k + 1] = previous[2 * k + 1] + sums.sinSum;
        }
    }
    return true;
}

// Seam score of the boundary at the start of block i: how much less the phase pattern agrees
// across it than within the 10-block windows on either side. 0 when it agrees.
double boundaryScore (const GridCoherenceProfile& profile, int i)
{
    // left compares blocks i-20..i-11 with i-10..i-1, right compares i..i+9 with i+10..i+19, and
    // the four cross terms pair each window before the boundary with each window after it.
    const auto left = bandCoherence (profile, i - 20, i - 10, i - 10, i);
    const auto right = bandCoherence (profile, i, i + 10, i + 10, i + 20);
    const std::array<std::array<double, 5>, 4> across{ bandCoherence (profile, i - 20, i - 10, i, i + 10),
                                                       bandCoherence (profile, i - 20, i - 10, i + 10, i + 20),
                                                       bandCoherence (profile, i - 10, i, i, i + 10),
                                                       bandCoherence (profile, i - 10, i, i + 10, i + 20) };
    double weightSum = 0.0, weightSquares = 0.0, weighted = 0.0;
    for (size_t k = 0; k < 5; ++k)
    {
        // A band counts only as far as it is coherent on both sides; negative within-side
        // coherence counts as 0.
        const double weight = std::max (0.0, std::min (left[k], right[k]));
        const double cross = (across[0][k] + across[1][k] + across[2][k] + across[3][k]) / 4.0;
        weightSum += weight;
        weightSquares += weight * weight;
        weighted += cross * weight;
    }
    // With a total weight below 1 neither side agrees well enough to judge the boundary.
    if (!(weightSum >= 1.0))
        return 0.0;
    // ratio is the weighted least-squares slope of cross coherence on within-side coherence.
    // Example: weight 0.8 and cross 0.2 in all five bands give 0.8 / 3.2 = 0.25 and a score of
    // 0.75; a ratio above 0.45 gives 0.
    const double ratio = weighted / weightSquares;
    return ratio <= 0.45 ? 1.0 - ratio : 0.0;
}
} // namespace

GridCoherenceProfile buildGridCoherenceProfile (const ChannelView* channels, int channelCount, double fs,
                                                double gridRate, const std::atomic<bool>* cancel)
{
    GridCoherenceProfile profile;
    // Any failed guard, too few blocks, a cancel, or no channel with enough harmonics returns the
    // profile unscored; a cancel while the tables fill also clears every channel.
    if (channels == nullptr || channelCount <= 0 || !(fs > 0.0) || !(gridRate > 0.0) || !std::isfinite (fs)
        || !std::isfinite (gridRate) || roundHalfUp (fs / gridRate) < 2.0)
        return profile;

    const std::int64_t n = commonChannelLength (channels, channelCount);

    const int period = (int) roundHalfUp (fs / gridRate);
    // Blocks are whole grid periods, about half a second of frames and never fewer than 4; the
    // last block may be partial.
    const int framesPerBlock = std::max (4, (int) roundHalfUp (gridRate * 0.5));
    profile.blockLength = period * framesPerBlock;
    profile.blockCount = (int) ((n + profile.blockLength - 1) / profile.blockLength);
    if (profile.blockCount < minimumScoredBlocks)
        return profile;

    const GridSinCosTable mainTable (period), controlTable (period + 1);
    bool anyWideEnough = false;
    for (int c = 0; c < channelCount; ++c)
    {
        const auto kept = selectHarmonics (channels[c], n, fs, gridRate, period, mainTable, controlTable);
        HarmonicPhaseTable table;
        if (!fillPhaseTable (table, kept, channels[c], n, fs, gridRate, period, profile.blockLength, profile.blockCount,
                             mainTable, cancel))
        {
            profile.channels.clear();
            return profile;
        }
        // A width of 40 is 20 kept harmonics; at least one channel must reach it before any
        // boundary is scored.
        anyWideEnough = anyWideEnough || table.width >= 40;
        profile.channels.push_back (std::move (table));
    }
    if (!anyWideEnough)
        return profile;

    std::vector<double> scores ((size_t) profile.blockCount, 0.0);
    // i runs from 20 to blockCount - 20, so every row read, i - 20 to i + 20, lies within
    // 0..blockCount; the other scores stay 0.
    for (int i = 20; i <= profile.blockCount - 20; ++i)
    {
        if (isGridPassCancelled (cancel))
            return profile;
        scores[(size_t) i] = boundaryScore (profile, i);
    }
    profile.scores = std::move (scores);
    profile.scored = true;
    return profile;
}

std::array<double, 5> bandCoherence (const GridCoherenceProfile& profile, int a, int b, int c, int d) noexcept
{
    std::array<double, 5> xx{}, yy{}, xy{};
    auto valid = [&profile] (int row) { return row >= 0 && row <= profile.blockCount; };
    // A row outside 0..blockCount leaves every sum at 0, so each band gives 0.
    if (valid (a) && valid (b) && valid (c) && valid (d))
        for (const auto& table : profile.channels)
            for (int e = 0; e < table.width; ++e)
            {
                const int band = table.bands[(size_t) (e / 2)];
                if (band < 0)
                    continue;
                const double y = table.at (b, e) - table.at (a, e);
                const double x = table.at (d, e) - table.at (c, e);
                xx[(size_t) band] += x * x;
                yy[(size_t) band] += y * y;
                xy[(size_t) band] += x * y;
            }

    std::array<double, 5> result{};
    for (size_t k = 0; k < result.size(); ++k)
        result[k] = xy[k] / std::sqrt (xx[k] * yy[k] + 1e-300);
    return result;
}
