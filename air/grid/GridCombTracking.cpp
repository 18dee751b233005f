/*
 * Synthesises, per channel, the waveform that repeats with the grid period, segment by segment.
 * trackGridComb measures band block energies and folds every song block once with sample 0 as
 * phase origin, then clamps each segment to the channel and sizes its block groups with
 * combSegmentGroups. Segments with fewer than five groups go to synthesiseShortSegmentComb; the
 * others go to trackSegment, which builds one band model per comb band from the shared block folds
 * and summed group folds, then crossfades per-block period waveforms into the output. A set cancel
 * flag stops all remaining segments, leaving their samples at zero.
 */
#include "air/grid/GridCombTracking.h"

#include "air/grid/CombBandModel.h"
#include "air/grid/CombGeometry.h"
#include "air/grid/GridFold.h"
#include "air/grid/ShortSegmentComb.h"

#include <algorithm>
#include <cmath>

namespace
{
// One model slot per comb band, so models[k] lines up with harmonics[k] and energies[k].
constexpr int trackedBandCount = (int) gridBandEdges.size();

// W_j: the period waveform of segment block j, summed over the bands' components of its class.
void buildBlockWaveform (std::vector<double>& waveform, const std::array<CombBandModel, trackedBandCount>& models,
                         const CombSegmentView& view, int j)
{
    // The buffer is reused between blocks through the current/next swap, so it must be cleared
    // before summing.
    std::fill (waveform.begin(), waveform.end(), 0.0);
    // The block's class picks which component list applies; amplitudes[j][m] scales component m of
    // that list.
    const int c = view.classOfBlock (j);
    for (const auto& model : models)
    {
        // Bands with no harmonics below the period keep a default model and are skipped here.
        if (!model.valid)
            continue;
        const auto& list = model.components[(size_t) c];
        const auto& amplitudes = model.amplitudes[(size_t) j];
        for (size_t m = 0; m < list.size(); ++m)
        {
            const double a = amplitudes[m];
            // A zero amplitude adds nothing, so the period-long loop is skipped.
            if (a == 0.0)
                continue;
            const double* ysyn = list[m].ysyn.data();
            for (size_t t = 0; t < waveform.size(); ++t)
                waveform[t] += a * ysyn[t];
        }
    }
}

// The model path of one segment: band models from its block folds, then the crossfaded synthesis
// into out[s, e). False when cancelled.
bool trackSegment (ChannelView channel, double fs, double gridHz, const CombGeometry& geometry, SongSegment segment,
                   const CombSegmentGroups& groups, const BandBlockEnergies& energies,
                   const std::vector<double>& blockFolds, const std::vector<int>& blockLengths,
                   const GridSinCosTable& table, const GridSinCosTable& controlTable, float* out,
                   const std::atomic<bool>* cancel)
{
    const int period = geometry.period, blockLength = geometry.blockLength;
    const std::int64_t s = segment.begin, e = segment.end;

    // The off-grid control: the segment folded one bin longer than the period at the detuned rate.
    std::vector<double> controlFold ((size_t) period + 1, 0.0);
    // The control fold uses period + 1 bins at increment inc·period/(period + 1), a rate detuned
    // off the grid, so its harmonic magnitudes give each band model an off-grid reference.
    foldByGridPhase (controlFold.data(), period + 1, channel.samples, s, e,
                     (double) period * geometry.inc / (double) (period + 1), FoldMode::sum);
    std::vector<double> control ((size_t) geometry.maxHarmonic + 1, 0.0);
    // Entry 0 stays zero; harmonics run from 1 to maxHarmonic.
    for (int h = 1; h <= geometry.maxHarmonic; ++h)
        control[(size_t) h] = harmonicMagnitude (harmonicSum (controlFold.data(), period + 1, h, controlTable));

    const int blocks = groups.blockCount;
    // Each group fold is the sum of blocksPerGroup consecutive block folds: with 4 per group,
    // segment blocks 0..3 go to group 0 and block 9 to group 2.
    std::vector<double> groupFolds ((size_t) groups.groupCount * (size_t) period, 0.0);
    for (int j = 0; j < blocks; ++j)
    {
        // Block j here counts from the segment's first block, so the song-wide fold index is
        // firstBlock + j.
        const double* from = blockFolds.data() + (size_t) (groups.firstBlock + j) * (size_t) period;
        double* to = groupFolds.data() + (size_t) (j / groups.blocksPerGroup) * (size_t) period;
        for (int t = 0; t < period; ++t)
            to[t] += from[t];
    }

    // The view borrows the block folds and lengths offset to the segment's first block, so index 0
    // is the segment's first block for every model.
    CombSegmentView view;
    view.period = period;
    view.blockCount = blocks;
    view.blocksPerGroup = groups.blocksPerGroup;
    view.groupCount = groups.groupCount;
    view.blockFolds = blockFolds.data() + (size_t) groups.firstBlock * (size_t) period;
    view.groupFolds = groupFolds.data();
    view.blockLengths = blockLengths.data() + groups.firstBlock;

    std::array<CombBandModel, trackedBandCount> models;
    const auto harmonics = combBandHarmonics (gridHz, period);
    for (int k = 0; k < trackedBandCount; ++k)
    {
        if (harmonics[(size_t) k].count() <= 0)
            continue;
        if (isGridPassCancelled (cancel))
            return false;
        // The energies are offset by firstBlock like the view, so block j of the model reads the
        // energy of song block firstBlock + j.
        models[(size_t) k] =
            buildCombBandModel (view, harmonics[(size_t) k].lo, harmonics[(size_t) k].hi,
                                energies[(size_t) k].data() + groups.firstBlock, control.data(), table, cancel);
    }
    groupFolds = {};

    // Each block's waveform is built once: moving on by one block reuses the former next one.
    std::vector<double> current ((size_t) period), next ((size_t) period);
    // -1 marks that no block waveform is held yet.
    int currentBlock = -1, nextBlock = -1;
    for (std::int64_t l = s; l < e; ++l)
    {
        // u counts blocks from the segment start, shifted by half a block so integer u falls on a
        // block centre. With blockLength 1000 and l - s = 1750, u = 1.25: j0 = 1, j1 = 2, f =
        // 0.25, giving 75% of block 1 and 25% of block 2.
        const double u = (double) (l - s) / (double) blockLength - 0.5;
        // Before the first centre u < 0 clamps to j0 = 0 with f = 0, and past the last centre j0 =
        // j1 = blocks - 1, so the ends hold one block's waveform without fading.
        const int j0 = (int) std::max (0.0, std::min (std::floor (u), (double) (blocks - 1)));
        const int j1 = std::min (j0 + 1, blocks - 1);
        const double f = std::max (0.0, std::min (u - j0, 1.0));
        if (j0 != currentBlock)
        {
            if (isGridPassCancelled (cancel))
                return false;
            // Moving on by one block, the waveform already built as next is the new current, so
            // swapping avoids a rebuild; any other jump rebuilds it.
            if (j0 == nextBlock)
                std::swap (current, next);
            else
                buildBlockWaveform (current, models, view, j0);
            currentBlock = j0;
            // After a swap, next holds the old current block, so it is marked stale and rebuilt
            // below.
            nextBlock = -1;
        }
        if (j1 != nextBlock)
        {
            buildBlockWaveform (next, models, view, j1);
            nextBlock = j1;
        }
        // The phase index is taken from the song's origin, matching the folds from which the
        // models were built.
        const int t = geometry.phaseIndex (l, gridHz, fs);
        out[l] = (float) ((1.0 - f) * current[(size_t) t] + f * next[(size_t) t]);
    }
    return true;
}
} // namespace

// The first block rounds the segment start half up to a block boundary; the last covers the end
// rounded up, capped at the song's block count. With blockLength 1000, segment [2400, 30100) and
// 100 song blocks: b0 = 2, b1 = 31, 29 blocks, max(4, 178 / 150 = 1) = 4 blocks per group, 8
// groups. Long segments get bigger groups, keeping the count near 150.
CombSegmentGroups combSegmentGroups (SongSegment segment, int blockLength, int songBlockCount) noexcept
{
    CombSegmentGroups groups;
    if (blockLength <= 0 || songBlockCount <= 0 || segment.end <= segment.begin)
        return groups;
    const double b0 = roundHalfUp ((double) segment.begin / (double) blockLength);
    const double b1 = std::min (std::ceil ((double) segment.end / (double) blockLength), (double) songBlockCount);
    // Written negated so a NaN bound also returns the empty grouping.
    if (!(b0 >= 0.0) || !(b1 > b0))
        return groups;
    groups.firstBlock = (int) b0;
    groups.blockCount = (int) (b1 - b0);
    groups.blocksPerGroup = std::max (4, (groups.blockCount + 149) / 150);
    groups.groupCount = (groups.blockCount + groups.blocksPerGroup - 1) / groups.blocksPerGroup;
    return groups;
}

void trackGridComb (ChannelView channel, double fs, double gridHz, const std::vector<SongSegment>& segments,
                    std::vector<float>& trackedComb, const std::atomic<bool>* cancel)
{
    const std::int64_t n = std::max (0, channel.count);
    // Zeroing first means samples outside every segment, and any left by a cancelled pass, read as
    // 0.
    trackedComb.assign ((size_t) n, 0.0f);
    const CombGeometry geometry (fs, gridHz, n);
    if (!geometry.usable() || channel.samples == nullptr)
        return;
    const int period = geometry.period, blockLength = geometry.blockLength, blockCount = geometry.blockCount;

    const auto energies = bandBlockEnergies (channel.samples, n, fs, blockLength, blockCount, cancel);

    // Every block folded once on the song's phase origin; the segments share them.
    std::vector<double> blockFolds ((size_t) blockCount * (size_t) period, 0.0);
    std::vector<int> blockLengths ((size_t) blockCount);
    for (int b = 0; b < blockCount; ++b)
    {
        if (isGridPassCancelled (cancel))
            return;
        const std::int64_t from = (std::int64_t) b * blockLength;
        const std::int64_t to = std::min<std::int64_t> (from + blockLength, n);
        blockLengths[(size_t) b] = (int) (to - from);
        foldByGridPhase (blockFolds.data() + (size_t) b * (size_t) period, period, channel.samples, from, to,
                         geometry.inc, FoldMode::sum);
    }

    // Built once for all segments: one table for period-bin folds, one for the period + 1 control
    // fold.
    const GridSinCosTable table (period), controlTable (period + 1);
    for (auto segment : segments)
    {
        // Segments are clamped to the channel before grouping, so a segment lying wholly outside
        // it yields no blocks and is skipped.
        segment.begin = (std::int32_t) std::max<std::int64_t> (0, segment.begin);
        segment.end = (std::int32_t) std::min<std::int64_t> (n, segment.end);
        const auto groups = combSegmentGroups (segment, blockLength, blockCount);
        if (groups.blockCount <= 0)
            continue;
        // The short path returns nothing, so the comma expression reports success as "not
        // cancelled" after it runs.
        const bool done =
            groups.isShort()
                ? (synthesiseShortSegmentComb (channel, fs, gridHz, segment, energies, trackedComb.data(), cancel),
                   !isGridPassCancelled (cancel))
                : trackSegment (channel, fs, gridHz, geometry, segment, groups, energies, blockFolds, blockLengths,
                                table, controlTable, trackedComb.data(), cancel);
        if (!done)
            return;
    }
}
