/*
 * Designs second-order peak and band-pass sections by fitting a squared magnitude, written as a
 * polynomial in phi = sin^2(pi f / fs), to an analog prototype at a few chosen points.
 * designMatchedBiquad rejects or clamps its inputs, then calls designPeak or designBandPass. Each
 * of these solves a small linear system with solveLinear, undoes its phi0 scaling, and passes the
 * numerator and denominator polynomials to factorSquaredMagnitude. fromFactors normalises the
 * result, and any non-finite coefficient falls back to the identity. The remaining functions turn
 * linear gains or narrowed Qs into designs and copy them into JUCE float coefficient sets.
 */
#include "bproc/MatchedBiquad.h"

#include "dsp/Gain.h"
#include "dsp/PiConstants.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace
{
// Gaussian elimination with partial pivoting (ties keep the upper row), then back substitution.
template <size_t n>
std::array<double, n> solveLinear (std::array<std::array<double, n + 1>, n> rows) noexcept
{
    for (size_t col = 0; col < n; ++col)
    {
        size_t pivot = col;
        for (size_t r = col + 1; r < n; ++r)
            if (std::abs (rows[r][col]) > std::abs (rows[pivot][col]))
                pivot = r;

        // Swapping whole rows carries each row's right-hand side, held in column n, along with it.
        std::swap (rows[col], rows[pivot]);

        for (size_t r = col + 1; r < n; ++r)
        {
            // A zero pivot makes the result non-finite here; designMatchedBiquad's allFinite check
            // then returns the identity.
            const double factor = rows[r][col] / rows[col][col];
            for (size_t k = col; k <= n; ++k)
                rows[r][k] -= factor * rows[col][k];
        }
    }

    std::array<double, n> x{};
    // r-- > 0 runs r from n-1 down to 0 without the unsigned index wrapping below zero.
    for (size_t r = n; r-- > 0;)
    {
        double sum = rows[r][n];
        for (size_t k = r + 1; k < n; ++k)
            sum -= rows[r][k] * x[k];
        x[r] = sum / rows[r][r];
    }
    return x;
}

BiquadCoeffs fromFactors (const SquaredMagnitudeFactor& num, const SquaredMagnitudeFactor& den) noexcept
{
    // Dividing by den.n0 makes the denominator's leading coefficient 1, as BiquadCoeffs expects.
    return { num.n0 / den.n0, num.n1 / den.n0, num.n2 / den.n0, den.n1 / den.n0, den.n2 / den.n0 };
}

bool allFinite (const BiquadCoeffs& c) noexcept
{
    return std::isfinite (c.b0) && std::isfinite (c.b1) && std::isfinite (c.b2) && std::isfinite (c.a1)
           && std::isfinite (c.a2);
}

BiquadCoeffs designPeak (double f0, double gainDb, double k, double fs) noexcept
{
    const double nyquist = 0.5 * fs;
    // phi is 0 at DC and 1 at Nyquist.
    const auto phi = [fs] (double f)
    {
        const double s = std::sin (pi * f / fs);
        return s * s;
    };

    const double g = dbToGainPow (gainDb);
    const double g2 = g * g;
    // The prototype's squared magnitude at r = (f/f0)^2: it is 1 at r = 0, and at r = 1 the dip
    // terms vanish, leaving k g / (k / g) = g^2.
    const auto prototype = [k, g] (double r)
    {
        const double dip = (1.0 - r) * (1.0 - r);
        return (dip + r * k * g) / (dip + r * k / g);
    };

    const double phi0 = phi (f0);
    // The prototype is read just above f0 (or near Nyquist) but matched at Nyquist itself.
    const double fHigh = std::min (std::max (1.2 * f0, 0.9 * nyquist), nyquist);
    const double pHigh = prototype ((fHigh / f0) * (fHigh / f0));
    const double fLow = std::min (0.3237662394475221 * f0, 0.9999 * nyquist);
    const double psiLow = phi (fLow) / phi0;
    const double pLow = prototype ((fLow / f0) * (fLow / f0));

    // The unknowns are the phi and phi^2 coefficients of numerator N and denominator D, scaled by
    // phi0 and phi0^2. The rows force N = g2 D at f0, N' = g2 D' there (a flat top), the value
    // pHigh at Nyquist (phi = 1, multiplied through by phi0^2), and the value pLow at fLow.
    const auto x = solveLinear<4> ({ {
        { 1.0, 1.0, -g2, -g2, g2 - 1.0 },
        { 1.0, 2.0, -g2, -2.0 * g2, 0.0 },
        { phi0, 1.0, -pHigh * phi0, -pHigh, (pHigh - 1.0) * phi0 * phi0 },
        { psiLow, psiLow * psiLow, -pLow * psiLow, -pLow * psiLow * psiLow, pLow - 1.0 },
    } });

    const double phi0Sq = phi0 * phi0;
    // Both constant terms are 1, so DC stays at 0 dB.
    return fromFactors (factorSquaredMagnitude (1.0, x[0] / phi0, x[1] / phi0Sq),
                        factorSquaredMagnitude (1.0, x[2] / phi0, x[3] / phi0Sq));
}

BiquadCoeffs designBandPass (double f0, double k, double fs) noexcept
{
    const double nyquist = 0.5 * fs;
    const double sine0 = std::sin (pi * f0 / fs);
    const double phi0 = sine0 * sine0;

    const double fHigh = std::min (std::max (1.25 * f0, 0.85 * nyquist), nyquist);
    const double r = (fHigh / f0) * (fHigh / f0);
    // t is the analog band-pass squared magnitude at r; at r = 1 it is k / k = 1.
    const double t = r * k / ((1.0 - r) * (1.0 - r) + r * k);

    // The low-frequency slope is fixed to the prototype's.
    const double slope = fs / (pi * f0);
    // Near DC, phi ≈ (pi f / fs)^2, so the numerator's term (c / phi0) phi equals k (f/f0)^2,
    // which is the prototype's own leading term.
    const double c = slope * slope * k * phi0;

    // The rows give unity at f0 (c + y0 = 1 + y1 + y2), zero slope there (c + 2 y0 = y1 + 2 y2),
    // and t times the denominator at Nyquist.
    const auto y = solveLinear<3> ({ {
        { 1.0, -1.0, -1.0, 1.0 - c },
        { 2.0, -1.0, -2.0, -c },
        { 1.0, -t * phi0, -t, t * phi0 * phi0 - c * phi0 },
    } });

    const double phi0Sq = phi0 * phi0;
    // The numerator's constant term is 0, which puts a zero at DC.
    return fromFactors (factorSquaredMagnitude (0.0, c / phi0, y[0] / phi0Sq),
                        factorSquaredMagnitude (1.0, y[1] / phi0, y[2] / phi0Sq));
}
} // namespace

SquaredMagnitudeFactor factorSquaredMagnitude (double p0, double p1, double p2)
{
    // Negative squared values are clamped to 0 instead of giving NaN.
    const double dc = std::sqrt (std::max (0.0, p0));
    const double nyquist = std::sqrt (std::max (0.0, p0 + p1 + p2));
    // With n0 + n1 + n2 = dc and n0 - n1 + n2 = nyquist, m is n0 + n2, and n0 and n2 are the roots
    // of x^2 - m x + p2/16. For example, p0 = 1 and p1 = p2 = 0 give n0 = 1 and n1 = n2 = 0.
    const double m = 0.5 * (dc + nyquist);

    SquaredMagnitudeFactor out;
    // The larger root keeps the zeros inside the unit circle (minimum phase).
    out.n0 = 0.5 * (m + std::sqrt (std::max (0.0, m * m - 0.25 * p2)));
    out.n1 = 0.5 * (dc - nyquist);
    // An n0 of zero gives n2 = 0 instead of a division by zero.
    out.n2 = out.n0 != 0.0 ? p2 / (16.0 * out.n0) : 0.0;
    return out;
}

BiquadCoeffs designMatchedBiquad (MatchedShape shape, double frequencyHz, double gainDb, double q, double sampleRate)
{
    // The negated test also rejects NaN, which fails every comparison.
    if (!(std::isfinite (sampleRate) && sampleRate > 0.0))
        return {};

    const double nyquist = 0.5 * sampleRate;
    // Writing frequencyHz > 1.0 sends NaN to the 1 Hz branch.
    double f0 = frequencyHz > 1.0 ? frequencyHz : 1.0;
    f0 = std::min (f0, 0.9999 * nyquist);

    const double qq = q > 0.01 ? std::min (q, 1.0e6) : 0.01;
    // For example, Q = 1 gives k = 2.
    const double k = 2.0 / (qq * qq);

    BiquadCoeffs result;
    if (shape == MatchedShape::bandPass)
    {
        result = designBandPass (f0, k, sampleRate);
    }
    else
    {
        if (gainDb == 0.0 || std::isnan (gainDb))
            return {};

        // Beyond +-200 dB the squared gains leave double's comfortable range; nobody asks for more.
        result = designPeak (f0, std::clamp (gainDb, -200.0, 200.0), k, sampleRate);
    }

    return allFinite (result) ? result : BiquadCoeffs{};
}

juce::dsp::IIR::Coefficients<float>::Ptr toFilterCoefficients (const BiquadCoeffs& c)
{
    // The 1.0f is a0.
    return new juce::dsp::IIR::Coefficients<float> ((float) c.b0, (float) c.b1, (float) c.b2, 1.0f, (float) c.a1,
                                                    (float) c.a2);
}

bool assignFilterCoefficients (juce::dsp::IIR::Coefficients<float>& target, const BiquadCoeffs& c) noexcept
{
    // A JUCE second-order set stores b0, b1, b2, a1, a2 with a0 divided out, so any other size
    // means another order.
    if (target.coefficients.size() != 5)
        return false;

    auto* raw = target.getRawCoefficients();
    raw[0] = (float) c.b0;
    raw[1] = (float) c.b1;
    raw[2] = (float) c.b2;
    raw[3] = (float) c.a1;
    raw[4] = (float) c.a2;
    return true;
}

BiquadCoeffs matchedPeakCoeffs (double sampleRate, double frequencyHz, double q, double linearGain)
{
    if (linearGain == 1.0 || std::isnan (linearGain))
        return {};

    // A gain at or below zero has no dB value and maps to -200 dB, the design's clamp limit.
    const double gainDb = linearGain > 0.0 ? gainToDb (linearGain) : -200.0;
    return designMatchedBiquad (MatchedShape::peak, frequencyHz, gainDb, q, sampleRate);
}

juce::dsp::IIR::Coefficients<float>::Ptr makeMatchedPeak (double sampleRate, double frequencyHz, double q,
                                                          double linearGain)
{
    return toFilterCoefficients (matchedPeakCoeffs (sampleRate, frequencyHz, q, linearGain));
}

BiquadCoeffs makeProportionalQPeak (double sampleRate, double frequencyHz, double q, double gainDb)
{
    if (gainDb == 0.0)
        return {};

    // std::abs narrows a cut by the same factor as the matching boost; for example, Q = 1 starts
    // at about 1.355 before the division by sqrt G.
    const double narrowedQ = q * 0.958 * std::sqrt (2.0) / std::sqrt (dbToGainPow (std::abs (gainDb)));
    return designMatchedBiquad (MatchedShape::peak, frequencyHz, gainDb, narrowedQ, sampleRate);
}
