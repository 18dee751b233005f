#pragma once

#include "bproc/BandParamPointers.h"
#include "bproc/BandSet.h"
#include "dsp/BandGrid.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <vector>

// Writes a parameter as the processor itself does: snapped to its range, normalised, the host
// notified, no change gesture. An unknown ID is skipped.
void setParameterNotifyingHost (juce::AudioProcessorValueTreeState& apvts, const juce::String& parameterID,
                                float value);

// The 21 band centre frequencies: the grid stretched by the two band shifts, each band moved by
// its `directFreqShift`. The pointer form reads the processor's cached raw values without any
// lookup (audio thread); a null pointer reads as 0.
BandFrequencies computeBandFrequencies (float bandShiftLow, float bandShiftHigh,
                                        const BandParamPointers& freqShift) noexcept;
BandFrequencies computeBandFrequencies (const juce::AudioProcessorValueTreeState& apvts);

// Every per-band direct parameter back to its neutral value (the sidechain targets excepted),
// so the band processor does nothing of its own. Message thread.
void flattenBproc (juce::AudioProcessorValueTreeState& apvts);

// The processor's remembered macro values, with the locks that guard them.
struct MacroMemory
{
    std::vector<float>& vibePresetAmounts;
    juce::CriticalSection& vibeAmountsLock;
    std::vector<std::array<float, aeqKnobCount>>& aeqPresetKnobRows;
    juce::CriticalSection& aeqPresetsLock;
};

// Clears the VIBE amounts and Analog EQ knobs (with their shifts and Qs), turns auto mode off
// and flattens the band processor. Selected presets, stacked mode, band shifts, sidechain
// targets and knob sweeps are left alone. Message thread.
void resetVibeAndAeq (juce::AudioProcessorValueTreeState& apvts, const MacroMemory& memory);
