#pragma once

#include "tools/host/ValidationSubject.h"

#include <functional>

namespace OrvelHost
{

/** A restore puts every parameter back on exactly the value the state holds, whatever it held
    before: legal values are written and saved, then switches and choices are left between their
    steps (the rest at random), and the saved state is restored. Each parameter must then read
    what a restore of that state into the settled instance gave, and a switch or choice must sit
    exactly on one of its steps. settle runs after each round of writes (a block of audio, where
    the instance is prepared), so that the values have reached the plug-in. Every discrepancy is
    passed to fail, at most maxFailures of them. The instance ends with the state it began with;
    the values written come from seed alone. */
void expectExactRestore (ValidationSubject& s, juce::int64 seed, const std::function<void()>& settle,
                         const std::function<void (const juce::String&)>& fail, int maxFailures = 3);

/** The number of steps of a switch or choice, or 0 for a parameter with continuous values. */
int discreteStepsOf (const juce::AudioProcessorParameter& parameter);

} // namespace OrvelHost
