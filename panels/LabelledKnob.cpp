/*
 * Holds the shared steps the panels use to build controls. Colours are made from float components
 * rounded to bytes. Switches, knobs and captions are set up, and addKnob also adds a knob record
 * to its panel and binds it. The header-row bounds and the four-column grid are computed for a
 * panel's resized.
 */
#include "panels/LabelledKnob.h"

#include "ui_kit/EmbeddedFonts.h"

#include <cmath>

namespace PanelControls
{
juce::uint8 colourByte (double component)
{
    // The products of two-decimal components land a hair off their halves in binary; settle
    // them first so that the tie goes to the even byte.
    const double scaled = std::round (juce::jlimit (0.0, 1.0, component) * 255.0 * 1.0e6) / 1.0e6;
    return (juce::uint8) std::nearbyint (scaled);
}

juce::Colour colour (double red, double green, double blue, double alpha)
{
    return juce::Colour (colourByte (red), colourByte (green), colourByte (blue), colourByte (alpha));
}

void setUpSwitch (juce::TextButton& button, const juce::String& text, juce::Colour onColour,
                  const juce::String& tooltip)
{
    button.setButtonText (text);
    button.setClickingTogglesState (true);
    button.setColour (juce::TextButton::buttonOnColourId, onColour);
    button.setTooltip (tooltip);
}

void setUpKnob (juce::Slider& slider, int textBoxWidth, int textBoxHeight, const juce::String& tooltip)
{
    slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, textBoxWidth, textBoxHeight);
    slider.setTooltip (tooltip);
}

void setUpCaption (juce::Label& label, const juce::String& text, float fontHeight, juce::Colour textColour,
                   juce::Justification justification, bool bold)
{
    label.setText (text, juce::dontSendNotification);
    label.setJustificationType (justification);
    label.setFont (EmbeddedFonts::sans (fontHeight, bold));
    label.setColour (juce::Label::textColourId, textColour);
    label.setInterceptsMouseClicks (false, false);
}

juce::Rectangle<int> headerSwitchBounds (int width, int height)
{
    const int cellWidth = juce::jmin (juce::jmax (0, width), 80);
    const int cellHeight = juce::jmin (juce::jmax (0, height), 28);
    // The cell is clamped to 80 x 28, so a full-size panel puts the switch at (2, 3). In a cell
    // narrower than 76 px, x goes negative and the switch overhangs it equally on both sides.
    return { (cellWidth - 76) / 2, (cellHeight - 22) / 2, 76, 22 };
}

juce::Rectangle<int> headerSubtitleBounds (int width, int height)
{
    width = juce::jmax (0, width);
    const int cellWidth = juce::jmin (width, 80);
    // The subtitle starts after the 80 px cell plus a gap of up to 10 px: width 300 gives x 90 and
    // width 210, while width 85 gives x 85 and width 0.
    const int x = cellWidth + juce::jmin (width - cellWidth, 10);
    return { x, 0, width - x, juce::jmin (juce::jmax (0, height), 28) };
}

void setUpSubtitle (juce::Label& label, const juce::String& text)
{
    setUpCaption (label, text, 9.0f, white (0.45), juce::Justification::centredLeft);
}

void addKnob (juce::Component& panel, juce::AudioProcessorValueTreeState& apvts, LabelledKnob& knob,
              const KnobStyle& style, const juce::String& caption, const juce::String& parameterID,
              const juce::String& tooltip)
{
    setUpKnob (knob.slider, style.textBoxWidth, style.textBoxHeight, tooltip);
    panel.addAndMakeVisible (knob.slider);
    setUpCaption (knob.label, caption, style.captionHeight, style.captionColour);
    panel.addAndMakeVisible (knob.label);
    // The caption and slider become children of the panel, and the binding is stored in the same
    // record so it is destroyed before the slider.
    knob.attachment = ParameterBindings::bind (apvts, parameterID, knob.slider);
}

void layoutKnobGrid (LabelledKnob* knobs, int count, int top, int columnWidth, int rowHeight)
{
    const int lh = juce::jmin (rowHeight, 14);
    // Below 5 px left under the caption the knob collapses to 0. For a row of 80 and a column of
    // 100 the caption is 14 high, the knob 62 high and 96 wide.
    const int kh = rowHeight - lh < 5 ? 0 : rowHeight - lh - 4;
    const int sw = columnWidth <= 4 ? 0 : columnWidth - 4;
    for (int i = 0; i < count; ++i)
    {
        // Knob 5 lands in column 1 of row 1, one rowHeight below top.
        const int x = (i % 4) * columnWidth, y = top + (i / 4) * rowHeight;
        knobs[i].label.setBounds (x + 4, y + 4, columnWidth, lh);
        knobs[i].slider.setBounds (x + 6, y + lh + 6, sw, kh);
    }
}
} // namespace PanelControls
