// The block callback: the stages of one host block, in the order they run, each in a function
// of its own name.

#include "core/PlenwickAudioProcessor.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

void PlenwickAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    processWholeBlock (buffer, false);
}

// The host's own bypass runs the same path as the "bypass" parameter, so switching either one
// keeps the audio at the reported latency and keeps the meters, the kick counter and the
// snapshot running.
void PlenwickAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    processWholeBlock (buffer, true);
}

void PlenwickAudioProcessor::processWholeBlock (juce::AudioBuffer<float>& buffer, bool hostBypassed)
{
    // Stage 1: denormals flushed for the whole call; the previous mode returns on every way out.
    const juce::ScopedNoDenormals noDenormals;

    // Stage 2: outputs without an input are silent.
    for (int ch = getTotalNumInputChannels(); ch < std::min (getTotalNumOutputChannels(), buffer.getNumChannels());
         ++ch)
        buffer.clear (ch, 0, buffer.getNumSamples());

    sanitiseInput (buffer);

    const auto position = readHostPosition();
    const int total = buffer.getNumSamples();

    // Every stage is sized for the prepared block length: a longer host block runs in pieces of
    // that length, so no stage skips samples while its latency still counts.
    if (total <= preparedBlockSize)
    {
        processChunk (buffer, position, hostBypassed);
        return;
    }

    for (int start = 0; start < total; start += preparedBlockSize)
    {
        const int length = std::min (preparedBlockSize, total - start);
        juce::AudioBuffer<float> chunk (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, length);

        auto chunkPosition = position;
        if (chunkPosition.hasPosition && chunkPosition.playing)
            chunkPosition.samplePosition += start;

        chunkOffsetSamples = start;
        processChunk (chunk, chunkPosition, hostBypassed);
    }
    chunkOffsetSamples = 0;
}

void PlenwickAudioProcessor::processChunk (juce::AudioBuffer<float>& chunk, const HostPosition& position,
                                           bool hostBypassed)
{
    // Stage 3: the AIR frames stage; in monitor mode the block carries only what the correction
    // removes, and nothing else runs.
    if (runAirFramesStage (chunk, position, hostBypassed || blockParameters.on (BlockParam::bypass)))
    {
        previousBlockMonitored = true;
        return;
    }

    const auto targets = resolveBandTargets(); // stage 4
    applyBandProcessorSettings (targets);      // stage 5

    const bool bypassed = hostBypassed || blockParameters.on (BlockParam::bypass); // stage 6

    // Stages that held audio while the bypass path or the monitor skipped them start again
    // from silence rather than replaying it.
    if ((previousBlockBypassed && !bypassed) || previousBlockMonitored)
        resetStagesSkippedWhileBypassed();
    if (previousBlockMonitored)
    {
        vibeSpectral.reset();
        latencyCompensator.reset();
    }
    if (bypassed && !previousBlockBypassed)
        vibeSpectral.beginBypass();
    previousBlockBypassed = bypassed;
    previousBlockMonitored = false;

    measureInputLoudness (chunk); // stage 7

    const auto kick = readKickSettings (blockParameters);
    detectInputKicks (chunk, kick); // stage 8

    if (bypassed)
    {
        runBypassedSpectralStage (chunk); // stage 9
    }
    else
    {
        vibeSpectral.holdBypassInput (juce::dsp::AudioBlock<const float> (chunk));
        captureAutoGainInput (chunk);      // stage 10
        processBandProcessorAudio (chunk); // stage 11
        pushScopeSamples (chunk);          // stage 12
        runSpectralStage (chunk);          // stage 13
        blockParameters.holdSwitches();
        clearStagesAtTheirSwitch();    // stage 14
        runModuleChain (chunk, kick);  // stage 14
        applyAutoGain (chunk);         // stage 15
        applyTiltVolumeAndSub (chunk); // stage 16
        runMaximizer (chunk);          // stage 17
        blockParameters.releaseSwitches();
    }

    const int activeLatency = computeActiveLatency (bypassed, chunk.getNumChannels()); // stage 18
    compensateLatency (chunk, activeLatency);                                          // stage 19
    applyVolumeMatch (chunk, bypassed);                                                // stage 20
    applyOutputMonitor (chunk);                                                        // stage 21
    writeBandSnapshot (targets);                                                       // stage 22
}

// A non-finite sample would stay in every recursive filter and meter for good, and an absurd
// one overflows their power sums: such samples enter as silence or at +-10000 (+80 dBFS).
void PlenwickAudioProcessor::sanitiseInput (juce::AudioBuffer<float>& buffer) noexcept
{
    constexpr float largest = 10000.0f;
    const int numSamples = buffer.getNumSamples();
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        auto* data = buffer.getWritePointer (ch);

        // Almost every block has no such sample: one look that vectorises, then the repair.
        int outOfRange = 0;
        for (int i = 0; i < numSamples; ++i)
            outOfRange |= std::abs (data[i]) <= largest ? 0 : 1;
        if (outOfRange == 0)
            continue;

        for (int i = 0; i < numSamples; ++i)
        {
            const float x = data[i];
            if (!(std::abs (x) <= largest))
                data[i] = std::isnan (x) ? 0.0f : std::copysign (largest, x);
        }
    }
}

PlenwickAudioProcessor::HostPosition PlenwickAudioProcessor::readHostPosition() const
{
    HostPosition result;
    if (auto* head = getPlayHead())
    {
        if (const auto position = head->getPosition())
        {
            result.playing = position->getIsPlaying();
            if (const auto samples = position->getTimeInSamples())
            {
                result.samplePosition = *samples;
                result.hasPosition = true;
            }
        }
    }
    return result;
}

bool PlenwickAudioProcessor::runAirFramesStage (juce::AudioBuffer<float>& chunk, const HostPosition& position,
                                                bool bypassed)
{
    using F = AirFramesParam;
    const auto& frames = blockParameters.airParamPointers.framesHumanize;

    const bool active = blockParameters.airOn() && !bypassed;
    const bool monitor = active && frames.on (F::airFrMonitor);
    const float monitorGainDb = (float) frames.rounded (F::airFrMonGain) * 10.0f;

    airFrames.processBlock (chunk, position.samplePosition, position.playing, position.hasPosition,
                            frames.value (F::airFrComb) / 100.0f, frames.value (F::airFrBuzz) / 100.0f, monitor,
                            monitorGainDb, active);
    return monitor;
}

// The VIBE presets, the Analog EQ knobs and the per-band parameters (with the band-processor
// window's pending edits) as this block's targets; the band Qs are published for the editor.
// Unless something they are made from moved since the last block, they are that block's.
ResolvedBandTargets PlenwickAudioProcessor::resolveBandTargets()
{
    // The count and the listener's current presets are read before anything they guard, so a
    // change that lands while the targets are made shows as a change in the next block.
    const auto changes = parameterChanges.count();
    const int currentVibe = currentVibePreset.load (std::memory_order_acquire);
    const int currentAeq = currentAeqPreset.load (std::memory_order_acquire);

    auto& memo = resolutionMemo;
    const bool previewing = previewingBandEdits();
    if (memo.valid && !previewing && memo.parameterChanges == changes && memo.currentVibe == currentVibe
        && memo.currentAeq == currentAeq && macroMemoryMatchesMemo())
        return memo.targets;

    // The memory is copied before the targets are made: what the resolution itself stores there
    // then shows as a change once, and the block after that settles.
    memo.valid = !previewing && copyMacroMemoryIntoMemo();
    memo.parameterChanges = changes;
    memo.currentVibe = currentVibe;
    memo.currentAeq = currentAeq;
    memo.targets = resolveBandTargetsAfresh (currentVibe, currentAeq);
    return memo.targets;
}

ResolvedBandTargets PlenwickAudioProcessor::resolveBandTargetsAfresh (int currentVibe, int currentAeq)
{
    // The listener's current presets were read before the controls, so a switch that completes
    // while they are read cannot make the old preset's values look like the new preset's.
    const auto controls = readMacroControls();

    const auto& a = directParamPointersA;
    const auto& b = directParamPointersB;
    const auto& c = directParamPointersC;
    const DirectBandParameters direct{ a.directEq,    a.directEqMid, a.directEqSide, b.directComp, b.directHaas,
                                       b.directHaasL, b.directHaasR, c.directWide,   c.directRev,  c.directTran,
                                       c.directSat,   c.directFill,  c.directQ,      a.directScTgt };

    const auto targets = ::resolveBandTargets (
        controls, currentVibe, currentAeq, { vibePresets, vibePresetAmounts, vibeAmountsLock, currentVibePreset },
        { aeqPresets, aeqPresetKnobRows, aeqPresetsLock, aeqKnobSweeps.sweeping, aeqSweepLock, currentAeqPreset },
        direct, bprocPendingEdits, currentBandFrequencies(), aeqBandQDelta);

    for (size_t band = 0; band < bandQ.size(); ++band)
        bandQ[band].store (targets.q[band], std::memory_order_relaxed);
    return targets;
}

bool PlenwickAudioProcessor::previewingBandEdits() const noexcept
{
    for (int kind = 0; kind < BprocPendingEdits::numKinds; ++kind)
        if (bprocPendingEdits.getDirtyMask (kind) != 0)
            return true;
    return false;
}

namespace
{
template <typename Value>
bool sameRange (const std::vector<Value>& a, const std::vector<Value>& b) noexcept
{
    static_assert (std::is_trivially_copyable_v<Value>);
    return a.size() == b.size() && (a.empty() || std::memcmp (a.data(), b.data(), a.size() * sizeof (Value)) == 0);
}

// Copies without allocating: false when the sizes differ.
template <typename Value>
bool copyRange (const std::vector<Value>& from, std::vector<Value>& to) noexcept
{
    if (from.size() != to.size())
        return false;
    std::copy (from.begin(), from.end(), to.begin());
    return true;
}
} // namespace

// The preset memories under the locks the resolution takes, in its order.
bool PlenwickAudioProcessor::macroMemoryMatchesMemo() noexcept
{
    auto& memo = resolutionMemo;
    {
        const juce::ScopedLock lock (vibeAmountsLock);
        if (!sameRange (vibePresetAmounts, memo.vibeAmounts))
            return false;
    }
    const juce::ScopedLock presetsLock (aeqPresetsLock);
    const juce::ScopedLock sweepLock (aeqSweepLock);
    if (!sameRange (aeqPresetKnobRows, memo.aeqRows) || aeqKnobSweeps.sweeping != memo.sweeping
        || aeqPresets.size() != memo.aeqRevisions.size())
        return false;
    for (size_t p = 0; p < aeqPresets.size(); ++p)
        if (aeqPresets[p].revision != memo.aeqRevisions[p])
            return false;
    return true;
}

bool PlenwickAudioProcessor::copyMacroMemoryIntoMemo() noexcept
{
    auto& memo = resolutionMemo;
    if (!memo.sized)
        return false;
    {
        const juce::ScopedLock lock (vibeAmountsLock);
        if (!copyRange (vibePresetAmounts, memo.vibeAmounts))
            return false;
    }
    const juce::ScopedLock presetsLock (aeqPresetsLock);
    const juce::ScopedLock sweepLock (aeqSweepLock);
    if (!copyRange (aeqPresetKnobRows, memo.aeqRows) || aeqPresets.size() != memo.aeqRevisions.size())
        return false;
    memo.sweeping = aeqKnobSweeps.sweeping;
    for (size_t p = 0; p < aeqPresets.size(); ++p)
        memo.aeqRevisions[p] = aeqPresets[p].revision;
    return true;
}

// Message thread, while no block runs: the memories' sizes are fixed once the presets are read.
void PlenwickAudioProcessor::sizeResolutionMemo()
{
    auto& memo = resolutionMemo;
    {
        const juce::ScopedLock lock (vibeAmountsLock);
        memo.vibeAmounts.assign (vibePresetAmounts.size(), 0.0f);
    }
    const juce::ScopedLock presetsLock (aeqPresetsLock);
    memo.aeqRows.assign (aeqPresetKnobRows.size(), {});
    memo.aeqRevisions.assign (aeqPresets.size(), 0);
    memo.valid = false;
    memo.sized = true;
}

// The targets reach the band banks in every block, bypassed or not, so a bypassed band processor
// comes back with the current settings; targets equal to the ones the banks hold are not handed
// over again.
namespace
{
// Bit for bit, so a NaN or a -0 counts as a change too.
template <typename Value>
bool sameBits (const Value& a, const Value& b) noexcept
{
    static_assert (std::is_trivially_copyable_v<Value>);
    return std::memcmp (&a, &b, sizeof (Value)) == 0;
}

bool sameGlobals (const BandProcessorGlobals& a, const BandProcessorGlobals& b) noexcept
{
    // A field added to the globals must be compared here too, or a change of it alone would
    // never reach the banks: the size stands for the field list this comparison knows.
    static_assert (sizeof (BandProcessorGlobals) == 148, "compare every field of BandProcessorGlobals");
    return a.eqModel == b.eqModel && sameBits (a.detectorQ, b.detectorQ) && sameBits (a.targetQ, b.targetQ)
           && sameBits (a.fillReleaseS, b.fillReleaseS) && a.fillDrive == b.fillDrive
           && sameBits (a.reverbTimeS, b.reverbTimeS) && sameBits (a.satCrossoverHz, b.satCrossoverHz)
           && sameBits (a.kickThresholdDb, b.kickThresholdDb) && sameBits (a.kickDetectFreqHz, b.kickDetectFreqHz)
           && sameBits (a.kickLoCutHz, b.kickLoCutHz) && a.haasPump == b.haasPump
           && sameBits (a.haasPumpReleaseMs, b.haasPumpReleaseMs);
}
} // namespace

void PlenwickAudioProcessor::applyBandProcessorSettings (const ResolvedBandTargets& targets)
{
    const auto globals = readBandProcessorGlobals();
    auto& applied = appliedBandSettings;
    if (applied.valid && sameBits (applied.targets, targets) && sameGlobals (applied.globals, globals))
        return;

    bandProcessorStage().applySettings (targets, globals);
    applied.targets = targets;
    applied.globals = globals;
    applied.valid = true;
}

// Measured with the output in stage 20, both sides' filters running side by side.
void PlenwickAudioProcessor::measureInputLoudness (const juce::AudioBuffer<float>& chunk)
{
    volMatchMeter.holdInput (chunk);
}

void PlenwickAudioProcessor::detectInputKicks (const juce::AudioBuffer<float>& chunk, const KickSettings& kick)
{
    inputKickDetector.setParameters (kick.thresholdDb, kick.detectFreqHz, kick.loCutHz);

    const int risingEdges = inputKickDetector.countRisingEdges (chunk.getArrayOfReadPointers(), chunk.getNumChannels(),
                                                                chunk.getNumSamples());
    if (risingEdges > 0)
        kickCounter.fetch_add (risingEdges, std::memory_order_relaxed);
}

void PlenwickAudioProcessor::runBypassedSpectralStage (juce::AudioBuffer<float>& chunk)
{
    punchCompPair.reset();
    punchComp.reset();
    vibeSpectral.processBypassed (chunk);
}

void PlenwickAudioProcessor::captureAutoGainInput (const juce::AudioBuffer<float>& chunk)
{
    autoGain.setEnabled (blockParameters.on (BlockParam::autoGainEnabled));
    autoGain.captureInput (chunk);
}

void PlenwickAudioProcessor::processBandProcessorAudio (juce::AudioBuffer<float>& chunk)
{
    bandProcessorStage().processAudio (chunk);
}

void PlenwickAudioProcessor::pushScopeSamples (const juce::AudioBuffer<float>& chunk) { scopeRing.push (chunk); }

void PlenwickAudioProcessor::runSpectralStage (juce::AudioBuffer<float>& chunk)
{
    vibeSpectral.process (chunk, blockParameters.value (BlockParam::vibeAmount));
}

void PlenwickAudioProcessor::applyAutoGain (juce::AudioBuffer<float>& chunk) { autoGain.process (chunk); }

void PlenwickAudioProcessor::applyTiltVolumeAndSub (juce::AudioBuffer<float>& chunk)
{
    tiltVolume.setTiltDb (blockParameters.value (BlockParam::postTiltDb));
    tiltVolume.setVolumeDb (blockParameters.value (BlockParam::postVolumeDb));
    tiltVolume.process (chunk);
    subEnhancer.process (chunk, blockParameters.value (BlockParam::subAmount));
}

void PlenwickAudioProcessor::runMaximizer (juce::AudioBuffer<float>& chunk)
{
    maximizer.setSettings (makeMaximizerSettings (blockParameters));
    maximizer.process (chunk);
}

void PlenwickAudioProcessor::compensateLatency (juce::AudioBuffer<float>& chunk, int activeLatency)
{
    latencyCompensator.process (chunk, activeLatency);
}

void PlenwickAudioProcessor::applyVolumeMatch (juce::AudioBuffer<float>& chunk, bool bypassed)
{
    volMatchMeter.processOutput (chunk, blockParameters.on (BlockParam::volMatch), bypassed);
}

void PlenwickAudioProcessor::applyOutputMonitor (juce::AudioBuffer<float>& chunk)
{
    const int mode = monitorMode.load (std::memory_order_relaxed);
    if (mode == MonitorMode::STEREO || chunk.getNumChannels() < 2)
        return;

    auto* left = chunk.getWritePointer (0);
    auto* right = chunk.getWritePointer (1);
    const int n = chunk.getNumSamples();

    switch (mode)
    {
        case MonitorMode::MID:
            for (int i = 0; i < n; ++i)
                left[i] = right[i] = (left[i] + right[i]) * 0.5f;
            break;
        case MonitorMode::SIDE:
            for (int i = 0; i < n; ++i)
                left[i] = right[i] = (left[i] - right[i]) * 0.5f;
            break;
        case MonitorMode::SWAP:
            for (int i = 0; i < n; ++i)
                std::swap (left[i], right[i]);
            break;
        default: break;
    }
}

void PlenwickAudioProcessor::writeBandSnapshot (const ResolvedBandTargets& targets)
{
    const auto& compGains = bandComp.getGainsDb();
    const juce::ScopedLock lock (bandSnapshotLock);

    auto& s = uiBandSnapshot;
    s.eqDb = targets.eqDb;
    s.compTargetDb = targets.compTargetDb;
    s.haas = targets.haas;
    s.haasDelayLMs = targets.haasDelayLMs;
    s.haasDelayRMs = targets.haasDelayRMs;
    s.rev = targets.rev;
    s.tran = targets.tran;
    s.sat = targets.sat;
    s.fill = targets.fill;
    for (size_t b = 0; b < s.wideDelta.size(); ++b)
    {
        s.wideDelta[b] = targets.wide[b] - 1.0f;
        s.compGainDb[b] = compGains[b];
    }
}
