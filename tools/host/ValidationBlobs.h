#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace OrvelHost
{

/** A state blob a host might hand over, with what is wrong with it. */
struct LabelledBlob
{
    juce::String label;
    juce::MemoryBlock data;
};

/** Damaged and hostile variants of a valid state blob (the framework's binary XML, with or
    without a wrapper's trailer): empty, random, truncated, bit-flipped and oversized blobs,
    and well-formed XML with huge, non-finite or unreadable numbers, unknown attributes,
    10 MB values and deep nesting. The same seed gives the same blobs. */
std::vector<LabelledBlob> makeDamagedStates (const juce::MemoryBlock& valid, juce::int64 seed);

/** The framework's binary XML wrapper around an XML text: what the plug-in reads. */
juce::MemoryBlock wrapXmlText (const juce::String& xmlText);

} // namespace OrvelHost
