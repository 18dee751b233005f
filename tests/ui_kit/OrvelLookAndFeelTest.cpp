/*
 * Checks OrvelLookAndFeel's drawing by rendering parts of a TextButton, Label or Slider into
 * images and reading pixels. The tests cover how a nagColour property tints an off button, when
 * toggling buttons gain an LED dot and a text indent, the floor and halving of text alpha, the
 * chevrons drawn for triangle texts, the preset display's counter layout, and the zero tick and
 * arc of bipolar knobs. Button keeps a look-and-feel and a button together, and bodyMiddle
 * recomputes the expected gradient colour at the row the tests sample.
 */
#include "ui_kit/OrvelLookAndFeel.h"
#include "support/Renders.h"
#include "ui_kit/UiSymbols.h"

#include <gtest/gtest.h>

namespace
{
// Sets its own lookAndFeel on the button and clears it in the destructor. Both image methods call
// the look-and-feel directly at the button's current size, neither highlighted nor down.
struct Button
{
    explicit Button (juce::String text = "LEARN", int width = 80, int height = 24)
    {
        button.setButtonText (text);
        button.setLookAndFeel (&lookAndFeel);
        button.setSize (width, height);
    }
    ~Button() { button.setLookAndFeel (nullptr); }

    juce::Image background()
    {
        // Passes red as the background colour, yet the tests below expect the off body to come
        // from the look-and-feel's own base colour and the nag colour, not from this argument.
        return renders::draw (button.getWidth(), button.getHeight(),
                              [this] (juce::Graphics& g)
                              { lookAndFeel.drawButtonBackground (g, button, juce::Colours::red, false, false); });
    }
    juce::Image text()
    {
        return renders::draw (button.getWidth(), button.getHeight(),
                              [this] (juce::Graphics& g) { lookAndFeel.drawButtonText (g, button, false, false); });
    }

    OrvelLookAndFeel lookAndFeel;
    juce::TextButton button;
};

// The body's colour half-way down, where its gradient runs from base.brighter(0.1) to base.darker(0.15).
juce::Colour bodyMiddle (juce::Colour base, int height)
{
    const float h = (float) (height - 1);
    juce::ColourGradient body (base.brighter (0.1f), 0.0f, 0.5f, base.darker (0.15f), 0.0f, h + 0.5f, false);
    // The gradient runs from y 0.5 to h + 0.5. At height 24, h is 23, and the centre of row 12 (y
    // 12.5) lies at (12.5 - 0.5) / 23 = 12/23, about 0.52 along it.
    return body.getColourAtPosition (((float) (height / 2) + 0.5f - 0.5f) / h);
}

void expectNear (juce::Colour actual, juce::Colour expected, int tolerance, const std::string& label)
{
    // Each channel must be within tolerance and the pixel fully opaque, so a partly transparent
    // body cannot pass.
    EXPECT_NEAR (actual.getRed(), expected.getRed(), tolerance) << label;
    EXPECT_NEAR (actual.getGreen(), expected.getGreen(), tolerance) << label;
    EXPECT_NEAR (actual.getBlue(), expected.getBlue(), tolerance) << label;
    EXPECT_EQ (actual.getAlpha(), 255) << label;
}
} // namespace

TEST (OrvelLookAndFeel, NagColourTintsAnOffButtonByItsAlpha)
{
    struct Case
    {
        const char* label;
        juce::var nag;
        juce::uint32 expectedBase;
    };
    // The nag colour is blended over the base 0xFF212121 by its alpha. At 0x80, about 0.5: red
    // 0x21 toward 0x1E gives 0x1F, green 0x21 toward 0x90 gives 0x59, and blue 0x21 toward 0xFF
    // gives 0x90. The negative int still reads as ARGB with alpha 0xFF, so it replaces the body.
    const Case cases[] = {
        { "alpha 0 leaves the body", (juce::int64) 0x001E90FF, 0xFF212121 },
        { "alpha 255 replaces it", (juce::int64) 0xFF1E90FF, 0xFF1E90FF },
        { "alpha 0x80 about half-way", (juce::int64) 0x801E90FF, 0xFF1F5990 },
        { "an int holding ARGB, negative", (int) 0xFFFF0000u, 0xFFFF0000 },
    };
    for (const auto& c : cases)
    {
        Button b;
        b.button.getProperties().set ("nagColour", c.nag);
        // Pixel (40, 12) is the middle of the 80 by 24 body, on the row that bodyMiddle computes.
        const auto middle = b.background().getPixelAt (40, 12);
        expectNear (middle, bodyMiddle (juce::Colour (c.expectedBase), 24), 3, c.label);
    }
}

TEST (OrvelLookAndFeel, NagColourIsIgnoredWhileOnAndGoneOnceRemoved)
{
    Button plain, nagged;
    nagged.button.getProperties().set ("nagColour", (juce::int64) 0xFF1E90FF);
    const auto untinted = plain.background();
    // An opaque nag must change the off body, and removing the property must restore it exactly.
    EXPECT_FALSE (renders::identical (nagged.background(), untinted));

    nagged.button.getProperties().remove ("nagColour");
    EXPECT_TRUE (renders::identical (nagged.background(), untinted));

    for (auto* b : { &plain, &nagged })
    {
        b->button.setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xFF2A7A5A));
        b->button.setToggleState (true, juce::dontSendNotification);
    }
    // Once toggled on, the button draws its buttonOnColourId body and the nag is ignored.
    nagged.button.getProperties().set ("nagColour", (juce::int64) 0xFF1E90FF);
    EXPECT_TRUE (renders::identical (nagged.background(), plain.background()));
    expectNear (nagged.background().getPixelAt (40, 12), bodyMiddle (juce::Colour (0xFF2A7A5A), 24), 3, "on colour");
}

TEST (OrvelLookAndFeel, TogglingButtonsGetTheirTextIndentFrom45PxAndTheLedDotFrom46)
{
    struct Case
    {
        int width;
        bool dot;
        bool indent;
    };
    // The text indent starts at 45 px wide and the dot at 46, so width 45 has the indent but no
    // dot.
    for (const auto& c : { Case{ 40, false, false }, Case{ 44, false, false }, Case{ 45, false, true },
                           Case{ 46, true, true }, Case{ 60, true, true } })
    {
        Button toggling ("AUTO", c.width), plain ("AUTO", c.width);
        toggling.button.setClickingTogglesState (true);
        // Clicking-toggles is the only difference between the two buttons, so a background
        // difference is the dot and a text difference is the indent.
        EXPECT_EQ (!renders::identical (toggling.background(), plain.background()), c.dot) << c.width;
        EXPECT_EQ (!renders::identical (toggling.text(), plain.text()), c.indent) << c.width;
        if (c.dot)
        {
            // Off, the dot is a faint white disc at x 6.5..11.5 on the body's middle line.
            const auto dot = toggling.background().getPixelAt (9, 12);
            EXPECT_GT (dot.getBrightness(), plain.background().getPixelAt (9, 12).getBrightness()) << c.width;
        }
    }
}

TEST (OrvelLookAndFeel, TextAlphaHasAFloorAndIsHalvedWhenDisabled)
{
    struct Case
    {
        juce::uint8 alpha;
        bool enabled;
        bool parentDisabled;
        int expected;
    };
    // Enabled text alpha is raised to at least 0x9E. When disabled, by the button or by its
    // parent, the alpha is halved after that floor: 0x10 and 0x9D both become 0x9E, then 0x4F;
    // 0xB8 becomes 0x5C; 0xFF becomes 0x80; each within 1.
    const Case cases[] = {
        { 0x10, true, false, 0x9E }, { 0x10, false, false, 0x4F }, { 0x9D, false, false, 0x4F },
        { 0xB8, true, false, 0xB8 }, { 0xB8, false, false, 0x5C }, { 0xFF, false, false, 0x80 },
        { 0x10, true, true, 0x4F },
    };
    // Full blocks: their pixels are covered whole, so the strongest alpha is the colour's own.
    const auto blocks = juce::String (juce::CharPointer_UTF8 ("\xe2\x96\x88\xe2\x96\x88\xe2\x96\x88"));
    for (const auto& c : cases)
    {
        Button b (blocks);
        b.button.setColour (juce::TextButton::textColourOffId, juce::Colours::white.withAlpha (c.alpha));
        b.button.setEnabled (c.enabled);
        // A disabled parent halves the alpha just as the button's own disabled state does. The
        // button is removed again before parent goes out of scope.
        juce::Component parent;
        parent.addAndMakeVisible (b.button);
        parent.setEnabled (!c.parentDisabled);
        EXPECT_NEAR (renders::maxAlpha (b.text()), c.expected, 1)
            << "alpha " << (int) c.alpha << (c.enabled ? " enabled" : " disabled")
            << (c.parentDisabled ? ", parent disabled" : "");
        parent.removeChildComponent (&b.button);
    }
}

TEST (OrvelLookAndFeel, TriangleTextsAreChevronsScaledByTheSmallerSide)
{
    for (const auto& [width, height] : { std::pair{ 40, 24 }, std::pair{ 80, 24 }, std::pair{ 40, 40 } })
    {
        Button left (UiSymbols::leftTriangle(), width, height), right (UiSymbols::rightTriangle(), width, height);
        const auto leftImage = left.text();
        const auto rightImage = right.text();

        // Half-height s = 0.22 × the smaller side, plus the stroke's round ends.
        const float s = 0.22f * (float) juce::jmin (width, height);
        const auto bounds = renders::drawnBounds (leftImage, 0x40);
        EXPECT_NEAR (bounds.getHeight(), 2 * s + 2, 2.0f) << width << "x" << height;
        EXPECT_NEAR (bounds.getWidth(), 1.2f * s + 2, 2.0f) << width << "x" << height;

        // "▶" is "◀" mirrored about the button's middle, the tip on the side it points to.
        int worst = 0;
        // Compares each left-chevron pixel with the right image's pixel mirrored across the width,
        // allowing 8 alpha levels.
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                worst = juce::jmax (worst, std::abs ((int) leftImage.getPixelAt (x, y).getAlpha()
                                                     - (int) rightImage.getPixelAt (width - 1 - x, y).getAlpha()));
        EXPECT_LE (worst, 8) << width << "x" << height;
        // Inside the bounds, the middle row is drawn while the top-left corner is empty, so the
        // tip is on the left.
        EXPECT_GT (leftImage.getPixelAt (bounds.getX() + 1, height / 2).getAlpha(), 0x40);
        EXPECT_EQ (leftImage.getPixelAt (bounds.getX() + 1, bounds.getY() + 1).getAlpha(), 0);
    }
}

TEST (OrvelLookAndFeel, PresetDisplayShowsItsCounterAndNarrowsTheTextToFit)
{
    OrvelLookAndFeel lookAndFeel;
    // Builds a preset display at the given width, paints it with the look-and-feel, then clears
    // the pointer before the label goes.
    auto render = [&] (int width, juce::String text, juce::String counter)
    {
        juce::Label label;
        label.setComponentID ("presetDisplay");
        label.setLookAndFeel (&lookAndFeel);
        label.setText (text, juce::dontSendNotification);
        label.getProperties().set ("counter", counter);
        label.setSize (width, 26);
        auto image = renders::paint (label);
        label.setLookAndFeel (nullptr);
        return image;
    };

    // Narrower than 34 px the text area is empty: no text, no counter.
    EXPECT_TRUE (renders::identical (render (33, "WIDE PRESET", "3 / 9"), render (33, "", "")));
    // Wide enough, text and counter show, each in its own place.
    const auto both = render (200, "POLISH", "3 / 9");
    EXPECT_FALSE (renders::identical (both, render (200, "POLISH", "")));
    EXPECT_FALSE (renders::identical (both, render (200, "", "3 / 9")));
    // The text is the only thing drawn this opaque. An empty counter leaves it the whole area, from
    // x 17 over w - 32 = 166 px; a counter takes 34 px of its right end.
    const auto textOnly = renders::drawnBounds (render (200, "POLISH", ""), 0xF0);
    EXPECT_NEAR (textOnly.getCentreX(), 17 + 166 / 2, 2);
    const auto textBesideCounter = renders::drawnBounds (both, 0xF0);
    // The counter's 34 px move the text's centre 17 px left of where it sits without a counter.
    EXPECT_NEAR (textBesideCounter.getCentreX(), 17 + (166 - 34) / 2, 2);
}

TEST (OrvelLookAndFeel, BipolarKnobsShowAZeroTickAndGrowTheirArcFromIt)
{
    OrvelLookAndFeel lookAndFeel;
    // Draws at the slider's own rotary angles and its value's proportion. A minimum of -1 makes
    // the knob bipolar, and a minimum of 0 makes it unipolar.
    auto render = [&] (double minimum, double value)
    {
        juce::Slider slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
        slider.setRange (minimum, 1.0);
        slider.setValue (value, juce::dontSendNotification);
        const auto params = slider.getRotaryParameters();
        // For range -1..1, value 0.5 gives 0.75 and -0.5 gives 0.25, with zero at 0.5.
        const float pos = (float) slider.valueToProportionOfLength (value);
        return renders::draw (84, 84,
                              [&] (juce::Graphics& g) {
                                  lookAndFeel.drawRotarySlider (g, 0, 0, 84, 84, pos, params.startAngleRadians,
                                                                params.endAngleRadians, slider);
                              });
    };
    // Inner area 80 px: R = 40 around (42, 42); the arc runs at radius 38.
    const juce::Point<float> centre (42.0f, 42.0f);
    const float start = 1.2f * juce::MathConstants<float>::pi, end = 2.8f * juce::MathConstants<float>::pi;

    const auto unipolarZero = render (0.0, 0.0);
    const auto bipolarZero = render (-1.0, 0.0);
    const auto top = juce::Point<float> (42.0f, 42.0f - 40.5f); // the zero tick's outer part, beyond the arc
    // Only the bipolar knob draws the zero tick above the arc.
    EXPECT_LT (renders::at (unipolarZero, top).getAlpha(), 0x20);
    EXPECT_GT (renders::at (bipolarZero, top).getAlpha(), 0x40);

    auto arcPoint = [&] (float proportion)
    {
        const float angle = start + proportion * (end - start);
        return juce::Point<float> (centre.x + 38.0f * std::sin (angle), centre.y - 38.0f * std::cos (angle));
    };
    // Bipolar arcs grow from 0.5. The "up" arc spans 0.5 to 0.75, covering 0.6 but not 0.4. The
    // "down" arc spans 0.25 to 0.5, covering 0.4 but not 0.6.
    const auto up = render (-1.0, 0.5);
    const auto down = render (-1.0, -0.5);
    EXPECT_TRUE (renders::isOrange (renders::at (up, arcPoint (0.6f))));
    EXPECT_FALSE (renders::isOrange (renders::at (up, arcPoint (0.4f))));
    EXPECT_TRUE (renders::isOrange (renders::at (down, arcPoint (0.4f))));
    EXPECT_FALSE (renders::isOrange (renders::at (down, arcPoint (0.6f))));
    // Unipolar, the arc grows from the start.
    EXPECT_TRUE (renders::isOrange (renders::at (render (0.0, 0.5), arcPoint (0.1f))));
}
