#pragma once

#include <cmath>

// One second-order section in transposed direct form II, in float.

struct SectionCoefficients
{
    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
};

// One step of a section in transposed direct form II. Value is a float, or a vector of floats
// with a signal per lane, each lane taking the same sums.
template <typename Value>
Value processSection (const SectionCoefficients& c, Value& s1, Value& s2, Value x) noexcept
{
    const Value y = c.b0 * x + s1;
    s1 = c.b1 * x - c.a1 * y + s2;
    s2 = c.b2 * x - c.a2 * y;
    return y;
}

// The state of one section on one signal. Plain values, so a redesign on the audio thread writes
// five floats without allocating, and no state is snapped at block ends: splitting a signal into
// blocks cannot change a sample.
struct SectionState
{
    float s1 = 0.0f, s2 = 0.0f;

    void reset() noexcept { s1 = s2 = 0.0f; }

    // A non-finite input sample would otherwise ring in the state for good.
    bool isFinite() const noexcept { return std::isfinite (s1) && std::isfinite (s2); }

    float process (const SectionCoefficients& c, float x) noexcept { return processSection (c, s1, s2, x); }
};
