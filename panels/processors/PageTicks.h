#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <vector>

// What the pages' parts of the 33 ms tick share.
namespace PageTicks
{
// A value the audio thread left as NaN or infinity never sticks in a meter or a history.
inline float finiteOrZero (float value) { return std::isfinite (value) ? value : 0.0f; }

inline void pushHistory (std::vector<float>& history, float value)
{
    if (!history.empty())
        history.erase (history.begin());
    history.push_back (finiteOrZero (value));
}

inline void setEnabledWithAlpha (juce::Component& component, bool enabled)
{
    if (component.isEnabled() == enabled)
        return;
    component.setEnabled (enabled);
    component.setAlpha (enabled ? 1.0f : 0.35f);
}
} // namespace PageTicks
