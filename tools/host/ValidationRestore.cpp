/*
 * Checks that restoring a saved state puts each parameter on exactly the saved value, however the
 * instance was set before. discreteStepsOf sorts parameters into stepped and continuous, and both
 * the value generators and the final check rely on it.
 */
#include "tools/host/ValidationRestore.h"

#include <cmath>
#include <vector>

namespace OrvelHost
{

int discreteStepsOf (const juce::AudioProcessorParameter& parameter)
{
    // Past a few hundred steps a parameter is a fine-grained knob, not a switch or a choice.
    constexpr int mostStepsOfAChoice = 256;
    const int steps = parameter.getNumSteps();
    // For example, a switch reporting 2 steps or a choice of 12 keeps its count, while a knob
    // reporting 1000 steps (or JUCE's default huge count) gives 0. A count of 0 or 1 also gives 0,
    // so callers may divide by steps - 1.
    return steps >= 2 && steps <= mostStepsOfAChoice ? steps : 0;
}

namespace
{
float legalValue (const juce::AudioProcessorParameter& p, juce::Random& random)
{
    const int steps = discreteStepsOf (p);
    // With 3 steps, nextInt (3) gives 0, 1 or 2, which maps to 0, 0.5 or 1, exactly on a step.
    return steps > 0 ? (float) random.nextInt (steps) / (float) (steps - 1) : random.nextFloat();
}

// Strictly between two neighbouring steps for a switch or choice, anywhere for the rest.
float unsettledValue (const juce::AudioProcessorParameter& p, juce::Random& random)
{
    const int steps = discreteStepsOf (p);
    if (steps == 0)
        return random.nextFloat();
    const float below = (float) random.nextInt (steps - 1);
    // With 5 steps and below = 2, the value lies in [2.1, 2.9) / 4, which is [0.525, 0.725). That
    // keeps it at least a tenth of a step from both neighbours.
    return (below + 0.1f + 0.8f * random.nextFloat()) / (float) (steps - 1);
}

bool onAStep (float value, int steps)
{
    const float step = std::round (value * (float) (steps - 1));
    // The value is rounded to the nearest step index and compared exactly. For example, 0.5 with 3
    // steps rounds to index 1, and 1 / 2 equals it again.
    return value == step / (float) (steps - 1);
}
} // namespace

void expectExactRestore (ValidationSubject& s, juce::int64 seed, const std::function<void()>& settle,
                         const std::function<void (const juce::String&)>& fail, int maxFailures)
{
    juce::Random random (seed);
    // Taken before any write so that the last restore can undo everything this check sets.
    const auto before = s.saveState();
    const auto parameters = s.parameters();
    int failures = 0;
    const auto report = [&] (const juce::String& what)
    {
        // Every failure is counted, but only the first maxFailures reach fail. The rest are summed
        // up once after the loop.
        if (failures++ < maxFailures)
            fail (what);
    };
    const auto writeAll = [&] (float (*valueFor) (const juce::AudioProcessorParameter&, juce::Random&))
    {
        for (auto* p : parameters)
            s.setParameter (*p, valueFor (*p, random));
        if (settle)
            settle();
    };

    // The settled round gives the reference: what each parameter reads after restoring this state
    // into an instance that already held legal values.
    writeAll (legalValue);
    const auto saved = s.saveState();
    s.restoreState (saved);
    std::vector<float> restored;
    for (auto* p : parameters)
        restored.push_back (p->getValue());

    // The unsettled values sit between steps, so a restore that skips a parameter or rounds it
    // differently shows up as a mismatch with restored.
    writeAll (unsettledValue);
    s.restoreState (saved);

    for (size_t i = 0; i < parameters.size(); ++i)
    {
        const auto& p = *parameters[i];
        const float value = p.getValue();
        const int steps = discreteStepsOf (p);
        const auto name = p.getName (64);
        // The comparison is exact. The step check runs only when the values match, so each
        // parameter adds at most one failure.
        if (value != restored[i])
            report (name + " reads " + juce::String (value, 7) + " after a restore from in-between values, "
                    + juce::String (restored[i], 7) + " after the same restore from settled ones");
        else if (steps > 0 && !onAStep (value, steps))
            report (name + " reads " + juce::String (value, 7) + " after a restore, between two of its "
                    + juce::String (steps) + " steps");
    }
    if (failures > maxFailures)
        fail (juce::String (failures - maxFailures) + " more parameters not restored exactly");

    // What runs after the check plays the settings the instance had before it.
    s.restoreState (before);
}

} // namespace OrvelHost
