/*
 * Finds ringing bins by how far each stands over a sliding-percentile background, how long it
 * stays there and how steady its phase advance is, and turns that into per-bin cuts. For each row,
 * analyseRow fills the shared levels, derives backgrounds, updates the transient hold and tonal
 * tables, builds the cut in updateCuts and widens it with spreadAcrossBins. applyRingCut then
 * scales each channel's bins by its row's spread cut and, under deep cuts, adds random-phase noise
 * up to 3 dB over the background. levels and the tonal tables are scratch shared by all rows, so
 * one row's analysis must finish before the next.
 */
#include "air/deringer/DeringerRingAnalysis.h"

#include "air/AirCpuClones.h"
#include "dsp/Lanes.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{
constexpr auto maxHalf = (std::size_t) DeringerLayout::maxHalf;

float levelDb (double magnitude) noexcept
{
    // The 1e-9 keeps a silent bin from a logarithm of zero; anything still not finite reads as
    // -180 dB.
    const double db = gainToDb (magnitude + 1.0e-9);
    return std::isfinite (db) ? (float) db : -180.0f;
}

template <typename Value>
void fillAll (std::vector<Value>& v, Value value) noexcept
{
    std::fill (v.begin(), v.end(), value);
}
} // namespace

namespace
{
// The nearest level of a window below or above a value, and how often it occurs there.
struct Neighbour
{
    float level;
    std::int32_t count;
};

using lanes::Floats8;
using lanes::Ints8;

// The sentinel that loses to every real level on the searched side.
template <bool below>
constexpr float noLevel = below ? -std::numeric_limits<float>::infinity() : std::numeric_limits<float>::infinity();

// Eight levels into eight lanes, each keeping the nearest level on its side of value and its count.
template <bool below>
[[gnu::always_inline]] inline void takeEight (Floats8& nearest, Ints8& counts, const float* levels,
                                              float value) noexcept
{
    Floats8 x;
    lanes::load (x, levels);
    Floats8 candidate;
    Ints8 better;
    if constexpr (below)
    {
        // Levels on the wrong side become the sentinel; subtracting a zero vector broadcasts the
        // scalar to every lane.
        candidate = x < value ? x : noLevel<below> - Floats8{};
        better = candidate > nearest;
    }
    else
    {
        candidate = x > value ? x : noLevel<below> - Floats8{};
        better = candidate < nearest;
    }
    const Ints8 same = candidate == nearest;
    // A strictly nearer level restarts the lane's count at 1; a tie with the lane's nearest counts
    // one more.
    counts = better ? Ints8{} + 1 : counts - same; // a true comparison is -1
    nearest = better ? candidate : nearest;
}

// One pass over the window in two sets of eight independent lanes (AVX2 registers where the
// processor has them, SSE ones otherwise), merged at the end without a branch. Exact: only
// comparisons and counts.
template <bool below>
ORVEL_AIR_CPU_CLONES Neighbour nearestLevel (const float* window, std::int32_t width, float value) noexcept
{
    Floats8 nearest = noLevel<below> - Floats8{}, nearestB = nearest;
    Ints8 counts{}, countsB{};
    std::int32_t i = 0;
    // Two independent accumulators keep consecutive blocks from waiting on each other. Example:
    // guard 24 gives width 49, so three blocks of 16, no block of 8 and one level left for the
    // scalar tail.
    for (; i + 16 <= width; i += 16)
    {
        takeEight<below> (nearest, counts, window + i, value);
        takeEight<below> (nearestB, countsB, window + i + 8, value);
    }
    if (i + 8 <= width)
    {
        takeEight<below> (nearest, counts, window + i, value);
        i += 8;
    }

    // The second set into the first, lane by lane.
    const Ints8 better = below ? nearestB > nearest : nearestB < nearest;
    const Ints8 same = nearestB == nearest;
    // The nearer level wins with its own count; equal levels add their counts.
    counts = better ? countsB : (same ? counts + countsB : counts);
    nearest = better ? nearestB : nearest;

    float level = noLevel<below>;
    for (std::int32_t lane = 0; lane < 8; ++lane)
        level = below ? std::max (level, nearest[lane]) : std::min (level, nearest[lane]);
    for (std::int32_t k = i; k < width; ++k)
        if (below ? window[k] < value : window[k] > value)
            level = below ? std::max (level, window[k]) : std::min (level, window[k]);

    // Only lanes holding the final level contribute, each its whole count, since the true mask is
    // all ones; the tail is counted directly.
    const Ints8 atLevel = nearest == level;
    std::int32_t count = 0;
    for (std::int32_t lane = 0; lane < 8; ++lane)
        count += atLevel[lane] & counts[lane];
    for (std::int32_t k = i; k < width; ++k)
        count += window[k] == level ? 1 : 0;
    return { level, count };
}

std::int32_t countEqual (const float* window, std::int32_t width, float value) noexcept
{
    std::int32_t count = 0;
    for (std::int32_t i = 0; i < width; ++i)
        count += window[i] == value ? 1 : 0;
    return count;
}
} // namespace

void SlidingPercentile::percentileAcrossBins (const float* levels, float* background, BinSpan span,
                                              std::int32_t guard) noexcept
{
    if (span.isEmpty())
        return;

    // The first window sorted; from there only the answer and how many levels lie below it and
    // at it are kept. One level out and one in move the answer by at most one place in the
    // sorted order, to the next smaller or larger level of the window (levels are finite).
    // The levels next to the answer on either side are kept too while they are known, so that
    // a move back to where the answer came from needs no pass over the window.
    const std::int32_t width = 2 * guard + 1;
    // Bin k's window runs k-guard .. k+guard, so levels must be filled for span.first-guard ..
    // span.last+guard.
    const float* first = levels + span.first - guard;
    sorted.assign (first, first + width);
    std::sort (sorted.begin(), sorted.end());
    // Example: guard 24 gives 49 levels and rank round(48 x 0.38) = 18, the 19th smallest.
    const auto rank = (std::int32_t) std::lround ((double) (width - 1) * 0.38);

    float answer = sorted[(size_t) rank];
    std::int32_t below = (std::int32_t) (std::lower_bound (sorted.begin(), sorted.end(), answer) - sorted.begin());
    // From here below counts levels under the answer and at those equal to it; after each bin
    // below <= rank < below + at holds.
    std::int32_t at = countEqual (first, width, answer);
    background[span.first] = answer;

    // lower and upper are the nearest distinct levels under and over the answer with their counts
    // in the window.
    Neighbour lower{ 0.0f, 0 }, upper{ 0.0f, 0 }; // a count of 0: not known
    for (std::int32_t i = span.first + 1; i <= span.last; ++i)
    {
        const float outgoing = levels[i - guard - 1], incoming = levels[i + guard];

        // The incoming level first, then the outgoing one, each against the answer and its
        // known neighbours.
        if (incoming < answer)
        {
            ++below;
            // An incoming level at or above the known lower neighbour becomes it or adds to it; an
            // unknown neighbour stays unknown, as the incoming level need not be the nearest.
            if (lower.count > 0 && incoming >= lower.level)
                lower = { incoming, incoming == lower.level ? lower.count + 1 : 1 };
        }
        else if (incoming > answer)
        {
            if (upper.count > 0 && incoming <= upper.level)
                upper = { incoming, incoming == upper.level ? upper.count + 1 : 1 };
        }
        else
        {
            ++at;
        }

        if (outgoing < answer)
        {
            --below;
            if (outgoing == lower.level)
                --lower.count;
        }
        else if (outgoing > answer)
        {
            if (outgoing == upper.level)
                --upper.count;
        }
        else
        {
            --at;
        }
        // An outgoing level equal to an unknown neighbour's stale level would push its count under
        // zero; clamping keeps it unknown.
        lower.count = std::max (lower.count, 0);
        upper.count = std::max (upper.count, 0);

        // Example: rank 18, below 18, at 1; a lower level arrives and the answer's only copy
        // leaves, giving below 19 and at 0, so the answer moves down.
        if (rank < below)
        {
            // rank < below means some level lies under the answer, so the search finds a real one;
            // the old answer, if still present, becomes the nearest level above.
            const auto next = lower.count > 0 ? lower : nearestLevel<true> (levels + i - guard, width, answer);
            // With at 0 the old answer has left, and the kept upper neighbour is still nearest
            // above the new answer since nothing lies between.
            if (at > 0)
                upper = { answer, at };
            lower = { 0.0f, 0 };
            answer = next.level;
            at = next.count;
            // The new answer's levels no longer count as below it.
            below -= at;
        }
        else if (rank >= below + at)
        {
            // Moving up, the old answer's levels join those below; rank >= below + at guarantees a
            // level above exists.
            below += at;
            const auto next = upper.count > 0 ? upper : nearestLevel<false> (levels + i - guard, width, answer);
            if (at > 0)
                lower = { answer, at };
            upper = { 0.0f, 0 };
            answer = next.level;
            at = next.count;
        }
        background[i] = answer;
    }
}

// Neighbour by neighbour over the whole span rather than bin by bin, so that the runs
// vectorise; the largest of the same products comes out either way.
ORVEL_AIR_CPU_CLONES
void spreadAcrossBins (const float* source, float* destination, BinSpan span, const DeringerLayout& layout) noexcept
{
    // Each bin starts at its own cut and takes the larger of that and each neighbour's cut at
    // distance l + 1 times kernel[l]. With a weight of 0.5, a 10 dB cut on bin k gives at least 5
    // dB on k-1 and k+1; neighbours outside the span are not read.
    for (std::int32_t k = span.first; k <= span.last; ++k)
        destination[k] = source[k];
    for (std::int32_t l = 0; l < layout.kernelSize; ++l)
    {
        const float w = layout.kernel[(size_t) l];
        const std::int32_t d = l + 1;
        for (std::int32_t k = span.first + d; k <= span.last; ++k)
            destination[k] = std::max (destination[k], source[k - d] * w);
        for (std::int32_t k = span.first; k <= span.last - d; ++k)
            destination[k] = std::max (destination[k], source[k + d] * w);
    }
}

void DeringerRingAnalysis::prepare()
{
    for (auto& r : rows)
    {
        for (auto* v : { &r.background, &r.cutState, &r.cut, &r.spreadCut, &r.cymbalCut, &r.persistence, &r.ringMemory,
                         &r.slowRe, &r.slowIm, &r.fastRe, &r.fastIm })
            v->assign (maxHalf, 0.0f);
        // phaseLag slots of maxHalf each, used in turn as the values the phase advance is measured
        // against.
        r.historyRe.assign (maxHalf * DeringerLayout::maxPhaseLag, 0.0f);
        r.historyIm.assign (maxHalf * DeringerLayout::maxPhaseLag, 0.0f);
    }
    for (auto* v : { &levels, &leftLevels, &rightLevels, &leftBackground, &rightBackground })
        v->assign (maxHalf, 0.0f);
    // One entry more than bins, as each prefix table starts with 0.
    tonalCount.assign (maxHalf + 1, 0);
    tonalRuns.assign (maxHalf + 1, 0);
    tonalExcess.assign (maxHalf + 1, 0.0);
    floorFillPhases.allocate (maxHalf);
    percentile.reserve (DeringerLayout::maxGuard);
    clearAll();
}

void DeringerRingAnalysis::clearAll() noexcept
{
    reset();
    for (auto& r : rows)
    {
        fillAll (r.background, 0.0f);
        fillAll (r.ringMemory, 0.0f);
    }
    for (auto* v : { &levels, &leftLevels, &rightLevels, &leftBackground, &rightBackground })
        fillAll (*v, 0.0f);
}

// Leaves the backgrounds, levels and ringMemory alone; clearAll and clearRingMemory clear those.
void DeringerRingAnalysis::reset() noexcept
{
    for (auto& r : rows)
    {
        for (auto* v : { &r.cutState, &r.cut, &r.spreadCut, &r.cymbalCut, &r.persistence, &r.slowRe, &r.slowIm,
                         &r.fastRe, &r.fastIm, &r.historyRe, &r.historyIm })
            fillAll (*v, 0.0f);
        r.onsetLevel = 0.0;
        r.holdCounter = 0;
    }
    // Until the next analysis, linked channels fall back to the row background.
    ownBackgroundsValid = false;
}

void DeringerRingAnalysis::clearRingMemory() noexcept
{
    for (auto& r : rows)
        fillAll (r.ringMemory, 0.0f);
}

float DeringerRingAnalysis::fastPhaseSteadiness (std::int32_t row, std::int32_t k) const noexcept
{
    // Length of the fast-smoothed unit phase advance: near 1 when the advance holds steady over
    // about 25 ms, near 0 when it is random.
    const auto& r = rows[(size_t) row];
    return std::sqrt (r.fastRe[(size_t) k] * r.fastRe[(size_t) k] + r.fastIm[(size_t) k] * r.fastIm[(size_t) k]);
}

const float* DeringerRingAnalysis::referenceFor (std::int32_t channel, const DeringerFrame& frame) const noexcept
{
    // Linked mode gives each channel its own background once computed; mid/side uses each
    // channel's row background.
    if (!frame.midSide && ownBackgroundsValid)
        return channel == 0 ? leftBackground.data() : rightBackground.data();
    return background (frame.rowOf (channel));
}

void DeringerRingAnalysis::analyseRow (std::int32_t row, const DeringerFrame& frame) noexcept
{
    auto& r = rows[(size_t) row];
    const auto& layout = frame.layout;

    // Must come first: it fills levels, which the percentile passes and updateCuts read.
    const double onsetSum = measureLevelsAndPhases (row, frame);

    percentile.percentileAcrossBins (levels.data(), r.background.data(), frame.extended, layout.guard);
    if (!frame.midSide && row == 0 && frame.settings.enabled)
    {
        percentile.percentileAcrossBins (leftLevels.data(), leftBackground.data(), frame.extended, layout.guard);
        percentile.percentileAcrossBins (rightLevels.data(), rightBackground.data(), frame.extended, layout.guard);
        ownBackgroundsValid = true;
    }

    updateTransientHold (r, onsetSum, layout);
    // buildTonalTables reads persistence before updateCuts updates it, so the tables reflect the
    // previous frame.
    buildTonalTables (r, frame.ring);
    updateCuts (r, frame);
    spreadAcrossBins (r.cut.data(), r.spreadCut.data(), frame.ring, layout);
}

double DeringerRingAnalysis::measureLevelsAndPhases (std::int32_t row, const DeringerFrame& frame) noexcept
{
    auto& r = rows[(size_t) row];
    const auto& layout = frame.layout;
    const auto& s = frame.settings;
    const std::int32_t g = layout.guard;
    // Levels reach guard bins past the extended span so its percentile windows are filled, within
    // bins 1 .. half-1.
    const std::int32_t first = std::max (1, frame.extended.first - g);
    const std::int32_t last = std::min (frame.extended.last + g, layout.half - 1);

    const BinSpan tracked{ std::max (1, frame.ring.first - g), std::min (frame.ring.last + g, layout.half - 1) };
    const bool metalOn = s.enabled && s.metal > 0.0 && !layout.metalCut.isEmpty();
    const BinSpan metalTracked{ layout.metalCut.first - 3, layout.metalCut.last + 3 };
    const bool storeOwnLevels = !frame.midSide && row == 0 && s.enabled;

    // The slot for this frame still holds the value from phaseLag frames ago until it is
    // overwritten below.
    const auto slot = (std::size_t) (frame.frameCount % layout.phaseLag);
    float* historyRe = r.historyRe.data() + slot * maxHalf;
    float* historyIm = r.historyIm.data() + slot * maxHalf;
    const double slowStep = layout.coefficient (0.12);
    const double fastStep = layout.coefficient (0.025);

    const auto& left = frame.channels[0];
    const auto& right = frame.channels[1];
    double onsetSum = 0.0;

    for (std::int32_t i = first; i <= last; ++i)
    {
        double xr, xi, m;
        if (frame.midSide)
        {
            const auto& own = frame.channels[row];
            xr = own.re[i];
            xi = own.im[i];
            m = own.magnitude (i);
            levels[(size_t) i] = levelDb (m);
        }
        else
        {
            const double mL = left.magnitude (i), mR = right.magnitude (i);
            // In linked mode the louder channel's complex value stands for the bin in both level
            // and phase.
            const auto& louder = mR > mL ? right : left;
            xr = louder.re[i];
            xi = louder.im[i];
            m = std::max (mL, mR);
            if (storeOwnLevels)
            {
                // The row's level is the louder channel's: one logarithm fewer.
                leftLevels[(size_t) i] = levelDb (mL);
                rightLevels[(size_t) i] = levelDb (mR);
                levels[(size_t) i] = std::max (leftLevels[(size_t) i], rightLevels[(size_t) i]);
            }
            else
            {
                levels[(size_t) i] = levelDb (m);
            }
        }

        const bool inRing = tracked.contains (i);
        if (inRing)
            onsetSum += m;
        // Only the ring range plus its guard, and the metal span plus 3 bins when metal is on,
        // track phase; other bins get just a level.
        if (!inRing && !(metalOn && metalTracked.contains (i)))
            continue;

        // The phase advance over N / 4 samples: the value now against the one phase-lag ago.
        const double pr = historyRe[i], pim = historyIm[i];
        historyRe[i] = (float) xr;
        historyIm[i] = (float) xi;
        // q is conj(previous) x now, whose angle is the phase advance; as unit vectors averaged,
        // it gives a mean near length 1 when the advance is steady. A silent bin leaves the
        // averages unchanged.
        const double qr = pr * xr + pim * xi, qi = pr * xi - pim * xr;
        const double q = std::sqrt (qr * qr + qi * qi);
        if (q > 1.0e-30)
        {
            const auto k = (size_t) i;
            moveToward (r.slowRe[k], qr / q, slowStep);
            moveToward (r.slowIm[k], qi / q, slowStep);
            moveToward (r.fastRe[k], qr / q, fastStep);
            moveToward (r.fastIm[k], qi / q, fastStep);
        }
    }
    return onsetSum;
}

void DeringerRingAnalysis::updateTransientHold (Row& r, double onsetSum, const DeringerLayout& layout) noexcept
{
    const double previous = r.onsetLevel;
    moveToward (r.onsetLevel, onsetSum, layout.coefficient (0.4));
    // An onset is a ring-range magnitude sum over twice its 0.4 s average before this frame's
    // update; a zero average, as after a reset, starts no hold.
    if (previous > 0.0 && onsetSum > 2.0 * previous)
        r.holdCounter = layout.holdFrames;
    else if (r.holdCounter > 0)
        --r.holdCounter;
}

void DeringerRingAnalysis::buildTonalTables (const Row& r, BinSpan ring) noexcept
{
    const auto isTonal = [&r] (std::int32_t k) { return r.persistence[(size_t) k] > 0.55f; };
    // Entry t+1 sums bins ring.first .. ring.first+t, so a window's total is one subtraction. A
    // bin is tonal above persistence 0.55, a run starts at a tonal bin with a non-tonal lower
    // neighbour, and excess sums each tonal bin's height over its background.
    tonalCount[0] = 0;
    tonalRuns[0] = 0;
    tonalExcess[0] = 0.0;
    for (std::int32_t k = ring.first; k <= ring.last; ++k)
    {
        const auto t = (size_t) (k - ring.first);
        const bool tonal = isTonal (k);
        const bool runStarts = tonal && (k == ring.first || !isTonal (k - 1));
        const double excess = tonal ? std::max (0.0, (double) levels[(size_t) k] - r.background[(size_t) k]) : 0.0;
        tonalCount[t + 1] = tonalCount[t] + (tonal ? 1 : 0);
        tonalRuns[t + 1] = tonalRuns[t] + (runStarts ? 1 : 0);
        tonalExcess[t + 1] = tonalExcess[t] + excess;
    }
}

void DeringerRingAnalysis::updateCuts (Row& r, const DeringerFrame& frame) noexcept
{
    const auto& layout = frame.layout;
    const auto& s = frame.settings;
    const BinSpan ring = frame.ring;

    const double persistenceStep = layout.coefficient (0.4);
    const double memoryRise = layout.coefficient (1.5), memoryFall = layout.coefficient (45.0);
    // Example: stationarity 0 gives tau 0.03 s, 0.6 about 0.18 s and 1 gives 0.6 s; cuts fall with
    // tau / 2.
    const double tau = 0.03 * std::pow (20.0, s.stationarity);
    const double riseFloor = layout.coefficient (tau), fall = layout.coefficient (tau / 2.0);
    const double fastRise = layout.coefficient (0.025);
    const double cymbalRise = layout.coefficient (0.008), cymbalFall = layout.coefficient (0.08);
    const bool cymbalOn = s.enabled && s.cymbal > 0.0;

    // The phase spread sqrt(-ln n) counts only between 0.25 and 1.4: outside, the coherence is 0 or
    // 1 without a logarithm. The bounds keep a margin far beyond the logarithm's rounding.
    static const double surelyAboveNoCoherence = std::exp (-1.4 * 1.4) * (1.0 - 1.0e-9);
    static const double surelyFullCoherence = std::exp (-0.25 * 0.25) * (1.0 + 1.0e-9);

    const auto window = [ring] (std::int32_t k, std::int32_t halfWidth) -> BinSpan {
        return { std::max (ring.first, k - halfWidth), std::min (ring.last, k + halfWidth) };
    };
    const auto sumOf = [ring] (const auto& prefix, BinSpan w)
    { return prefix[(size_t) (w.last - ring.first + 1)] - prefix[(size_t) (w.first - ring.first)]; };

    for (std::int32_t k = ring.first; k <= ring.last; ++k)
    {
        const auto i = (size_t) k;
        const BinSpan near = window (k, layout.toneHalfWidth);
        const BinSpan wide = window (k, layout.runHalfWidth);

        // Isolation: few tonal bins close by and few separate peaks within the wider window.
        const double density =
            clampTo ((0.85 - (double) sumOf (tonalCount, near) / (near.last - near.first + 1)) / 0.4, 0.1, 1.0);
        // One run gives 1, two about 0.67, three or more 0.1.
        const double peaks = clampTo ((3.0 - (double) sumOf (tonalRuns, wide)) / 1.5, 0.1, 1.0);
        const std::int32_t tonalNear = sumOf (tonalCount, wide);
        const double meanExcess = tonalNear > 0 ? sumOf (tonalExcess, wide) / tonalNear : 0.0;

        const double K = (double) levels[i] - r.background[i];
        // prominence reaches 1 once K beats the window's mean tonal excess by 9 dB, so a prominent
        // bin counts fully even in a crowded region.
        const double prominence = std::min (1.0, (K - meanExcess - 3.0) / 6.0);
        const double weight = std::max (std::max (prominence, 0.0), std::min (density, peaks));

        const bool above = K > s.threshold;
        moveToward (r.persistence[i], above ? 1.0 : 0.0, persistenceStep);

        // n is the squared length of the slow phase-advance average; for Gaussian phase noise of
        // spread s it is exp(-s²). Example: n = 0.5 gives s about 0.83 and coherence about 0.49.
        const double n = (double) r.slowRe[i] * r.slowRe[i] + (double) r.slowIm[i] * r.slowIm[i];
        double coherence = 0.0; // a spread of 1.4 or more
        if (n >= surelyAboveNoCoherence)
            coherence = n > surelyFullCoherence
                            ? 1.0 // a spread under 0.25
                            : clampTo ((1.4 - std::sqrt (-std::log (std::min (n, 1.0)))) / 1.15, 0.0, 1.0);
        // Persistence 0.5 .. 0.85 maps to 0 .. 1; either long presence or a steady phase can carry
        // the evidence.
        const double evidence = std::max (clampTo ((r.persistence[i] - 0.5) / 0.35, 0.0, 1.0), coherence);

        const double ringTarget = (above && evidence > 0.6) ? weight : 0.0;
        // Memory rises over 1.5 s and fades over 45 s, so a bin that rang keeps reacting fast long
        // after.
        moveToward (r.ringMemory[i], ringTarget, ringTarget > r.ringMemory[i] ? memoryRise : memoryFall);

        // Neighbours' memory at 0.7 keeps the fast reaction for a ring that drifts by one bin.
        double neighbourhood = r.ringMemory[i];
        if (k > ring.first)
            neighbourhood = std::max (neighbourhood, 0.7 * r.ringMemory[i - 1]);
        if (k < ring.last)
            neighbourhood = std::max (neighbourhood, 0.7 * r.ringMemory[i + 1]);

        double target = 0.0;
        // Example: threshold 4 and K 10 give min(1, 3) = 1, so the target is 10 dB x
        // max(neighbourhood, evidence) x weight; K 5 gives a factor of 0.5. The target never
        // exceeds K.
        if (s.enabled && K > 0.0)
            target =
                std::min (1.0, 0.5 * std::max (K - s.threshold, 0.0)) * K * std::max (neighbourhood, evidence) * weight;
        // During a transient hold the cut may fall or stay but not grow.
        if (r.holdCounter > 0)
            target = std::min (target, (double) r.cutState[i]);

        // Rises speed from the stationarity time constant toward 25 ms as neighbourhood nears 1;
        // falls use tau / 2.
        const double step =
            target > r.cutState[i] ? std::max (riseFloor, riseFloor + (fastRise - riseFloor) * neighbourhood) : fall;
        moveToward (r.cutState[i], target, step);
        double cut = std::min (s.maxCut, r.cutState[i] * s.amount);

        // Cymbal ring: a sharp, phase-steady peak standing 6 dB over its skirts.
        double cymbalTarget = 0.0;
        // k +/- 3 must lie in the ring range so the skirt test reads only levels measured this
        // frame.
        if (cymbalOn && K > 8.0 && k - 3 >= ring.first && k + 3 <= ring.last)
        {
            const float* lv = levels.data();
            const float v = lv[k];
            const bool peak = v >= lv[k - 1] && v >= lv[k + 1] && v >= lv[k - 2] && v >= lv[k + 2]
                              && v >= std::max (lv[k - 3], lv[k + 3]) + 6.0f;
            if (peak)
                cymbalTarget =
                    clampTo ((std::sqrt (r.fastRe[i] * r.fastRe[i] + r.fastIm[i] * r.fastIm[i]) - 0.6) * 4.0, 0.0, 1.0)
                    * std::min (K - 2.0, 18.0) * s.cymbal;
        }
        moveToward (r.cymbalCut[i], cymbalTarget, cymbalTarget >= r.cymbalCut[i] ? cymbalRise : cymbalFall);
        // The larger cut wins; the cymbal cut bypasses maxCut and amount.
        r.cut[i] = (float) std::max (cut, (double) r.cymbalCut[i]);
    }
}

void DeringerRingAnalysis::drawFloorFillPhases (const DeringerFrame& frame, DeringerRandom& random) noexcept
{
    // Row 0 only, at the 3 dB threshold applyRingCut fills from; linked channels all read row 0,
    // and mid/side fills use fresh random phasors instead.
    const float* cut = rows[0].spreadCut.data();
    for (std::int32_t j = frame.ring.first; j <= frame.ring.last; ++j)
        if (cut[j] >= 3.0f)
            floorFillPhases.draw (j, random);
}

void DeringerRingAnalysis::applyRingCut (std::int32_t channel, DeringerFrame& frame, DeringerRandom& random,
                                         const TopFillTally* tally) noexcept
{
    auto& x = frame.channels[channel];
    const float* cut = rows[(size_t) frame.rowOf (channel)].spreadCut.data();
    const float* reference = referenceFor (channel, frame);
    const double noiseScale = frame.layout.noiseScale;

    for (std::int32_t j = frame.ring.first; j <= frame.ring.last; ++j)
    {
        const double m = cut[j];
        if (m < 0.01)
            continue;

        const double o = dbToGainExp (-m);
        const std::int32_t band = tally != nullptr ? tally->bandOfBin[j] : -1;
        // Removed power is taken before scaling: power x (1 - o²), the share the cut takes.
        if (band >= 0)
            tally->removed[band] += x.power (j) * (1.0 - o * o);
        x.scale (j, o);

        // Cuts under 3 dB only attenuate; deeper ones add noise back up to the reference plus 3 dB
        // when the bin has fallen below that.
        if (m < 3.0)
            continue;
        const double deficit = dbToPower (reference[j] + 3.0) - x.power (j);
        if (deficit <= 0.0)
            continue;
        if (band >= 0)
            tally->returned[band] += deficit;

        // Linked mode rotates the bin's own phase by the shared table's phase, so both channels'
        // fills at a bin turn alike; mid/side takes a fresh direction per call.
        const Phasor direction = frame.midSide ? random.nextPhasor()
                                               : unitPhasorOf (x, j).rotatedBy (floorFillPhases.cosine[(size_t) j],
                                                                                floorFillPhases.sine[(size_t) j]);
        // noiseScale makes up for random-phase frames adding in power across the overlap.
        const double amplitude = std::sqrt (deficit) * noiseScale;
        x.add (j, amplitude * direction.re, amplitude * direction.im);
    }
}
