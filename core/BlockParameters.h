/*
 * Four X-macro lists of parameter IDs expand twice: here into enums whose enumerators are the IDs,
 * and in the matching source into string arrays in the same order, so an enumerator's value is its
 * ID's index. ParameterPointers holds one raw-value pointer per enumerator of such an enum, and
 * NumberedPointers holds one per index of a prefix-plus-number family. BlockParameters owns all of
 * them. resolve fills every pointer from the value tree state, and allResolved reports any empty
 * lookup. holdSwitches and releaseSwitches bracket the part of a block in which every block switch
 * and AIR's switch read as they did at the hold.
 */
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bitset>
#include <cmath>

// Every parameter the block loop, the module chain and the maximizer read, resolved to its
// raw atomic value once at construction, so that the audio thread never looks an ID up (an ID
// lookup builds a string, which allocates). Each enumerator below is named after its
// parameter ID; the ID lists are generated from the same lines, so they cannot drift apart.

// clang-format off: one ID per line under a comment naming its prefix
#define ORVEL_BLOCK_PARAMETERS(X)                                                                                      \
    /* bypass: the whole plug-in */                                                                                    \
    X (bypass)                                                                                                         \
    /* kick: kick detection */                                                                                         \
    X (kickThreshDb)                                                                                                   \
    X (kickDetectFreqHz)                                                                                               \
    X (kickDetectLoCutHz)                                                                                              \
    /* autoGain, vibe, postTilt, postVolume, sub, volMatch: the block's own stages */                                  \
    X (autoGainEnabled)                                                                                                \
    X (vibeAmount)                                                                                                     \
    X (postTiltDb)                                                                                                     \
    X (postVolumeDb)                                                                                                   \
    X (subAmount)                                                                                                      \
    X (volMatch)                                                                                                       \
    /* match: MATCH */                                                                                                 \
    X (matchEnabled)                                                                                                   \
    X (matchMs)                                                                                                        \
    X (matchProfile)                                                                                                   \
    X (matchAmount)                                                                                                    \
    /* res: resonance cuts */                                                                                          \
    X (resEnabled)                                                                                                     \
    X (resDepth)                                                                                                       \
    X (resDynamic)                                                                                                     \
    /* mb: multiband compressor */                                                                                     \
    X (mbEnabled)                                                                                                      \
    X (mbRelease)                                                                                                      \
    X (mbMargin)                                                                                                       \
    X (mbRatio)                                                                                                        \
    X (mbAttack)                                                                                                       \
    /* tg, sc: TRANS */                                                                                                \
    X (tgEnabled)                                                                                                      \
    X (scCompUp)                                                                                                       \
    X (scTransient)                                                                                                    \
    X (scLimit)                                                                                                        \
    X (scCeiling)                                                                                                      \
    /* gv: glue reverb */                                                                                              \
    X (gvEnabled)                                                                                                      \
    X (gvMix)                                                                                                          \
    X (gvSize)                                                                                                         \
    X (gvDecay)                                                                                                        \
    X (gvDamp)                                                                                                         \
    X (gvLowCut)                                                                                                       \
    X (gvWidth)                                                                                                        \
    X (gvFlAmount)                                                                                                     \
    X (gvPhAmount)                                                                                                     \
    /* ny: NY compressor */                                                                                            \
    X (nyEnabled)                                                                                                      \
    X (nyThreshold)                                                                                                    \
    X (nyRatio)                                                                                                        \
    X (nyAttack)                                                                                                       \
    X (nyRelease)                                                                                                      \
    X (nyTargetGr)                                                                                                     \
    X (nyMix)                                                                                                          \
    X (nyLowCut)                                                                                                       \
    X (nyAir)                                                                                                          \
    /* glue: glue compressor */                                                                                        \
    X (glueEnabled)                                                                                                    \
    X (glueThreshold)                                                                                                  \
    X (glueRatio)                                                                                                      \
    X (glueAttack)                                                                                                     \
    X (glueRelease)                                                                                                    \
    X (glueAutoRelease)                                                                                                \
    X (glueScHpf)                                                                                                      \
    X (glueMakeup)                                                                                                     \
    X (glueMix)                                                                                                        \
    /* crush: crusher */                                                                                               \
    X (crushEnabled)                                                                                                   \
    X (crushHmOn)                                                                                                      \
    X (crushHiOn)                                                                                                      \
    X (crushSolo)                                                                                                      \
    X (crushHmDrive)                                                                                                   \
    X (crushHmLevel)                                                                                                   \
    X (crushHiDrive)                                                                                                   \
    X (crushHiLevel)                                                                                                   \
    /* ms: M/S balance */                                                                                              \
    X (msEnabled)                                                                                                      \
    X (msAmount)                                                                                                       \
    X (msMax)                                                                                                          \
    X (msPumpAttack)                                                                                                   \
    X (msWidthLimit)                                                                                                   \
    X (msVerbTime)                                                                                                     \
    X (msVerbSpread)                                                                                                   \
    X (msVerbFlAmount)                                                                                                 \
    X (msVerbPhAmount)                                                                                                 \
    /* punchComp, alpha: punch compressor */                                                                           \
    X (punchCompEnabled)                                                                                               \
    X (alphaThresh)                                                                                                    \
    X (alphaRatio)                                                                                                     \
    X (alphaAttack)                                                                                                    \
    X (alphaRelease)                                                                                                   \
    /* revVerb: reverse reverb */                                                                                      \
    X (revVerbEnabled)                                                                                                 \
    X (revVerbBpm)                                                                                                     \
    X (revVerbLength)                                                                                                  \
    X (revVerbCurve)                                                                                                   \
    X (revVerbDecaySec)                                                                                                \
    X (revVerbLpfHz)                                                                                                   \
    X (revVerbHpfHz)                                                                                                   \
    X (revVerbWetPct)                                                                                                  \
    X (revVerbSolo)                                                                                                    \
    /* sweep, phx: sweep */                                                                                            \
    X (sweepEnabled)                                                                                                   \
    X (phxFlOn)                                                                                                        \
    X (phxPhOn)                                                                                                        \
    X (phxFlMix)                                                                                                       \
    X (phxFlSweep)                                                                                                     \
    X (phxFlBars)                                                                                                      \
    X (phxPhMix)                                                                                                       \
    X (phxPhSweep)                                                                                                     \
    X (phxPhBars)                                                                                                      \
    /* max: maximizer */                                                                                               \
    X (maxEnabled)                                                                                                     \
    X (maxTarget)                                                                                                      \
    X (maxCeiling)                                                                                                     \
    X (maxRelease)                                                                                                     \
    X (maxMaxDrive)                                                                                                    \
    X (maxMultiband)                                                                                                   \
    X (maxMatch)                                                                                                       \
    X (maxMode)                                                                                                        \
    X (maxDirt)                                                                                                        \
    X (maxMbMode)

// The AIR module's IDs, in the order of its settings record.
#define ORVEL_AIR_MODULE_PARAMETERS(X)                                                                                 \
    /* air: AIR repair */                                                                                              \
    X (airEnabled)                                                                                                     \
    X (airCutFreq)                                                                                                     \
    X (airCutDepth)                                                                                                    \
    X (airCutQ)                                                                                                        \
    X (airCascade)                                                                                                     \
    X (airAdaptDepth)                                                                                                  \
    X (airAdaptQ)                                                                                                      \
    X (airBandSolo)                                                                                                    \
    X (airMonitor)                                                                                                     \
    X (airFill)                                                                                                        \
    X (airBoost)                                                                                                       \
    X (airSafeGap)                                                                                                     \
    X (airGloss)                                                                                                       \
    X (airTransient)                                                                                                   \
    X (airWidth)                                                                                                       \
    X (airFillQ)                                                                                                       \
    X (airExciter)                                                                                                     \
    X (airSoloFill)                                                                                                    \
    X (airHr)                                                                                                          \
    X (airHrPreset)                                                                                                    \
    X (airHrAmount)                                                                                                    \
    X (airShelfFreq)                                                                                                   \
    X (airShelfDepth)                                                                                                  \
    X (airShimFreq)                                                                                                    \
    X (airShimDepth)                                                                                                   \
    X (airSmoothFreq)                                                                                                  \
    X (airRemovedSolo)

// The AIR de-ringer and de-exciter IDs.
#define ORVEL_AIR_DERINGER_PARAMETERS(X)                                                                               \
    /* airDr: de-ringer */                                                                                             \
    X (airDrOn)                                                                                                        \
    X (airDrAmount)                                                                                                    \
    X (airDrThresh)                                                                                                    \
    X (airDrLow)                                                                                                       \
    X (airDrHigh)                                                                                                      \
    X (airDrStation)                                                                                                   \
    X (airDrMaxCut)                                                                                                    \
    X (airDrContour)                                                                                                   \
    X (airDrAir)                                                                                                       \
    X (airDrAirWidth)                                                                                                  \
    X (airDrDenoise)                                                                                                   \
    X (airDrCymbal)                                                                                                    \
    X (airDrMetal)                                                                                                     \
    X (airDrGlue)                                                                                                      \
    X (airDrNeutral)                                                                                                   \
    X (airDrResynth)                                                                                                   \
    X (airDrDelta)                                                                                                     \
    X (airDrMs)                                                                                                        \
    X (airDrHd)                                                                                                        \
    X (airDrHq)                                                                                                        \
    /* airDx: de-exciter */                                                                                            \
    X (airDxOn)                                                                                                        \
    X (airDxAmount)                                                                                                    \
    X (airDxBreath)                                                                                                    \
    X (airDxDensity)                                                                                                   \
    X (airDxXover)                                                                                                     \
    X (airDxMaxCut)                                                                                                    \
    X (airDxRelease)                                                                                                   \
    X (airDxTransient)                                                                                                 \
    X (airDxSideHf)                                                                                                    \
    X (airDxExpand)                                                                                                    \
    X (airDxDelta)                                                                                                     \
    X (airDxMs)

// The AIR frames and humanize IDs.
#define ORVEL_AIR_FRAMES_PARAMETERS(X)                                                                                 \
    /* airFr: AIR frames */                                                                                            \
    X (airFrComb)                                                                                                      \
    X (airFrBuzz)                                                                                                      \
    X (airFrMonitor)                                                                                                   \
    X (airFrMonGain)                                                                                                   \
    /* airHumanize, airDrMakeup: humanize */                                                                           \
    X (airHumanize)                                                                                                    \
    X (airHumanizeMode)                                                                                                \
    X (airDrMakeup)

// clang-format on

#define ORVEL_PARAMETER_ENUMERATOR(id) id,

// Each enumerator's value is the index of its ID in blockParameterIds. That value indexes both the
// pointer array in ParameterPointers and the held switch bits in BlockParameters.
enum class BlockParam
{
    // The expansion leaves a comma after the last ID, and count follows it. So count equals the
    // number of IDs, and adding an ID adds an enumerator and a string at the same position.
    ORVEL_BLOCK_PARAMETERS (ORVEL_PARAMETER_ENUMERATOR) count
};
// AIR module IDs. Its first entry, airEnabled, is the one switch outside the block list that
// holdSwitches captures.
enum class AirModuleParam
{
    // count here sizes the module family's pointer array and is the extent its string array must
    // have.
    ORVEL_AIR_MODULE_PARAMETERS (ORVEL_PARAMETER_ENUMERATOR) count
};
// De-ringer and de-exciter IDs share one enum and one pointer family, with the airDr entries
// before the airDx entries.
enum class AirDeringerParam
{
    // count is the total of both groups, the airDr entries and the airDx entries together.
    ORVEL_AIR_DERINGER_PARAMETERS (ORVEL_PARAMETER_ENUMERATOR) count
};
// The AIR frames stage in the block loop reads airFrComb and airFrBuzz divided by 100, and
// airFrMonitor as a switch. It reads airFrMonGain as a rounded index times 10 dB: a raw 2.4 rounds
// to 2 and gives 20 dB.
enum class AirFramesParam
{
    // count covers the frames and humanize entries together, including airDrMakeup, which sits in
    // this list rather than in the de-ringer list.
    ORVEL_AIR_FRAMES_PARAMETERS (ORVEL_PARAMETER_ENUMERATOR) count
};

#undef ORVEL_PARAMETER_ENUMERATOR

// Raw-value pointers indexed by one of the enums above; a null pointer reads as 0.
template <typename Id>
class ParameterPointers
{
public:
    // Taken from the enum's count, so it equals the number of IDs in the list. resolve's array
    // parameter has this exact extent, so a string list of another length fails to compile.
    static constexpr size_t size = (size_t) Id::count;

    // Each ID is looked up by name, and the names are built as strings, so this belongs away from
    // the audio thread. The lookup gives a null pointer when the layout lacks the ID, and that
    // pointer is stored as is.
    void resolve (juce::AudioProcessorValueTreeState& apvts, const char* const (&ids)[size])
    {
        // Entry i is paired with ids[i], so the enumerator order and the string order must match;
        // the shared list keeps them matched.
        for (size_t i = 0; i < size; ++i)
            pointers[i] = apvts.getRawParameterValue (ids[i]);
    }

    // Hands out the atomic itself for a caller that loads or passes it on. Unlike value, it
    // returns a null pointer unchanged for a missing ID.
    std::atomic<float>* pointer (Id id) const noexcept { return pointers[(size_t) id]; }

    // A relaxed load with no ordering against other parameters, so two values read in one block
    // may come from different host edits.
    float value (Id id) const noexcept
    {
        // A missing ID reads as 0. So on() is false and rounded() is 0 for it, instead of reading
        // through a null pointer.
        const auto* p = pointers[(size_t) id];
        return p != nullptr ? p->load (std::memory_order_relaxed) : 0.0f;
    }

    // A switch is on above 0.5.
    bool on (Id id) const noexcept { return value (id) > 0.5f; }

    // A choice index: the raw value rounded to the nearest integer, ties to even.
    int rounded (Id id) const noexcept { return (int) std::nearbyint (value (id)); }

    // Before resolve every entry is still null, so this is false. After resolve it is true only if
    // every listed ID was found.
    bool allResolved() const noexcept
    {
        return std::all_of (pointers.begin(), pointers.end(), [] (auto* p) { return p != nullptr; });
    }

private:
    // Value-initialised to nulls, so reads made before resolve return 0.
    std::array<std::atomic<float>*, size> pointers{};
};

// A numbered family (prefix + band number): value (band), on (band).
template <size_t N>
class NumberedPointers
{
public:
    // Looks up the prefix followed by the decimal index, from 0 to N-1. With the prefix msTarget
    // and N of 5, the IDs are msTarget0 to msTarget4. Each lookup builds strings, so this too runs
    // away from the audio thread.
    void resolve (juce::AudioProcessorValueTreeState& apvts, const char* prefix)
    {
        for (size_t i = 0; i < N; ++i)
            pointers[i] = apvts.getRawParameterValue (juce::String (prefix) + juce::String ((int) i));
    }

    // An index of N or more reads as 0, just like a missing ID, so a caller looping past the
    // family's size gets 0 rather than an out-of-range read.
    float value (size_t index) const noexcept
    {
        const auto* p = index < N ? pointers[index] : nullptr;
        return p != nullptr ? p->load (std::memory_order_relaxed) : 0.0f;
    }

    // Uses the same 0.5 threshold as ParameterPointers::on. holdSwitches does not capture numbered
    // families, so these switches read live even while the block switches are held.
    bool on (size_t index) const noexcept { return value (index) > 0.5f; }

    // False if any index's ID was missing from the layout.
    bool allResolved() const noexcept
    {
        return std::all_of (pointers.begin(), pointers.end(), [] (auto* p) { return p != nullptr; });
    }

private:
    // Starts as nulls, so every value reads 0 until resolve runs.
    std::array<std::atomic<float>*, N> pointers{};
};

// The M/S and multiband families.
struct MsMbParamPointers
{
    // Six families of five entries each, indexed 0 to 4.
    NumberedPointers<5> msTarget, msLearned, msPump, msPumpRelease, msSolo, msBypass;
    // Four entries, one fewer than the five-entry M/S families, indexed 0 to 3.
    NumberedPointers<4> msXover;
    // Five entries like the other M/S families, though resolve looks these up after the AIR
    // families.
    NumberedPointers<5> msVerb;
    // Five entries per family, the same count as the M/S band families.
    NumberedPointers<5> mbTarget, mbRange, mbUp, mbSolo, mbBypass;
    // Four entries, one fewer than the multiband families beside it.
    NumberedPointers<4> mbXover;
};

// The seven resonance cuts.
struct ResParamPointers
{
    // Each family has seven entries, with IDs such as resOn0 to resOn6. A band's switch is read
    // with on(index) and its settings with value(index).
    NumberedPointers<7> resOn, resFreq, resGain, resQ;
};

// The AIR families.
struct AirParamPointers
{
    // Indexed by AirModuleParam and filled from airModuleIds. airOn() reads airEnabled from here
    // when the switches are not held.
    ParameterPointers<AirModuleParam> module;
    // Indexed by AirDeringerParam and filled from airDeringerIds, with both the airDr and airDx
    // entries in one array.
    ParameterPointers<AirDeringerParam> deRingerDeExciter;
    // Indexed by AirFramesParam. The block loop's AIR frames stage reads its switch, gain and
    // amounts from here.
    ParameterPointers<AirFramesParam> framesHumanize;
};

// All the cached pointers the audio thread reads outside the band processor.
class BlockParameters
{
public:
    // Resolves the M/S families, the AIR families, then the multiband and resonance families,
    // then the block's own parameters.
    void resolve (juce::AudioProcessorValueTreeState& apvts);

    // Never held: only on() and airOn() consult the stored bits, so a value read during the hold
    // is live.
    float value (BlockParam id) const noexcept { return scalars.value (id); }
    // While held, returns the bit holdSwitches stored; otherwise returns the live switch. The
    // block loop reads bypass before the hold and volMatch after the release, so both come from
    // live values.
    bool on (BlockParam id) const noexcept { return switchesHeld ? heldOn.test ((size_t) id) : scalars.on (id); }
    // Live even during the hold. The nearest integer with ties to even under the default rounding
    // mode, so raw values of 1.5 and 2.5 both give 2.
    int rounded (BlockParam id) const noexcept { return scalars.rounded (id); }

    // AIR's own switch, which the stage table reads beside the block's switches.
    bool airOn() const noexcept
    {
        // Same rule as on(): the value captured by the last hold while switches are held, the live
        // switch otherwise.
        return switchesHeld ? heldAirOn : airParamPointers.module.on (AirModuleParam::airEnabled);
    }

    // The stage table clears a stage when it reads its switch turned on, and the stage reads the
    // switch again when it runs: another thread flipping it in between would run a stage that was
    // never cleared, replaying what it held. Held from the table's walk to the end of the chain,
    // every switch reads as the walk read it. Audio thread only.
    void holdSwitches() noexcept
    {
        // Stores on() for every enumerator, including those the block loop reads through value(),
        // such as vibeAmount. Those bits matter only to a caller of on(). Each bit is its own
        // relaxed load, so the set is not one atomic snapshot of all parameters.
        for (size_t i = 0; i < heldOn.size(); ++i)
            heldOn.set (i, scalars.on ((BlockParam) i));
        // AIR's switch belongs to the module family, outside scalars, so it is captured on its
        // own.
        heldAirOn = airParamPointers.module.on (AirModuleParam::airEnabled);
        // Only from here on do on() and airOn() return the stored values instead of live ones.
        switchesHeld = true;
    }
    // Returns to live reads. The stored bits stay but are ignored until the next hold overwrites
    // them. A bypassed chunk in the block loop calls neither this nor holdSwitches, so switches
    // stay live there.
    void releaseSwitches() noexcept { switchesHeld = false; }

    // True when every ID the block reads exists in the layout.
    bool allResolved() const noexcept;

    // Public, so a caller can call scalars.on() directly. That call skips the hold and reads the
    // live switch even between holdSwitches and releaseSwitches.
    ParameterPointers<BlockParam> scalars;
    // The M/S and multiband families. None of their switches are held.
    MsMbParamPointers msMbParamPointers;
    // The resonance families, read live at every call.
    ResParamPointers resParamPointers;
    // The three AIR families. Only airEnabled from the module family takes part in the hold.
    AirParamPointers airParamPointers;
    // Five entries with IDs maxBand0 to maxBand4, looked up last in resolve.
    NumberedPointers<5> maxBand;

private:
    // One bit per enumerator, indexed by the enumerator's value. Only holdSwitches writes these
    // bits.
    std::bitset<(size_t) BlockParam::count> heldOn;
    // AIR's switch as the last hold captured it. It matters only while switchesHeld is set.
    bool heldAirOn = false;
    // Starts false, so before the first hold every on() and airOn() reads live.
    bool switchesHeld = false;
};
