#pragma once

#include "dsp/Lanes.h"

#include <algorithm>
#include <cmath>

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
    // sample cannot silence or poison the meter for good. Inline: the meters call it per sample.
    double process (State& s, double x) const noexcept
    {
        const double y1 = shelf.b0 * x + s.shelf[0];
        s.shelf[0] = shelf.b1 * x - shelf.a1 * y1 + s.shelf[1];
        s.shelf[1] = shelf.b2 * x - shelf.a2 * y1;

        const double y2 = highPass.b0 * y1 + s.highPass[0];
        s.highPass[0] = highPass.b1 * y1 - highPass.a1 * y2 + s.highPass[1];
        s.highPass[1] = highPass.b2 * y1 - highPass.a2 * y2;

        if (!std::isfinite (s.highPass[0] + s.highPass[1] + s.shelf[0] + s.shelf[1]))
            s = {};
        return y2;
    }

    // Several channels at once, one per lane of a vector of doubles: the operations of process
    // in the same order, so each lane gives process's figures bit for bit.
    template <typename Lanes>
    struct LanesState
    {
        Lanes shelf[2]{};
        Lanes highPass[2]{};
    };

    // A step of every lane without process's check of the states, for a caller that checks a
    // whole run once and runs it again checked when anything in it was not finite: a state that
    // is not finite stays so, and so do the outputs after it. The vectors go by reference, so a
    // vector wider than the baseline's registers passes the same way in every build.
    template <typename Lanes>
    void processLanesUnchecked (LanesState<Lanes>& s, const Lanes& x, Lanes& y) const noexcept
    {
        const Lanes y1 = shelf.b0 * x + s.shelf[0];
        s.shelf[0] = shelf.b1 * x - shelf.a1 * y1 + s.shelf[1];
        s.shelf[1] = shelf.b2 * x - shelf.a2 * y1;

        y = highPass.b0 * y1 + s.highPass[0];
        s.highPass[0] = highPass.b1 * y1 - highPass.a1 * y + s.highPass[1];
        s.highPass[1] = highPass.b2 * y1 - highPass.a2 * y;
    }

    // Two channels, in half the instructions of two calls of process.
    using Pair = lanes::Doubles2;
    using LaneMask = decltype (Pair{} < Pair{}); // all bits set in a lane where true
    // Four channels (two pairs), for a processor that has them in one register.
    using Quad = lanes::Doubles4;

    struct PairState : LanesState<Pair>
    {
        // Lane 0 or 1 to or from a single channel's state.
        State lane (int index) const noexcept
        {
            return { { shelf[0][index], shelf[1][index] }, { highPass[0][index], highPass[1][index] } };
        }
        void setLane (int index, const State& s) noexcept
        {
            shelf[0][index] = s.shelf[0];
            shelf[1][index] = s.shelf[1];
            highPass[0][index] = s.highPass[0];
            highPass[1][index] = s.highPass[1];
        }
        // Clears the lanes whose mask is set.
        void clearLanes (LaneMask mask) noexcept
        {
            for (Pair* v : { &shelf[0], &shelf[1], &highPass[0], &highPass[1] })
                *v = (Pair) ((decltype (mask)) *v & ~mask);
        }
    };

    Pair processPair (PairState& s, Pair x) const noexcept
    {
        const Pair y2 = processPairUnchecked (s, x);
        const auto notFinite = notFiniteLanes (s);
        if (notFinite[0] | notFinite[1])
            s.clearLanes (notFinite);
        return y2;
    }

    Pair processPairUnchecked (PairState& s, Pair x) const noexcept
    {
        Pair y;
        processLanesUnchecked<Pair> (s, x, y);
        return y;
    }

    // The lanes whose state is not finite (all bits set): v - v is 0 for a finite v, NaN otherwise.
    static LaneMask notFiniteLanes (const PairState& s) noexcept
    {
        const Pair sum = s.highPass[0] + s.highPass[1] + s.shelf[0] + s.shelf[1];
        return (sum - sum) != Pair{};
    }

    static bool isFinite (const PairState& s) noexcept
    {
        const auto notFinite = notFiniteLanes (s);
        return !(notFinite[0] | notFinite[1]);
    }

    // Two pairs' states side by side in one four-lane state (the first pair in lanes 0 and 1,
    // the second in 2 and 3), for two independent pairs run in one vector, and back.
    using QuadState = LanesState<Quad>;
    static QuadState joinPairs (const PairState& first, const PairState& second) noexcept
    {
        QuadState q;
        for (int k = 0; k < 2; ++k)
            for (int lane = 0; lane < 2; ++lane)
            {
                q.shelf[k][lane] = first.shelf[k][lane];
                q.shelf[k][lane + 2] = second.shelf[k][lane];
                q.highPass[k][lane] = first.highPass[k][lane];
                q.highPass[k][lane + 2] = second.highPass[k][lane];
            }
        return q;
    }
    static void splitQuad (const QuadState& q, PairState& first, PairState& second) noexcept
    {
        for (int k = 0; k < 2; ++k)
            for (int lane = 0; lane < 2; ++lane)
            {
                first.shelf[k][lane] = q.shelf[k][lane];
                second.shelf[k][lane] = q.shelf[k][lane + 2];
                first.highPass[k][lane] = q.highPass[k][lane];
                second.highPass[k][lane] = q.highPass[k][lane + 2];
            }
    }

    Section shelf, highPass;
};

// Loudness in LUFS of a mean-square power of K-weighted samples (10 log10 of the power, less
// 0.691 dB), and back. Powers below 1e-12 count as 1e-12, so silence reads -120.691 LUFS.
constexpr double loudnessOffsetDb = -0.691;
constexpr double loudnessPowerFloor = 1.0e-12;

inline double powerToLoudness (double power) noexcept
{
    return 10.0 * std::log10 (std::max (power, loudnessPowerFloor)) + loudnessOffsetDb;
}

inline double loudnessToPower (double lufs) noexcept { return std::pow (10.0, (lufs - loudnessOffsetDb) / 10.0); }
