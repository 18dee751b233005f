/*
 * Designs and runs the AIR module's two section kinds. designAirBiquad fills an AirBiquad with
 * cookbook-style coefficients for one of five types. AirNotchSection turns its current frequency,
 * Q and gain into a peaking design matched to the analog response at DC, at the centre and at
 * Nyquist. Its targets sit beside the current values: glide64 moves the values one step toward
 * them and redesigns, so the tau fields read as seconds only when it runs once per 64 samples,
 * while jumpToTargets skips the glide.
 */
#include "air/AirSections.h"

#include "dsp/Gain.h"
#include "dsp/PiConstants.h"

#include <algorithm>
#include <cmath>

namespace
{
}

void AirBiquad::clearState() noexcept
{
    for (int c = 0; c < 2; ++c)
        x1[c] = x2[c] = y1[c] = y2[c] = 0.0;
}

void designAirBiquad (AirBiquad& s, int type, double sampleRate, double freq, double q, double gainDb) noexcept
{
    const double nyquist = sampleRate / 2.0;
    // The clamp keeps w0 within 0..pi, so a frequency above Nyquist is designed as if it were at
    // Nyquist.
    const double f = std::clamp (freq, 0.0, nyquist);
    const double w0 = pi * f / nyquist;
    const double cs = std::cos (w0), sn = std::sin (w0);
    const double A = std::pow (10.0, gainDb / 40.0);

    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a0 = 1.0, a1 = 0.0, a2 = 0.0;
    switch (type)
    {
        case 0:
        case 1:
        {
            // Low-pass and high-pass share their poles and differ only in the edge term (1 - cos
            // or 1 + cos) and in b1's sign; q passes through dbToGainPow first, which makes it a
            // corner level in dB rather than a plain Q.
            const double alpha = sn / (2.0 * dbToGainPow (q));
            const double edge = type == 0 ? 1.0 - cs : 1.0 + cs;
            b0 = b2 = edge / 2.0;
            b1 = type == 0 ? edge : -edge;
            a0 = 1.0 + alpha;
            a1 = -2.0 * cs;
            a2 = 1.0 - alpha;
            break;
        }
        case 2:
        {
            const double alpha = sn / (2.0 * q);
            b0 = alpha;
            b2 = -alpha;
            a0 = 1.0 + alpha;
            a1 = -2.0 * cs;
            a2 = 1.0 - alpha;
            break;
        }
        case 3:
        {
            const double alpha = sn / (2.0 * q);
            b0 = 1.0 + alpha * A;
            b1 = -2.0 * cs;
            b2 = 1.0 - alpha * A;
            a0 = 1.0 + alpha / A;
            a1 = -2.0 * cs;
            a2 = 1.0 - alpha / A;
            break;
        }
        case 4:
        {
            const double beta = 2.0 * std::sqrt (A) * sn / 2.0 * std::sqrt (2.0);
            b0 = A * ((A + 1.0) + (A - 1.0) * cs + beta);
            b1 = -2.0 * A * ((A - 1.0) + (A + 1.0) * cs);
            b2 = A * ((A + 1.0) + (A - 1.0) * cs - beta);
            a0 = (A + 1.0) - (A - 1.0) * cs + beta;
            a1 = 2.0 * ((A - 1.0) - (A + 1.0) * cs);
            a2 = (A + 1.0) - (A - 1.0) * cs - beta;
            break;
        }
        default: break;
    }

    // Dividing by a0 lets process assume a leading denominator coefficient of 1.
    s.b0 = b0 / a0;
    s.b1 = b1 / a0;
    s.b2 = b2 / a0;
    s.a1 = a1 / a0;
    s.a2 = a2 / a0;
}

void AirNotchSection::updateCoefficients (double sampleRate) noexcept
{
    if (std::abs (gainDb) < 0.01)
    {
        b0 = 1.0;
        b1 = b2 = a1 = a2 = 0.0;
        return;
    }

    // Example: freq 30000 at 48 kHz becomes 22560 (0.47 x 48000), and q 60 becomes 40.
    const double qc = std::max (std::min (q, 40.0), 0.1);
    const double fc = std::max (std::min (freq, 0.47 * sampleRate), 500.0);

    // At rates of 1 kHz and below the 500 Hz floor reaches Nyquist, where the matched design
    // divides by zero: such a section cuts nothing.
    if (fc >= 0.5 * sampleRate)
    {
        b0 = 1.0;
        b1 = b2 = a1 = a2 = 0.0;
        return;
    }
    const double A = std::pow (10.0, gainDb / 40.0);
    // The peaking prototype's poles have damping 1 / (2 A Q): -12 dB gives A of about 0.501, and
    // with Q 8 zeta is about 0.125, which takes the cosine branch.
    const double zeta = 1.0 / (2.0 * A * qc);
    const double w = 2.0 * pi * fc / sampleRate;

    // The poles are placed by impulse invariance; a zeta above 1 turns the cosine into a cosh and
    // leaves two real poles.
    const double r = std::exp (-zeta * w);
    const double c =
        zeta <= 1.0 ? std::cos (std::sqrt (1.0 - zeta * zeta) * w) : std::cosh (std::sqrt (zeta * zeta - 1.0) * w);
    a1 = -2.0 * r * c;
    a2 = r * r;

    const double denDc = (1.0 + a1 + a2) * (1.0 + a1 + a2);
    const double denNyquist = (1.0 - a1 + a2) * (1.0 - a1 + a2);
    const double sinHalf = std::sin (w / 2.0);
    const double phi = sinHalf * sinHalf;

    // The analog prototype's squared magnitude at Nyquist.
    const double d2 = (w * w - pi * pi) * (w * w - pi * pi);
    const double hn = (d2 + std::pow (A * w * pi / qc, 2.0)) / (d2 + std::pow (w * pi / (A * qc), 2.0));

    // B0, B1 and centre are the wanted squared numerator magnitudes at DC (unity), at Nyquist (the
    // prototype's hn) and at the centre (A to the fourth times the denominator term); B2 is solved
    // so that a quadratic in phi passes through all three.
    const double B0 = denDc;
    const double B1 = hn * denNyquist;
    const double centre = std::pow (A, 4.0) * (denDc - 4.0 * (a1 + 4.0 * a2 + a1 * a2) * phi + 16.0 * a2 * phi * phi);
    const double B2 = (centre - B0 - (B1 - B0) * phi) / (phi * phi - phi);

    const double W0 = std::sqrt (std::max (B0, 0.0));
    const double W1 = std::sqrt (std::max (B1, 0.0));
    const double M = (W0 + W1) / 2.0;
    // Clamped at 0: for deep cuts at low Q the centre target is out of reach and the centre
    // misses the depth instead of the design failing.
    const double D = std::max (0.0, M * M - B2 / 4.0);

    // Factors the squared numerator back into b0, b1 and b2, with the roots of B0 and B1 as the
    // numerator's values at DC and at Nyquist.
    b0 = (std::sqrt (D) + M) / 2.0;
    b2 = M - b0;
    b1 = (W0 - W1) / 2.0;
}

void AirNotchSection::glide64 (double sampleRate) noexcept
{
    // Example: at 48 kHz with tau 0.012, each 64-sample step covers 1 - exp(-64/576), about 0.105
    // of the remaining distance.
    const auto step = [sampleRate] (double& value, double target, double tau)
    { value += (1.0 - std::exp (-64.0 / (sampleRate * tau))) * (target - value); };
    step (freq, targetFreq, tauFreq);
    step (q, targetQ, tauQ);
    step (gainDb, targetGainDb, tauGain);
    updateCoefficients (sampleRate);
}

void AirNotchSection::jumpToTargets (double sampleRate) noexcept
{
    // Each target is copied into its current value, so the next process call already runs the
    // final design.
    freq = targetFreq;
    q = targetQ;
    gainDb = targetGainDb;
    updateCoefficients (sampleRate);
}

void AirNotchSection::clearState() noexcept
{
    // Only the delay memory of both channels is zeroed; coefficients and targets stay as they are.
    for (int c = 0; c < 2; ++c)
        s1[c] = s2[c] = 0.0;
}
