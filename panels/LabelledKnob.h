#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "ui_kit/ParameterBindings.h"

#include <array>
#include <memory>
#include <utility>

// A knob of the module panels with its caption and its binding. The members are destroyed in
// reverse order, so the binding always goes before the slider it drives: a host automating the
// parameter while the panel closes never reaches a destroyed slider. Held by value in fixed
// arrays; never copied or moved.
struct LabelledKnob
{
    LabelledKnob() = default;
    LabelledKnob (juce::Slider::SliderStyle style, juce::Slider::TextEntryBoxPosition textBox)
        : slider (style, textBox)
    {
    }

    juce::Slider slider;
    juce::Label label{ {}, {} };
    ParameterBinding attachment; // empty until bound

    JUCE_DECLARE_NON_COPYABLE (LabelledKnob)
};

namespace LabelledKnobs
{
template <size_t... index>
std::array<LabelledKnob, sizeof...(index)> rotary (std::index_sequence<index...>)
{
    return { { ((void) index,
                LabelledKnob (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow))... } };
}

// N knobs built rotary with their text box below, in place (a knob is never copied or moved).
template <size_t N>
std::array<LabelledKnob, N> rotary()
{
    return rotary (std::make_index_sequence<N>());
}
} // namespace LabelledKnobs

// The steps with which the module panels and the processors page build their controls.
namespace PanelControls
{
// A colour from float components, each x 255 rounded to the nearest byte, ties to even
// (0.1 -> 26, 0.3 -> 76, 0.7 -> 178, 0.9 -> 230).
juce::uint8 colourByte (double component);
juce::Colour colour (double red, double green, double blue, double alpha);
inline juce::Colour white (double alpha) { return colour (1.0, 1.0, 1.0, alpha); }

// The switches' usual on colour.
inline juce::Colour switchOnColour() { return colour (0.1, 0.6, 0.42, 0.9); }

// A switch: a text button that toggles, with its on colour and tooltip. The caller adds it.
void setUpSwitch (juce::TextButton&, const juce::String& text, juce::Colour onColour, const juce::String& tooltip = {});

// A rotary knob with an editable text box of this size below it. The caller adds it.
void setUpKnob (juce::Slider&, int textBoxWidth, int textBoxHeight, const juce::String& tooltip = {});

// A caption that never takes a click.
void setUpCaption (juce::Label&, const juce::String& text, float fontHeight, juce::Colour textColour,
                   juce::Justification justification = juce::Justification::centred, bool bold = false);

// The header row of COMP and SWEEP in a panel of this size: the 76 x 22 switch centred in the
// top-left cell, and the subtitle's line after it.
juce::Rectangle<int> headerSwitchBounds (int width, int height);
juce::Rectangle<int> headerSubtitleBounds (int width, int height);

// A one-line description in the header row.
void setUpSubtitle (juce::Label&, const juce::String& text);

// How a panel draws its knobs: the text box under each and the caption above it.
struct KnobStyle
{
    int textBoxWidth;
    int textBoxHeight;
    float captionHeight;
    juce::Colour captionColour;
};

// A knob record set up, made visible in the panel and bound to its parameter.
void addKnob (juce::Component& panel, juce::AudioProcessorValueTreeState&, LabelledKnob&, const KnobStyle&,
              const juce::String& caption, const juce::String& parameterID, const juce::String& tooltip = {});

// Knobs in a grid of four columns from the top-left of their rows: knob i in column i % 4 and row
// i / 4, each row rowHeight high, its caption 4 px in and the knob under it.
void layoutKnobGrid (LabelledKnob* knobs, int count, int top, int columnWidth, int rowHeight);
} // namespace PanelControls
