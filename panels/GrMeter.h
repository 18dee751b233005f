#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The small gain-reduction bar of the GLUE and NY pages: a caption, a 12 dB bar and the value.
// Rises at once, falls a quarter of the way per update.
class GrMeter : public juce::Component
{
public:
    GrMeter() = default;

    // One update, in dB of gain reduction; a value that is not a number counts as 0.
    void setValue (float gainReductionDb);
    float getValue() const noexcept { return value; }

    void setCaption (const juce::String& text) { caption = text; }
    const juce::String& getCaption() const noexcept { return caption; }

    void paint (juce::Graphics&) override;

    // The value as the meter shows it: "-6.0 dB".
    juce::String getValueText() const;

private:
    float value = 0.0f;
    float lastDrawn = -1.0f;
    juce::String caption{ "GR" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GrMeter)
};
