#include "core/PlenwickAudioProcessor.h"

#include "editor/PlenwickAudioProcessorEditor.h"
#include "params/ParameterLayout.h"

#include <cmath>

namespace
{
// The six parameters whose changes keep the VIBE and Analog EQ macros consistent.
const char* const listenedParameterIds[] = { "presetIndex", "stackedMode",    "autoMode",
                                             "vibeAmount",  "aeqPresetIndex", "autoGainEnabled" };

// The AIR module's IDs in the order of its settings record; 27 of the 32 slots are used.
const char* const airModuleIds[] = { "airEnabled",    "airCutFreq",    "airCutDepth",   "airCutQ",      "airCascade",
                                     "airAdaptDepth", "airAdaptQ",     "airBandSolo",   "airMonitor",   "airFill",
                                     "airBoost",      "airSafeGap",    "airGloss",      "airTransient", "airWidth",
                                     "airFillQ",      "airExciter",    "airSoloFill",   "airHr",        "airHrPreset",
                                     "airHrAmount",   "airShelfFreq",  "airShelfDepth", "airShimFreq",  "airShimDepth",
                                     "airSmoothFreq", "airRemovedSolo" };

const char* const airDeRingerDeExciterIds[] = {
    "airDrOn",      "airDrAmount",  "airDrThresh",   "airDrLow",     "airDrHigh",   "airDrStation", "airDrMaxCut",
    "airDrContour", "airDrAir",     "airDrAirWidth", "airDrDenoise", "airDrCymbal", "airDrMetal",   "airDrGlue",
    "airDrNeutral", "airDrResynth", "airDrDelta",    "airDrMs",      "airDrHd",     "airDrHq",      "airDxOn",
    "airDxAmount",  "airDxBreath",  "airDxDensity",  "airDxXover",   "airDxMaxCut", "airDxRelease", "airDxTransient",
    "airDxSideHf",  "airDxExpand",  "airDxDelta",    "airDxMs"
};

// Slot order of the AIR frames and humanize pointers.
const char* const airFramesHumanizeIds[] = { "airFrComb",   "airFrBuzz",       "airFrMonitor", "airFrMonGain",
                                             "airHumanize", "airHumanizeMode", "airDrMakeup" };

juce::String numbered (const char* prefix, int index) { return juce::String (prefix) + juce::String (index); }

bool pointerIsOn (const std::atomic<float>* p) noexcept
{
    return p != nullptr && p->load (std::memory_order_relaxed) > 0.5f;
}

float pointerValue (const std::atomic<float>* p, float fallback) noexcept
{
    return p != nullptr ? p->load (std::memory_order_relaxed) : fallback;
}
} // namespace

PlenwickAudioProcessor::PlenwickAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    , apvts (*this, nullptr, "PARAMETERS", createParameterLayout())
    , referencePool (1)
{
    surpriseRandom.setSeedRandomly();

    // The preset and profile libraries come with the tone-macro and MATCH work; until then
    // the lists stay empty, which matches the layout's "(no presets)" choice lists.
    vibePresetAmounts.assign (vibePresets.size(), 0.0f);
    aeqPresetKnobRows.assign (aeqPresets.size(), std::array<float, 12>{});

    applyMacroStartup();

    for (int i = 0; i < 4; ++i)
        apvts.addParameterListener (listenedParameterIds[i], this);

    for (int k = 0; k < 12; ++k)
    {
        aeqParamPointers.shift[(size_t) k] = rawParameter (numbered ("aeqShift", k));
        aeqParamPointers.q[(size_t) k] = rawParameter (numbered ("aeqQ", k));
    }

    apvts.addParameterListener (listenedParameterIds[4], this);
    apvts.addParameterListener (listenedParameterIds[5], this);

    cacheParameterPointers();
    startTimer (33);
}

PlenwickAudioProcessor::~PlenwickAudioProcessor()
{
    stopTimer();
    referencePool.removeAllJobs (true, 20000);

    for (auto* id : listenedParameterIds)
        apvts.removeParameterListener (id, this);
}

std::atomic<float>* PlenwickAudioProcessor::rawParameter (const juce::String& parameterID) const
{
    return apvts.getRawParameterValue (parameterID);
}

bool PlenwickAudioProcessor::isOn (const juce::String& parameterID) const noexcept
{
    return pointerIsOn (rawParameter (parameterID));
}

float PlenwickAudioProcessor::rawValue (const juce::String& parameterID, float fallback) const noexcept
{
    return pointerValue (rawParameter (parameterID), fallback);
}

void PlenwickAudioProcessor::setParameterFromProcessor (const juce::String& parameterID, float value)
{
    if (auto* param = apvts.getParameter (parameterID))
    {
        const auto& range = param->getNormalisableRange();
        param->setValueNotifyingHost (range.convertTo0to1 (range.snapToLegalValue (value)));
    }
}

void PlenwickAudioProcessor::applyMacroStartup()
{
    const juce::ScopedValueSetter<bool> echo (echoingParameter, true);

    // Stacked mode restores the current VIBE preset's own amount (and, in auto mode, the
    // automatic amounts); both need the VIBE library, which is still empty here.
    if (isOn ("stackedMode"))
    {
        const int preset = (int) rawValue ("presetIndex", 0.0f);
        if (juce::isPositiveAndBelow (preset, (int) vibePresetAmounts.size()))
            setParameterFromProcessor ("vibeAmount", vibePresetAmounts[(size_t) preset]);
    }

    // The knobs always follow the stored row of the current Analog EQ preset; with no row
    // stored yet that is the middle of each knob.
    const int aeq = (int) rawValue ("aeqPresetIndex", 0.0f);
    std::array<float, 12> row{};
    if (juce::isPositiveAndBelow (aeq, (int) aeqPresetKnobRows.size()))
        row = aeqPresetKnobRows[(size_t) aeq];

    for (int k = 0; k < 12; ++k)
        setParameterFromProcessor (numbered ("aeqKnob", k), row[(size_t) k]);
}

void PlenwickAudioProcessor::cacheParameterPointers()
{
    for (int b = 0; b < 21; ++b)
    {
        const auto i = (size_t) b;
        directParamPointersA.directEq[i] = rawParameter (numbered ("directEq", b));
        directParamPointersA.directEqMid[i] = rawParameter (numbered ("directEqMid", b));
        directParamPointersA.directEqSide[i] = rawParameter (numbered ("directEqSide", b));
        directParamPointersB.directComp[i] = rawParameter (numbered ("directComp", b));
        directParamPointersB.directHaas[i] = rawParameter (numbered ("directHaas", b));
        directParamPointersB.directHaasL[i] = rawParameter (numbered ("directHaasL", b));
        directParamPointersB.directHaasR[i] = rawParameter (numbered ("directHaasR", b));
        directParamPointersB.directHaasPump[i] = rawParameter (numbered ("directHaasPump", b));
        directParamPointersB.directHaasPumpRel[i] = rawParameter (numbered ("directHaasPumpRel", b));
        directParamPointersC.directWide[i] = rawParameter (numbered ("directWide", b));
        directParamPointersC.directRev[i] = rawParameter (numbered ("directRev", b));
        directParamPointersC.directTran[i] = rawParameter (numbered ("directTran", b));
        directParamPointersC.directSat[i] = rawParameter (numbered ("directSat", b));
        directParamPointersC.directFill[i] = rawParameter (numbered ("directFill", b));
        directParamPointersC.directQ[i] = rawParameter (numbered ("directQ", b));
        directParamPointersA.directFreqShift[i] = rawParameter (numbered ("directFreqShift", b));
        directParamPointersA.directScTgt[i] = rawParameter (numbered ("directScTgt", b));

        if (b == 0)
        {
            bprocScalarPointers.scDetQ = rawParameter ("bprocScDetQ");
            bprocScalarPointers.scTgtQ = rawParameter ("bprocScTgtQ");
            bprocScalarPointers.fillRelease = rawParameter ("bprocFillRelease");
            bprocScalarPointers.fillDrive = rawParameter ("bprocFillDrive");
            bprocScalarPointers.revTime = rawParameter ("bprocRevTime");
            bprocScalarPointers.satXover = rawParameter ("bprocSatXover");
        }

        bandQ[i].store (1.2f);
    }

    setChainOrder (defaultChainOrder());

    auto& mm = msMbParamPointers;
    for (int k = 0; k < 5; ++k)
    {
        const auto i = (size_t) k;
        mm.msTarget[i] = rawParameter (numbered ("msTarget", k));
        mm.msLearned[i] = rawParameter (numbered ("msLearned", k));
        mm.msPump[i] = rawParameter (numbered ("msPump", k));
        mm.msPumpRelease[i] = rawParameter (numbered ("msPumpRelease", k));
        mm.msSolo[i] = rawParameter (numbered ("msSolo", k));
        mm.msBypass[i] = rawParameter (numbered ("msBypass", k));
    }
    for (int k = 0; k < 4; ++k)
        mm.msXover[(size_t) k] = rawParameter (numbered ("msXover", k));

    for (size_t i = 0; i < std::size (airModuleIds); ++i)
        airParamPointers.module[i] = rawParameter (airModuleIds[i]);
    for (size_t i = 0; i < std::size (airFramesHumanizeIds); ++i)
        airParamPointers.framesHumanize[i] = rawParameter (airFramesHumanizeIds[i]);
    for (size_t i = 0; i < std::size (airDeRingerDeExciterIds); ++i)
        airParamPointers.deRingerDeExciter[i] = rawParameter (airDeRingerDeExciterIds[i]);

    for (int k = 0; k < 5; ++k)
        mm.msVerb[(size_t) k] = rawParameter (numbered ("msVerb", k));

    for (int k = 0; k < 5; ++k)
    {
        const auto i = (size_t) k;
        mm.mbTarget[i] = rawParameter (numbered ("mbTarget", k));
        mm.mbRange[i] = rawParameter (numbered ("mbRange", k));
        mm.mbUp[i] = rawParameter (numbered ("mbUp", k));
        mm.mbSolo[i] = rawParameter (numbered ("mbSolo", k));
        mm.mbBypass[i] = rawParameter (numbered ("mbBypass", k));
    }
    for (int k = 0; k < 4; ++k)
        mm.mbXover[(size_t) k] = rawParameter (numbered ("mbXover", k));

    for (int k = 0; k < 7; ++k)
    {
        const auto i = (size_t) k;
        resParamPointers.resOn[i] = rawParameter (numbered ("resOn", k));
        resParamPointers.resFreq[i] = rawParameter (numbered ("resFreq", k));
        resParamPointers.resGain[i] = rawParameter (numbered ("resGain", k));
        resParamPointers.resQ[i] = rawParameter (numbered ("resQ", k));
    }

    blockParams.bypass = rawParameter ("bypass");
    blockParams.vibeAmount = rawParameter ("vibeAmount");
    blockParams.tgEnabled = rawParameter ("tgEnabled");
    blockParams.scLimit = rawParameter ("scLimit");
    blockParams.maxEnabled = rawParameter ("maxEnabled");
    blockParams.maxMode = rawParameter ("maxMode");
    blockParams.maxMbMode = rawParameter ("maxMbMode");
    blockParams.maxMultiband = rawParameter ("maxMultiband");
    blockParams.maxDirt = rawParameter ("maxDirt");
}

//==============================================================================
const juce::String PlenwickAudioProcessor::getName() const { return "Orvel Brask"; }
double PlenwickAudioProcessor::getTailLengthSeconds() const { return 0.0; }
bool PlenwickAudioProcessor::acceptsMidi() const { return false; }
bool PlenwickAudioProcessor::producesMidi() const { return false; }
bool PlenwickAudioProcessor::isMidiEffect() const { return false; }
juce::AudioProcessorEditor* PlenwickAudioProcessor::createEditor() { return new PlenwickAudioProcessorEditor (*this); }
bool PlenwickAudioProcessor::hasEditor() const { return true; }
int PlenwickAudioProcessor::getNumPrograms() { return 1; }
int PlenwickAudioProcessor::getCurrentProgram() { return 0; }
void PlenwickAudioProcessor::setCurrentProgram (int) {}
const juce::String PlenwickAudioProcessor::getProgramName (int) { return {}; }
void PlenwickAudioProcessor::changeProgramName (int, const juce::String&) {}

bool PlenwickAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto out = layouts.getMainOutputChannelSet();
    if (out != juce::AudioChannelSet::mono() && out != juce::AudioChannelSet::stereo())
        return false;

    return layouts.getMainInputChannelSet() == out;
}

//==============================================================================
int PlenwickAudioProcessor::computeReportedLatency() const noexcept
{
    // Every stage counted at its largest: the AIR spectral term at HD (4096), the FIR path on.
    return vibeSpectral.getFrameSize() + transStft.getLatencySamples() + transLimiter.getLookahead()
           + maximizer.getFirLength() / 2 + 20 + std::max (maximizer.getLimiterLookahead(), maximizer.getOwnLookahead())
           + maximizer.getBandLimiterLookahead() + airRepair.getAlignmentDelay() + 4096;
}

int PlenwickAudioProcessor::computeActiveLatency (bool bypassed) const noexcept
{
    int latency = vibeSpectral.getFrameSize();
    if (bypassed)
        return latency;

    if (pointerIsOn (blockParams.tgEnabled))
    {
        latency += transStft.getLatencySamples();
        if (pointerIsOn (blockParams.scLimit))
            latency += transLimiter.getLookahead();
    }

    if (pointerIsOn (blockParams.maxEnabled))
    {
        const auto& max = maximizer.getSettings();
        if (max.dirtOn)
            latency += maximizer.getFirLength() / 2 + 20;

        latency += max.punch ? maximizer.getLimiterLookahead() : maximizer.getOwnLookahead();

        if (max.multibandPunch && max.multiband > 0.0f)
            latency += maximizer.getBandLimiterLookahead();
    }

    const auto& air = airRepair.getSettings();
    if (air.enabled)
        latency += airRepair.getAlignmentDelay() + (air.deringer.hd ? 4096 : 2048);

    return latency;
}

void PlenwickAudioProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    const auto fs = sampleRate;
    const auto block = (juce::uint32) juce::jmax (0, samplesPerBlock);
    const auto channels = (juce::uint32) juce::jmax (1, getTotalNumOutputChannels());
    const juce::dsp::ProcessSpec spec{ fs, block, channels };
    const juce::dsp::ProcessSpec monoSpec{ fs, block, 1 };

    bandEq.prepare (spec);
    bandEq.setNonlinearityEnabled (true);
    bandEqMid.prepare (monoSpec);
    bandEqSide.prepare (monoSpec);

    if (midSideScratch.getNumChannels() != 2 || midSideScratch.getNumSamples() != (int) block)
        midSideScratch.setSize (2, (int) block);
    midSideEqWasActive = false;

    bandComp.prepare (spec);
    bandWide.prepare (spec);
    bandHaasPump.prepare (spec);
    bandReverbSend.prepare (spec);
    bandTransient.prepare (spec);
    bandSaturation.prepare (spec);
    bandFill.prepare (spec);
    punchFilter.prepare (spec);
    reverseVerb.prepare (spec);
    punchCompPair.prepare (spec);
    punchComp.prepare (spec);
    resonanceCutter.prepare (spec);
    matchEqMain.prepare (spec);
    matchEqSide.prepare (spec);
    glueComp.prepare (spec);
    tapeStage.prepare (spec);
    crusher.prepare (fs, (int) channels);
    multibandComp.prepare (spec);
    transStft.prepare (fs, (int) channels);
    transLimiter.prepare (fs);
    glueReverb.prepare (spec);
    msBalance.prepare (spec);
    airRepair.prepare (spec);
    airFrames.prepare (fs);
    sweepEngine.prepare (fs, (int) channels);
    vibeSpectral.prepare (fs);
    maximizer.prepare (fs, (int) block);

    const int latency = computeReportedLatency();
    latencyCompensator.prepare (fs, latency);
    setLatencySamples (latency);

    volMatchMeter.prepare (fs, (int) block);
    inputKickDetector.prepare (fs);
    nyComp.prepare (spec);
    deEsser.prepare (spec);
    tiltVolume.prepare (fs, (int) channels);
    subEnhancer.prepare (fs);
    subResetDone = false;
    autoGain.prepare (spec);
    autoGain.setUseKWeighting (true);
}

void PlenwickAudioProcessor::releaseResources()
{
    bandEq.reset();
    bandEqMid.reset();
    bandEqSide.reset();
    bandComp.reset();
    bandWide.reset();
    bandHaasPump.reset();
    bandReverbSend.reset();
    bandTransient.reset();
    bandSaturation.reset();
    bandFill.reset();
    punchFilter.reset();
    reverseVerb.reset();
    punchCompPair.reset();
    punchComp.reset();
    resonanceCutter.reset();
    matchEqMain.reset();
    matchEqSide.reset();
    glueComp.reset();
    tapeStage.reset();
    crusher.reset();
    multibandComp.reset();
    transStft.reset();
    transLimiter.reset();
    glueReverb.reset();
    msBalance.reset();
    airRepair.reset();
    sweepEngine.reset();
    vibeSpectral.reset();
    maximizer.reset();
    volMatchMeter.reset();
    nyComp.reset();
    deEsser.reset();
    tiltVolume.reset();
    subEnhancer.reset();
    autoGain.reset();
}

//==============================================================================
void PlenwickAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    for (int ch = getTotalNumInputChannels(); ch < getTotalNumOutputChannels(); ++ch)
        buffer.clear (ch, 0, buffer.getNumSamples());

    // AIR frames: always records the input for the timeline lock; in monitor mode the block
    // carries only what the correction removes and nothing else runs.
    {
        std::int64_t hostPosition = -1;
        bool playing = true, hasPosition = false;

        if (auto* head = getPlayHead())
        {
            if (const auto position = head->getPosition())
            {
                playing = position->getIsPlaying();
                if (const auto samples = position->getTimeInSamples())
                {
                    hostPosition = *samples;
                    hasPosition = true;
                }
            }
        }

        const auto& frames = airParamPointers.framesHumanize;
        const bool active = pointerIsOn (airParamPointers.module[0]) && !pointerIsOn (blockParams.bypass);
        const bool monitor = active && pointerIsOn (frames[2]);
        const float monitorGainDb = (float) juce::roundToInt (pointerValue (frames[3], 2.0f)) * 10.0f;

        airFrames.processBlock (buffer, hostPosition, playing, hasPosition, pointerValue (frames[0], 0.0f) / 100.0f,
                                pointerValue (frames[1], 0.0f) / 100.0f, monitor, monitorGainDb, active);
        if (monitor)
            return;
    }

    const bool bypassed = pointerIsOn (blockParams.bypass);

    if (bypassed)
    {
        punchCompPair.reset();
        punchComp.reset();
        vibeSpectral.process (buffer, 0.0f);
    }
    else
    {
        vibeSpectral.process (buffer, pointerValue (blockParams.vibeAmount, 0.0f));

        // The stages that add latency run here until the full chain is in place, so that
        // the delay a host sees is the real one from the start.
        TransSettings trans = transStft.getSettings();
        trans.enabled = pointerIsOn (blockParams.tgEnabled);
        transStft.setSettings (trans);
        transStft.process (buffer);

        if (trans.enabled && pointerIsOn (blockParams.scLimit) && buffer.getNumChannels() > 0)
        {
            auto* left = buffer.getWritePointer (0);
            auto* right = buffer.getNumChannels() > 1 ? buffer.getWritePointer (1) : nullptr;
            for (int i = 0; i < buffer.getNumSamples(); ++i)
            {
                float outL = 0.0f, outR = 0.0f;
                transLimiter.processSample (left[i], right != nullptr ? right[i] : left[i], outL, outR);
                left[i] = outL;
                if (right != nullptr)
                    right[i] = outR;
            }
        }

        AirSettings air = airRepair.getSettings();
        air.enabled = pointerIsOn (airParamPointers.module[0]);
        air.deringer.hd = pointerIsOn (airParamPointers.deRingerDeExciter[18]);
        airRepair.setSettings (air);
        airRepair.process (buffer);

        MaximizerSettings max = maximizer.getSettings();
        max.enabled = pointerIsOn (blockParams.maxEnabled);
        max.punch = pointerValue (blockParams.maxMode, 0.0f) < 0.5f;
        max.multibandPunch = pointerIsOn (blockParams.maxMbMode);
        max.multiband = pointerValue (blockParams.maxMultiband, 0.0f) * 0.01f;
        const float dirt = pointerValue (blockParams.maxDirt, -0.5f);
        max.dirtOn = dirt >= 0.0f;
        max.dirt = -std::max (dirt, 0.0f);
        maximizer.setSettings (max);
        maximizer.process (buffer);
    }

    latencyCompensator.process (buffer, computeActiveLatency (bypassed));

    const int mode = monitorMode.load (std::memory_order_relaxed);
    if (mode != 0 && buffer.getNumChannels() >= 2)
    {
        auto* l = buffer.getWritePointer (0);
        auto* r = buffer.getWritePointer (1);
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const float a = l[i], b = r[i];
            if (mode == 1)
                l[i] = r[i] = (a + b) * 0.5f;
            else if (mode == 2)
                l[i] = r[i] = (a - b) * 0.5f;
            else if (mode == 3)
                std::swap (l[i], r[i]);
        }
    }
}

// The host's own bypass switch: the dry signal still goes through the compensation delay,
// so switching it never moves the audio in time against the reported latency.
void PlenwickAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    for (int ch = getTotalNumInputChannels(); ch < getTotalNumOutputChannels(); ++ch)
        buffer.clear (ch, 0, buffer.getNumSamples());

    latencyCompensator.process (buffer, 0);
}

//==============================================================================
void PlenwickAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    if (auto xml = apvts.copyState().createXml())
        copyXmlToBinary (*xml, destData);
}

void PlenwickAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0)
        return;

    if (auto xml = getXmlFromBinary (data, sizeInBytes))
    {
        if (xml->hasTagName (apvts.state.getType()))
        {
            const juce::ScopedValueSetter<bool> loading (loadingState, true);
            apvts.replaceState (juce::ValueTree::fromXml (*xml));
        }
    }
}

void PlenwickAudioProcessor::parameterChanged (const juce::String&, float)
{
    if (loadingState || echoingParameter)
        return;
}

void PlenwickAudioProcessor::timerCallback() {}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new PlenwickAudioProcessor(); }
