/*
 * Builds the ID string arrays from the same X-macro lists that the header turns into enums. It
 * then looks up every cached parameter pointer by name and checks that none came back null.
 */
#include "core/BlockParameters.h"

namespace
{
// Turns each list entry into a string followed by a comma, so each array below holds the IDs in
// enumerator order, one element per enumerator.
#define ORVEL_PARAMETER_ID(id) #id,
// The array's extent comes from the list. ParameterPointers::resolve takes an array of exactly its
// enum's count, so these arrays are accepted only because both come from one list.
const char* const blockParameterIds[] = { ORVEL_BLOCK_PARAMETERS (ORVEL_PARAMETER_ID) };
const char* const airModuleIds[] = { ORVEL_AIR_MODULE_PARAMETERS (ORVEL_PARAMETER_ID) };
const char* const airDeringerIds[] = { ORVEL_AIR_DERINGER_PARAMETERS (ORVEL_PARAMETER_ID) };
const char* const airFramesIds[] = { ORVEL_AIR_FRAMES_PARAMETERS (ORVEL_PARAMETER_ID) };
#undef ORVEL_PARAMETER_ID
} // namespace

// A missing ID does not stop the other lookups: its pointer stays null and reads as 0. allResolved
// is how a caller finds out that a lookup failed.
void BlockParameters::resolve (juce::AudioProcessorValueTreeState& apvts)
{
    auto& mm = msMbParamPointers;
    mm.msTarget.resolve (apvts, "msTarget");
    mm.msLearned.resolve (apvts, "msLearned");
    mm.msPump.resolve (apvts, "msPump");
    mm.msPumpRelease.resolve (apvts, "msPumpRelease");
    mm.msSolo.resolve (apvts, "msSolo");
    mm.msBypass.resolve (apvts, "msBypass");
    mm.msXover.resolve (apvts, "msXover");

    // Each AIR family takes its own string array, whose length must equal its enum's count or the
    // call does not compile.
    airParamPointers.module.resolve (apvts, airModuleIds);
    airParamPointers.framesHumanize.resolve (apvts, airFramesIds);
    airParamPointers.deRingerDeExciter.resolve (apvts, airDeringerIds);

    // msVerb is looked up here, after the AIR families and apart from the other M/S families. Each
    // lookup is by name on its own, so this order changes no pointer.
    mm.msVerb.resolve (apvts, "msVerb");
    mm.mbTarget.resolve (apvts, "mbTarget");
    mm.mbRange.resolve (apvts, "mbRange");
    mm.mbUp.resolve (apvts, "mbUp");
    mm.mbSolo.resolve (apvts, "mbSolo");
    mm.mbBypass.resolve (apvts, "mbBypass");
    mm.mbXover.resolve (apvts, "mbXover");

    resParamPointers.resOn.resolve (apvts, "resOn");
    resParamPointers.resFreq.resolve (apvts, "resFreq");
    resParamPointers.resGain.resolve (apvts, "resGain");
    resParamPointers.resQ.resolve (apvts, "resQ");

    scalars.resolve (apvts, blockParameterIds);
    maxBand.resolve (apvts, "maxBand");
}

// Checks every family that resolve fills. A family added to resolve needs a term here too, or its
// missing IDs would go unreported.
bool BlockParameters::allResolved() const noexcept
{
    const auto& mm = msMbParamPointers;
    const auto& res = resParamPointers;
    const auto& air = airParamPointers;
    return scalars.allResolved() && maxBand.allResolved() && mm.msTarget.allResolved() && mm.msLearned.allResolved()
           && mm.msPump.allResolved() && mm.msPumpRelease.allResolved() && mm.msSolo.allResolved()
           && mm.msBypass.allResolved() && mm.msXover.allResolved() && mm.msVerb.allResolved()
           && mm.mbTarget.allResolved() && mm.mbRange.allResolved() && mm.mbUp.allResolved() && mm.mbSolo.allResolved()
           && mm.mbBypass.allResolved() && mm.mbXover.allResolved() && res.resOn.allResolved()
           && res.resFreq.allResolved() && res.resGain.allResolved() && res.resQ.allResolved()
           && air.module.allResolved() && air.deRingerDeExciter.allResolved() && air.framesHumanize.allResolved();
}
