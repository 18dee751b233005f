/*
 * Helpers for the processor's parameter tree: writing a plain value as a snapped, normalised,
 * host-notified change, working out band frequencies from the band shifts and each band's
 * frequency shift, and putting per-band and macro parameters back to neutral. resetVibeAndAeq
 * first clears the remembered macro memory under its locks, then writes the knob parameters, and
 * ends with flattenBproc.
 */
#include "bproc/BandMacroReset.h"

#include "shared/ParameterIds.h"

namespace
{
// An ID missing from the tree reads as fallback instead of dereferencing null.
float rawValue (const juce::AudioProcessorValueTreeState& apvts, const juce::String& id, float fallback)
{
    const auto* value = apvts.getRawParameterValue (id);
    return value != nullptr ? value->load() : fallback;
}

struct NeutralValue
{
    const char* prefix;
    float value;
};

// In the order they are written, band by band.
constexpr NeutralValue flatBandValues[] = {
    { "directEq", 0.0f },        { "directComp", 0.0f },     { "directEqMid", 0.0f },
    { "directEqSide", 0.0f },    { "directHaas", 0.0f },     { "directHaasL", 10.0f },
    { "directHaasR", 20.0f },    { "directHaasPump", 0.0f }, { "directHaasPumpRel", 150.0f },
    { "directWide", 0.0f },      { "directRev", 0.0f },      { "directTran", 0.0f },
    { "directSat", 0.0f },       { "directFill", 0.0f },     { "directQ", 1.2f },
    { "directFreqShift", 0.0f },
};
} // namespace

void setParameterNotifyingHost (juce::AudioProcessorValueTreeState& apvts, const juce::String& parameterID, float value)
{
    if (auto* parameter = apvts.getParameter (parameterID))
    {
        const auto& range = parameter->getNormalisableRange();
        // Snapping first puts an out-of-range or between-steps value on a legal one before it is
        // normalised.
        parameter->setValueNotifyingHost (range.convertTo0to1 (range.snapToLegalValue (value)));
    }
}

BandFrequencies computeBandFrequencies (float bandShiftLow, float bandShiftHigh,
                                        const BandParamPointers& freqShift) noexcept
{
    BandFrequencies controls{};
    for (size_t b = 0; b < controls.size(); ++b)
        controls[b] = freqShift[b] != nullptr ? freqShift[b]->load (std::memory_order_relaxed) : 0.0f;

    return spreadBandValues (warpedBandGrid (bandShiftLow, bandShiftHigh), controls);
}

BandFrequencies computeBandFrequencies (const juce::AudioProcessorValueTreeState& apvts)
{
    BandParamPointers freqShift{};
    // Looks each ID up here; the other overload takes the pointers ready-made.
    for (int b = 0; b < numGridBands; ++b)
        freqShift[(size_t) b] = apvts.getRawParameterValue (numbered ("directFreqShift", b));

    return computeBandFrequencies (rawValue (apvts, "bandShiftLow", 0.0f), rawValue (apvts, "bandShiftHigh", 0.0f),
                                   freqShift);
}

void flattenBproc (juce::AudioProcessorValueTreeState& apvts)
{
    // Writes each of the 16 neutral entries for every grid band, and each write notifies the host.
    for (int b = 0; b < numGridBands; ++b)
        for (const auto& flat : flatBandValues)
            setParameterNotifyingHost (apvts, numbered (flat.prefix, b), flat.value);
}

void resetVibeAndAeq (juce::AudioProcessorValueTreeState& apvts, const MacroMemory& memory)
{
    {
        // Each lock is held only while its memory is cleared, and released before any parameter is
        // written.
        const juce::ScopedLock lock (memory.vibeAmountsLock);
        std::fill (memory.vibePresetAmounts.begin(), memory.vibePresetAmounts.end(), 0.0f);
    }
    {
        const juce::ScopedLock lock (memory.aeqPresetsLock);
        for (auto& row : memory.aeqPresetKnobRows)
            row.fill (0.0f);
    }

    setParameterNotifyingHost (apvts, "autoMode", 0.0f);
    setParameterNotifyingHost (apvts, "vibeAmount", 0.0f);

    // 0 is the middle of each knob's travel.
    for (int k = 0; k < aeqKnobCount; ++k)
        setParameterNotifyingHost (apvts, numbered ("aeqKnob", k), 0.0f);

    for (int k = 0; k < aeqKnobCount; ++k)
    {
        setParameterNotifyingHost (apvts, numbered ("aeqShift", k), 0.0f);
        setParameterNotifyingHost (apvts, numbered ("aeqQ", k), 0.0f);
    }

    flattenBproc (apvts);
}
