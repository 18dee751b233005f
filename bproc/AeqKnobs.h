#pragma once

#include "bproc/BandSetPlacement.h"

#include <array>

// The 12 Analog EQ knobs of one preset as contributions to the 21 bands: a knob turned up blends
// in its "+6" step, turned down its "-6" step, with the knob's travel as the amount; a shift moves
// the step by 2^shift, a Q amount widens or narrows its EQ entries. For the audio thread: no
// allocation, no locks.

using AeqKnobValues = std::array<float, aeqKnobCount>;

// The knobs add into the same outputs as a placed band set: always eq gain, comp target, Haas,
// width change and reverb send; the Q change, transient, saturation, fill and Haas delays only
// when given.
using AeqKnobOutputs = BandSetOutputs;

// Adds the knobs' contributions. A knob within 0.0001 of its centre adds nothing. With its shift
// and Q amount both exactly 0 a knob places its step like a VIBE band set; otherwise it takes the
// shifted path. Absent shifts or Q amounts count as 0.
void applyAeqKnobs (const AeqPresetKnobs& steps, const AeqKnobValues& values, const AeqKnobOutputs& out,
                    const AeqKnobValues* shifts = nullptr, const AeqKnobValues* qAmounts = nullptr) noexcept;

// One knob's step moved by 2^shift octaves, shared between the two grid bands around where each
// entry lands (log scale), its EQ entries' Q changed by (4^qAmount - 1) x 1.2; each kind with a
// range is clamped per band for this knob before it is added.
void applyShiftedAeqKnob (const BandSet& step, float amount, float shift, float qAmount,
                          const AeqKnobOutputs& out) noexcept;
