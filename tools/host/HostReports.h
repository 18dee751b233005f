#pragma once

#include "tools/host/ModuleScan.h"
#include "tools/host/Render.h"

#include <vector>

namespace OrvelHost
{

class HostedPlugin;

/** The factory and its classes as read through the raw VST3 interfaces. */
juce::var describeModule (const ModuleInfo& info);

/** What the framework's host sees: names, buses, accepted layouts, programs, tail, MIDI.
    Asks layout questions, so call it before the plug-in is prepared. */
juce::var describePlugin (HostedPlugin& plugin);

/** Every parameter with its VST3 id, name, default and the value texts at the given
    normalised values. */
juce::var describeParameters (HostedPlugin& plugin, const std::vector<float>& normalisedValues);

juce::var describeStats (const BufferStats& stats);

} // namespace OrvelHost
