/*
 * Builds one panel holding three rows of controls: buttons; a preset display with small knobs and
 * linear sliders; and the vibe and Analog EQ knobs. Each control draws with OrvelLookAndFeel
 * through the panel unless it sets its own look-and-feel. The test paints this panel and a bare
 * panel of the same size, and requires every child to change a share of its own area. It then
 * draws each look-and-feel's knob large, and writes both pictures as PNG files when asked.
 */
#include "support/Renders.h"
#include "ui_kit/KnobLookAndFeels.h"
#include "ui_kit/OrvelLookAndFeel.h"
#include "ui_kit/PanelDrawing.h"
#include "ui_kit/UiSymbols.h"

#include <gtest/gtest.h>

// A picture of every look-and-feel's controls on a panel box, for a person to look at: written as
// PNG files into the folder ORVEL_LAF_PNG_DIR names (orvel-laf-<name>.png), when it is set.
namespace
{
// Owns the look-and-feels and the controls. The look-and-feels are declared first, so they outlive
// every component that points at them.
struct Gallery
{
    Gallery()
    {
        panel.setSize (760, 300);
        panel.setLookAndFeel (&orvel);

        int x = 16;
        // Places a control at the running x on the given row, then moves x past it with a 12 px
        // gap. x is reset to 16 before each row.
        auto place = [&] (juce::Component& c, int width, int height, int y)
        {
            c.setBounds (x, y, width, height);
            panel.addAndMakeVisible (c);
            x += width + 12;
        };

        // Row 1: buttons, off and on, toggling, nagged, disabled, chevrons.
        for (auto* b : { &plainButton, &toggleOff, &toggleOn, &nagged, &disabled, &left, &right })
            b->setClickingTogglesState (b == &toggleOff || b == &toggleOn);
        // Only toggleOff and toggleOn were given clicking-toggles above, so only they draw the
        // toggling form.
        plainButton.setButtonText ("RESET");
        toggleOff.setButtonText ("STACK");
        toggleOn.setButtonText ("AUTO");
        toggleOn.setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xFF1A9970));
        toggleOn.setToggleState (true, juce::dontSendNotification);
        nagged.setButtonText ("LEARN");
        // An ARGB colour stored as int64. The look-and-feel tints the off button's body by this
        // colour's alpha.
        nagged.getProperties().set ("nagColour", (juce::int64) 0xB0FF8C59);
        disabled.setButtonText ("BPROC");
        disabled.setEnabled (false);
        left.setButtonText (UiSymbols::leftTriangle());
        right.setButtonText (UiSymbols::rightTriangle());
        x = 16;
        // Five 80 by 26 buttons on y 40, followed by the two 26 px chevron buttons.
        for (auto* b : { &plainButton, &toggleOff, &toggleOn, &nagged, &disabled })
            place (*b, 80, 26, 40);
        place (left, 26, 26, 40);
        place (right, 26, 26, 40);

        // Row 2: preset display with counter, small knobs (unipolar and bipolar), linear sliders.
        x = 16;
        preset.setComponentID ("presetDisplay");
        preset.setText ("Fennic Warm Analog", juce::dontSendNotification);
        preset.getProperties().set ("counter", "3 / 9");
        place (preset, 220, 28, 90);
        for (auto* s : { &knob, &bipolarKnob })
        {
            s->setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
            s->setTextBoxStyle (juce::Slider::TextBoxBelow, false, 60, 16);
        }
        knob.setRange (0.0, 1.0, 0.01);
        knob.setValue (0.65);
        bipolarKnob.setRange (-12.0, 12.0, 0.1);
        bipolarKnob.setValue (-4.5);
        place (knob, 64, 80, 80);
        place (bipolarKnob, 64, 80, 80);
        for (auto* s : { &linear, &bipolarLinear })
        {
            s->setSliderStyle (juce::Slider::LinearHorizontal);
            s->setTextBoxStyle (juce::Slider::TextBoxRight, false, 50, 18);
        }
        linear.setRange (0.0, 100.0, 1.0);
        linear.setValue (70.0);
        bipolarLinear.setRange (-6.0, 6.0, 0.1);
        bipolarLinear.setValue (2.4);
        place (linear, 160, 24, 84);
        // Steps x back by the 160 px width plus the 12 px gap, so bipolarLinear sits directly
        // under linear, at y 116.
        x -= 172;
        place (bipolarLinear, 160, 24, 116);

        // Row 3: the vibe knob and three Analog EQ knobs.
        x = 16;
        // The vibe and Analog EQ sliders set their own look-and-feel, which takes the place of the
        // panel's.
        vibe.setLookAndFeel (&vibeLookAndFeel);
        vibe.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        vibe.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        vibe.setRange (0.0, 1.0);
        vibe.setValue (0.55);
        place (vibe, 120, 120, 165);
        for (auto* s : { &aeqLow, &aeqMid, &aeqHigh })
        {
            s->setLookAndFeel (&aeqLookAndFeel);
            s->setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
            s->setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
            // The range -1..1 makes these knobs bipolar. The three values below put the pointers
            // below, at and above the middle.
            s->setRange (-1.0, 1.0);
            place (*s, 56, 56, 190);
        }
        aeqLow.setValue (-0.6);
        aeqMid.setValue (0.0);
        aeqHigh.setValue (0.8);
    }

    ~Gallery()
    {
        // Clears every look-and-feel pointer set in the constructor before the members are
        // destroyed.
        for (auto* s : { &vibe, &aeqLow, &aeqMid, &aeqHigh })
            s->setLookAndFeel (nullptr);
        panel.setLookAndFeel (nullptr);
    }

    struct Panel : juce::Component
    {
        void paint (juce::Graphics& g) override
        {
            // The bare panel draws the same box and title, so only the controls differ between the
            // two renders.
            drawPanelBox (g, getLocalBounds().toFloat(), true);
            drawPanelTitle (g, "LOOK AND FEEL", { 0, 0, getWidth(), 26 }, 15.0f);
        }
    };

    OrvelLookAndFeel orvel;
    VibeLookAndFeel vibeLookAndFeel;
    AeqKnobLookAndFeel aeqLookAndFeel;
    Panel panel;
    juce::TextButton plainButton, toggleOff, toggleOn, nagged, disabled, left, right;
    juce::Label preset;
    juce::Slider knob, bipolarKnob, linear, bipolarLinear, vibe, aeqLow, aeqMid, aeqHigh;
};

// Pixels of a control's area that differ from the bare panel's.
int changedPixels (const juce::Image& drawn, const juce::Image& bare, juce::Rectangle<int> area)
{
    int changed = 0;
    // Counts exact ARGB mismatches, pixel by pixel, inside the area.
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            changed += drawn.getPixelAt (x, y) != bare.getPixelAt (x, y) ? 1 : 0;
    return changed;
}

void writeIfAsked (const juce::Image& image, const juce::String& name)
{
    const auto folder = juce::SystemStats::getEnvironmentVariable ("ORVEL_LAF_PNG_DIR", {});
    // With the variable unset or empty, nothing is written.
    if (folder.isEmpty())
        return;
    const auto file = juce::File (folder).getChildFile ("orvel-laf-" + name + ".png");
    // A failed ASSERT in this void helper ends only the helper, but it still marks the calling
    // test as failed.
    ASSERT_TRUE (renders::writePng (image, file)) << file.getFullPathName();
}
} // namespace

TEST (LookAndFeelGallery, EveryControlDrawsOnThePanel)
{
    Gallery gallery;
    const auto drawn = renders::paint (gallery.panel);
    Gallery::Panel barePanel;
    barePanel.setSize (gallery.panel.getWidth(), gallery.panel.getHeight());
    const auto bare = renders::paint (barePanel);

    // Every child of the panel must change more than an eighth of its bounds. For example, an 80
    // by 26 button needs more than 260 changed pixels.
    for (auto* c : gallery.panel.getChildren())
    {
        const auto area = c->getBounds();
        EXPECT_GT (changedPixels (drawn, bare, area), area.getWidth() * area.getHeight() / 8)
            << c->getName() << " at " << area.toString();
    }
    writeIfAsked (drawn, "controls");

    // Each look-and-feel's own knob large, for the details.
    const auto knobs =
        renders::draw (3 * 200, 200,
                       [&] (juce::Graphics& g)
                       {
                           // The three 180 px knobs sit 200 px apart on one panel box without a
                           // title.
                           drawPanelBox (g, { 0.0f, 0.0f, 600.0f, 200.0f }, false);
                           juce::Slider unipolar, bipolar;
                           bipolar.setRange (-1.0, 1.0);
                           const float start = 1.2f * juce::MathConstants<float>::pi,
                                       end = 2.8f * juce::MathConstants<float>::pi;
                           // The Orvel and Analog EQ knobs are drawn with a slider of range -1..1,
                           // and the vibe knob with a default-range slider.
                           gallery.orvel.drawRotarySlider (g, 10, 10, 180, 180, 0.3f, start, end, bipolar);
                           gallery.vibeLookAndFeel.drawRotarySlider (g, 210, 10, 180, 180, 0.55f, start, end, unipolar);
                           gallery.aeqLookAndFeel.drawRotarySlider (g, 410, 10, 180, 180, 0.5f, start, end, bipolar);
                       });
    EXPECT_GT (renders::maxAlpha (knobs), 0xF0);
    writeIfAsked (knobs, "knobs");
}
