#pragma once

#include <juce_core/juce_core.h>

#include <map>
#include <vector>

namespace OrvelHost
{

/** One stage of the plug-in as the stage flip check isolates it through the parameters any host
    has: every other stage off or neutral (each parameter on its default, the neutral values on
    top), this one switched on, and its own parameters drawn at random. */
struct IsolatedStage
{
    juce::String name;
    std::map<juce::String, float> on; // normalised values held on both sides: what switches it on
    juce::StringArray parameters;     // drawn at random; a few drawn again for the neighbour
};

/** A parameter of a stage whose change the check leaves out, and why: the stage's output may
    pass twice the louder side held still there by design. */
struct FlipException
{
    juce::String stage, parameter, reason;
};

/** What the plug-in's stages need to be isolated, and the exceptions to their bound. */
struct StageIsolation
{
    std::map<juce::String, float> neutral; // on top of the defaults: what leaves every stage out
    std::vector<IsolatedStage> stages;
    std::vector<FlipException> exceptions;
};

/** Orvel Brask's stages in the order they run, each named as its page or bank is. */
StageIsolation pluginStageIsolation();

} // namespace OrvelHost
