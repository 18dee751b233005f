#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The small gain-reduction bar of the GLUE and NY pages: a caption, a 12 dB bar and the value.
// Rises at once, falls a quarter of the way per update. For now it only keeps the value.
class GrMeter : public juce::Component
{
public:
    GrMeter() = default;

    void setValue (float gainReductionDb);
    float getValue() const noexcept { return value; }

    void setCaption (const juce::String& text) { caption = text; }

private:
    float value = 0.0f;
    juce::String caption{ "GR" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GrMeter)
};
