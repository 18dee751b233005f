/*
 * Registers the tree listener under the ID of each ranged parameter, and the destructor removes
 * the same IDs. Parameters of any other kind are not counted.
 */
#include "core/ParameterChangeCounter.h"

ParameterChangeCounter::ParameterChangeCounter (juce::AudioProcessorValueTreeState& treeToCount)
    : tree (treeToCount)
{
    for (auto* parameter : tree.processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            ids.add (ranged->paramID);

    for (const auto& id : ids)
        tree.addParameterListener (id, this);
}

ParameterChangeCounter::~ParameterChangeCounter()
{
    for (const auto& id : ids)
        tree.removeParameterListener (id, this);
}
