/*
 * Builds, per channel, a correction signal that flattens how each band's power rises and falls
 * with the frame grid. BuzzGeometry fixes the super-period, the one-second blocks and the band
 * list. For each channel and band, two zero-phase low-passes split out the band. measureBand folds
 * the band's power by grid phase in each block, and buildEnvelopes smooths that into per-block
 * curves gated by an off-grid control. addCorrection then adds the gain change into buzz. The
 * scratch vectors lower, upper and curves are reused across bands, and every long loop checks the
 * cancel flag.
 */
#include "air/grid/BuzzCorrection.h"

#include "air/grid/GridFft.h"
#include "air/grid/GridFold.h"
#include "dsp/PiConstants.h"

#include <algorithm>
#include <cmath>

namespace
{
// Direct form I state of the two sections.
struct BiquadPairState
{
    double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0; // first section
    double z1 = 0.0, z2 = 0.0, v1 = 0.0, v2 = 0.0; // second section

    // The previous output enters last, so each sample waits for one multiply and one add of the
    // one before it rather than for the whole sum.
    float step (float input, const BiquadCoefficients& f, const BiquadCoefficients& s) noexcept
    {
        const double x = (double) input;
        // The first section's y feeds the second as its input without rounding to float; z1 and z2
        // hold that section's past inputs.
        const double y = (f.b0 * x + f.b1 * x1 + f.b2 * x2 - f.a2 * y2) - f.a1 * y1;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        const double v = (s.b0 * y + s.b1 * z1 + s.b2 * z2 - s.a2 * v2) - s.a1 * v1;
        z2 = z1;
        z1 = y;
        v2 = v1;
        v1 = v;
        return (float) v;
    }
};

// runBiquadPair over n samples, looking at the cancel flag every chunk samples. False when
// cancelled (the samples are then partly filtered).
bool runBiquadPairChecked (float* samples, std::int64_t n, const BiquadCoefficients& first,
                           const BiquadCoefficients& second, bool backwards, std::int64_t chunk,
                           const std::atomic<bool>* cancel) noexcept
{
    BiquadPairState state;
    // A chunk of 0 or less becomes 1, so the loop always advances.
    chunk = std::max<std::int64_t> (1, chunk);
    for (std::int64_t done = 0; done < n; done += chunk)
    {
        if (isGridPassCancelled (cancel))
            return false;
        const std::int64_t end = std::min (n, done + chunk);
        // Backwards walks chunks from the end. With n = 10 and chunk 4 it filters 9..6, then 5..2,
        // then 1..0, carrying the state across chunks as one continuous run.
        if (backwards)
            for (std::int64_t k = n - 1 - done; k >= n - end; --k)
                samples[k] = state.step (samples[k], first, second);
        else
            for (std::int64_t k = done; k < end; ++k)
                samples[k] = state.step (samples[k], first, second);
    }
    return true;
}

// The zero-phase fourth-order low-pass: the Butterworth pair forwards, then backwards.
bool lowPassBothWays (std::vector<float>& x, double frequency, double fs, std::int64_t chunk,
                      const std::atomic<bool>* cancel) noexcept
{
    const auto sections = butterworthLowPass4 (frequency, fs);
    const auto n = (std::int64_t) x.size();
    // The backwards pass runs only if the forward one finished. Running the pair both ways cancels
    // the phase shift and squares the magnitude response.
    return runBiquadPairChecked (x.data(), n, sections[0], sections[1], false, chunk, cancel)
           && runBiquadPairChecked (x.data(), n, sections[0], sections[1], true, chunk, cancel);
}

// Per block: the on-grid vector (sum of the power fold, then cosine and sine sums of harmonics
// 1..nh) and the control vector (sum, then harmonics 4, 8, .. 4 nq of the detuned fold).
struct BandMeasurements
{
    int onWidth = 0, offWidth = 0;
    std::vector<double> on, off; // blockCount rows each

    const double* onRow (int v) const noexcept { return on.data() + (size_t) v * (size_t) onWidth; }
    const double* offRow (int v) const noexcept { return off.data() + (size_t) v * (size_t) offWidth; }
};

bool measureBand (BandMeasurements& m, const std::vector<float>& band, const BuzzGeometry& g, const BuzzBand& b,
                  const GridSinCosTable& table, const GridSinCosTable& controlTable, const std::atomic<bool>* cancel)
{
    const int w = g.superLength;
    const auto n = (std::int64_t) band.size();
    m.onWidth = 2 * b.harmonics + 1;
    m.offWidth = 2 * b.controlHarmonics + 1;
    m.on.assign ((size_t) g.blockCount * (size_t) m.onWidth, 0.0);
    m.off.assign ((size_t) g.blockCount * (size_t) m.offWidth, 0.0);
    // c folds at controlInc into w + 1 bins, a period detuned from the grid's, which makes it the
    // off-grid control.
    std::vector<double> p ((size_t) w), c ((size_t) w + 1);

    for (int v = 0; v < g.blockCount; ++v)
    {
        if (isGridPassCancelled (cancel))
            return false;
        const std::int64_t from = (std::int64_t) v * g.blockLength;
        // The last block is shorter than blockLength when n is not a whole number of blocks.
        const std::int64_t to = std::min<std::int64_t> (from + g.blockLength, n);
        std::fill (p.begin(), p.end(), 0.0);
        std::fill (c.begin(), c.end(), 0.0);
        foldByGridPhase (p.data(), w, band.data(), from, to, g.superInc, FoldMode::square);
        foldByGridPhase (c.data(), w + 1, band.data(), from, to, g.controlInc, FoldMode::square);

        double* on = m.on.data() + (size_t) v * (size_t) m.onWidth;
        double* off = m.off.data() + (size_t) v * (size_t) m.offWidth;
        for (const double x : p)
            on[0] += x;
        for (const double x : c)
            off[0] += x;
        for (int h = 1; h <= b.harmonics; ++h)
        {
            const auto sums = harmonicSum (p.data(), w, h, table);
            on[2 * h - 1] = sums.cosSum;
            on[2 * h] = sums.sinSum;
        }
        for (int i = 1; i <= b.controlHarmonics; ++i)
        {
            const auto sums = harmonicSum (c.data(), w + 1, 4 * i, controlTable);
            off[2 * i - 1] = sums.cosSum;
            off[2 * i] = sums.sinSum;
        }
    }
    return true;
}

// curve[v]: the band's power over one super-period relative to its mean (1.0), from the blocks
// within 6 of v, keeping the envelope harmonics that reach three times the control's mean level.
bool buildEnvelopes (std::vector<float>& curves, const BandMeasurements& m, const BuzzGeometry& g, const BuzzBand& b,
                     const GridSinCosTable& table, const std::atomic<bool>* cancel)
{
    const int w = g.superLength;
    // Blocks skipped below keep a flat curve of 1.0, which addCorrection turns into a correction
    // of 0.
    curves.assign ((size_t) g.blockCount * (size_t) w, 1.0f);
    std::vector<double> sumOn ((size_t) m.onWidth), sumOff ((size_t) m.offWidth), curve ((size_t) w);

    for (int v = 0; v < g.blockCount; ++v)
    {
        if (isGridPassCancelled (cancel))
            return false;
        // The window's sums taken afresh (13 rows at most), so silence after a loud passage sums
        // to exactly 0 again.
        std::fill (sumOn.begin(), sumOn.end(), 0.0);
        std::fill (sumOff.begin(), sumOff.end(), 0.0);
        for (int u = std::max (v - 6, 0); u <= std::min (v + 6, g.blockCount - 1); ++u)
        {
            const double* on = m.onRow (u);
            const double* off = m.offRow (u);
            for (int i = 0; i < m.onWidth; ++i)
                sumOn[(size_t) i] += on[i];
            for (int i = 0; i < m.offWidth; ++i)
                sumOff[(size_t) i] += off[i];
        }
        // A window with no power or no control power is skipped, which also keeps the divisions
        // below from dividing by zero.
        if (!(sumOn[0] > 0.0 && sumOff[0] > 0.0))
            continue;

        double controlLevel = 0.0;
        for (int i = 1; i <= b.controlHarmonics; ++i)
            controlLevel += std::hypot (sumOff[(size_t) (2 * i - 1)], sumOff[(size_t) (2 * i)]);
        // The threshold is three times the mean control harmonic amplitude relative to the mean.
        // With nq = 3, control magnitudes 0.01, 0.02 and 0.03, and sumOff[0] = 1, it is 3 x 2 x
        // 0.06 / 3 = 0.12.
        const double threshold = 3.0 * 2.0 * controlLevel / (double) b.controlHarmonics / sumOff[0];

        std::fill (curve.begin(), curve.end(), 1.0);
        for (int x = 1; x <= b.harmonics; ++x)
        {
            // The factor 2 turns cosine and sine sums into amplitudes relative to the mean power.
            // A harmonic with a = 0.1 and s = 0.05 has size 0.112, so it is dropped against a 0.12
            // threshold.
            const double a = 2.0 * sumOn[(size_t) (2 * x - 1)] / sumOn[0];
            const double s = 2.0 * sumOn[(size_t) (2 * x)] / sumOn[0];
            if (!(std::hypot (a, s) >= threshold))
                continue;
            addHarmonicWave (curve.data(), w, x, a, s, table);
        }
        std::copy (curve.begin(), curve.end(), curves.begin() + (std::ptrdiff_t) ((size_t) v * (size_t) w));
    }
    return true;
}

// out[e] += (1 / sqrt(envelope) - 1) x band[e] for e in [from, from + count), the envelope read at
// the phase bins first[i] / second[i] and crossfaded by the sample's place between block centres.
void correctRun (float* out, const float* band, const float* first, const float* second, std::int64_t from, int count,
                 int blockLength, int j0) noexcept
{
    double position = (double) from; // exact for any song length
    for (int i = 0; i < count; ++i, position += 1.0)
    {
        // fr runs from 0 at block j0's centre to 1 at the next block's centre. With blockLength
        // 48000 and j0 = 2, sample 120000 gives 0 and sample 144000 gives 0.5.
        const double fr = std::max (0.0, std::min (position / blockLength - 0.5 - j0, 1.0));
        // The 0.3 floor caps the boost at 1 / sqrt(0.3) - 1, about 0.83 x band. An envelope of
        // 1.21 gives about -0.09, lowering the band by about 9%.
        const double envelope = std::max (0.3, (1.0 - fr) * first[i] + fr * second[i]);
        out[i] += (float) ((1.0 / std::sqrt (envelope) - 1.0) * (double) band[i]);
    }
}

// out += (1 / sqrt(envelope) - 1) x band, the envelope crossfaded between block centres and
// floored at 0.3.
void addCorrection (std::vector<float>& out, const std::vector<float>& band, const std::vector<float>& curves,
                    const BuzzGeometry& g)
{
    const int w = g.superLength, blockLength = g.blockLength, blocks = g.blockCount;
    const auto n = (std::int64_t) band.size();
    for (int v = -1; v < blocks; ++v)
    {
        // Segment v runs from block v's centre to block v + 1's centre. v = -1 covers the samples
        // before block 0's centre, where j0 = j1 = 0 and fr clamps to 0.
        const std::int64_t e0 = v < 0 ? 0 : (std::int64_t) std::ceil ((v + 0.5) * blockLength);
        const std::int64_t e1 = std::min<std::int64_t> ((std::int64_t) std::ceil ((v + 1.5) * blockLength), n);
        // For the last block j1 equals j0, so the tail after its centre uses that block's curve
        // alone.
        const int j0 = std::max (v, 0), j1 = std::min (j0 + 1, blocks - 1);
        const float* first = curves.data() + (size_t) j0 * (size_t) w;
        const float* second = curves.data() + (size_t) j1 * (size_t) w;
        // A whole super-period walks the bins in runs up to the wrap; otherwise every sample is
        // placed in its nearest bin.
        for (std::int64_t e = e0; e < e1;)
        {
            const int t = g.wholeSuper ? (int) (e % w) : roundedFractionBin ((double) e * g.superInc, w);
            // A run stops at the super-period's wrap or at the segment's end, so t + run never
            // exceeds w and the reads stay within the row.
            const int run = g.wholeSuper ? (int) std::min<std::int64_t> (e1 - e, w - t) : 1;
            correctRun (out.data() + e, band.data() + e, first + t, second + t, e, run, blockLength, j0);
            e += run;
        }
    }
}
} // namespace

BuzzGeometry::BuzzGeometry (double fs, double gridHz, std::int64_t n)
{
    // Invalid input returns with the defaults, so usable() is false.
    if (!(fs > 0.0) || !(gridHz > 0.0) || !std::isfinite (fs) || !std::isfinite (gridHz) || n <= 0)
        return;
    // With fs 48000 and a 60 Hz grid: period is 800 and frames = floor(2.4 + 0.5) = 2. That gives
    // superLength 1600 and superInc 1/1600 cycles per sample.
    const double periodSamples = roundHalfUp (fs / gridHz);
    const double frames = std::max (1.0, std::floor (0.04 * gridHz + 0.5));
    if (!(periodSamples >= 1.0) || !(periodSamples * frames < 1.0e7) || !(fs < 1.0e9))
        return;
    period = (int) periodSamples;
    framesPerSuper = (int) frames;
    superLength = framesPerSuper * period;
    superInc = gridHz / (frames * fs);
    wholeSuper = isWholePeriod (superInc, superLength);
    // The control fold keeps the grid fold's bin width but has one bin more, so its period is one
    // bin longer than the super-period.
    controlInc = superInc * superLength / (double) (superLength + 1);
    blockLength = (int) roundHalfUp (fs);
    blockCount = (int) ((n + blockLength - 1) / blockLength);

    const double harmonicSpacing = gridHz / frames;
    for (const auto& edge : buzzBandEdges)
    {
        if (!(edge.lowHz < 0.45 * fs))
            continue;
        BuzzBand band;
        band.lowHz = edge.lowHz;
        // The top edge stays below Nyquist: at fs 40000 the 16000-20000 band keeps 16000 to 19600.
        band.highHz = std::min (edge.highHz, 0.49 * fs);
        // With 30 Hz spacing (a 60 Hz grid over two frames), the 500-1000 Hz band gets floor(500 /
        // 30) = 16 harmonics and 4 control harmonics. Band widths are capped at 6000 Hz and
        // harmonics at w / 2 - 1.
        const double spanned = std::floor (std::min (edge.highHz - edge.lowHz, 6000.0) / harmonicSpacing);
        band.harmonics = (int) std::max (1.0, std::min (spanned, (double) (superLength / 2 - 1)));
        band.controlHarmonics = std::max (1, band.harmonics / 4);
        bands.push_back (band);
    }
}

std::array<BiquadCoefficients, 2> butterworthLowPass4 (double frequency, double fs) noexcept
{
    std::array<BiquadCoefficients, 2> sections;
    const double w0 = twoPi * frequency / fs;
    const double cosW0 = std::cos (w0);
    const double divisors[] = { 1.0823922, 2.613126 };
    for (size_t i = 0; i < sections.size(); ++i)
    {
        // alpha = sin(w0) / (2 Q), so the divisors are twice the section Qs, about 0.5412 and
        // 1.3066.
        const double alpha = std::sin (w0) / divisors[i];
        const double norm = 1.0 + alpha;
        auto& s = sections[i];
        s.b0 = s.b2 = (1.0 - cosW0) / 2.0 / norm;
        s.b1 = (1.0 - cosW0) / norm;
        s.a1 = -2.0 * cosW0 / norm;
        s.a2 = (1.0 - alpha) / norm;
    }
    return sections;
}

void runBiquadPair (std::vector<float>& samples, const BiquadCoefficients& first, const BiquadCoefficients& second,
                    bool backwards) noexcept
{
    const auto n = (std::int64_t) samples.size();
    // A chunk of n and no cancel flag run the whole signal in one go; an empty vector does
    // nothing.
    runBiquadPairChecked (samples.data(), n, first, second, backwards, n, nullptr);
}

void buildBuzzCorrection (const ChannelView* residual, int channelCount, double fs, double gridHz,
                          std::vector<std::vector<float>>& buzz, const GridProgress& progress,
                          const std::atomic<bool>* cancel)
{
    // A null residual or a non-positive count means no channels, and more than two channels are
    // limited to two.
    channelCount = residual != nullptr ? std::max (0, std::min (channelCount, 2)) : 0;
    const std::int64_t n = commonChannelLength (residual, channelCount);
    // buzz always gets channelCount zero vectors of n samples, even when the geometry is unusable
    // and nothing is added.
    buzz.assign ((size_t) channelCount, std::vector<float> ((size_t) n, 0.0f));
    const BuzzGeometry g (fs, gridHz, n);
    if (!g.usable() || channelCount == 0)
        return;

    const GridSinCosTable table (g.superLength), controlTable (g.superLength + 1);
    const int pairsTotal = (int) g.bands.size() * channelCount;
    int pairsDone = 0;
    const std::int64_t chunk = g.blockLength;
    std::vector<float> lower, upper, curves;
    BandMeasurements measurements;

    for (int ch = 0; ch < channelCount; ++ch)
    {
        const float* x = residual[ch].samples;
        double previousHigh = -1.0;
        for (const auto& band : g.bands)
        {
            if (isGridPassCancelled (cancel))
                return;

            // The band below's upper signal is this band's lower one whenever the edges meet.
            if (band.lowHz == previousHigh)
                std::swap (lower, upper);
            else
            {
                lower.assign (x, x + n);
                // Edges at or above 0.47 fs are not filtered. At fs 40000 the 19600 Hz top edge
                // leaves upper as the raw residual.
                if (band.lowHz < 0.47 * fs && !lowPassBothWays (lower, band.lowHz, fs, chunk, cancel))
                    return;
            }
            upper.assign (x, x + n);
            if (band.highHz < 0.47 * fs && !lowPassBothWays (upper, band.highHz, fs, chunk, cancel))
                return;
            previousHigh = band.highHz;

            // The band signal takes the lower signal's place; the upper one waits for the next band.
            for (std::int64_t k = 0; k < n; ++k)
                lower[(size_t) k] = upper[(size_t) k] - lower[(size_t) k];

            // A cancel here returns before addCorrection, so buzz keeps only the earlier bands'
            // corrections.
            if (!measureBand (measurements, lower, g, band, table, controlTable, cancel)
                || !buildEnvelopes (curves, measurements, g, band, table, cancel))
                return;
            addCorrection (buzz[(size_t) ch], lower, curves, g);

            ++pairsDone;
            if (progress)
                progress ((double) pairsDone / (double) pairsTotal);
        }
    }
}
