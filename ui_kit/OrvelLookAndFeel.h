#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The look-and-feel of the whole editor window: dark, flat-shaded controls with one warm orange
// accent. The editor installs one on itself; the vibe knob and the Analog EQ knobs have their own.
//
// What it reads from the components it draws:
//   button property "nagColour" (an ARGB integer): an attention tint while the button is off;
//   label component ID "presetDisplay": the preset read-out box, with the label property
//   "counter" (such as "3 / 9") at its right end when not empty;
//   button texts "◀" and "▶" (UiSymbols): drawn as chevrons;
//   buttons whose clicking toggles them: an LED dot at the left when wide enough.
// All its text is drawn in the embedded typefaces (EmbeddedFonts).
class OrvelLookAndFeel : public juce::LookAndFeel_V4
{
public:
    // A toggling button wider than this keeps a text indent for its LED; the dot itself shows once the
    // body (one pixel narrower than the button) is wider than this too.
    static constexpr int ledWidthThreshold = 44;

    OrvelLookAndFeel();

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour, bool highlighted,
                               bool down) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;

    void drawLabel (juce::Graphics&, juce::Label&) override;
    juce::Font getLabelFont (juce::Label&) override;

    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                           float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;
    juce::Label* createSliderTextBox (juce::Slider&) override;

    juce::Typeface::Ptr getTypefaceForFont (const juce::Font&) override;

private:
    void drawPresetDisplay (juce::Graphics&, juce::Label&);
    void drawSliderValueBox (juce::Graphics&, juce::Label&);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OrvelLookAndFeel)
};
