#pragma once

#include "core/ChainOrder.h"

#include <juce_core/juce_core.h>

#include <array>
#include <map>
#include <optional>

// Text forms of the saved state's attributes that are not plain float lists. Every reader takes
// text from a stored blob, which may come from another version or be damaged, and never yields
// a value outside what the processor can hold.

// "5,1,0,..." : the 13 module numbers joined by ",".
juce::String chainOrderToText (const ChainOrderList& order);

// Each piece's integer is taken when it is a module number not taken before; the modules left
// out follow in ascending order. More than 13 pieces give the default order.
ChainOrderList chainOrderFromText (const juce::String& text);

// A learn snapshot: parameter ID to value.
using LearnSnapshot = std::map<juce::String, float>;

// "id=value;id=value" with six decimals, IDs in ascending order.
juce::String learnSnapshotToText (const LearnSnapshot& snapshot);

// Pieces without "=" are skipped, the last of a repeated ID wins, a value that is not a finite
// number reads as 0.
LearnSnapshot learnSnapshotFromText (const juce::String& text);

// True when the first character that is not white space is 1, t, T, y or Y.
bool stateBooleanFromText (const juce::String& text);

// A parameter's value in a stored state: the whole text (white space around it aside) one
// finite decimal number; nothing for "", "abc", "1.5dB", "nan" or "inf".
std::optional<double> parameterValueFromText (const juce::String& text);

// The maximizer's six learned values: up to six numbers into zeros, "nan" and "inf" read as
// themselves so that the maximizer can refuse the set whole; nothing when the text holds no
// ",", which a learned set always has.
std::optional<std::array<float, 6>> maximizerLearnedFromText (const juce::String& text);
