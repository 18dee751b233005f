#include "bproc/BandSet.h"

#include "shared/JsonFiles.h"

#include <cmath>

namespace
{
// The JSON value's own numeric conversion (text as the number it begins with, true as 1,
// objects and null as 0); a non-finite result (1e999) becomes 0 so no infinity reaches a filter.
float number (const juce::var& value)
{
    const auto f = (float) (double) value;
    return std::isfinite (f) ? f : 0.0f;
}

float property (const juce::var& entry, const char* key, float whenAbsent = 0.0f)
{
    const auto* object = entry.getDynamicObject();
    return object->hasProperty (key) ? number (object->getProperty (key)) : whenAbsent;
}

// A present delay is held to 1..30 ms; an absent one takes its default unclamped.
float haasDelay (const juce::var& entry, const char* key, float whenAbsent)
{
    if (!entry.getDynamicObject()->hasProperty (key))
        return whenAbsent;
    return juce::jlimit (1.0f, 30.0f, property (entry, key));
}

// "level" when the entry has it, else "amount".
float levelOrAmount (const juce::var& entry)
{
    return entry.getDynamicObject()->hasProperty ("level") ? property (entry, "level") : property (entry, "amount");
}

// Calls visit for every object among the candidates of one list: an array gives its elements,
// a single value counts as a one-element array, absent or null gives none.
template <typename Visit>
void forEachEntry (const juce::var& set, const char* key, Visit&& visit)
{
    const auto list = set.getProperty (key, juce::var());
    const auto take = [&visit] (const juce::var& candidate)
    {
        if (candidate.isObject() && candidate.getDynamicObject() != nullptr)
            visit (candidate);
    };

    if (const auto* array = list.getArray())
        for (const auto& candidate : *array)
            take (candidate);
    else if (!list.isVoid())
        take (list);
}

template <typename ReadValue>
std::vector<BandSetValueEntry> valueList (const juce::var& set, const char* key, ReadValue&& readValue)
{
    std::vector<BandSetValueEntry> list;
    forEachEntry (set, key, [&] (const juce::var& e) { list.push_back ({ property (e, "freq"), readValue (e) }); });
    return list;
}

// The object at a key, or a void var when the value there is not an object.
juce::var objectAt (const juce::var& parent, const char* key)
{
    const auto child = parent.getProperty (key, juce::var());
    return child.isObject() && child.getDynamicObject() != nullptr ? child : juce::var();
}
} // namespace

juce::String aeqKnobKey (int knob)
{
    return juce::String (juce::roundToInt (aeqKnobFrequencies[(size_t) juce::jlimit (0, aeqKnobCount - 1, knob)]));
}

BandSet parseBandSet (const juce::var& value)
{
    BandSet set;
    if (!value.isObject() || value.getDynamicObject() == nullptr)
        return set;

    forEachEntry (value, "eq",
                  [&set] (const juce::var& e) {
                      set.eq.push_back ({ property (e, "freq"), property (e, "gain"), property (e, "q") });
                  });
    forEachEntry (value, "haas",
                  [&set] (const juce::var& e)
                  {
                      set.haas.push_back ({ property (e, "freq"), property (e, "level"), haasDelay (e, "delayL", 10.0f),
                                            haasDelay (e, "delayR", 20.0f) });
                  });
    set.wide = valueList (value, "wide", [] (const juce::var& e) { return property (e, "spread"); });
    set.comp = valueList (value, "comp", [] (const juce::var& e) { return property (e, "value"); });
    set.rev = valueList (value, "rev", [] (const juce::var& e) { return property (e, "level"); });
    set.tran = valueList (value, "tran", levelOrAmount);
    set.sat = valueList (value, "sat", levelOrAmount);
    set.fill = valueList (value, "fill", levelOrAmount);
    return set;
}

BandSet loadVibePresetBands (const juce::String& documentText)
{
    const auto root = JsonFiles::parse (documentText);
    const auto steps = objectAt (objectAt (objectAt (root, "bands"), "master"), "steps");
    if (steps.isVoid() || !steps.getDynamicObject()->hasProperty ("+6"))
        return {};

    return parseBandSet (steps.getProperty ("+6", juce::var()));
}

AeqPresetKnobs loadAeqPresetKnobs (const juce::String& documentText)
{
    AeqPresetKnobs knobs;
    const auto root = JsonFiles::parse (documentText);
    const auto bands = objectAt (root, "bands");
    if (bands.isVoid())
        return knobs;

    for (int k = 0; k < aeqKnobCount; ++k)
    {
        const auto steps = objectAt (objectAt (bands, aeqKnobKey (k).toRawUTF8()), "steps");
        if (steps.isVoid())
            continue;

        const auto* stepObject = steps.getDynamicObject();
        if (stepObject->hasProperty ("+6"))
            knobs[(size_t) k].plus6 = parseBandSet (stepObject->getProperty ("+6"));
        if (stepObject->hasProperty ("-6"))
            knobs[(size_t) k].minus6 = parseBandSet (stepObject->getProperty ("-6"));
    }
    return knobs;
}
