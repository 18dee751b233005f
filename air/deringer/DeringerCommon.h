#pragma once

#include "dsp/Gain.h"

#include <cmath>
#include <cstdint>
#include <vector>

// Small pieces every de-ringer stage shares: bin spans, a view of one channel's spectrum, unit
// phasors, the random-phase generator and the prefix sums and fits the stages measure with.

// An inclusive span of bins; empty when last < first.
struct BinSpan
{
    std::int32_t first = 0;
    std::int32_t last = -1;

    bool isEmpty() const noexcept { return last < first; }
    bool contains (std::int32_t bin) const noexcept { return bin >= first && bin <= last; }
};

// One channel's full spectrum (N bins, real and imaginary). Stages change bins 1 .. N/2 - 1 only;
// the engine mirrors them into N - k as conjugates before the inverse transform.
struct DeringerSpectrum
{
    float* re = nullptr;
    float* im = nullptr;

    double power (std::int32_t k) const noexcept { return (double) re[k] * re[k] + (double) im[k] * im[k]; }
    double magnitude (std::int32_t k) const noexcept { return std::sqrt (power (k)); }

    void scale (std::int32_t k, double gain) noexcept
    {
        re[k] = (float) (re[k] * gain);
        im[k] = (float) (im[k] * gain);
    }

    void add (std::int32_t k, double addRe, double addIm) noexcept
    {
        re[k] = (float) (re[k] + addRe);
        im[k] = (float) (im[k] + addIm);
    }
};

struct Phasor
{
    double re = 1.0;
    double im = 0.0;

    Phasor rotatedBy (float cosine, float sine) const noexcept
    {
        return { re * cosine - im * sine, re * sine + im * cosine };
    }
};

// The bin's own direction, or 1 where the bin holds (almost) nothing.
inline Phasor unitPhasorOf (const DeringerSpectrum& x, std::int32_t k) noexcept
{
    const double m = x.magnitude (k);
    if (m <= 1.0e-12)
        return {};
    return { x.re[k] / m, x.im[k] / m };
}

// Mulberry32: a small generator whose sequence is fixed by its seed, so the de-ringer's noise is
// the same after every restart.
class DeringerRandom
{
public:
    explicit DeringerRandom (std::uint32_t seedToUse) noexcept
        : seed (seedToUse)
        , state (seedToUse)
    {
    }

    void restart() noexcept { state = seed; }

    // Uniform in [0, 1).
    double next() noexcept
    {
        state += 0x6D2B79F5u;
        std::uint32_t t = (state ^ (state >> 15)) * (state | 1u);
        t ^= t + (t ^ (t >> 7)) * (t | 61u);
        return (double) (t ^ (t >> 14)) / 4294967296.0;
    }

    // A random phase angle 2 pi u as its cosine and sine (single precision, as they are stored).
    void nextPhase (float& cosine, float& sine) noexcept
    {
        const auto angle = (float) (6.283185307179586476925286766559 * next());
        cosine = std::cos (angle);
        sine = std::sin (angle);
    }

    Phasor nextPhasor() noexcept
    {
        float cosine, sine;
        nextPhase (cosine, sine);
        return { cosine, sine };
    }

private:
    std::uint32_t seed;
    std::uint32_t state;
};

// Per-bin random phases, one cosine and one sine per bin, sized at prepare.
struct PhaseTable
{
    std::vector<float> cosine, sine;

    void allocate (std::size_t bins)
    {
        cosine.assign (bins, 1.0f);
        sine.assign (bins, 0.0f);
    }
    void draw (std::int32_t k, DeringerRandom& random) noexcept
    {
        random.nextPhase (cosine[(std::size_t) k], sine[(std::size_t) k]);
    }
};

// Running sums over a span of bins so that any sub-window's sum or mean costs two reads.
class PrefixSums
{
public:
    void allocate (std::size_t bins) { sums.assign (bins + 1, 0.0); }

    // Starts a new table over [first, last] (clipped to the allocation); values come by add().
    void begin (std::int32_t first) noexcept
    {
        start = first;
        count = 0;
        sums[0] = 0.0;
    }
    void add (double value) noexcept
    {
        sums[(std::size_t) count + 1] = sums[(std::size_t) count] + value;
        ++count;
    }

    BinSpan span() const noexcept { return { start, start + count - 1 }; }

    // Mean over [a, b] clipped to the table; 0 when nothing of it is inside.
    double meanOver (std::int32_t a, std::int32_t b) const noexcept
    {
        std::int32_t lo = a < start ? start : a;
        std::int32_t hi = b > start + count - 1 ? start + count - 1 : b;
        if (hi < lo)
            return 0.0;
        return sumOver (lo, hi) / (double) (hi - lo + 1);
    }
    // Sum over [a, b] clipped to the table.
    double sumOverClipped (std::int32_t a, std::int32_t b) const noexcept
    {
        std::int32_t lo = a < start ? start : a;
        std::int32_t hi = b > start + count - 1 ? start + count - 1 : b;
        return hi < lo ? 0.0 : sumOver (lo, hi);
    }

private:
    double sumOver (std::int32_t lo, std::int32_t hi) const noexcept
    {
        return sums[(std::size_t) (hi - start + 1)] - sums[(std::size_t) (lo - start)];
    }

    std::vector<double> sums;
    std::int32_t start = 0;
    std::int32_t count = 0;
};

// One-pole step toward a target: state += (target - state) * k.
inline void moveToward (float& state, double target, double k) noexcept
{
    state = (float) (state + (target - state) * k);
}
inline void moveToward (double& state, double target, double k) noexcept { state += (target - state) * k; }

inline double clampTo (double v, double lo, double hi) noexcept { return v < lo ? lo : (v > hi ? hi : v); }

// 10^(dB / 10) through exp, like dbToGainExp: the stages convert a few thousand values per frame.
inline double dbToPower (double db) noexcept { return std::exp (db * 0.23025850929940457); }

// Least-squares line of dB values against log2(bin) over a span: the slope in dB per octave and
// the intercept. Needs at least 8 bins and a well-conditioned denominator.
struct SlopeFit
{
    bool valid = false;
    double slope = 0.0;
    double intercept = 0.0;
};
SlopeFit fitSlopePerOctave (const float* db, BinSpan span) noexcept;

// The median of the seven values db[centre - 3 .. centre + 3].
float medianOfSeven (const float* db, std::int32_t centre) noexcept;

// The top fill's per-band account of what the ring cut took away and what its floor fill gave
// back (energies per frame and channel); bandOfBin is -1 for bins below the first band.
struct TopFillTally
{
    const std::int32_t* bandOfBin = nullptr;
    double* removed = nullptr;
    double* returned = nullptr;
};
