#pragma once

#include "modules/match/MatchProfile.h"

#include <juce_core/juce_core.h>
#include <vector>

// How the MATCH reference job names its result and what it tells the user. Pure functions.

// The part of a path after its last '/' or '\' (paths saved on Windows use '\'), extension kept.
juce::String songFileName (const juce::String& path);

// A file name up to its last dot; the whole name when it has no dot or only a leading one.
juce::String songBaseName (const juce::String& fileName);

// One used file gives its base name; otherwise the number of used files (1 when none) and
// " songs". used holds one flag per path.
juce::String matchReferenceName (const juce::StringArray& paths, const std::vector<bool>& used);

// The per-file error texts joined by line feeds; "No usable files." for a failed build that
// left no error text (no file given, or cancelled before any error).
juce::String matchJobMessage (bool built, const juce::StringArray& errors);

// What the job hands to the processor: the named profile and its MatchProfileFile text listing
// every chosen song, or an empty profile and text when nothing was built; and the message.
struct MatchReferenceResult
{
    MatchProfile profile;
    juce::String json;
    juce::String message;
};

MatchReferenceResult makeMatchReferenceResult (const juce::StringArray& paths, bool built, MatchProfile profile,
                                               const juce::StringArray& errors, const std::vector<bool>& used);
