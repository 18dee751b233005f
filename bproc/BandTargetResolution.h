#pragma once

#include "bproc/AeqKnobs.h"
#include "bproc/BandParamPointers.h"
#include "bproc/BprocPendingEdits.h"
#include "bproc/PresetRecords.h"
#include "bproc/ResolvedBandTargets.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <vector>

// Once per block: the VIBE presets, the Analog EQ knobs of every Analog EQ preset and the per-band
// direct parameters (with the band-processor window's pending edits) become one set of 21-band
// targets. Audio thread: no allocation; the macro locks are held only around their own steps.

// The per-band parameter families the resolution reads, as raw-value pointers (null reads as the
// family's neutral value).
struct DirectBandParameters
{
    const BandParamPointers& eq;
    const BandParamPointers& eqMid;
    const BandParamPointers& eqSide;
    const BandParamPointers& comp;
    const BandParamPointers& haas;
    const BandParamPointers& haasL;
    const BandParamPointers& haasR;
    const BandParamPointers& wide;
    const BandParamPointers& rev;
    const BandParamPointers& tran;
    const BandParamPointers& sat;
    const BandParamPointers& fill;
    const BandParamPointers& q;
    const BandParamPointers& scTarget;
};

// The band's pending value of the kind while the band-processor window previews one, else the
// parameter's raw value (0 for a missing parameter).
float readBandParam (const BprocPendingEdits& pending, BprocKind kind, int band,
                     const BandParamPointers& family) noexcept;

// The macro parameters of the block, read once at its start.
struct MacroControls
{
    float vibeAmount = 0.0f;
    int vibePreset = -1; // presetIndex
    bool stacked = false;
    int aeqPreset = -1; // aeqPresetIndex
    AeqKnobValues knobs{};
    AeqKnobValues shifts{};
    AeqKnobValues qAmounts{};
};

// The VIBE presets with their remembered amounts. The selected preset's amount is written only
// while the parameter listener says that preset is current (it reads -1 while it switches), so a
// block inside a switch never stores the old preset's amount into the new preset's slot.
struct VibeMacroMemory
{
    const std::vector<VibePreset>& presets;
    std::vector<float>& amounts;
    juce::CriticalSection& amountsLock;
    const std::atomic<int>& currentPreset;
};

// The Analog EQ presets with their remembered knob rows and the knobs that sweep; the selected
// preset's row follows the live knobs under the same rule as the VIBE amount.
struct AeqMacroMemory
{
    const std::vector<AeqPreset>& presets;
    std::vector<std::array<float, aeqKnobCount>>& rows;
    juce::CriticalSection& presetsLock;
    const std::array<bool, aeqKnobCount>& sweeping;
    juce::CriticalSection& sweepLock;
    const std::atomic<int>& currentPreset;
};

// The block's targets. currentVibe / currentAeq are the listener's current presets as read before
// the controls were read. aeqBandQDelta receives the Analog EQ Q change per band.
ResolvedBandTargets resolveBandTargets (const MacroControls& controls, int currentVibe, int currentAeq,
                                        const VibeMacroMemory& vibe, const AeqMacroMemory& aeq,
                                        const DirectBandParameters& direct, const BprocPendingEdits& pending,
                                        const BandFrequencies& centres, BandMap& aeqBandQDelta) noexcept;
