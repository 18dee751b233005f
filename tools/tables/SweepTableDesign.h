#pragma once

// Derivation of SWEEP's fixed tables: the flanger tone filter and the two LFO shapes. The
// stored tables in modules/sweep/SweepTables.cpp are this code's output (DeriveSweepTables.cpp
// prints them), and a unit test checks that they still agree. Plain C++17, doubles
// throughout, so the program needs nothing but a compiler.

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <vector>

namespace sweeptables
{
constexpr double designRate = 48000.0;
constexpr double pi = 3.14159265358979323846;

// One point of a wanted magnitude response.
struct ResponsePoint
{
    double hz;
    double db;
};

// One fixed entry of a cyclic shape.
struct ShapeKnot
{
    int index;
    double value;
};

//==============================================================================
// Phaser tone filter: 32 fixed taps at 48 kHz, stored as they are.
constexpr double phaserToneTaps[32] = {
    0.734544,     0.519038,     -0.246435,    0.0619977,    0.0223493,     -0.038239,     0.0243106,      -0.00998878,
    0.00211193,   0.000234181,  -0.00110487,  0.000298425,  -0.000508368,  -0.000152235,  -0.000275701,   -0.000239088,
    -0.000244596, -0.000242407, -0.000240811, -0.000238952, -0.000237934,  -0.000235769,  -0.000234825,   -0.000232783,
    -0.000229101, -0.00020793,  -0.00017129,  -0.000125397, -0.0000777747, -0.0000371113, -0.00000958826, 0.0
};

//==============================================================================
// Flanger tone filter: 128 entries of which the last 123 are the filter's taps; the first
// five are its silent past, so that resampling sees nothing before the first tap.
constexpr int toneTableLength = 128;
constexpr int toneTableSkip = 5;
constexpr int toneTaps = toneTableLength - toneTableSkip;

// The two fixed peak taps (positions among the 123) and the passband group delay.
constexpr int tonePeakPosition = 3;
constexpr double tonePeakTaps[2] = { 0.395773, 0.707657 };
constexpr double toneGroupDelay = 3.65;
constexpr double tonePassbandEdgeHz = 12000.0;

// The response the filter is fitted to: the design points (-0.6 dB at 5 kHz, +0.45 dB at 12 kHz,
// -0.6, -4, -13.5 and -47 dB at 16, 18, 20 and 22 kHz) plus shaping points between them
// that keep the passband ripple inside ±0.6 dB and the rolloff smooth.
inline std::vector<ResponsePoint> toneTargetPoints()
{
    return { { 0.0, -0.25 },     { 2500.0, -0.5 },   { 5000.0, -0.6 },   { 8000.0, -0.25 },
             { 10000.0, 0.15 },  { 12000.0, 0.45 },  { 14000.0, 0.3 },   { 16000.0, -0.6 },
             { 17000.0, -1.9 },  { 18000.0, -4.0 },  { 19000.0, -8.0 },  { 20000.0, -13.5 },
             { 21000.0, -27.0 }, { 22000.0, -47.0 }, { 23000.0, -54.0 }, { 24000.0, -56.0 } };
}

// Monotone piecewise-cubic interpolation (Fritsch-Carlson) of y over ascending x.
inline std::vector<double> monotoneSlopes (const std::vector<double>& x, const std::vector<double>& y)
{
    const size_t n = x.size();
    std::vector<double> secant (n - 1), d (n, 0.0);
    for (size_t k = 0; k + 1 < n; ++k)
        secant[k] = (y[k + 1] - y[k]) / (x[k + 1] - x[k]);

    d[0] = secant[0];
    d[n - 1] = secant[n - 2];
    for (size_t k = 1; k + 1 < n; ++k)
    {
        if (secant[k - 1] * secant[k] <= 0.0)
            continue;
        const double h0 = x[k] - x[k - 1], h1 = x[k + 1] - x[k];
        const double w1 = 2.0 * h1 + h0, w2 = h1 + 2.0 * h0;
        d[k] = (w1 + w2) / (w1 / secant[k - 1] + w2 / secant[k]);
    }
    return d;
}

inline double hermite (double x0, double x1, double y0, double y1, double d0, double d1, double x)
{
    const double h = x1 - x0, t = (x - x0) / h;
    const double t2 = t * t, t3 = t2 * t;
    return (2 * t3 - 3 * t2 + 1) * y0 + (t3 - 2 * t2 + t) * h * d0 + (-2 * t3 + 3 * t2) * y1 + (t3 - t2) * h * d1;
}

inline double targetDbAt (const std::vector<ResponsePoint>& points, double hz)
{
    std::vector<double> x, y;
    for (const auto& p : points)
    {
        x.push_back (p.hz);
        y.push_back (p.db);
    }
    const auto d = monotoneSlopes (x, y);
    size_t k = 0;
    while (k + 2 < x.size() && hz > x[k + 1])
        ++k;
    return hermite (x[k], x[k + 1], y[k], y[k + 1], d[k], d[k + 1], std::clamp (hz, x.front(), x.back()));
}

inline std::complex<double> responseAt (const double* taps, int count, double hz, double rate)
{
    const double w = 2.0 * pi * hz / rate;
    std::complex<double> sum = 0.0;
    for (int n = 0; n < count; ++n)
        sum += taps[n] * std::polar (1.0, -w * n);
    return sum;
}

inline double responseDb (const double* taps, int count, double hz, double rate)
{
    return 20.0 * std::log10 (std::abs (responseAt (taps, count, hz, rate)));
}

// Group delay in samples, from the phase slope over a small step.
inline double groupDelay (const double* taps, int count, double hz, double rate)
{
    const double step = 1.0;
    const auto a = responseAt (taps, count, hz, rate), b = responseAt (taps, count, hz + step, rate);
    return -std::arg (b / a) / (2.0 * pi * step / rate);
}

// Solves the symmetric positive definite system m x = b in place (Cholesky).
inline std::vector<double> solveSpd (std::vector<double> m, std::vector<double> b, int n)
{
    for (int j = 0; j < n; ++j)
    {
        double s = m[(size_t) (j * n + j)];
        for (int k = 0; k < j; ++k)
            s -= m[(size_t) (j * n + k)] * m[(size_t) (j * n + k)];
        const double diag = std::sqrt (std::max (s, 1.0e-300));
        m[(size_t) (j * n + j)] = diag;
        for (int i = j + 1; i < n; ++i)
        {
            double t = m[(size_t) (i * n + j)];
            for (int k = 0; k < j; ++k)
                t -= m[(size_t) (i * n + k)] * m[(size_t) (j * n + k)];
            m[(size_t) (i * n + j)] = t / diag;
        }
    }
    for (int i = 0; i < n; ++i)
    {
        double t = b[(size_t) i];
        for (int k = 0; k < i; ++k)
            t -= m[(size_t) (i * n + k)] * b[(size_t) k];
        b[(size_t) i] = t / m[(size_t) (i * n + i)];
    }
    for (int i = n - 1; i >= 0; --i)
    {
        double t = b[(size_t) i];
        for (int k = i + 1; k < n; ++k)
            t -= m[(size_t) (k * n + i)] * b[(size_t) k];
        b[(size_t) i] = t / m[(size_t) (i * n + i)];
    }
    return b;
}

// Weighted least-squares fit of the 123 taps to the target magnitude, with the two peak taps
// held and the phase pinned to the wanted group delay in the passband; above it the phase is
// left free (each round adopts the phase of the previous fit) and the weights follow the
// relative error, so the deep stopband points are met in dB rather than in absolute terms.
inline std::array<double, toneTableLength> designFlangerToneTable()
{
    const auto points = toneTargetPoints();
    constexpr int gridSize = 1536;
    std::vector<double> hz (gridSize), magnitude (gridSize), weight (gridSize);
    for (int g = 0; g < gridSize; ++g)
    {
        hz[(size_t) g] = 0.5 * designRate * g / (gridSize - 1);
        magnitude[(size_t) g] = std::pow (10.0, targetDbAt (points, hz[(size_t) g]) / 20.0);
        // Relative error everywhere; the passband, where the tolerance is tightest and the phase
        // is pinned, counts more, and the band above the last design point (22 kHz) barely.
        const double emphasis = hz[(size_t) g] <= tonePassbandEdgeHz ? 30.0 : (hz[(size_t) g] > 22500.0 ? 0.05 : 1.0);
        weight[(size_t) g] = emphasis / (magnitude[(size_t) g] * magnitude[(size_t) g]);
    }

    std::vector<std::complex<double>> target (gridSize);
    for (int g = 0; g < gridSize; ++g)
        target[(size_t) g] =
            std::polar (magnitude[(size_t) g], -2.0 * pi * hz[(size_t) g] / designRate * toneGroupDelay);

    std::array<double, toneTaps> taps{};
    taps[tonePeakPosition] = tonePeakTaps[0];
    taps[tonePeakPosition + 1] = tonePeakTaps[1];

    // Free unknowns: every tap but the two held ones.
    std::vector<int> freeTaps;
    for (int n = 0; n < toneTaps; ++n)
        if (n != tonePeakPosition && n != tonePeakPosition + 1)
            freeTaps.push_back (n);
    const int unknowns = (int) freeTaps.size();

    for (int round = 0; round < 60; ++round)
    {
        // Normal equations: q[m][n] = Σ w cos(ω(m − n)), b[n] = Σ w Re(D e^{jωn}).
        std::vector<double> autoTerm (2 * toneTaps, 0.0), cross (toneTaps, 0.0);
        for (int g = 0; g < gridSize; ++g)
        {
            const double w = 2.0 * pi * hz[(size_t) g] / designRate;
            for (int lag = 0; lag < toneTaps; ++lag)
                autoTerm[(size_t) lag] += weight[(size_t) g] * std::cos (w * lag);
            for (int n = 0; n < toneTaps; ++n)
                cross[(size_t) n] += weight[(size_t) g] * std::real (target[(size_t) g] * std::polar (1.0, w * n));
        }

        std::vector<double> q ((size_t) (unknowns * unknowns)), b ((size_t) unknowns);
        for (int i = 0; i < unknowns; ++i)
        {
            const int m = freeTaps[(size_t) i];
            for (int j = 0; j < unknowns; ++j)
                q[(size_t) (i * unknowns + j)] = autoTerm[(size_t) std::abs (m - freeTaps[(size_t) j])];
            b[(size_t) i] = cross[(size_t) m] - tonePeakTaps[0] * autoTerm[(size_t) std::abs (m - tonePeakPosition)]
                            - tonePeakTaps[1] * autoTerm[(size_t) std::abs (m - tonePeakPosition - 1)];
        }
        const auto solution = solveSpd (q, b, unknowns);
        for (int i = 0; i < unknowns; ++i)
            taps[(size_t) freeTaps[(size_t) i]] = solution[(size_t) i];

        // Next round: free phase above the passband, weights towards the largest dB errors.
        for (int g = 0; g < gridSize; ++g)
        {
            const auto h = responseAt (taps.data(), toneTaps, hz[(size_t) g], designRate);
            if (hz[(size_t) g] > tonePassbandEdgeHz)
                target[(size_t) g] = std::polar (magnitude[(size_t) g], std::arg (h));
            const double errorDb = std::abs (20.0 * std::log10 (std::abs (h) / magnitude[(size_t) g]));
            weight[(size_t) g] *= 1.0 + std::min (errorDb, 3.0);
        }
        double mean = 0.0;
        for (double w : weight)
            mean += w;
        mean /= gridSize;
        for (double& w : weight)
            w /= mean;
    }

    std::array<double, toneTableLength> table{};
    std::copy (taps.begin(), taps.end(), table.begin() + toneTableSkip);
    return table;
}

//==============================================================================
// LFO shapes: 200 entries per cycle, a monotone cubic through the fixed entries, so each
// runs as a ramp between its extremes without overshooting them.
constexpr int shapeLength = 200;

inline std::vector<ShapeKnot> flangerShapeKnots()
{
    return { { 0, 2.5215 },   { 20, 2.3143 },   { 40, 1.8693 }, { 60, 1.422 },   { 80, 0.9744 }, { 100, 0.5261 },
             { 120, 0.0805 }, { 129, -0.0095 }, { 140, 0.3 },   { 160, 1.1326 }, { 180, 1.9635 } };
}

inline std::vector<ShapeKnot> phaserShapeKnots()
{
    return { { 0, -2.4725 },  { 20, -1.4785 }, { 40, -0.7015 }, { 60, 0.0686 },  { 80, 0.913 },
             { 100, 1.8202 }, { 120, 2.4963 }, { 140, 1.2707 }, { 160, 0.0143 }, { 180, -1.1664 } };
}

inline std::array<double, shapeLength> cyclicShape (const std::vector<ShapeKnot>& knots)
{
    // One knot before and two after the cycle so every interval sees both neighbours.
    std::vector<double> x, y;
    const auto& last = knots.back();
    x.push_back (last.index - shapeLength);
    y.push_back (last.value);
    for (const auto& k : knots)
    {
        x.push_back (k.index);
        y.push_back (k.value);
    }
    for (int i = 0; i < 2; ++i)
    {
        x.push_back (knots[(size_t) i].index + shapeLength);
        y.push_back (knots[(size_t) i].value);
    }
    const auto d = monotoneSlopes (x, y);

    std::array<double, shapeLength> shape{};
    size_t k = 0;
    for (int i = 0; i < shapeLength; ++i)
    {
        while (x[k + 1] < i)
            ++k;
        shape[(size_t) i] = hermite (x[k], x[k + 1], y[k], y[k + 1], d[k], d[k + 1], i);
    }
    return shape;
}

inline std::array<double, shapeLength> flangerShape() { return cyclicShape (flangerShapeKnots()); }
inline std::array<double, shapeLength> phaserShape() { return cyclicShape (phaserShapeKnots()); }
} // namespace sweeptables
