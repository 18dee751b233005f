/*
 * Decides which parameter IDs a module's snapshot covers and parses saved "id=value" text into a
 * map.
 */
#include "modules/learn/LearnSnapshotRules.h"

#include <cmath>

bool isLearnSnapshotMember (const juce::String& parameterId, const juce::String& prefix)
{
    // With prefix "eq", "eqGain" and "eq" itself belong, but "eqEnabled" does not.
    return prefix.isNotEmpty() && parameterId.startsWith (prefix) && parameterId != prefix + "Enabled";
}

std::map<juce::String, float> readLearnSnapshotText (const juce::String& text)
{
    juce::StringArray pieces;
    pieces.addTokens (text, ";", "");

    std::map<juce::String, float> snapshot;
    for (const auto& piece : pieces)
    {
        if (!piece.containsChar ('='))
            continue;

        const auto id = piece.upToFirstOccurrenceOf ("=", false, false);
        // The text must outlive the pointer that reads it.
        const auto numberText = piece.fromFirstOccurrenceOf ("=", false, false);
        auto number = numberText.getCharPointer();
        const auto value = (float) juce::CharacterFunctions::readDoubleValue (number);
        // A value like 1e300 becomes infinite after the cast and is dropped. Erasing also removes
        // an earlier finite value for the same ID.
        if (std::isfinite (value))
            snapshot[id] = value;
        else
            snapshot.erase (id);
    }
    return snapshot;
}
