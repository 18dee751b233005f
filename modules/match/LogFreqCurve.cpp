/*
 * Tools that reshape dB curves on the shared logarithmic grid, each recomputing a point's
 * frequency from its index. prepareFineCurve chains them: findTopHz looks for a steep, lasting
 * high-frequency drop in a median-filtered copy, extrapolateAboveTop replaces the curve above it
 * with a fitted line, and smoothCurveGaussian smooths the result. tiltLineCurve, alignCurveLevel
 * and normaliseCurves shift curves by a mean from meanOverRange, which skips non-finite points.
 */
#include "modules/match/LogFreqCurve.h"

#include <algorithm>
#include <array>
#include <cmath>

// Index 0 gives 20 Hz, 479 gives 20 kHz and 240 about 637 Hz. Indices past 479 continue above 20
// kHz.
float LogFreqGrid::frequencyHz (int index) noexcept { return std::pow (1000.0f, (float) index / 479.0f) * 20.0f; }

namespace
{
using LogFreqGrid::frequencyHz;

// The mean of term(i) over the points whose frequency lies in lowHz..highHz, 0 when there are
// none. Non-finite terms (a damaged curve from a project file) are left out, so one bad point
// cannot turn a whole curve into NaN.
template <typename Term>
double meanOverRange (size_t size, double lowHz, double highHz, Term term)
{
    double sum = 0.0;
    int count = 0;
    for (size_t i = 0; i < size; ++i)
    {
        const double f = frequencyHz ((int) i);
        if (f < lowHz || f > highHz)
            continue;
        const double t = term (i, f);
        if (std::isfinite (t))
        {
            sum += t;
            ++count;
        }
    }
    return count > 0 ? sum / count : 0.0;
}

// Median of five; a guarded insertion sort, so a NaN only misplaces, never overruns.
float medianOfFive (std::array<float, 5> v) noexcept
{
    for (size_t i = 1; i < v.size(); ++i)
        for (size_t j = i; j > 0 && v[j] < v[j - 1]; --j)
            std::swap (v[j], v[j - 1]);
    return v[2];
}

// Far wider than any caller asks for; keeps a hostile sigma from costing minutes.
constexpr int maxSmoothingRadius = 2048;
} // namespace

LogFreqCurve smoothCurveGaussian (const LogFreqCurve& curve, float sigma)
{
    // The negated test also returns the curve unchanged for a NaN sigma.
    if (curve.empty() || !(sigma >= 0.05f))
        return curve;

    // Sigma 2 gives radius 6 and 13 weights. Dividing by their sum keeps a flat curve flat.
    const int radius = (int) std::min ((float) maxSmoothingRadius, std::ceil (3.0f * sigma));
    std::vector<float> weights ((size_t) (2 * radius + 1));
    float weightSum = 0.0f;
    for (int k = -radius; k <= radius; ++k)
    {
        const float w = std::exp (-0.5f * (float) (k * k) / (sigma * sigma));
        weights[(size_t) (k + radius)] = w;
        weightSum += w;
    }

    const int n = (int) curve.size();
    LogFreqCurve out ((size_t) n);
    for (int i = 0; i < n; ++i)
    {
        float sum = 0.0f;
        for (int k = -radius; k <= radius; ++k)
            sum += weights[(size_t) (k + radius)] * curve[(size_t) std::clamp (i + k, 0, n - 1)];
        out[(size_t) i] = sum / weightSum;
    }
    return out;
}

float findTopHz (const LogFreqCurve& curve, double sampleRate)
{
    const int n = (int) curve.size();
    if (n == 0)
        return 0.0f;

    // At 48 kHz the search ends at 21.5 kHz, and at 44.1 kHz at 21388.5 Hz. b is the last point at
    // or below that, a the first at or above 13 kHz.
    const double upperHz = std::min (0.5 * 0.97 * sampleRate, 21500.0);
    int a = -1, b = -1;
    for (int i = 0; i < n; ++i)
    {
        const float f = frequencyHz (i);
        if (a < 0 && f >= 13000.0f)
            a = i;
        if (f <= upperHz)
            b = i;
    }
    // Fewer than 12 points between them, about a quarter octave, is too little to search.
    if (a < 0 || b - a < 12)
        return 0.0f;

    // Medians of five damp single outliers; the neighbours outside the span come from the curve.
    const int span = b - a;
    std::vector<float> m ((size_t) span + 1);
    for (int k = 0; k <= span; ++k)
    {
        std::array<float, 5> five{};
        for (int d = -2; d <= 2; ++d)
            five[(size_t) (d + 2)] = curve[(size_t) std::clamp (a + k + d, 0, n - 1)];
        m[(size_t) k] = medianOfFive (five);
    }

    // Only falls of 12 dB or more count. Each later one must match or beat the best so far, so a
    // tie goes to the higher frequency.
    float bestFall = 12.0f;
    int start = -1, width = 0;
    for (int l = 0; l <= span; ++l)
    {
        // Near 13 kHz a grid step is about 189 Hz, so q lands five points above l.
        const float reach = frequencyHz (a + l) + 800.0f;
        int q = l + 1;
        while (q <= span && frequencyHz (a + q) < reach)
            ++q;
        // Frequencies rise with l, so once no point is 800 Hz away, none will be for any later l
        // either.
        if (q > span)
            break;

        const float fall = m[(size_t) l] - m[(size_t) q];
        // The negated test rejects a NaN fall as well.
        if (!(fall >= bestFall))
            continue;

        double restSum = 0.0;
        for (int k = q; k <= span; ++k)
            restSum += m[(size_t) k];
        // The level must stay down after the fall, not come back up.
        if (restSum / (double) (span - q + 1) <= (double) m[(size_t) l] - 9.0)
        {
            start = l;
            width = q - l;
            bestFall = fall;
        }
    }
    if (start < 0)
        return 0.0f;

    // The top is the point just before the largest single-step drop inside the chosen fall.
    int steepest = start;
    float steepestStep = 0.0f;
    for (int l = start; l < start + width && l + 1 <= span; ++l)
    {
        const float step = m[(size_t) l] - m[(size_t) l + 1];
        if (step > steepestStep)
        {
            steepestStep = step;
            steepest = l;
        }
    }
    return frequencyHz (a + steepest);
}

void extrapolateAboveTop (LogFreqCurve& curve, float topHz)
{
    const double top = topHz;
    int count = 0;
    double sx = 0.0, sxx = 0.0, sy = 0.0, sxy = 0.0;
    double levelSum = 0.0;
    int levelCount = 0;

    for (size_t i = 0; i < curve.size(); ++i)
    {
        const double f = frequencyHz ((int) i);
        const double y = curve[i];
        if (f >= 0.5 * top && f <= 0.8 * top)
        {
            // Taking x in octaves makes the fitted slope dB per octave.
            const double x = std::log2 (f);
            ++count;
            sx += x;
            sxx += x * x;
            sy += y;
            sxy += x * y;
        }
        if (f >= 0.8 * top && f <= 0.9 * top)
        {
            levelSum += y;
            ++levelCount;
        }
    }
    // With no points at 0.8..0.9 x top, the curve is left unchanged.
    if (levelCount == 0)
        return;

    const double level = levelSum / levelCount;
    const double det = count * sxx - sx * sx;
    double slope = -4.0;
    // Fewer than 8 fit points or a degenerate spread keeps the default -4.
    if (count >= 8 && det > 1e-9)
        slope = std::clamp ((count * sxy - sy * sx) / det, -12.0, -2.0);

    // The line passes through the level at the geometric centre of the level range.
    const double centreHz = std::sqrt (0.72) * top;
    // With a top of 16 kHz the centre is about 13.58 kHz. At 19.2 kHz, half an octave above, a -4
    // slope gives the level minus 2 dB.
    for (size_t i = 0; i < curve.size(); ++i)
    {
        const double f = frequencyHz ((int) i);
        if (f > 0.9 * top)
            curve[i] = (float) (slope * std::log2 (f / centreHz) + level);
    }
}

LogFreqCurve prepareFineCurve (const LogFreqCurve& curve, double sampleRate)
{
    auto copy = curve;
    if (copy.empty())
        return copy;

    // A curve with no cliff is only smoothed.
    if (const float top = findTopHz (copy, sampleRate); top > 0.0f)
        extrapolateAboveTop (copy, top);
    return smoothCurveGaussian (copy, 2.0f);
}

LogFreqCurve tiltLineCurve (const LogFreqCurve& curve, float slopeDbPerOctave, float lowHz, float highHz)
{
    const double slope = slopeDbPerOctave;
    // The mean of curve minus line shape over the range is the line's height at 1 kHz, so the line
    // and curve share that mean.
    const double offset =
        meanOverRange (curve.size(), lowHz, highHz,
                       [&] (size_t i, double f) { return (double) curve[i] - slope * std::log2 (f / 1000.0); });

    LogFreqCurve line (curve.size());
    for (size_t i = 0; i < line.size(); ++i)
        line[i] = (float) (slope * std::log2 ((double) frequencyHz ((int) i) / 1000.0) + offset);
    return line;
}

LogFreqCurve alignCurveLevel (const LogFreqCurve& reference, const LogFreqCurve& curve, float lowHz, float highHz)
{
    LogFreqCurve out (reference.size(), 0.0f);
    if (curve.size() != reference.size())
        return out;

    // Only points where both curves are finite enter the mean difference.
    const double offset = meanOverRange (reference.size(), lowHz, highHz,
                                         [&] (size_t i, double) { return (double) reference[i] - (double) curve[i]; });
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = (float) ((double) curve[i] + offset);
    return out;
}

void normaliseCurves (LogFreqCurve& curve, LogFreqCurve* second, LogFreqCurve* third)
{
    // If no finite point lies in range, the offset is 0 and every curve stays as it is.
    const double offset =
        meanOverRange (curve.size(), 100.0, 10000.0, [&] (size_t i, double) { return (double) curve[i]; });

    for (auto* c : { &curve, second, third })
        if (c != nullptr)
            for (auto& v : *c)
                v = (float) ((double) v - offset);
}
