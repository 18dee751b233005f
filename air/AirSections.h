#pragma once

// The AIR module's two filter-section types. Coefficients and state are double; the caller
// decides where a result is rounded to float.

// Second-order section with state for two channels (direct form I). New: pass-through.
struct AirBiquad
{
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    double x1[2] = {}, x2[2] = {}, y1[2] = {}, y2[2] = {};

    double process (float x, int channel) noexcept
    {
        const double in = x;
        const double y = b0 * in + b1 * x1[channel] + b2 * x2[channel] - a1 * y1[channel] - a2 * y2[channel];
        x2[channel] = x1[channel];
        x1[channel] = in;
        y2[channel] = y1[channel];
        y1[channel] = y;
        return y;
    }

    void clearState() noexcept;
};

enum class AirBiquadType
{
    lowPass = 0,  // q read as a level in dB
    highPass = 1, // q read as a level in dB
    bandPass = 2, // 0 dB peak
    peaking = 3,
    highShelf = 4, // slope 1, q ignored
};

// Writes the five coefficients of `section` (its state is untouched). These are the Web Audio
// biquad formulas, whose low-pass and high-pass read q as a resonance in dB: the gain at the
// corner is q dB. A type outside 0..4 gives pass-through.
void designAirBiquad (AirBiquad& section, int type, double sampleRate, double freq, double q, double gainDb) noexcept;

inline void designAirBiquad (AirBiquad& section, AirBiquadType type, double sampleRate, double freq, double q,
                             double gainDb) noexcept
{
    designAirBiquad (section, (int) type, sampleRate, freq, q, gainDb);
}

// Peaking section whose frequency, Q and gain glide toward targets every 64 samples, with a
// design matched to its analog prototype at DC, at the centre and at Nyquist (transposed direct
// form II). Below 0.01 dB of gain it is exactly pass-through.
struct AirNotchSection
{
    double freq = 12000.0, q = 8.0, gainDb = 0.0;
    double targetFreq = 12000.0, targetQ = 8.0, targetGainDb = 0.0;
    double tauFreq = 0.012, tauQ = 0.012, tauGain = 0.012;
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    double s1[2] = {}, s2[2] = {};

    void updateCoefficients (double sampleRate) noexcept;

    // One 64-sample glide step of the three parameters, then a redesign.
    void glide64 (double sampleRate) noexcept;

    // Current values become the targets, then a redesign.
    void jumpToTargets (double sampleRate) noexcept;

    double process (float x, int channel) noexcept
    {
        const double in = x;
        const double y = b0 * in + s1[channel];
        s1[channel] = b1 * in - a1 * y + s2[channel];
        s2[channel] = b2 * in - a2 * y;
        return y;
    }

    void clearState() noexcept;
};
