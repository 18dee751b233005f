#pragma once

#include "bproc/BandCompBank.h"
#include "bproc/BandEq21.h"
#include "bproc/BandFillBank.h"
#include "bproc/BandHaasPumpBank.h"
#include "bproc/BandReverbSendBank.h"
#include "bproc/BandSaturationBank.h"
#include "bproc/BandTransientBank.h"
#include "bproc/BandWideBank.h"
#include "bproc/ResolvedBandTargets.h"

// The band processor's global settings of one block, read from the parameters.
struct BandProcessorGlobals
{
    int eqModel = 0;
    float detectorQ = 4.0f;     // bprocScDetQ
    float targetQ = 2.0f;       // bprocScTgtQ
    float fillReleaseS = 0.5f;  // bprocFillRelease
    bool fillDrive = false;     // bprocFillDrive
    float reverbTimeS = 1.0f;   // bprocRevTime
    float satCrossoverHz = 700; // bprocSatXover
    float kickThresholdDb = -18.0f, kickDetectFreqHz = 100.0f, kickLoCutHz = 20.0f;
    std::array<bool, numGridBands> haasPump{};
    std::array<float, numGridBands> haasPumpReleaseMs{};
};

// The band processor over the processor's banks: the settings step hands one block's targets to
// every bank (also while bypassed), the audio step runs them over the block in their fixed order:
// EQ, Mid/Side EQ, compression, width, transient, saturation, Haas with pump, reverb send, fill.
// Neither step allocates.
struct BandProcessorStage
{
    BandEq21& eq;
    BandEq21& eqMid;
    BandEq21& eqSide;
    BandCompBank& comp;
    BandWideBank& wide;
    BandHaasPumpBank& haasPump;
    BandReverbSendBank& reverbSend;
    BandTransientBank& transient;
    BandSaturationBank& saturation;
    BandFillBank& fill;
    juce::AudioBuffer<float>& midSideScratch; // two channels of the largest block
    bool& midSideEqWasActive;                 // whether the Mid/Side EQs ran in the previous block
    float& lastFillRelease;                   // the fill release last handed over; -1 before the first
    bool& eqWasRunning;                       // whether the stereo EQ ran in the previous processed block
    bool& wideWasRunning;                     // whether the width bank ran in the previous processed block

    // Whether a block with these targets runs the Mid/Side EQs: some band's Mid or Side gain above 0.01 dB.
    static bool midSideEqActive (const ResolvedBandTargets& targets) noexcept;

    void applySettings (const ResolvedBandTargets& targets, const BandProcessorGlobals& globals) noexcept;

    // Runs the banks over the block in place, with the Mid/Side EQ state of the last settings step.
    // The stereo EQ with every band at 0 dB in CLEAN or PASSIVE and the width bank with every level
    // at 1 can only pass the signal on, so they are skipped (most of a neutral block's cost); run
    // again, each starts from clean states rather than what it held before it stopped.
    void processAudio (juce::AudioBuffer<float>& block) noexcept;

private:
    void processMidSideEq (juce::AudioBuffer<float>& block) noexcept;
};
