#pragma once

#include "core/PlenwickAudioProcessor.h"
#include "panels/AlphaCompPanel.h"
#include "panels/DeEsserPanel.h"
#include "panels/MaxPanel.h"
#include "panels/PunchFilterPanel.h"
#include "panels/ReverseVerbPanel.h"
#include "panels/SweepPanel.h"
#include "ui_kit/ParameterBindings.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace testing_support
{
// Every parameter the module pages (COMP, SWEEP, MAX, REVERSE) and the DE-ESSER and PUNCH FILTER
// panels bind, as the binding door records it for a set of these panels built on the processor for
// the purpose and gone again. A new control on one of them is swept along without a list to keep
// up. Message thread.
inline std::vector<juce::String> modulePageParameters (PlenwickAudioProcessor& processor)
{
    std::vector<std::unique_ptr<juce::Component>> panels;
    panels.push_back (std::make_unique<AlphaCompPanel> (processor));
    panels.push_back (std::make_unique<SweepPanel> (processor));
    panels.push_back (std::make_unique<MaxPanel> (processor));
    panels.push_back (std::make_unique<ReverseVerbPanel> (processor));
    panels.push_back (std::make_unique<DeEsserPanel> (processor));
    panels.push_back (std::make_unique<PunchFilterPanel> (processor));

    // Only these panels' bindings, whatever else is bound to the tree meanwhile.
    const auto ownControl = [&panels] (const juce::Component* control)
    {
        return std::any_of (panels.begin(), panels.end(),
                            [control] (const auto& panel) { return panel->isParentOf (control); });
    };

    std::vector<juce::String> ids;
    for (const auto& record : ParameterBindings::recorded (processor.apvts))
        if (ownControl (record.control) && std::find (ids.begin(), ids.end(), record.parameterID) == ids.end())
            ids.push_back (record.parameterID);
    return ids;
}

// The switches of the modules whose meters the pages read: the tests keep them on.
inline constexpr const char* meteredModuleSwitches[] = { "punchCompEnabled", "maxEnabled", "revVerbEnabled" };
} // namespace testing_support
