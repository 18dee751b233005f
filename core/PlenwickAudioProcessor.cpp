/*
 * Builds the processor from its preset and match-profile libraries, wires the macro listener and
 * caches raw parameter pointers so the block loop can read controls without lookups by ID.
 * Construction runs in a fixed order: the lists are filled, applyMacroStartup writes the starting
 * amounts and knobs, and only then are the six listeners attached, so those startup writes reach
 * no listener. The read helpers turn the cached atomics into MacroControls, band centres and
 * BandProcessorGlobals, falling back to defaults where a pointer is null. The rest guards
 * preparation against unusable rates and block sizes, hands the resolved bands to the band
 * processor, and exports a recipe that includes any running knob sweeps.
 */
#include "core/PlenwickAudioProcessor.h"

#include "bproc/SendToBproc.h"
#include "core/RecipeExport.h"
#include "modules/match/MatchProfileBuilds.h"
#include "params/ParameterLayout.h"
#include "platform/Platform.h"
#include "shared/ParameterIds.h"

#include <cmath>

namespace
{
// The six parameters whose changes keep the VIBE and Analog EQ macros consistent.
const char* const listenedParameterIds[] = { "presetIndex", "stackedMode",    "autoMode",
                                             "vibeAmount",  "aeqPresetIndex", "autoGainEnabled" };

bool pointerIsOn (const std::atomic<float>* p) noexcept
{
    // A null pointer reads as off, and the raw value must exceed 0.5 to count as on, so 0.5 itself
    // is off and 0.54 is on.
    return p != nullptr && p->load (std::memory_order_relaxed) > 0.5f;
}

float pointerValue (const std::atomic<float>* p, float fallback) noexcept
{
    // Returns the caller's fallback only when the parameter pointer is null; relaxed loads are
    // enough because each value is read on its own.
    return p != nullptr ? p->load (std::memory_order_relaxed) : fallback;
}

// A choice read as its index without a lookup: the raw value rounded to the nearest integer; -1
// when missing.
int nearestChoice (const std::atomic<float>* p) noexcept
{
    // In the default rounding mode a halfway value goes to the even integer, so 2.5 gives 2 and
    // 2.6 gives 3.
    return p != nullptr ? (int) std::nearbyint (p->load (std::memory_order_relaxed)) : -1;
}
} // namespace

PlenwickAudioProcessor::Libraries PlenwickAudioProcessor::loadLibraries()
{
    // Each library is loaded once here, and the single result feeds both the parameter layout and
    // the processor's own lists.
    return { loadVibePresets(), loadAeqPresets(), loadMatchProfiles() };
}

juce::AudioProcessorValueTreeState::ParameterLayout PlenwickAudioProcessor::layoutFor (const Libraries& libraries)
{
    juce::StringArray vibe, aeq, match;
    // The choice lists keep library order, so choice index i names library entry i; exportRecipe
    // and the macro code rely on that to map an index straight to a preset.
    for (const auto& preset : libraries.vibePresets)
        vibe.add (preset.name);
    for (const auto& preset : libraries.aeqPresets)
        aeq.add (preset.name);
    for (const auto& profile : libraries.matchProfiles)
        match.add (profile.name);
    return createParameterLayout (vibe, aeq, match);
}

PlenwickAudioProcessor::PlenwickAudioProcessor()
    : PlenwickAudioProcessor (loadLibraries())
{
}

// The libraries are read once and feed both the parameter layout's choice lists and the
// processor's own lists, so the two agree entry for entry.
PlenwickAudioProcessor::PlenwickAudioProcessor (Libraries libraries)
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    , apvts (*this, nullptr, "PARAMETERS", layoutFor (libraries))
{
    // Paired with instanceGone in the destructor, so the count of live instances stays balanced.
    MatchProfileBuilds::instanceMade();
    surpriseRandom.setSeedRandomly();

    vibePresets = std::move (libraries.vibePresets);
    // One stored VIBE amount per preset, all starting at 0.
    vibePresetAmounts.assign (vibePresets.size(), 0.0f);
    aeqPresets = std::move (libraries.aeqPresets);
    matchProfiles = std::move (libraries.matchProfiles);
    // One row of knob values per Analog EQ preset, every knob starting at 0.
    aeqPresetKnobRows.assign (aeqPresets.size(), std::array<float, aeqKnobCount>{});

    // Must run after the lists above are filled, because it reads the amounts and knob rows, and
    // before any listener is attached so its writes trigger no reaction.
    applyMacroStartup();

    // Attaches the first four ids: presetIndex, stackedMode, autoMode and vibeAmount.
    for (int i = 0; i < 4; ++i)
        apvts.addParameterListener (listenedParameterIds[i], this);

    for (int k = 0; k < aeqKnobCount; ++k)
    {
        // The shift and Q pointers are cached before the last two listeners go on, so an Analog EQ
        // preset reaction never meets them unset.
        aeqParamPointers.shift[(size_t) k] = rawParameter (numbered ("aeqShift", k));
        aeqParamPointers.q[(size_t) k] = rawParameter (numbered ("aeqQ", k));
    }

    apvts.addParameterListener (listenedParameterIds[4], this);
    apvts.addParameterListener (listenedParameterIds[5], this);

    cacheParameterPointers();
    // 33 ms gives roughly thirty timer ticks a second.
    startTimer (33);
}

PlenwickAudioProcessor::~PlenwickAudioProcessor()
{
    // The timer is stopped first so no tick runs against members that are being torn down.
    stopTimer();
    if (bandWindowLink != nullptr)
        bandWindowLink->closeWindows(); // they outlive the editor and hold the model
    referenceJob.reset();
    // The last instance stops the editor's profile builds while the plug-in's code is still loaded.
    MatchProfileBuilds::instanceGone();

    // Removes all six ids, including the two attached separately in the constructor.
    for (auto* id : listenedParameterIds)
        apvts.removeParameterListener (id, this);
}

// The tree returns null for an unknown ID, and every caller routes the result through helpers that
// treat null as off or as the fallback.
std::atomic<float>* PlenwickAudioProcessor::rawParameter (const juce::String& parameterID) const
{
    return apvts.getRawParameterValue (parameterID);
}

bool PlenwickAudioProcessor::isOn (const juce::String& parameterID) const noexcept
{
    // This form looks the parameter up on each call; the pointer overloads below avoid the lookup
    // and suit the audio thread.
    return pointerIsOn (rawParameter (parameterID));
}

float PlenwickAudioProcessor::rawValue (const juce::String& parameterID, float fallback) const noexcept
{
    return pointerValue (rawParameter (parameterID), fallback);
}

bool PlenwickAudioProcessor::isOn (const std::atomic<float>* value) noexcept { return pointerIsOn (value); }

float PlenwickAudioProcessor::rawValue (const std::atomic<float>* value, float fallback) noexcept
{
    return pointerValue (value, fallback);
}

void PlenwickAudioProcessor::setParameterFromProcessor (const juce::String& parameterID, float value)
{
    ::setParameterNotifyingHost (apvts, parameterID, value);
}

juce::String PlenwickAudioProcessor::saveVibePreset (juce::String& message, const juce::String& name)
{
    // The per-band Q values are copied out of their atomics before the preset is saved.
    BandQValues q{};
    for (size_t b = 0; b < q.size(); ++b)
        q[b] = bandQ[b].load();
    return ::saveVibePreset (getUiBandSnapshot(), q, message, name);
}

juce::String PlenwickAudioProcessor::createAeqPreset (juce::String& message, const juce::String& name)
{
    return ::createAeqPreset (message, name);
}

juce::String PlenwickAudioProcessor::captureBprocToAeqKnob (juce::String& message, int knob, bool plus6)
{
    // Capture edits the Analog EQ preset list, so the list is passed together with the lock that
    // guards it.
    return ::captureBprocToAeqKnob (apvts, aeqPresets, aeqPresetsLock, message, knob, plus6);
}

juce::String PlenwickAudioProcessor::deleteAeqKnobStep (juce::String& message, int knob, bool plus6)
{
    return ::deleteAeqKnobStep (apvts, aeqPresets, aeqPresetsLock, message, knob, plus6);
}

void PlenwickAudioProcessor::flattenBproc() { ::flattenBproc (apvts); }

void PlenwickAudioProcessor::resetVibeAndAeq()
{
    ::resetVibeAndAeq (apvts, { vibePresetAmounts, vibeAmountsLock, aeqPresetKnobRows, aeqPresetsLock });
}

// Fills every band's pointers in one pass; the bproc scalars are taken only on the first band, so
// they are cached exactly once.
void PlenwickAudioProcessor::cacheParameterPointers()
{
    for (int b = 0; b < numGridBands; ++b)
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

        // Each band's Q starts at 1.2 whenever the pointers are cached.
        bandQ[i].store (1.2f);
    }

    // The chain order is set and the block parameters resolved only after every pointer above
    // exists.
    setChainOrder (defaultChainOrder());
    blockParameters.resolve (apvts);
    cacheResolutionParamPointers();
}

void PlenwickAudioProcessor::cacheResolutionParamPointers()
{
    auto& m = resolutionParamPointers;
    m.aeqPresetIndex = rawParameter ("aeqPresetIndex");
    m.eqModel = rawParameter ("eqModel");
    m.bandShiftLow = rawParameter ("bandShiftLow");
    m.bandShiftHigh = rawParameter ("bandShiftHigh");
}

MacroControls PlenwickAudioProcessor::readMacroControls() const noexcept
{
    const auto& m = macroParamPointers;
    MacroControls c;
    // The VIBE amount comes from the resolved block parameters, while the other controls come from
    // the raw atomics; a missing knob, shift or Q reads as 0.
    c.vibeAmount = blockParameters.value (BlockParam::vibeAmount);
    c.vibePreset = nearestChoice (m.presetIndex);
    c.stacked = pointerIsOn (m.stackedMode);
    c.aeqPreset = nearestChoice (resolutionParamPointers.aeqPresetIndex);
    for (size_t k = 0; k < c.knobs.size(); ++k)
    {
        c.knobs[k] = pointerValue (m.aeqKnob[k], 0.0f);
        c.shifts[k] = pointerValue (aeqParamPointers.shift[k], 0.0f);
        c.qAmounts[k] = pointerValue (aeqParamPointers.q[k], 0.0f);
    }
    return c;
}

// The band centres from the cached pointers (the ID form of computeBandFrequencies allocates).
BandFrequencies PlenwickAudioProcessor::currentBandFrequencies() const noexcept
{
    return computeBandFrequencies (pointerValue (resolutionParamPointers.bandShiftLow, 0.0f),
                                   pointerValue (resolutionParamPointers.bandShiftHigh, 0.0f),
                                   directParamPointersA.directFreqShift);
}

BandProcessorGlobals PlenwickAudioProcessor::readBandProcessorGlobals() const noexcept
{
    const auto& s = bprocScalarPointers;
    const auto kick = readKickSettings (blockParameters);

    BandProcessorGlobals g;
    // A missing model pointer gives -1, which is clamped to model 0.
    g.eqModel = std::max (0, nearestChoice (resolutionParamPointers.eqModel));
    // Each scalar falls back to the value BandProcessorGlobals already holds, so a missing
    // parameter leaves that default unchanged.
    g.detectorQ = pointerValue (s.scDetQ, g.detectorQ);
    g.targetQ = pointerValue (s.scTgtQ, g.targetQ);
    g.fillReleaseS = pointerValue (s.fillRelease, g.fillReleaseS);
    g.fillDrive = pointerIsOn (s.fillDrive);
    g.reverbTimeS = pointerValue (s.revTime, g.reverbTimeS);
    g.satCrossoverHz = pointerValue (s.satXover, g.satCrossoverHz);
    g.kickThresholdDb = kick.thresholdDb;
    g.kickDetectFreqHz = kick.detectFreqHz;
    g.kickLoCutHz = kick.loCutHz;
    for (size_t b = 0; b < g.haasPump.size(); ++b)
    {
        g.haasPump[b] = pointerIsOn (directParamPointersB.directHaasPump[b]);
        // A band with no pump-release parameter uses 150 ms.
        g.haasPumpReleaseMs[b] = pointerValue (directParamPointersB.directHaasPumpRel[b], 150.0f);
    }
    return g;
}

BandProcessorStage PlenwickAudioProcessor::bandProcessorStage() noexcept
{
    // Gathers the per-band stage members and their running flags into one BandProcessorStage
    // value.
    return { bandEq,         bandEqMid,          bandEqSide,      bandComp,         bandWide,
             bandHaasPump,   bandReverbSend,     bandTransient,   bandSaturation,   bandFill,
             midSideScratch, midSideEqWasActive, lastFillRelease, bandEqWasRunning, bandWideWasRunning };
}

//==============================================================================
const juce::String PlenwickAudioProcessor::getName() const { return "Orvel Brask"; }
// No tail is reported, and there is only one program, which cannot be changed or renamed.
double PlenwickAudioProcessor::getTailLengthSeconds() const { return 0.0; }
bool PlenwickAudioProcessor::acceptsMidi() const { return false; }
bool PlenwickAudioProcessor::producesMidi() const { return false; }
bool PlenwickAudioProcessor::isMidiEffect() const { return false; }
bool PlenwickAudioProcessor::hasEditor() const { return true; }
int PlenwickAudioProcessor::getNumPrograms() { return 1; }
int PlenwickAudioProcessor::getCurrentProgram() { return 0; }
void PlenwickAudioProcessor::setCurrentProgram (int) {}
// The framework publishes a program list even for one program, and a listed program needs a name.
const juce::String PlenwickAudioProcessor::getProgramName (int index)
{
    // Only index 0 gets a name; any other index returns an empty string.
    return index == 0 ? getName() : juce::String();
}
void PlenwickAudioProcessor::changeProgramName (int, const juce::String&) {}

// Our own switch is the host's bypass, so hosts show one; it runs the same path either way.
juce::AudioProcessorParameter* PlenwickAudioProcessor::getBypassParameter() const { return bypassParameter; }

// Accepts mono or stereo output, and the input must match it: stereo in with stereo out passes,
// mono in with stereo out is rejected.
bool PlenwickAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto out = layouts.getMainOutputChannelSet();
    if (out != juce::AudioChannelSet::mono() && out != juce::AudioChannelSet::stereo())
        return false;

    return layouts.getMainInputChannelSet() == out;
}

//==============================================================================
void PlenwickAudioProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    // A rate that is not a positive finite number cannot size anything, and one far outside what
    // audio hardware runs at would size buffers by the gigabyte or filters past their limits:
    // keep the preparation the instance has (or prepare for 48 kHz the first time), rather than
    // hang, throw or run out of memory.
    constexpr double lowestRate = 8000.0, highestRate = 768000.0;
    // Both comparisons fail for NaN, so NaN is unusable; 44100 passes, while 0 or 1e9 fail.
    const bool rateIsUsable = sampleRate >= lowestRate && sampleRate <= highestRate; // false for NaN
    // After a first good preparation, an unusable rate changes nothing and the existing buffers
    // stay.
    if (!rateIsUsable && hasBeenPrepared)
        return;

    // A block size of 0 (or less) still needs a usable chunk length for the block loop, and an
    // absurd one must not try to allocate gigabytes: longer host blocks are split anyway.
    constexpr int fallbackBlockSize = 512, largestBlockSize = 1 << 16;
    // For example, 0 gives 512, 100000 gives 65536, and 256 stays 256.
    const int maximumBlock = samplesPerBlock > 0 ? std::min (samplesPerBlock, largestBlockSize) : fallbackBlockSize;

    // Only the first preparation can reach this with an unusable rate, and it then sizes
    // everything for 48 kHz.
    prepareMembers (rateIsUsable ? sampleRate : 48000.0, maximumBlock);
    preparedBlockSize = maximumBlock;
    // Both transition flags restart as false, so the next block is not treated as leaving a
    // bypassed or monitored state.
    previousBlockBypassed = previousBlockMonitored = false;
    hasBeenPrepared = true;
}

//==============================================================================
void PlenwickAudioProcessor::sendToBproc()
{
    // The bands of the last block, taken before anything is reset.
    const auto snapshot = getUiBandSnapshot();
    // The band Q values are copied into the map that goes out with the snapshot.
    BandMap q{};
    for (size_t b = 0; b < q.size(); ++b)
        q[b] = bandQ[b].load();

    {
        // Every knob sweep stops and surprise mode turns off under the sweep lock, as
        // setSurpriseMode does, so a reader holding that lock sees both change together.
        const juce::ScopedLock lock (aeqSweepLock);
        aeqKnobSweeps.sweeping.fill (false);
        surpriseMode.exchange (false);
    }

    // The VIBE and Analog EQ reset runs before the resolved bands are written to the parameters,
    // while the snapshot taken above still holds the values from before the reset.
    resetVibeAndAeq();
    writeResolvedBandsToParameters (apvts, snapshot, q);
}

juce::String PlenwickAudioProcessor::exportRecipe()
{
    RecipeContents contents;
    contents.exportedAt = juce::Time::getCurrentTime();
    contents.parameters = recipeParameterValues (*this);

    // An index out of range, including -1 for a missing pointer, leaves the preset name empty.
    const int vibe = nearestChoice (macroParamPointers.presetIndex);
    if (juce::isPositiveAndBelow (vibe, (int) vibePresets.size()))
        contents.vibePresetName = vibePresets[(size_t) vibe].name;

    const int aeq = nearestChoice (resolutionParamPointers.aeqPresetIndex);
    const bool aeqSelected = juce::isPositiveAndBelow (aeq, (int) aeqPresets.size());
    if (aeqSelected)
        contents.aeqPresetName = aeqPresets[(size_t) aeq].name;

    contents.bandFrequenciesHz = currentBandFrequencies();

    {
        // The controls are read before the sweep lock is taken, so the shifts and Q amounts used
        // below need no lock of their own.
        const auto controls = readMacroControls();
        const juce::ScopedLock lock (aeqSweepLock);
        for (int k = 0; k < aeqKnobCount; ++k)
        {
            const auto i = (size_t) k;
            if (!aeqKnobSweeps.sweeping[i])
                continue;

            RecipeSweep sweep;
            sweep.knob = k;
            sweep.halfPeriodSeconds = aeqKnobSweeps.halfPeriodSeconds[i];
            sweep.amplitude = aeqKnobSweeps.amplitude[i];
            sweep.phaseSeconds = aeqKnobSweeps.phaseSeconds[i];
            // Unit effects are computed only when an Analog EQ preset is selected; otherwise the
            // sweep is exported without them.
            if (aeqSelected)
            {
                // Knob steps are replaced only by capture and delete, on this same thread, so
                // they hold still without the presets lock (never taken inside the sweep lock).
                const auto& steps = aeqPresets[(size_t) aeq].knobs;
                // The effect of moving knob k one unit up and one unit down, given the current
                // shifts and Q amounts.
                sweep.plusUnit = knobUnitEffect (steps, k, 1.0f, controls.shifts, controls.qAmounts);
                sweep.minusUnit = knobUnitEffect (steps, k, -1.0f, controls.shifts, controls.qAmounts);
            }
            contents.sweeps.push_back (std::move (sweep));
        }
        contents.surpriseModeOn = surpriseMode.load();
    }

    contents.bands = getUiBandSnapshot();
    for (size_t b = 0; b < contents.bandQ.size(); ++b)
        contents.bandQ[b] = bandQ[b].load();

    // The recipe file goes to the platform's documents folder, and whatever writeRecipeFile
    // returns is passed back to the caller.
    return writeRecipeFile (recipeDocument (contents), platform::documentsFolder(), juce::Time::getCurrentTime());
}

UiBandSnapshot PlenwickAudioProcessor::getUiBandSnapshot() const
{
    // Returns a copy taken under the snapshot lock, so the caller never reads the live snapshot
    // while it is being replaced.
    const juce::ScopedLock lock (bandSnapshotLock);
    return uiBandSnapshot;
}

// The plug-in entry point: each call creates a new instance, and the caller owns the returned
// object.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new PlenwickAudioProcessor(); }
