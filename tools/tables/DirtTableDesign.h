#pragma once

// Derives the two fixed tables of the DIRT clipper: the 129-tap pre-filter at 48 kHz and the
// 220 values of its saturation curve. The tables program prints them as the shipped source,
// and a test checks that the shipped tables still equal what this derivation gives.
//
// Pre-filter: a symmetric (linear-phase) low-pass, so its delay is exactly 64 samples, fitted
// by weighted least squares to the response the clipper wants: flat to 10 kHz, then -0.11 dB
// at 14 kHz, -0.70 at 16, -2.47 at 18, -6.46 at 20, -13.8 at 22 and -18.3 dB at 24 kHz. The
// wanted curve is flat at both band edges, so its even extension is smooth and the cosine
// series fits it closely everywhere. The first and last taps are 0.
//
// Curve: a monotone cubic (Fritsch-Carlson) through the curve's telling points, with end
// slopes that join the linear part below 0.005 and the power law above 3.96, evaluated on the
// 220-point grid; it is flat from 1.61 to 1.68.

#include "modules/maximizer/DirtTables.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <vector>

namespace dirttables
{
struct Point
{
    double x, y;
};

// A monotone piecewise cubic through points with strictly rising x. Zero secants give flat
// pieces; slopes at the two ends are given.
class MonotoneCubic
{
public:
    MonotoneCubic (std::vector<Point> points, double startSlope, double endSlope)
        : p (std::move (points))
    {
        const size_t n = p.size();
        std::vector<double> h (n - 1), secant (n - 1);
        for (size_t i = 0; i + 1 < n; ++i)
        {
            h[i] = p[i + 1].x - p[i].x;
            secant[i] = (p[i + 1].y - p[i].y) / h[i];
        }
        slope.assign (n, 0.0);
        slope[0] = startSlope;
        slope[n - 1] = endSlope;
        for (size_t i = 1; i + 1 < n; ++i)
        {
            const double a = secant[i - 1], b = secant[i];
            if (a * b <= 0.0)
                continue;
            // Weighted harmonic mean (Fritsch-Butland), monotone for uneven spacing.
            const double w1 = 2.0 * h[i] + h[i - 1], w2 = h[i] + 2.0 * h[i - 1];
            slope[i] = (w1 + w2) / (w1 / a + w2 / b);
        }
        // The given end slopes must not break monotonicity either.
        for (size_t end : { (size_t) 0, n - 2 })
        {
            const size_t i = end == 0 ? 0 : n - 1;
            if (secant[end] == 0.0)
                slope[i] = 0.0;
            else if (slope[i] / secant[end] > 3.0)
                slope[i] = 3.0 * secant[end];
        }
    }

    double operator() (double x) const
    {
        size_t i = 0;
        while (i + 2 < p.size() && x >= p[i + 1].x)
            ++i;
        const double h = p[i + 1].x - p[i].x;
        const double t = (x - p[i].x) / h;
        const double t2 = t * t, t3 = t2 * t;
        return (2.0 * t3 - 3.0 * t2 + 1.0) * p[i].y + (t3 - 2.0 * t2 + t) * h * slope[i]
               + (-2.0 * t3 + 3.0 * t2) * p[i + 1].y + (t3 - t2) * h * slope[i + 1];
    }

private:
    std::vector<Point> p;
    std::vector<double> slope;
};

// The pre-filter's wanted response in dB over 0..24 kHz.
inline double preFilterTargetDb (double hz)
{
    static const MonotoneCubic target ({ { 0.0, 0.0 },
                                         { 10000.0, 0.0 },
                                         { 14000.0, -0.11 },
                                         { 16000.0, -0.70 },
                                         { 18000.0, -2.47 },
                                         { 20000.0, -6.46 },
                                         { 22000.0, -13.8 },
                                         { 24000.0, -18.3 } },
                                       0.0, 0.0);
    return target (hz);
}

// Solves the symmetric positive-definite system a·x = b in place (Cholesky).
inline std::vector<double> solveNormalEquations (std::vector<std::vector<double>> a, std::vector<double> b)
{
    const size_t n = b.size();
    for (size_t j = 0; j < n; ++j)
    {
        double d = a[j][j];
        for (size_t k = 0; k < j; ++k)
            d -= a[j][k] * a[j][k];
        d = std::sqrt (d);
        a[j][j] = d;
        for (size_t i = j + 1; i < n; ++i)
        {
            double s = a[i][j];
            for (size_t k = 0; k < j; ++k)
                s -= a[i][k] * a[j][k];
            a[i][j] = s / d;
        }
    }
    for (size_t i = 0; i < n; ++i)
    {
        double s = b[i];
        for (size_t k = 0; k < i; ++k)
            s -= a[i][k] * b[k];
        b[i] = s / a[i][i];
    }
    for (size_t i = n; i-- > 0;)
    {
        double s = b[i];
        for (size_t k = i + 1; k < n; ++k)
            s -= a[k][i] * b[k];
        b[i] = s / a[i][i];
    }
    return b;
}

// The 129 pre-filter taps at 48 kHz.
inline std::array<double, preFilterLength> designPreFilter()
{
    // Zero-phase amplitude A(w) = c0 + sum over n = 1..63 of c_n cos(n w): taps 64 ± n are
    // c_n / 2, and the outermost taps (64 ± 64) stay 0.
    constexpr int terms = preFilterCentre;
    constexpr int gridPoints = 4800;
    const double pi = 3.14159265358979323846;

    std::vector<std::vector<double>> normal (terms, std::vector<double> (terms, 0.0));
    std::vector<double> right (terms, 0.0);
    std::vector<double> basis (terms);

    for (int k = 0; k <= gridPoints; ++k)
    {
        const double hz = 24000.0 * k / gridPoints;
        const double w = pi * hz / 24000.0;
        const double wanted = std::pow (10.0, preFilterTargetDb (hz) / 20.0);
        // The flat region carries the tightest tolerance.
        const double weight = hz <= 10500.0 ? 400.0 : 40.0;
        for (int n = 0; n < terms; ++n)
            basis[(size_t) n] = std::cos (n * w);
        for (int i = 0; i < terms; ++i)
        {
            right[(size_t) i] += weight * basis[(size_t) i] * wanted;
            for (int j = 0; j <= i; ++j)
                normal[(size_t) i][(size_t) j] += weight * basis[(size_t) i] * basis[(size_t) j];
        }
    }
    for (int i = 0; i < terms; ++i)
        for (int j = i + 1; j < terms; ++j)
            normal[(size_t) i][(size_t) j] = normal[(size_t) j][(size_t) i];

    const auto c = solveNormalEquations (normal, right);

    std::array<double, preFilterLength> taps{};
    taps[preFilterCentre] = c[0];
    for (int n = 1; n < terms; ++n)
        taps[(size_t) (preFilterCentre + n)] = taps[(size_t) (preFilterCentre - n)] = 0.5 * c[(size_t) n];
    return taps;
}

// The curve's x grid: 0.005 + 0.01·j for j < 160, then 1.61, 1.64, and 1.68 + 0.04·(j − 162).
inline float curveX (int j)
{
    if (j < 160)
        return 0.005f + 0.01f * (float) j;
    if (j == 160)
        return 1.61f;
    if (j == 161)
        return 1.64f;
    return 1.68f + 0.04f * (float) (j - 162);
}

// The curve's fixed points and its ends: slope 1.0376967 below 0.005, power law above 3.96.
constexpr double curveLinearSlope = 1.0376967191696167;
constexpr double curveTailScale = 0.1180955097079277;
constexpr double curveTailPower = 1.324589729309082;

inline std::vector<Point> curveTellingPoints()
{
    return { { 0.005, 0.005188 }, { 0.105, 0.105326 }, { 0.305, 0.305843 }, { 0.505, 0.502417 }, { 0.705, 0.705901 },
             { 0.805, 0.787249 }, { 0.905, 0.833170 }, { 1.005, 0.862857 }, { 1.205, 0.900689 }, { 1.505, 0.931939 },
             { 1.61, 0.940220 },  { 1.64, 0.940220 },  { 1.68, 0.940220 },  { 2.0, 0.949608 },   { 2.4, 0.964761 },
             { 3.2, 0.975352 },   { 3.96, 0.980862 } };
}

inline std::array<float, curvePoints> designCurve()
{
    const double tailSlope = curveTailScale * curveTailPower / std::pow (3.96, curveTailPower + 1.0);
    const MonotoneCubic curve (curveTellingPoints(), curveLinearSlope, tailSlope);
    std::array<float, curvePoints> y{};
    for (int j = 0; j < curvePoints; ++j)
        y[(size_t) j] = (float) curve ((double) curveX (j));
    return y;
}
} // namespace dirttables
