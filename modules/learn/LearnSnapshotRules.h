#pragma once

#include <juce_core/juce_core.h>
#include <map>

// Which parameters a module's RESET and learn snapshot cover, and how a saved snapshot is read.

// A parameter belongs to the module of `prefix` when its ID begins with the prefix and is not
// the prefix followed by "Enabled", so RESET never switches a module on or off. An empty prefix
// names no module.
bool isLearnSnapshotMember (const juce::String& parameterId, const juce::String& prefix);

// "id=value;id=value" from a saved state: pieces without "=" are skipped, the last of a repeated
// ID wins, text that is not a number reads as 0, and an ID whose value is infinite or not a
// number (also after narrowing to float) is left out, so RESET gives it its default.
std::map<juce::String, float> readLearnSnapshotText (const juce::String& text);
