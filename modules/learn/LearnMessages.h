#pragma once

#include <juce_core/juce_core.h>

// The status texts LEARN returns, with "." as the decimal point whatever the locale.

// The value with one decimal; a value that rounds to zero is "0.0", never "-0.0".
juce::String oneDecimal (double value);

// "1 resonance found (9.9 s learned).", "3 resonances found (...)" or, for none,
// "No resonances found (...)".
juce::String learnResultMessage (int resonanceCount, double secondsLearned);

// " Glue threshold -21.3 dB.", appended after a GLUE learn.
juce::String glueThresholdNote (float thresholdDb);

// The capture was shorter than the 3 s LEARN needs. The seconds are cut (not rounded) to one
// decimal, so a capture just short of 3 s never reads as 3.0 s.
juce::String notEnoughMusicMessage (double secondsHeard);
