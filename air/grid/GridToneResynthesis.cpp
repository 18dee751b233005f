/*
 * Rebuilds the detected grid tones per channel. resynthesiseGridTones first runs
 * trackGridToneActivity, which marks per frame where each usable tone shows in that frame and the
 * one before. Then resynthesiseChannel folds the song by grid phase in blocks of whole periods and
 * measures each tone per block. It corrects those values against the neighbours' mean, activity
 * and agreement, and crossfades per-block period waveforms. Both stages build ToneFrameGeometry
 * from the same fs and n, so track frames match the per-block frame counts.
 */
#include "air/grid/GridToneResynthesis.h"

#include "air/grid/GridFft.h"
#include "air/grid/GridFold.h"

#include <algorithm>
#include <cmath>

namespace
{
// Frames start hop - size samples before the song and step by hop, so the last one reaches past
// the end. With a size of 16384, hop 4096 and n = 100000: frames = ceil(112288 / 4096) = 28, frame
// 0 starts at -12288 and frame 27 at 98304.
struct ToneFrameGeometry
{
    int size = 0; // transform size Y
    int hop = 0;  // Y / 4
    double binWidth = 0.0;
    int reach = 0; // R, the bins in 60 Hz
    std::int64_t frames = 0;

    ToneFrameGeometry (double fs, std::int64_t n)
        : size (nearestPowerOfTwoSize (0.37 * fs))
        , hop (size / 4)
        , binWidth (fs / size)
        , reach ((int) roundHalfUp (60.0 / binWidth))
        , frames ((size + n - hop + hop - 1) / hop)
    {
    }

    // Frame z covers samples (z + 1) hop - size .. (z + 1) hop - 1.
    std::int64_t frameStart (std::int64_t z) const noexcept { return (z + 1) * hop - size; }
    std::int64_t frameCentre (std::int64_t z) const noexcept { return (z + 1) * hop - size / 2; }
};

// Reorders values in place, returns the upper middle for an even count, and returns 0 when empty.
float medianOf (std::vector<float>& values)
{
    if (values.empty())
        return 0.0f;
    const auto middle = values.begin() + (std::ptrdiff_t) (values.size() / 2);
    std::nth_element (values.begin(), middle, values.end());
    return *middle;
}

// Per block, the whole-grid-period geometry of the tone measurement.
struct ToneBlockGeometry
{
    int period = 0;
    bool whole = false;
    int blockLength = 0;
    int blockCount = 0;

    // Blocks are at least two whole periods, near a quarter second: fs = 44100 and rate
    // 43.06640625 give period 1024 and 11 periods, so blockLength is 11264 (about 0.255 s).
    // blockCount rounds up, so the last block may run past the song.
    ToneBlockGeometry (double fs, double gridRate, std::int64_t n)
        : period ((int) roundHalfUp (fs / gridRate))
        , whole (isWholePeriod (gridRate / fs, period))
        , blockLength (period * std::max (2, (int) roundHalfUp (gridRate * 0.25)))
        , blockCount (blockLength > 0 ? (int) ((n + blockLength - 1) / blockLength) : 0)
    {
    }
};

// The period waveform of block b: the sum of the tracks' corrected cosine and sine parts.
void buildBlockWaveform (std::vector<double>& waveform, const std::vector<GridToneTrack>& tracks,
                         const std::vector<std::vector<std::complex<double>>>& corrected, int b,
                         const GridSinCosTable& table)
{
    // The table's size is the period P, so the fold and this waveform share the same P bins.
    const int period = table.size;
    std::fill (waveform.begin(), waveform.end(), 0.0);
    for (size_t k = 0; k < tracks.size(); ++k)
    {
        const auto amplitude = corrected[k][(size_t) b];
        if (amplitude == std::complex<double> (0.0, 0.0))
            continue;
        // step is the harmonic reduced into 0..P-1, even when it is negative. index then walks h·l
        // mod P by addition, so no product h·l is ever formed.
        const int step = ((tracks[k].harmonic % period) + period) % period;
        int index = 0;
        for (int l = 0; l < period; ++l)
        {
            waveform[(size_t) l] +=
                amplitude.real() * table.cosines[(size_t) index] + amplitude.imag() * table.sines[(size_t) index];
            index += step;
            if (index >= period)
                index -= period;
        }
    }
}

// Stage two for one channel: measured and corrected block amplitudes, then the crossfaded
// synthesis. False when cancelled.
bool resynthesiseChannel (std::vector<float>& out, const ChannelView& channel, std::int64_t n, double fs,
                          double gridRate, const std::vector<GridToneTrack>& tracks, const ToneFrameGeometry& frames,
                          const std::atomic<bool>* cancel)
{
    const ToneBlockGeometry geometry (fs, gridRate, n);
    const int period = geometry.period, blockLength = geometry.blockLength, blockCount = geometry.blockCount;
    // With no period or block, out keeps what the caller put there, and this is not reported as a
    // cancellation.
    if (period < 1 || blockCount < 1)
        return true;
    const GridSinCosTable table (period);
    const double inc = gridRate / fs;

    // Measured amplitude: the tone's cosine and sine coefficients in each block.
    std::vector<std::vector<std::complex<double>>> measured (tracks.size(),
                                                             std::vector<std::complex<double>> ((size_t) blockCount));
    std::vector<double> fold ((size_t) period);
    for (int b = 0; b < blockCount; ++b)
    {
        if (isGridPassCancelled (cancel))
            return false;
        // Each block is folded into P bins by grid phase. Its harmonic sums, times 2 over the
        // fold's returned value, become the block's complex value, with the cosine part real and
        // the sine part imaginary.
        const double scale = 2.0 / (double) foldBlockByGridPhase (fold, channel.samples, n, blockLength, b, inc);
        for (size_t k = 0; k < tracks.size(); ++k)
        {
            const auto sums = harmonicSum (fold.data(), period, tracks[k].harmonic, table);
            measured[k][(size_t) b] = { scale * sums.cosSum, scale * sums.sinSum };
        }
    }

    // Frames whose centre falls in each block, and of those the active ones per track.
    std::vector<double> frameCount ((size_t) blockCount, 0.0);
    std::vector<std::vector<double>> activeCount (tracks.size(), std::vector<double> ((size_t) blockCount, 0.0));
    for (std::int64_t z = 0; z < frames.frames; ++z)
    {
        // A frame counts for the block holding its centre. Centres before 0 or past the last block
        // are left out, and a block with no centre keeps a zero amplitude.
        const std::int64_t centre = frames.frameCentre (z);
        if (centre < 0)
            continue;
        const std::int64_t b = centre / blockLength;
        if (b >= blockCount)
            continue;
        frameCount[(size_t) b] += 1.0;
        for (size_t k = 0; k < tracks.size(); ++k)
            activeCount[k][(size_t) b] += tracks[k].active[(size_t) z];
    }

    std::vector<std::vector<std::complex<double>>> corrected (tracks.size(),
                                                              std::vector<std::complex<double>> ((size_t) blockCount));
    for (size_t k = 0; k < tracks.size(); ++k)
        for (int b = 0; b < blockCount; ++b)
        {
            if (frameCount[(size_t) b] == 0.0)
                continue;
            const double activity = activeCount[k][(size_t) b] / frameCount[(size_t) b];
            // The mean excludes the block's own measurement: neighbours (1, 0) and (3, 0) give (2,
            // 0). A lone block has no neighbours and stays silent.
            std::complex<double> sum = 0.0;
            int neighbours = 0;
            if (b > 0)
            {
                sum += measured[k][(size_t) b - 1];
                ++neighbours;
            }
            if (b + 1 < blockCount)
            {
                sum += measured[k][(size_t) b + 1];
                ++neighbours;
            }
            if (neighbours > 0)
                corrected[k][(size_t) b] =
                    correctToneAmplitude (sum / (double) neighbours, measured[k][(size_t) b], activity);
        }

    // Synthesis: each block's period waveform is built once; moving on by one block reuses the
    // former next one.
    std::vector<double> current ((size_t) period), next ((size_t) period);
    int currentBlock = -1, nextBlock = -1;
    for (std::int64_t j = 0; j < n; ++j)
    {
        // position = j / blockLength - 0.5 puts weight 0 at a block's centre: with blockLength
        // 11264, j = 5632 is all block 0, and j = 11264 is an even mix of blocks 0 and 1.
        const auto blend = blockBlendAt ((double) j / blockLength - 0.5, blockCount);
        if (blend.first != currentBlock)
        {
            if (isGridPassCancelled (cancel))
                return false;
            // Stepping forward one block reuses the old next waveform as current. next then holds
            // stale data, so nextBlock is reset to force a rebuild.
            if (blend.first == nextBlock)
                std::swap (current, next);
            else
                buildBlockWaveform (current, tracks, corrected, blend.first, table);
            currentBlock = blend.first;
            nextBlock = -1;
        }
        if (blend.second != nextBlock)
        {
            buildBlockWaveform (next, tracks, corrected, blend.second, table);
            nextBlock = blend.second;
        }
        // With a whole period the bin is j mod P; otherwise roundedFractionBin maps the sample's
        // phase, in periods, onto the P bins.
        const int l = geometry.whole ? (int) (j % period) : roundedFractionBin ((double) j * gridRate / fs, period);
        out[(size_t) j] = (float) ((1.0 - blend.weight) * current[(size_t) l] + blend.weight * next[(size_t) l]);
    }
    return true;
}
} // namespace

std::complex<double> correctToneAmplitude (std::complex<double> neighbourMean, std::complex<double> measured,
                                           double activity) noexcept
{
    const double meanPower = std::norm (neighbourMean);
    // Zero activity or a zero mean gives silence; the negated tests also catch NaN.
    if (!(activity != 0.0) || !(meanPower > 0.0))
        return 0.0;
    const double agreement = neighbourMean.real() * measured.real() + neighbourMean.imag() * measured.imag();
    // The gain is the measurement's projection on the mean, doubled and clipped to 0..1. Mean (2,
    // 0) with measured (1, 0) gives 2·2/4 = 1, measured (0.5, 0) gives 0.5, and an opposite sign
    // gives 0. The phase is always the mean's.
    const double gain = std::max (0.0, std::min (1.0, 2.0 * agreement / meanPower)) * activity;
    return gain * neighbourMean;
}

BlockBlend blockBlendAt (double position, int blockCount) noexcept
{
    BlockBlend blend;
    if (blockCount < 1)
        return blend;
    // Position 2.3 with 5 blocks gives blocks 2 and 3 at weight 0.3. A negative position gives
    // block 0 alone, and 4.7 gives block 4 twice.
    const double whole = std::floor (position);
    blend.first = (int) std::max (0.0, std::min (whole, (double) (blockCount - 1)));
    blend.second = std::min (blend.first + 1, blockCount - 1);
    blend.weight = std::max (0.0, std::min (position - blend.first, 1.0));
    return blend;
}

std::vector<std::vector<GridToneTrack>> trackGridToneActivity (const ChannelView* channels, int channelCount, double fs,
                                                               double gridRate, const GridToneLists& tones,
                                                               const GridProgress& progress,
                                                               const std::atomic<bool>* cancel)
{
    channelCount = channels != nullptr ? std::max (0, std::min ({ channelCount, 2, (int) tones.size() })) : 0;
    std::vector<std::vector<GridToneTrack>> tracks ((size_t) channelCount);
    if (channelCount == 0 || !(fs > 0.0) || !std::isfinite (fs) || !(gridRate > 0.0) || !std::isfinite (gridRate))
        return tracks;
    const std::int64_t n = commonChannelLength (channels, channelCount);
    const ToneFrameGeometry geometry (fs, n);
    const int size = geometry.size, reach = geometry.reach;

    // A track needs its whole neighbourhood inside 1 .. size/2 - 1.
    for (int c = 0; c < channelCount; ++c)
        for (const double f : tones[(size_t) c])
        {
            const double bin = std::floor (f / geometry.binWidth);
            // The tone's bin needs reach bins below it, down to 1, and reach + 1 above it, below
            // size / 2, because the neighbourhood loop indexes p directly.
            if (!(bin - reach >= 1.0) || !(bin + reach + 1 < size / 2))
                continue;
            GridToneTrack track;
            track.harmonic = (int) roundHalfUp (f / gridRate);
            track.bin = (int) bin;
            track.active.assign ((size_t) geometry.frames, 0);
            tracks[(size_t) c].push_back (std::move (track));
        }

    // hi < lo marks an empty range. The first track of a channel sets lo, and a channel with no
    // track keeps the range empty.
    int lo[2] = { 0, 0 }, hi[2] = { -1, -1 };
    for (int c = 0; c < channelCount; ++c)
        for (const auto& t : tracks[(size_t) c])
        {
            const int first = std::max (1, t.bin - reach - 6), last = std::min (t.bin + reach + 7, size / 2 - 1);
            lo[c] = hi[c] < lo[c] ? first : std::min (lo[c], first);
            hi[c] = std::max (hi[c], last);
        }

    const auto window = makeHannWindow (size, true);
    const GridFft fft (size);
    std::vector<double> re ((size_t) size), im ((size_t) size);
    std::vector<std::vector<float>> power ((size_t) channelCount, std::vector<float> ((size_t) size / 2, 0.0f));
    std::vector<std::vector<std::uint8_t>> wasPresent ((size_t) channelCount);
    for (int c = 0; c < channelCount; ++c)
        wasPresent[(size_t) c].assign (tracks[(size_t) c].size(), 0);
    std::vector<float> neighbourhood;

    for (std::int64_t z = 0; z < geometry.frames; ++z)
    {
        if (isGridPassCancelled (cancel))
            return tracks;

        // Samples outside the song read as zero, which covers the frames that overhang either end.
        const std::int64_t start = geometry.frameStart (z);
        for (int i = 0; i < size; ++i)
        {
            const std::int64_t k = start + i;
            const bool inside = k >= 0 && k < n;
            re[(size_t) i] = inside ? (double) channels[0].samples[k] * window[(size_t) i] : 0.0;
            im[(size_t) i] = inside && channelCount > 1 ? (double) channels[1].samples[k] * window[(size_t) i] : 0.0;
        }
        fft.transform (re.data(), im.data(), false);

        for (int c = 0; c < channelCount; ++c)
        {
            if (tracks[(size_t) c].empty())
                continue;
            auto& p = power[(size_t) c];
            for (int k = lo[c]; k <= hi[c]; ++k)
            {
                const auto bin = splitPackedBin (re.data(), im.data(), size, k);
                // Unlike the detection, no floor is added here, so a silent bin is exactly 0.
                p[(size_t) k] = (float) std::norm (c == 0 ? bin.first : bin.second);
            }
            for (size_t t = 0; t < tracks[(size_t) c].size(); ++t)
            {
                auto& track = tracks[(size_t) c][t];
                neighbourhood.clear();
                // The neighbourhood is bin - reach..bin + reach + 1 without bin - 5..bin + 6. The
                // tone is present when bin or bin + 1 reaches twice the median.
                for (int k = track.bin - reach; k <= track.bin + reach + 1; ++k)
                    if (k < track.bin - 5 || k > track.bin + 6)
                        neighbourhood.push_back (p[(size_t) k]);
                const float median = medianOf (neighbourhood);
                const bool present = std::max (p[(size_t) track.bin], p[(size_t) track.bin + 1]) >= 2.0f * median;
                // Requiring two present frames in a row means frame 0 is never active and a single
                // present frame never counts.
                track.active[(size_t) z] = present && wasPresent[(size_t) c][t] != 0 ? 1 : 0;
                wasPresent[(size_t) c][t] = present ? 1 : 0;
            }
        }

        if (z % 32 == 0 && progress)
            progress (0.7 * (double) z / (double) geometry.frames);
    }
    return tracks;
}

std::vector<std::vector<float>> resynthesiseGridTones (const ChannelView* channels, int channelCount, double fs,
                                                       double gridRate, const GridToneLists& tones,
                                                       const GridProgress& progress, const std::atomic<bool>* cancel)
{
    channelCount = channels != nullptr ? std::max (0, std::min (channelCount, 2)) : 0;
    std::vector<std::vector<float>> comb ((size_t) channelCount);
    if (channelCount == 0)
        return comb;
    const std::int64_t n = commonChannelLength (channels, channelCount);
    for (auto& c : comb)
        c.assign ((size_t) n, 0.0f);

    const auto tracks = trackGridToneActivity (channels, channelCount, fs, gridRate, tones, progress, cancel);
    // A cancel during tracking returns the zero-filled buffers.
    if (isGridPassCancelled (cancel))
        return comb;
    // This uses the same fs and n as inside trackGridToneActivity, so its frames match the tracks'
    // active flags.
    const ToneFrameGeometry frames (fs, n);

    // tracks may hold fewer channels than comb when tones has fewer lists; those channels stay
    // zero.
    for (int c = 0; c < (int) tracks.size(); ++c)
    {
        if (tracks[(size_t) c].empty())
            continue;
        // A cancel returns comb with earlier channels rebuilt and this one possibly partly
        // written.
        if (!resynthesiseChannel (comb[(size_t) c], channels[c], n, fs, gridRate, tracks[(size_t) c], frames, cancel))
            return comb;
        if (progress)
            progress (0.7 + 0.3 * (double) (c + 1) / (double) channelCount);
    }
    return comb;
}
