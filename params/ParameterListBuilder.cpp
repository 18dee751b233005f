/*
 * Implements ParameterListBuilder, which wraps each requested control in a framework parameter
 * carrying version hint 1 and appends it to one owned list in call order. addFloat can skew its
 * range around a centre value and attaches the given formatter. A choice with exactly one entry is
 * replaced by SingleEntryChoice, whose pinned range keeps its normalised value at 0.
 */
#include "params/ParameterListBuilder.h"

#include <cmath>

namespace
{
// Shared by every parameter ID this builder creates.
constexpr int versionHint = 1;

// The framework gives a one-entry choice a zero-width range, so its normalised value
// would be 0 / 0 and hosts and the saved state would see NaN. This keeps the single
// entry and pins every conversion to index 0.
class SingleEntryChoice final : public juce::AudioParameterChoice
{
public:
    // Always built with default index 0, the only valid index.
    SingleEntryChoice (const juce::String& id, const juce::String& displayName, const juce::StringArray& choiceList)
        : juce::AudioParameterChoice (juce::ParameterID{ id, versionHint }, displayName, choiceList, 0)
    {
    }

    const juce::NormalisableRange<float>& getNormalisableRange() const override { return pinnedRange; }

private:
    // Keeps the default normalised value at 0.
    float getDefaultValue() const override { return 0.0f; }

    static float zero (float, float, float) { return 0.0f; }

    // Start and end are both 0, and the conversion, inverse and snap functions all return 0, so
    // every conversion yields 0.
    const juce::NormalisableRange<float> pinnedRange{ 0.0f, 0.0f, zero, zero, zero };
};
} // namespace

void ParameterListBuilder::addFloat (const juce::String& id, const juce::String& name, float start, float end,
                                     float interval, float defaultValue, ValueFormatter formatter, float centre)
{
    juce::NormalisableRange<float> range (start, end, interval);
    // A centre of 0 or below, the header default, leaves the range linear.
    if (centre > 0.0f)
        range.setSkewForCentre (centre);

    params.push_back (std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID{ id, versionHint }, name, range, defaultValue,
        juce::AudioParameterFloatAttributes().withStringFromValueFunction (formatter)));
}

void ParameterListBuilder::addPlainFloat (const juce::String& id, const juce::String& name, float start, float end,
                                          float defaultValue)
{
    params.push_back (std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID{ id, versionHint }, name, juce::NormalisableRange<float> (start, end), defaultValue));
}

void ParameterListBuilder::addBool (const juce::String& id, const juce::String& name, bool defaultValue)
{
    params.push_back (
        std::make_unique<juce::AudioParameterBool> (juce::ParameterID{ id, versionHint }, name, defaultValue));
}

void ParameterListBuilder::addChoice (const juce::String& id, const juce::String& name,
                                      const juce::StringArray& choices, int defaultIndex)
{
    // Only exactly one entry takes the pinned path; every other count goes to the framework's own
    // choice parameter.
    if (choices.size() == 1)
    {
        params.push_back (std::make_unique<SingleEntryChoice> (id, name, choices));
        return;
    }

    params.push_back (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID{ id, versionHint }, name, choices,
                                                                    defaultIndex));
}

// About 632.46 Hz.
float audioBandCentreHz() { return std::sqrt (400000.0f); }
