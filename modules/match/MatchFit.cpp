#include "modules/match/MatchFit.h"

#include <algorithm>
#include <cmath>

namespace
{
using LogFreqGrid::frequencyHz;

// Whatever the host rate: the fit must give the same gains for the same curves.
constexpr double fitSampleRate = 48000.0;

// 0 below, 1 at and above: how much of the difference at frequency f the fit should follow.
double fitWeight (double f, double lowHz, double highHz, double topHz)
{
    double w = 1.0;
    if (f < lowHz)
        w = std::clamp (1.0 - std::log2 (lowHz / f), 0.0, 1.0);
    if (f > highHz)
        w = std::clamp (1.0 - std::log2 (f / highHz), 0.0, 1.0);
    // Nothing is corrected at and above the codec cliff; the weight fades in over a third of an
    // octave below it.
    if (topHz > 0.0)
        w *= std::clamp (3.0 * std::log2 (topHz / f), 0.0, 1.0);
    return w;
}

// The summed dB response of the gains on the grid, each band designed with its own gain.
std::vector<double> responseOnGrid (const MatchBandGainsDb& gains, int bandCount, int points)
{
    std::vector<double> sum ((size_t) points, 0.0);
    for (int k = 0; k < bandCount; ++k)
    {
        if (std::abs (gains[(size_t) k]) <= 0.001f)
            continue;
        const auto peak = makeMatchBandPeak (k, bandCount == MatchEq::maxBands, gains[(size_t) k], fitSampleRate);
        for (int i = 0; i < points; ++i)
            sum[(size_t) i] += matchPeakLevelDb (peak, frequencyHz (i), fitSampleRate);
    }
    return sum;
}
} // namespace

MatchFitBasis makeMatchFitBasis (int points, bool thirdOctave)
{
    MatchFitBasis basis;
    basis.points = std::max (0, points);
    basis.bands = MatchEq::bandCount (thirdOctave);
    basis.values.resize ((size_t) (basis.points * basis.bands));
    for (int k = 0; k < basis.bands; ++k)
    {
        const auto peak = makeMatchBandPeak (k, thirdOctave, 1.0, fitSampleRate);
        for (int i = 0; i < basis.points; ++i)
            basis.values[(size_t) (i * basis.bands + k)] = matchPeakLevelDb (peak, frequencyHz (i), fitSampleRate);
    }
    return basis;
}

MatchBandGainsDb fitMatchBandGains (const LogFreqCurve& learned, const LogFreqCurve& target, float lowHz, float highHz,
                                    float maxDb, float topHz, bool fine, float smooth)
{
    const size_t n = learned.size();
    if (n == 0 || target.size() != n || !(lowHz < highHz))
        return {};

    LogFreqCurve difference (n);
    for (size_t i = 0; i < n; ++i)
    {
        const float d = target[i] - learned[i];
        difference[i] = std::isfinite (d) ? d : 0.0f;
    }

    // The smoothing width is a full width at half maximum in octaves; 48 points per octave.
    if (fine)
        difference = smoothCurveGaussian (difference, std::max (smooth, 0.1f) * 48.0f / 2.355f);

    const float limit = std::isfinite (maxDb) ? std::max (0.0f, maxDb) : 0.0f;
    LogFreqCurve weighted (n);
    for (size_t i = 0; i < n; ++i)
    {
        // Outside the weighted range the fit aims at 0 dB, which holds the EQ flat there.
        const double w = fitWeight (frequencyHz ((int) i), lowHz, highHz, topHz);
        weighted[i] = (float) (std::clamp (difference[i], -limit, limit) * w);
    }
    return solveMatchBandGains (weighted, limit, fine);
}

MatchBandGainsDb solveMatchBandGains (const LogFreqCurve& weightedDifference, float maxDb, bool fine)
{
    MatchBandGainsDb gains{};
    const int points = (int) weightedDifference.size();
    if (points == 0)
        return gains;

    const auto basis = makeMatchFitBasis (points, fine);
    const std::vector<double> ones ((size_t) points, 1.0);
    std::vector<double> y (weightedDifference.begin(), weightedDifference.end());

    // The first solution is not clamped; the refinements correct it against the true
    // (gain-dependent) band shapes.
    gains = solveBandNormalEquations (basis, ones, basis.bands, y);
    const float bound = maxDb + 3.0f;
    for (int pass = 0; pass < 2; ++pass)
    {
        const auto response = responseOnGrid (gains, basis.bands, points);
        std::vector<double> residual ((size_t) points);
        for (size_t i = 0; i < residual.size(); ++i)
            residual[i] = y[i] - response[i];

        const auto correction = solveBandNormalEquations (basis, ones, basis.bands, residual);
        for (size_t k = 0; k < (size_t) basis.bands; ++k)
            gains[k] = std::clamp (gains[k] + correction[k], -bound, bound);
    }

    // Nothing non-finite ever reaches the EQ.
    for (auto& g : gains)
        if (!std::isfinite (g))
            g = 0.0f;
    return gains;
}

MatchBandGainsDb solveBandNormalEquations (const MatchFitBasis& basis, const std::vector<double>& weights,
                                           int bandCount, const std::vector<double>& rightHand)
{
    MatchBandGainsDb gains{};
    const int bands = std::clamp (bandCount, 0, std::min (basis.bands, MatchEq::maxBands));
    const int points = std::min (basis.points, (int) rightHand.size());
    if (bands == 0)
        return gains;

    const int columns = bands + 1;
    std::vector<double> a ((size_t) (bands * columns), 0.0);
    const auto at = [&] (int row, int column) -> double& { return a[(size_t) (row * columns + column)]; };

    for (int i = 0; i < points; ++i)
    {
        const double w = (size_t) i < weights.size() ? weights[(size_t) i] : 1.0;
        for (int j = 0; j < bands; ++j)
        {
            const double bj = w * basis.at (i, j);
            for (int m = 0; m < bands; ++m)
                at (j, m) += bj * basis.at (i, m);
            at (j, bands) += bj * rightHand[(size_t) i];
        }
    }

    // A small penalty on large gains keeps neighbouring bells from fighting each other.
    const double ridge = 0.02 * points;
    for (int j = 0; j < bands; ++j)
        at (j, j) += ridge;

    for (int c = 0; c < bands; ++c)
    {
        int pivot = c;
        for (int r = c + 1; r < bands; ++r)
            if (std::abs (at (r, c)) > std::abs (at (pivot, c)))
                pivot = r;
        if (pivot != c)
            for (int m = 0; m < columns; ++m)
                std::swap (at (pivot, m), at (c, m));

        if (std::abs (at (c, c)) < 1e-12)
            continue;

        const double divisor = at (c, c);
        for (int m = c; m < columns; ++m)
            at (c, m) /= divisor;

        for (int r = 0; r < bands; ++r)
        {
            const double factor = at (r, c);
            if (r == c || factor == 0.0)
                continue;
            for (int m = 0; m < columns; ++m)
                at (r, m) -= factor * at (c, m);
        }
    }

    for (int k = 0; k < bands; ++k)
        gains[(size_t) k] = (float) at (k, bands);
    return gains;
}
