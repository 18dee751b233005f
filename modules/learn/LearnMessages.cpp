/*
 * Formats LEARN's status texts, all built on oneDecimal's one-decimal formatting.
 */
#include "modules/learn/LearnMessages.h"

#include <cmath>

juce::String oneDecimal (double value)
{
    const double rounded = std::round (value * 10.0) / 10.0;
    // -0.04 rounds to -0.0, which compares equal to 0.0 and is replaced, so it prints "0.0".
    return juce::String (rounded == 0.0 ? 0.0 : rounded, 1);
}

juce::String learnResultMessage (int resonanceCount, double secondsLearned)
{
    const auto learned = " found (" + oneDecimal (secondsLearned) + " s learned).";
    // A negative count also reads as none.
    if (resonanceCount <= 0)
        return "No resonances" + learned;
    return juce::String (resonanceCount) + (resonanceCount == 1 ? " resonance" : " resonances") + learned;
}

juce::String glueThresholdNote (float thresholdDb) { return " Glue threshold " + oneDecimal (thresholdDb) + " dB."; }

juce::String notEnoughMusicMessage (double secondsHeard)
{
    // The small allowance keeps 2.9 (stored as 2.8999...) at 2.9.
    const double cut = std::floor (std::max (secondsHeard, 0.0) * 10.0 + 1.0e-6) / 10.0;
    // 2.97 s is cut to 2.9 here, where rounding would print 3.0.
    return "Not enough music heard (" + oneDecimal (cut) + " s) - play at least 3 s and try again.";
}
