/*
 * Finds a codec cliff, a steep and lasting drop in the background spectrum above 13 kHz, and fills
 * the bins above it with random-phase noise. detectCliff searches once every cliffPeriod frames
 * and keeps cliffBin together with a confidence count from 0 to 8. rebuild reads cliffBin and, for
 * each channel, extends the level below the cliff upward along a fitted slope and shapes it with
 * the pattern one octave down. It adds only the power a bin lacks. prepare sizes the buffers for
 * the largest layout and must run first.
 */
#include "air/deringer/DeringerAirRebuild.h"

#include "air/deringer/DeringerRingAnalysis.h"

#include <algorithm>
#include <cmath>

namespace
{
const double twelfthOctaveDown = std::pow (2.0, -1.0 / 12.0);
const double twelfthOctaveUp = std::pow (2.0, 1.0 / 12.0);
} // namespace

void DeringerAirRebuild::prepare()
{
    common.allocate ((size_t) DeringerLayout::maxHalf);
    magnitudes.allocate ((size_t) DeringerLayout::maxHalf);
    backgroundAmplitudes.allocate ((size_t) DeringerLayout::maxHalf);
    // The two spare entries leave room for the zero at f2 + 1 that the tail sum starts from.
    tailSums.assign ((size_t) DeringerLayout::maxHalf + 2, 0.0);
    clear();
}

void DeringerAirRebuild::clear() noexcept
{
    cliffBin = 0;
    confidence = 0;
    framesSinceCheck = 0;
}

void DeringerAirRebuild::detectCliff (const float* background, const DeringerFrame& frame) noexcept
{
    if (!isOn (frame.settings))
    {
        confidence = 0;
        return;
    }
    if (++framesSinceCheck < frame.layout.cliffPeriod)
        return;
    framesSinceCheck = 0;

    const auto& layout = frame.layout;
    const std::int32_t f2 = layout.top.last;
    // Example: at 48 kHz with 4096-point frames (about 11.7 Hz per bin), w is 68 bins and the
    // search starts near bin 1109.
    const std::int32_t w = std::max (2, (std::int32_t) std::lround (800.0 / layout.binWidth));
    const std::int32_t start = std::max ((std::int32_t) std::lround (13000.0 / layout.binWidth), layout.top.first);

    // tailSums[j] = background summed over j .. F2.
    if (start + w <= f2)
    {
        tailSums[(size_t) f2 + 1] = 0.0;
        for (std::int32_t j = f2; j >= start + w; --j)
            tailSums[(size_t) j] = tailSums[(size_t) j + 1] + background[j];
    }

    std::int32_t candidate = -1;
    // A pair qualifies only when the level falls by at least 12 dB over w bins and the mean from j
    // up to F2 stays at least 9 dB below bin i, so a dip that recovers does not count. Because the
    // test uses >=, a later pair with an equal drop replaces an earlier one.
    double best = 12.0;
    for (std::int32_t i = start, j = start + w; j <= f2; ++i, ++j)
    {
        const double drop = (double) background[i] - background[j];
        const double meanAbove = tailSums[(size_t) j] / (double) (f2 - j + 1);
        if (drop >= best && meanAbove <= background[i] - 9.0)
        {
            candidate = i;
            best = drop;
        }
    }

    if (candidate < 0)
    {
        // A missed search lowers confidence but keeps the last cliffBin, which rebuild goes on
        // using.
        confidence = std::max (confidence - 1, 0);
        return;
    }

    // The steepest single-bin step near the candidate is the cliff itself.
    std::int32_t bin = candidate;
    double steepest = 0.0;
    for (std::int32_t k = candidate; k < candidate + w && k + 1 <= f2; ++k)
    {
        const double step = (double) background[k] - background[k + 1];
        if (step > steepest)
        {
            steepest = step;
            bin = k;
        }
    }
    // Once confidence is above 0, the bin moves only 30 percent of the way, rounded: an old 1100
    // and a new find of 1200 give 1130.
    if (confidence > 0)
        bin = (std::int32_t) std::floor ((bin - cliffBin) * 0.3 + cliffBin + 0.5);
    cliffBin = bin;
    confidence = std::min (confidence + 1, 8);
}

void DeringerAirRebuild::rebuild (DeringerFrame& frame, const DeringerRingAnalysis& analysis,
                                  DeringerRandom& random) noexcept
{
    const auto& layout = frame.layout;
    const auto& s = frame.settings;
    const std::int32_t e = cliffBin, f2 = layout.top.last, g = layout.guard;
    // At least three bins must lie above the cliff. After clear, cliffBin is 0, so nothing is
    // rebuilt until a cliff has been found.
    if (!(e > 4 && e + 2 < f2))
        return;

    const double airDb = gainToDb (std::max (s.air, 0.001));
    const double width = frame.midSide ? 1.0 : s.airWidth;
    // The two weights' squares sum to 1: width 0.36 gives 0.8 common and 0.6 own. Mid-side frames
    // force width 1, so each channel then gets only its own phasors.
    const double commonWeight = std::sqrt (1.0 - width), ownWeight = std::sqrt (width);
    const bool shared = commonWeight > 0.0;
    if (shared)
        for (std::int32_t m = e + 1; m <= f2; ++m)
            common.draw (m, random);

    for (std::int32_t channel = 0; channel < 2; ++channel)
    {
        const float* reference = analysis.referenceFor (channel, frame);
        auto& x = frame.channels[channel];

        // The level span runs from guard bins below the cliff to at least 4 bins short of it,
        // leaving out the bins nearest the drop; a channel whose span is empty is skipped.
        const std::int32_t belowFirst = std::max (1, e - g);
        const std::int32_t belowLast = e - std::max (4, (std::int32_t) std::lround (g / 3.0));
        if (belowLast < belowFirst)
            continue;
        double levelBelow = 0.0;
        for (std::int32_t k = belowFirst; k <= belowLast; ++k)
            levelBelow += reference[k];
        levelBelow /= (double) (belowLast - belowFirst + 1);

        const auto fit = fitSlopePerOctave (reference, layout.contourFit);
        const double slope = fit.valid ? clampTo (fit.slope, -12.0, -2.0) : -4.0;

        // The pattern one octave down: how the spectrum there stands against its background.
        const auto first = std::max (1, (std::int32_t) std::floor ((e + 1) / 2 * twelfthOctaveDown));
        const auto last = std::min ((std::int32_t) std::ceil (f2 / 2 * twelfthOctaveUp), e);
        magnitudes.begin (first);
        backgroundAmplitudes.begin (first);
        for (std::int32_t k = first; k <= last; ++k)
        {
            magnitudes.add (x.magnitude (k));
            backgroundAmplitudes.add (dbToGainExp ((double) reference[k]));
        }

        for (std::int32_t m = e + 1; m <= f2; ++m)
        {
            // Bins a..b cover m/2, widened by a twelfth of an octave on each side, and the clamped
            // ratio tells how far that region stands above its background.
            const auto a = (std::int32_t) std::floor (m / 2 * twelfthOctaveDown);
            const auto b = (std::int32_t) std::ceil (m / 2 * twelfthOctaveUp);
            const double pattern = clampTo (
                magnitudes.sumOverClipped (a, b) / (backgroundAmplitudes.sumOverClipped (a, b) + 1.0e-12), 0.3, 3.0);
            // Example: at m = 2e with slope -4, the level is 4 dB below levelBelow + 3 + airDb
            // before the pattern factor.
            const double target = dbToGainExp (std::log2 ((double) m / e) * slope + levelBelow + 3.0 + airDb) * pattern;
            const double deficit = target * target - x.power (m);
            // Bins already at or above the target are left untouched.
            if (deficit <= 0.0)
                continue;

            const auto own = random.nextPhasor();
            Phasor direction = own;
            if (shared)
                direction = { common.cosine[(size_t) m] * commonWeight + own.re * ownWeight,
                              common.sine[(size_t) m] * commonWeight + own.im * ownWeight };
            const double amplitude = std::sqrt (deficit) * layout.noiseScale;
            x.add (m, amplitude * direction.re, amplitude * direction.im);
        }
    }
}
