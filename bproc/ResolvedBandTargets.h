#pragma once

#include "dsp/BandGrid.h"

#include <array>

// One block's 21-band targets, resolved from the VIBE presets, the Analog EQ knobs and the
// per-band direct parameters; it drives the band banks and fills the band snapshot.
struct ResolvedBandTargets
{
    using Bands = std::array<float, numGridBands>;

    Bands eqDb{};         // dB
    Bands eqMidDb{};      // dB, Mid EQ
    Bands eqSideDb{};     // dB, Side EQ
    Bands compTargetDb{}; // dB
    Bands haas{};         // -1..1
    Bands haasDelayLMs{}; // ms
    Bands haasDelayRMs{}; // ms
    Bands wide{};         // width factor 0..3, 1 = unchanged
    Bands rev{};          // 0..1
    Bands tran{};         // -1..1
    Bands sat{};          // 0..1
    Bands fill{};         // -1..1
    Bands q{};            // 0.3..8
    Bands freqHz{};       // band centres
    Bands scTargetHz{};   // compression target frequency per band

    // Targets that leave every band unchanged, on the given band centres.
    static ResolvedBandTargets flat (const Bands& centresHz) noexcept
    {
        ResolvedBandTargets t;
        t.wide.fill (1.0f);
        t.q.fill (1.2f);
        t.haasDelayLMs.fill (10.0f);
        t.haasDelayRMs.fill (20.0f);
        t.freqHz = centresHz;
        t.scTargetHz = centresHz;
        return t;
    }
};
