/*
 * Passes one set of resolved per-band targets and global settings into the band banks, then runs
 * them on a buffer in a fixed order: EQ, Mid/Side EQ, compression, width, transients, saturation,
 * Haas pump, reverb send and fill. applySettings also decides whether the Mid/Side EQs run, and
 * processAudio reads that through midSideEqWasActive, so new settings take effect once
 * applySettings has run. The EQ and width banks are reset whenever they start running again after
 * passing through.
 */
#include "bproc/BandProcessorStage.h"

#include "dsp/FloatCompare.h"

#include <algorithm>
#include <cmath>

namespace
{
// A Mid or Side gain this small is treated as none, so the Mid/Side EQs stay off.
constexpr float midSideThresholdDb = 0.01f;

// Runs process when the bank does something, resetting it first when it did nothing last time.
template <typename Bank, typename Process>
void runUnlessPassingThrough (Bank& bank, bool& wasRunning, Process&& process) noexcept
{
    const bool runs = !bank.passesThrough();
    // A bank that resumes after passing through is reset, so it does not continue from the state
    // it held when it stopped.
    if (runs && !wasRunning)
        bank.reset();
    if (runs)
        process();
    wasRunning = runs;
}

// Used to turn milliseconds into seconds: 10 ms × 0.001 = 0.01 s.
bandbank::Values scaled (const bandbank::Values& values, float factor) noexcept
{
    bandbank::Values out;
    for (size_t b = 0; b < out.size(); ++b)
        out[b] = values[b] * factor;
    return out;
}

bandbank::Values clamped (const bandbank::Values& values, float low, float high) noexcept
{
    bandbank::Values out;
    for (size_t b = 0; b < out.size(); ++b)
        out[b] = std::clamp (values[b], low, high);
    return out;
}
} // namespace

bool BandProcessorStage::midSideEqActive (const ResolvedBandTargets& targets) noexcept
{
    // One band over 0.01 dB in either Mid or Side is enough to switch both EQs on.
    for (size_t b = 0; b < targets.eqMidDb.size(); ++b)
        if (std::abs (targets.eqMidDb[b]) > midSideThresholdDb || std::abs (targets.eqSideDb[b]) > midSideThresholdDb)
            return true;
    return false;
}

void BandProcessorStage::applySettings (const ResolvedBandTargets& t, const BandProcessorGlobals& g) noexcept
{
    // The band Qs were published by the resolution; here they reach the banks.
    eq.setQs (t.q);
    wide.setQs (t.q);
    haasPump.setQs (t.q);
    transient.setQs (t.q);
    saturation.setQs (t.q);
    fill.setQs (t.q);
    reverbSend.setQs (t.q);

    eq.setFrequencies (t.freqHz);
    comp.setFrequencies (t.freqHz);
    wide.setFrequencies (t.freqHz);
    haasPump.setFrequencies (t.freqHz);
    reverbSend.setFrequencies (t.freqHz);
    transient.setFrequencies (t.freqHz);
    saturation.setFrequencies (t.freqHz);
    fill.setFrequencies (t.freqHz);

    comp.setTargetFrequencies (t.scTargetHz);
    comp.setDetectorQ (g.detectorQ);
    comp.setTargetQ (g.targetQ);

    // The release reaches fill only when it differs from the last value sent.
    if (!approximatelyEqualValues (g.fillReleaseS, lastFillRelease))
    {
        fill.setRelease (g.fillReleaseS);
        lastFillRelease = g.fillReleaseS;
    }
    fill.setDrive (g.fillDrive);

    reverbSend.setTime (g.reverbTimeS);
    saturation.setCrossover (g.satCrossoverHz);

    eq.setEqModel (g.eqModel);
    eqMid.setEqModel (g.eqModel);
    eqSide.setEqModel (g.eqModel);
    eq.setGains (t.eqDb);

    // Switched on again, the Mid/Side EQs start from silence rather than what they held.
    const bool midSideActive = midSideEqActive (t);
    if (midSideActive && !midSideEqWasActive)
    {
        eqMid.reset();
        eqSide.reset();
    }
    midSideEqWasActive = midSideActive;
    for (auto* midSide : { &eqMid, &eqSide })
    {
        midSide->setFrequencies (t.freqHz);
        midSide->setQs (t.q);
    }
    eqMid.setGains (t.eqMidDb);
    eqSide.setGains (t.eqSideDb);

    comp.setCompressionTargets (t.compTargetDb);
    wide.setLevels (t.wide);

    // Default delays of 10 and 20 ms; the next line sends the per-band delays, converted from
    // milliseconds to seconds.
    haasPump.setLevels (t.haas, 0.01f, 0.02f);
    haasPump.setPerBandDelays (scaled (t.haasDelayLMs, 0.001f), scaled (t.haasDelayRMs, 0.001f));
    haasPump.setPumps (g.haasPump, g.haasPumpReleaseMs);
    haasPump.setKickParameters (g.kickThresholdDb, g.kickDetectFreqHz, g.kickLoCutHz);

    reverbSend.setSends (t.rev);
    transient.setAmounts (t.tran);
    // Saturation amounts are limited to 0..1.
    saturation.setAmounts (clamped (t.sat, 0.0f, 1.0f));
    fill.setAmounts (t.fill);
}

void BandProcessorStage::processMidSideEq (juce::AudioBuffer<float>& block) noexcept
{
    const int n = block.getNumSamples();
    auto* left = block.getWritePointer (0);
    auto* right = block.getWritePointer (1);
    auto* mid = midSideScratch.getWritePointer (0);
    auto* side = midSideScratch.getWritePointer (1);

    for (int i = 0; i < n; ++i)
    {
        // Example: L 1 and R 0.5 give mid 0.75 and side 0.25; the decode below turns them back
        // into 1 and 0.5, so flat EQs leave the signal unchanged.
        mid[i] = (left[i] + right[i]) * 0.5f;
        side[i] = (left[i] - right[i]) * 0.5f;
    }

    BandEq21::processBandEqPair (eqMid, mid, eqSide, side, (size_t) n);

    for (int i = 0; i < n; ++i)
    {
        left[i] = mid[i] + side[i];
        right[i] = mid[i] - side[i];
    }
}

void BandProcessorStage::processAudio (juce::AudioBuffer<float>& block) noexcept
{
    juce::dsp::AudioBlock<float> all (block);
    const bool stereo = block.getNumChannels() >= 2;

    runUnlessPassingThrough (eq, eqWasRunning, [&] { eq.processBandEq (all); });

    // A block longer than the scratch skips the Mid/Side EQs rather than write past it.
    if (midSideEqWasActive && stereo && midSideScratch.getNumChannels() >= 2
        && block.getNumSamples() <= midSideScratch.getNumSamples())
        processMidSideEq (block);

    comp.process (all);
    if (stereo)
        runUnlessPassingThrough (wide, wideWasRunning, [&] { wide.process (all); });
    transient.process (all);
    saturation.process (all);
    // The Haas copies are taken from the signal after transients and saturation.
    haasPump.process (all);
    reverbSend.process (all);
    fill.process (all);
}
