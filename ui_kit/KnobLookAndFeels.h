#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The large vibe knob of the vibe column: an orange value arc over a scale of seven ticks, and a
// deep body with a brushed texture that looks the same at every repaint.
class VibeLookAndFeel : public juce::LookAndFeel_V4
{
public:
    // The texture's generator starts from this seed at every paint, so it never needs caching.
    static constexpr juce::int64 textureSeed = 20823;

    VibeLookAndFeel() = default;

    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;
    juce::Typeface::Ptr getTypefaceForFont (const juce::Font&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VibeLookAndFeel)
};

// The 12 band knobs of the Analog EQ panel: a pointer against thirteen ticks, the centre one (the
// bipolar knob's zero) longer; no value arc.
class AeqKnobLookAndFeel : public juce::LookAndFeel_V4
{
public:
    AeqKnobLookAndFeel() = default;

    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;
    juce::Typeface::Ptr getTypefaceForFont (const juce::Font&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AeqKnobLookAndFeel)
};
