#pragma once

// The K-weighting of ITU-R BS.1770 (pre-filter high shelf, then RLB high-pass), both sections
// in transposed direct form II and double precision. One coefficient set serves any number of
// per-channel states. Before design both sections pass the signal unchanged.
struct KWeightingFilter
{
    struct Section
    {
        double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    };

    struct State
    {
        double shelf[2]{};
        double highPass[2]{};
    };

    void design (double sampleRate) noexcept;

    // A state that turned non-finite (a NaN or infinite sample went in) starts over, so one bad
    // sample cannot silence or poison the meter for good.
    double process (State& state, double x) const noexcept;

    Section shelf, highPass;
};
