#pragma once

#include <juce_dsp/juce_dsp.h>

// Second-order sections whose magnitude follows an analog prototype up to Nyquist instead of
// being cramped by the bilinear transform. Pure computation in double precision.

// H(z) = (b0 + b1 z^-1 + b2 z^-2) / (1 + a1 z^-1 + a2 z^-2); the default is the identity.
struct BiquadCoeffs
{
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;

    bool operator== (const BiquadCoeffs& o) const noexcept
    {
        return b0 == o.b0 && b1 == o.b1 && b2 == o.b2 && a1 == o.a1 && a2 == o.a2;
    }
    bool operator!= (const BiquadCoeffs& o) const noexcept { return !(*this == o); }
};

enum class MatchedShape
{
    peak,    // boost or cut of gainDb at f0, 0 dB at DC
    bandPass // 0 dB at f0, zero at DC; gainDb is ignored
};

// The matched design. The frequency is clamped to [1 Hz, 0.9999 * fs / 2] (NaN gives 1 Hz) and Q
// to at least 0.01 (NaN gives 0.01); a sample rate that is not finite and positive, or a peak
// gain of exactly 0 dB or NaN, gives the identity.
BiquadCoeffs designMatchedBiquad (MatchedShape shape, double frequencyHz, double gainDb, double q, double sampleRate);

// Factors a squared magnitude p0 + p1 phi + p2 phi^2 (phi = sin^2(w / 2)) into the minimum-phase
// polynomial n0 + n1 z^-1 + n2 z^-2.
struct SquaredMagnitudeFactor
{
    double n0 = 0.0, n1 = 0.0, n2 = 0.0;
};
SquaredMagnitudeFactor factorSquaredMagnitude (double p0, double p1, double p2);

// A new float coefficient set (b0, b1, b2, 1, a1, a2).
juce::dsp::IIR::Coefficients<float>::Ptr toFilterCoefficients (const BiquadCoeffs& c);

// Writes c into an existing second-order coefficient set without allocating, so a design can be
// swapped in on the audio thread. Returns false (and leaves the set alone) if it is not second order.
bool assignFilterCoefficients (juce::dsp::IIR::Coefficients<float>& target, const BiquadCoeffs& c) noexcept;

// Peak from a linear gain: exactly 1 is the identity, 0 or below a -200 dB notch, NaN the identity.
BiquadCoeffs matchedPeakCoeffs (double sampleRate, double frequencyHz, double q, double linearGain);
juce::dsp::IIR::Coefficients<float>::Ptr makeMatchedPeak (double sampleRate, double frequencyHz, double q,
                                                          double linearGain);

// Peak with its Q scaled by 0.958 * sqrt 2 / sqrt G: the resonance of a boost (and the notch of a
// cut) keeps one sharpness whatever the gain, and a cut mirrors the boost. 0 dB is the identity.
BiquadCoeffs makeProportionalQPeak (double sampleRate, double frequencyHz, double q, double gainDb);
