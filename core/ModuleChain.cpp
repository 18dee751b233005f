// The 13-slot module chain: each slot's module gets its per-block settings from the parameters
// and processes the block in place. Every module of the order runs in every block; its enable
// switch travels in its settings, and a module is cleared only when a switch changes, by the
// stage table's switch column before the chain runs (core/ProcessorStages.cpp). A module that
// is off, already holds an off record and measures nothing costs no more than reading its switch:
// its record is built again in the block it is switched on. M/S skips its block while it is off
// and nothing measures with it.

#include "core/PlenwickAudioProcessor.h"

#include <algorithm>

namespace
{
template <typename Module>
void setTransport (Module& module, const SyncInfo& sync) noexcept
{
    module.setTransport (sync.isPlaying, sync.hasPpqPosition, sync.ppqPosition, sync.bpm, sync.timeSigNumerator,
                         sync.timeSigDenominator);
}
} // namespace

SyncInfo PlenwickAudioProcessor::readSyncInfo() const
{
    SyncInfo info;
    auto* head = getPlayHead();
    if (head == nullptr)
        return info;

    const auto position = head->getPosition();
    if (!position)
        return info;

    info.isPlaying = position->getIsPlaying();
    if (const auto ppq = position->getPpqPosition())
    {
        info.ppqPosition = *ppq;
        info.hasPpqPosition = true;
    }
    if (const auto bpm = position->getBpm())
        info.bpm = *bpm;
    if (const auto signature = position->getTimeSignature())
    {
        info.timeSigNumerator = signature->numerator;
        info.timeSigDenominator = signature->denominator;
    }

    // A piece of a split host block starts later than the block the host described.
    if (info.isPlaying && info.hasPpqPosition && chunkOffsetSamples > 0 && getSampleRate() > 0.0)
        info.ppqPosition += (double) chunkOffsetSamples / getSampleRate() * info.bpm / 60.0;
    return info;
}

void PlenwickAudioProcessor::runModuleChain (juce::AudioBuffer<float>& chunk, const KickSettings& kick)
{
    // One read of the whole order, so a block never runs a mixture of an old and a new one.
    const auto order = chainOrderSlots.get();

    for (const int module : order)
    {
        switch (module)
        {
            case chainMatch: runMatch (chunk); break;
            case chainReso: runReso (chunk); break;
            case chainMulti: runMulti (chunk); break;
            case chainTrans: runTrans (chunk); break;
            case chainVerb: runVerb (chunk); break;
            case chainNy: runNy (chunk); break;
            case chainGlue: runGlue (chunk); break;
            case chainCrush: runCrush (chunk); break;
            case chainMs: runMs (chunk, kick); break;
            case chainComp: runComp (chunk); break;
            case chainReverse: runReverse (chunk, kick); break;
            case chainAir: runAir (chunk); break;
            case chainSweep: runSweep (chunk); break;
            default: break; // not a module number: the slot does nothing
        }
    }
}

void PlenwickAudioProcessor::runMatch (juce::AudioBuffer<float>& chunk)
{
    const bool on = blockParameters.on (BlockParam::matchEnabled);
    // Mid/Side needs two channels and a profile with a side curve (any but NOISE).
    const bool midSide = blockParameters.on (BlockParam::matchMs) && chunk.getNumChannels() >= 2
                         && blockParameters.value (BlockParam::matchProfile) > 0.5f;

    if (midSide != matchMidSideWasOn)
    {
        matchEqMain.reset();
        matchEqSide.reset();
        matchMidSideWasOn = midSide;
    }

    matchEqMain.setEnabled (on);
    matchEqSide.setEnabled (on && midSide);

    const float amount = blockParameters.value (BlockParam::matchAmount) / 100.0f;
    std::array<float, MatchEq::maxBands> mainGains{}, sideGains{};
    for (size_t b = 0; b < mainGains.size(); ++b)
    {
        mainGains[b] = matchBandGains.mainDb[b].load (std::memory_order_relaxed) * amount;
        sideGains[b] = matchBandGains.sideDb[b].load (std::memory_order_relaxed) * amount;
    }
    matchEqMain.setBandGains (mainGains, matchBandGains.thirdOctave.load (std::memory_order_acquire) != 0);
    matchEqSide.setBandGains (sideGains, false);

    if (!(on && midSide))
    {
        matchEqMain.process (chunk);
        return;
    }

    auto* left = chunk.getWritePointer (0);
    auto* right = chunk.getWritePointer (1);
    const int n = chunk.getNumSamples();

    for (int i = 0; i < n; ++i)
    {
        const float mid = (left[i] + right[i]) * 0.5f;
        const float side = (left[i] - right[i]) * 0.5f;
        left[i] = mid;
        right[i] = side;
    }

    matchEqMain.process (&left, 1, n);
    matchEqSide.process (&right, 1, n);

    for (int i = 0; i < n; ++i)
    {
        const float mid = left[i], side = right[i];
        left[i] = mid + side;
        right[i] = mid - side;
    }
}

void PlenwickAudioProcessor::runReso (juce::AudioBuffer<float>& chunk)
{
    const auto& res = blockParameters.resParamPointers;
    const bool on = blockParameters.on (BlockParam::resEnabled);
    resonanceCutter.setEnabled (on);
    resonanceCutter.setDepth (blockParameters.value (BlockParam::resDepth) / 100.0f);
    resonanceCutter.setDynamic (blockParameters.on (BlockParam::resDynamic));
    for (size_t c = 0; c < 7; ++c)
        resonanceCutter.setCut ((int) c, res.resOn.on (c), res.resFreq.value (c), res.resGain.value (c),
                                res.resQ.value (c));
    resonanceCutter.process (chunk);
}

void PlenwickAudioProcessor::runMulti (juce::AudioBuffer<float>& chunk)
{
    const bool learning = resonanceLearning();
    if (blockParameters.on (BlockParam::mbEnabled) || multibandComp.getSettings().enabled || learning)
        multibandComp.setSettings (makeMultiSettings (blockParameters));
    multibandComp.process (chunk, learning);
}

void PlenwickAudioProcessor::runTrans (juce::AudioBuffer<float>& chunk)
{
    if (!blockParameters.on (BlockParam::tgEnabled) && !transLimiterRan && !transStft.getSettings().enabled)
        return;

    const auto settings = makeTransSettings (blockParameters);
    transStft.setSettings (settings);
    transStft.process (chunk);

    const bool limit = settings.enabled && blockParameters.on (BlockParam::scLimit);
    transLimiterRan = limit;
    if (!limit || chunk.getNumChannels() < 1)
        return;

    transLimiter.setCeilingDb (blockParameters.value (BlockParam::scCeiling));

    // A mono block feeds its one channel as both sides and keeps the left result.
    auto* left = chunk.getWritePointer (0);
    auto* right = chunk.getNumChannels() > 1 ? chunk.getWritePointer (1) : nullptr;
    float deepest = 0.0f;
    for (int i = 0; i < chunk.getNumSamples(); ++i)
    {
        float outL = 0.0f, outR = 0.0f;
        transLimiter.processSample (left[i], right != nullptr ? right[i] : left[i], outL, outR);
        left[i] = outL;
        if (right != nullptr)
            right[i] = outR;
        deepest = std::min (deepest, transLimiter.getGainChangeDb());
    }

    if (deepest < transLimiterMinGain.load (std::memory_order_relaxed))
        transLimiterMinGain.exchange (deepest);
}

void PlenwickAudioProcessor::runVerb (juce::AudioBuffer<float>& chunk)
{
    if (blockParameters.on (BlockParam::gvEnabled) || glueReverb.getSettings().enabled)
        glueReverb.setSettings (makeGlueReverbSettings (blockParameters));
    setTransport (glueReverb, readSyncInfo());
    glueReverb.process (chunk);
}

void PlenwickAudioProcessor::runNy (juce::AudioBuffer<float>& chunk)
{
    const bool learning = resonanceLearning();
    if (blockParameters.on (BlockParam::nyEnabled) || nyComp.getSettings().enabled || learning)
        nyComp.setSettings (makeNyCompSettings (blockParameters));
    nyComp.process (chunk, learning);
}

void PlenwickAudioProcessor::runGlue (juce::AudioBuffer<float>& chunk)
{
    // Its record follows the parameters even while it is off.
    glueComp.setSettings (makeGlueSettings (blockParameters));
    glueComp.process (chunk, resonanceLearning());
}

void PlenwickAudioProcessor::runCrush (juce::AudioBuffer<float>& chunk)
{
    crusher.setParams (getCrushSettings());
    crusher.process (chunk);
}

void PlenwickAudioProcessor::runMs (juce::AudioBuffer<float>& chunk, const KickSettings& kick)
{
    // Its band analysis feeds only the M/S page's meters and LEARN, so it runs while they use it;
    // switched off with neither of them, M/S costs no more than reading its switch.
    msBalance.setAnalysisOnDemand (true);
    const bool learning = resonanceLearning();
    if (!blockParameters.on (BlockParam::msEnabled) && msBalance.idleWhileOff (learning))
    {
        msBalance.skipWhileOff (chunk);
        return;
    }

    const auto settings = makeMsBalanceSettings (blockParameters, kick);
    setTransport (msBalance, readSyncInfo());
    msBalance.setSettings (settings);
    msBalance.process (chunk, learning);
}

void PlenwickAudioProcessor::runComp (juce::AudioBuffer<float>& chunk)
{
    if (!blockParameters.on (BlockParam::punchCompEnabled) && !punchComp.getSettings().enabled)
    {
        punchComp.process (chunk); // drops its meter
        return;
    }

    punchComp.setSettings (makePunchCompSettings (blockParameters));
    punchComp.process (chunk);
}

void PlenwickAudioProcessor::runReverse (juce::AudioBuffer<float>& chunk, const KickSettings& kick)
{
    const auto& p = blockParameters;
    reverseVerb.setEnabled (p.on (BlockParam::revVerbEnabled));
    reverseVerb.setKickSettings (kick.thresholdDb, kick.detectFreqHz, kick.loCutHz);
    reverseVerb.setTempo (p.value (BlockParam::revVerbBpm));
    reverseVerb.setLengthBeats (p.value (BlockParam::revVerbLength));
    reverseVerb.setCurve (std::max (p.value (BlockParam::revVerbCurve), 0.05f));
    reverseVerb.setDecaySeconds (p.value (BlockParam::revVerbDecaySec));
    reverseVerb.setLowPassHz (p.value (BlockParam::revVerbLpfHz));
    reverseVerb.setHighPassHz (p.value (BlockParam::revVerbHpfHz));
    reverseVerb.setWet (p.value (BlockParam::revVerbWetPct) / 100.0f);
    reverseVerb.setSolo (p.on (BlockParam::revVerbSolo));
    reverseVerb.setNonRealtime (isNonRealtime());
    reverseVerb.process (chunk);
}

void PlenwickAudioProcessor::runAir (juce::AudioBuffer<float>& chunk)
{
    // Switched off, AIR reads only its switch: the rest of its settings go unused, and it holds
    // the default settings from the block it was switched off in.
    const bool enabled = blockParameters.airOn();

    // The display spectrum is updated only while the AIR page reads it.
    airRepair.setDisplayOnDemand (true);
    if (enabled)
        airRepair.setSettings (makeAirSettings (blockParameters));
    else if (airRepair.getSettings().enabled)
        airRepair.setSettings (AirSettings{});
    airRepair.process (juce::dsp::AudioBlock<float> (chunk));
}

void PlenwickAudioProcessor::runSweep (juce::AudioBuffer<float>& chunk)
{
    // Off, the sweep still keeps its clock, for which it needs only the transport; switched on
    // again it keeps that clock and clears only what its lines held (its settings say so).
    if (blockParameters.on (BlockParam::sweepEnabled) || sweepEngine.getSettings().enabled)
        sweepEngine.setSettings (makeSweepSettings (blockParameters));
    setTransport (sweepEngine, readSyncInfo());
    sweepEngine.process (chunk);
}
