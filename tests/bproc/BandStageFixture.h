/*
 * Prepares every band bank of one processor and drives a BandProcessorStage over them block by
 * block. All banks run stereo except the mid and side EQs. The stage is rebuilt from these members
 * on each call, so the flags and lastFillRelease held here are its only memory between blocks. run
 * applies the targets before each block's audio, and reset clears audio state the way the
 * processor's release does.
 */
#pragma once

#include "bproc/BandProcessorStage.h"

#include <algorithm>

namespace bandtest
{
// The band banks of one processor, prepared like the processor's, and the stage over them.
struct Banks
{
    explicit Banks (int channels, int maximumBlock = 512, double sampleRate = 48000.0)
    {
        const juce::dsp::ProcessSpec spec{ sampleRate, (juce::uint32) maximumBlock, (juce::uint32) channels };
        // The mid and side EQs each run on one channel, so they are prepared mono while the rest
        // take the full channel count.
        const juce::dsp::ProcessSpec mono{ sampleRate, (juce::uint32) maximumBlock, 1 };
        eq.prepare (spec);
        // Only the main EQ has its nonlinearity switched on; the mid and side EQs keep their
        // default.
        eq.setNonlinearityEnabled (true);
        eqMid.prepare (mono);
        eqSide.prepare (mono);
        scratch.setSize (2, maximumBlock);
        comp.prepare (spec);
        wide.prepare (spec);
        haasPump.prepare (spec);
        reverbSend.prepare (spec);
        transient.prepare (spec);
        saturation.prepare (spec);
        fill.prepare (spec);
    }

    BandProcessorStage stage()
    {
        return { eq,
                 eqMid,
                 eqSide,
                 comp,
                 wide,
                 haasPump,
                 reverbSend,
                 transient,
                 saturation,
                 fill,
                 scratch,
                 midSideWasActive,
                 lastFillRelease,
                 eqWasRunning,
                 wideWasRunning };
    }

    // Settings, then audio, in blocks of blockSize.
    void run (juce::AudioBuffer<float>& buffer, const ResolvedBandTargets& targets, int blockSize = 512)
    {
        for (int start = 0; start < buffer.getNumSamples(); start += blockSize)
        {
            const int n = std::min (blockSize, buffer.getNumSamples() - start);
            // A view over the same channel memory, from start for n samples, so the stage writes
            // its output straight into buffer.
            juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, n);
            stage().applySettings (targets, globals);
            stage().processAudio (view);
        }
    }

    // Every bank's audio state cleared, as the processor's release does, with the stage's
    // memory of the previous block; the settings and the reverb's impulse stay.
    void reset()
    {
        for (auto* bandEq : { &eq, &eqMid, &eqSide })
            bandEq->reset();
        comp.reset();
        wide.reset();
        haasPump.reset();
        reverbSend.reset();
        transient.reset();
        saturation.reset();
        fill.reset();
        // Clears the stage's per-block flags along with the banks' audio state; lastFillRelease is
        // left as it is.
        midSideWasActive = eqWasRunning = wideWasRunning = false;
    }

    BandEq21 eq, eqMid, eqSide;
    juce::AudioBuffer<float> scratch;
    bool midSideWasActive = false;
    float lastFillRelease = -1.0f;
    bool eqWasRunning = false, wideWasRunning = false;
    BandCompBank comp;
    BandWideBank wide;
    BandHaasPumpBank haasPump;
    BandReverbSendBank reverbSend;
    BandTransientBank transient;
    BandSaturationBank saturation;
    BandFillBank fill;
    BandProcessorGlobals globals;
};
} // namespace bandtest
