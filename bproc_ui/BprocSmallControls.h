#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The band-processor window's own small controls: it draws them all itself, without a
// look-and-feel. The owner writes their state and callbacks directly and repaints. Message thread.
namespace BandProcUi
{
// The three colours a pill is drawn in.
struct PillColours
{
    juce::Colour background, outline, content;
};

// Which colours a pill of this id takes; a lit pill ignores hovering.
PillColours pillColours (int id, bool on, bool hovered);

// A pill-shaped button. Id 0 draws its text (module pills); ids 1..8 are the tool pills: 1 reset
// arrow, 2 bypass, 3 "S", 4 "M", 5 padlock, 6 "FLAT" with a left divider, 7 the range text,
// 8 three colour dots.
class PillBtn
    : public juce::Component
    , public juce::SettableTooltipClient
{
public:
    PillBtn (juce::String text, int id);

    void mouseUp (const juce::MouseEvent& e) override;
    void enablementChanged() override;
    void paint (juce::Graphics& g) override;

    juce::String text;
    int id;
    bool on = false; // lit; set by the owner
    std::function<void()> onClick;

private:
    void paintContent (juce::Graphics& g, juce::Colour content) const;
};

// A small horizontal slider: the knob's centre runs from 7 px to width - 7 px; any button presses
// or drags it to a value, which is snapped, clamped and reported only when it changed.
class MiniSlider
    : public juce::Component
    , public juce::SettableTooltipClient
{
public:
    MiniSlider (float minValue, float maxValue, float step, juce::Colour colour);

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

    // The value a press at x gives, before the change test.
    float valueAtX (float x) const;

    // Where value sits on the travel, 0..1; 0 for a value the scale cannot place.
    float normalisedPosition() const;

    float value = 0.0f; // not clamped into the range until a press sets it
    std::function<void (float)> onChange;
    bool logScale = false;
    std::function<float (float)> snap; // replaces the step rounding when set
    float minValue, maxValue, step;
    juce::Colour colour;

private:
    void pressAt (float x);
};

// A small check box; a release inside it flips it.
class MiniCheck
    : public juce::Component
    , public juce::SettableTooltipClient
{
public:
    explicit MiniCheck (juce::Colour colour);

    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

    bool on = false;
    std::function<void (bool)> onChange;
    juce::Colour colour;
};

// The value bubble that follows the pointer over the spectrum; the owner places and shows it.
class TipBubble : public juce::Component
{
public:
    TipBubble() = default;

    void paint (juce::Graphics& g) override;

    juce::String text;
    juce::Colour colour;
};
} // namespace BandProcUi
