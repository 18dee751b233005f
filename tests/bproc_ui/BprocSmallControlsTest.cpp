/*
 * Checks the small controls of the band processor window (the pill button, mini slider, check box
 * and tip bubble) and the text, colour and font helpers beside them. Each test builds a control at
 * fixed bounds, drives it with synthetic mouse events from the editor fixture, and then reads
 * either the callbacks it fires or pixels of an image painted over the window's background colour.
 * The pixel helpers compare red, green and blue with a tolerance, so antialiasing and blending
 * rounding do not fail a probe. Every pixel coordinate in the expectations depends on the bounds
 * its test sets, so changing those bounds means moving the probes too.
 */
#include "bproc_ui/BprocSmallControls.h"
#include "bproc_ui/BprocDrawing.h"

#include "support/EditorFixture.h"
#include "support/Renders.h"
#include "ui_kit/EmbeddedFonts.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace BandProcUi;

namespace
{
using testing_support::mouseEventAt;

// Every paint is laid over this colour, and the expected colours below are blended over the same
// value, so the two must stay equal; BprocViewTest repeats the value as its own background.
const juce::Colour windowColour (0xff060608);

// The component painted over the window's background.
juce::Image paintOnWindow (juce::Component& c)
{
    // The image is filled with the window colour first, so translucent fills blend as they would
    // on screen; paintEntireComponent with true ignores the component's own alpha level and also
    // draws its children.
    auto image = renders::blank (c.getWidth(), c.getHeight());
    juce::Graphics g (image);
    g.fillAll (windowColour);
    c.paintEntireComponent (g, true);
    return image;
}

bool near (juce::Colour a, juce::Colour b, int tolerance = 3)
{
    // Only red, green and blue are compared, each within the tolerance; alpha plays no part.
    return std::abs ((int) a.getRed() - (int) b.getRed()) <= tolerance
           && std::abs ((int) a.getGreen() - (int) b.getGreen()) <= tolerance
           && std::abs ((int) a.getBlue() - (int) b.getBlue()) <= tolerance;
}

::testing::AssertionResult pixelIs (const juce::Image& image, int x, int y, juce::Colour expected)
{
    const auto got = image.getPixelAt (x, y);
    if (near (got, expected))
        return ::testing::AssertionSuccess();
    // The failure message names the pixel and both colours, so a failed probe shows how far off it
    // was.
    return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is " << got.toDisplayString (true)
                                         << ", expected " << expected.toDisplayString (true);
}

int pixelsNear (const juce::Image& image, juce::Colour colour)
{
    // The tolerance is 12 per channel, looser than the default 3, so antialiased edges of icons
    // and text still count.
    int n = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            n += near (image.getPixelAt (x, y), colour, 12) ? 1 : 0;
    return n;
}

int distance (juce::Colour a, juce::Colour b)
{
    // This is the sum of the channel differences, from 0 for equal colours up to 765.
    return std::abs ((int) a.getRed() - (int) b.getRed()) + std::abs ((int) a.getGreen() - (int) b.getGreen())
           + std::abs ((int) a.getBlue() - (int) b.getBlue());
}

// Small antialiased text seldom reaches its colour: pixels at least halfway from the surface to it.
int pixelsTowards (const juce::Image& image, juce::Colour surface, juce::Colour ink)
{
    int n = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            n += distance (image.getPixelAt (x, y), ink) * 2 < distance (surface, ink) ? 1 : 0;
    return n;
}
} // namespace

// Only a left release inside the 40 by 22 bounds of a pill that is enabled, and whose parent is
// enabled, counts as a click; the same enabled state decides whether the pointer shows the hand
// cursor.
TEST (BprocSmallControls, PillClicksOnlyOnALeftReleaseInsideAnEnabledPill)
{
    struct Case
    {
        const char* label;
        juce::ModifierKeys mods;
        juce::Point<float> release;
        bool enabled, parentEnabled, clicks;
    };
    const auto left = juce::ModifierKeys::leftButtonModifier, right = juce::ModifierKeys::rightButtonModifier;
    // Local bounds span x 0 to 39, so a release at x 40 is already outside, and y -1 is one pixel
    // above the pill.
    const Case cases[] = {
        { "left inside", left, { 10, 10 }, true, true, true },
        { "right inside", right, { 10, 10 }, true, true, false },
        { "left released past the right edge", left, { 40, 10 }, true, true, false },
        { "left released above", left, { 10, -1 }, true, true, false },
        { "disabled", left, { 10, 10 }, false, true, false },
        { "parent disabled", left, { 10, 10 }, true, false, false },
    };
    for (const auto& c : cases)
    {
        juce::Component parent;
        PillBtn pill ("EQ", 0);
        parent.setSize (100, 50);
        parent.addAndMakeVisible (pill);
        pill.setBounds (0, 0, 40, 22);
        int clicks = 0;
        pill.onClick = [&] { ++clicks; };
        pill.setEnabled (c.enabled);
        // The parent is disabled after the pill is set, so the case shows that the pill's own
        // enabled flag alone does not let a click through.
        parent.setEnabled (c.parentEnabled);
        // mouseUp is called with no mouseDown before it, so the click is decided from the release
        // alone.
        pill.mouseUp (mouseEventAt (pill, c.release, c.mods));
        EXPECT_EQ (clicks, c.clicks ? 1 : 0) << c.label;
        EXPECT_EQ (pill.getMouseCursor() == juce::MouseCursor::PointingHandCursor, c.enabled && c.parentEnabled)
            << c.label;
    }
}

// Each case gives, as ARGB words, the colours the test expects for a pill id and state: a
// translucent background and outline, and an opaque content colour.
TEST (BprocSmallControls, PillsAreDrawnInTheirStateColours)
{
    struct Case
    {
        int id;
        bool on, enabled;
        juce::uint32 background, outline, content;
    };
    const Case cases[] = {
        { 0, true, true, 0x2e00d28c, 0xa600d28c, 0xff00d28c },  { 3, true, true, 0x26ffd23c, 0xa6ffd23c, 0xffffd060 },
        { 4, true, true, 0x263cbeff, 0xa63cbeff, 0xff60cfff },  { 7, true, true, 0x14ffd23c, 0x8cffd23c, 0xffffd060 },
        { 0, false, true, 0x12ffffff, 0x38ffffff, 0xff999999 }, { 3, false, true, 0x12ffffff, 0x26ffffff, 0xff999999 },
        { 0, true, false, 0x2e00d28c, 0xa600d28c, 0xff00d28c },
    };
    for (const auto& c : cases)
    {
        PillBtn pill (c.id == 3 ? "S" : c.id == 4 ? "M" : "EQ", c.id);
        pill.setBounds (0, 0, 44, 22);
        pill.on = c.on;
        pill.setEnabled (c.enabled);
        const auto image = paintOnWindow (pill);
        // A disabled pill draws at 30 % strength: each layer's alpha is multiplied by 0.3 before
        // it is blended over the window. So the last case, lit but disabled, expects the lit
        // colours faded, not other colours.
        const float layer = c.enabled ? 1.0f : 0.3f;
        const auto fill = windowColour.overlaidWith (juce::Colour (c.background).withMultipliedAlpha (layer));
        // The edge pixel is the outline drawn over the background fill, both faded together and
        // then laid on the window.
        const auto edge = windowColour.overlaidWith (
            juce::Colour (c.background).overlaidWith (juce::Colour (c.outline)).withMultipliedAlpha (layer));
        SCOPED_TRACE ("id " + std::to_string (c.id) + (c.on ? " lit" : " normal") + (c.enabled ? "" : " disabled"));
        // (4, 4) lies inside the fill, clear of the corner; (22, 0) is the top edge at the middle
        // of the 44 px width, where the outline lies.
        EXPECT_TRUE (pixelIs (image, 4, 4, fill));
        EXPECT_TRUE (pixelIs (image, 22, 0, edge));
        // Small text rarely reaches its full colour, so more than 3 pixels at least halfway
        // towards it are taken as the caption drawn in that colour.
        const auto text = fill.overlaidWith (juce::Colour (c.content).withMultipliedAlpha (layer));
        EXPECT_GT (pixelsTowards (image, fill, text), 3) << "the caption in its content colour";
    }

    // A lit pill keeps its lit colours under the pointer.
    for (int id = 0; id <= 8; ++id)
    {
        // pillColours takes an id, a lit flag and a hovered flag. Hovering may change an unlit
        // pill's colours, as id 1 shows below, but never a lit one's.
        const auto lit = pillColours (id, true, false), litHovered = pillColours (id, true, true);
        EXPECT_EQ (lit.background, litHovered.background) << id;
        EXPECT_EQ (lit.outline, litHovered.outline) << id;
        EXPECT_EQ (lit.content, litHovered.content) << id;
    }
    EXPECT_EQ (pillColours (1, false, true).content, juce::Colour (0xffe05050)) << "reset warns red";
}

TEST (BprocSmallControls, IconPillsDrawTheirIcons)
{
    // Each icon puts content-coloured pixels around the centre; the colour pill its three dots.
    for (int id : { 1, 2, 5 })
    {
        // Icon pills have no caption, so pixels near 0xff999999, the unlit content colour in the
        // table above, can come only from the icon.
        PillBtn pill ({}, id);
        pill.setBounds (0, 0, 24, 22);
        EXPECT_GT (pixelsNear (paintOnWindow (pill), juce::Colour (0xff999999)), 4) << id;
    }
    // Id 8 at 38 by 14: the probes at x 12, 19 and 26 on the middle row y 7 expect each dot in its
    // own fixed colour.
    PillBtn colours ({}, 8);
    colours.setBounds (0, 0, 38, 14);
    const auto image = paintOnWindow (colours);
    EXPECT_TRUE (pixelIs (image, 12, 7, juce::Colour (0xffee1a00)));
    EXPECT_TRUE (pixelIs (image, 19, 7, juce::Colour (0xff00aaee)));
    EXPECT_TRUE (pixelIs (image, 26, 7, juce::Colour (0xffaa00ee)));
}

// A press maps its x across the slider to a value between min and max, linearly or on a log scale,
// then rounds to the step and clamps to the range. Halfway on the linear case gives 20 + 0.5 ×
// 1980 = 1010, which the step of 20 puts at 1020. Halfway on the log range 1 to 30 gives 30^0.5 ≈
// 5.48, which rounds to 5.
TEST (BprocSmallControls, MiniSliderPressesSnapAndReportChanges)
{
    struct Case
    {
        const char* label;
        float min, max, step;
        bool log;
        int width;
        float x, expected;
    };
    const Case cases[] = {
        { "linear middle", 20, 2000, 20, false, 214, 107, 1020 },
        { "log middle rounds 5.48 to 5", 1, 30, 1, true, 214, 107, 5 },
        { "past the end", 20, 2000, 20, false, 214, 400, 2000 },
        { "before the start", 20, 2000, 20, false, 214, -50, 20 },
        { "width 14: no travel", 20, 2000, 20, false, 14, 9, 20 },
        { "width 10: no travel", 1, 30, 1, true, 10, 9, 1 },
    };
    for (const auto& c : cases)
    {
        MiniSlider slider (c.min, c.max, c.step, juce::Colours::red);
        slider.logScale = c.log;
        slider.setBounds (0, 0, c.width, 16);
        std::vector<float> reported;
        slider.onChange = [&] (float v) { reported.push_back (v); };
        // A right-button press moves the slider too, and must report exactly once.
        slider.mouseDown (mouseEventAt (slider, { c.x, 8 }, juce::ModifierKeys::rightButtonModifier));
        EXPECT_FLOAT_EQ (slider.value, c.expected) << c.label;
        ASSERT_EQ (reported.size(), 1u) << c.label;
        EXPECT_FLOAT_EQ (reported[0], c.expected) << c.label;
        // A drag to the same point leaves the value as it is, so onChange must not fire a second
        // time.
        slider.mouseDrag (mouseEventAt (slider, { c.x, 8 }, juce::ModifierKeys::leftButtonModifier));
        EXPECT_EQ (reported.size(), 1u) << c.label << ": no change, no report";
        // Even the widths that leave no travel must give a finite position and a paint with
        // visible pixels.
        EXPECT_TRUE (std::isfinite (slider.normalisedPosition())) << c.label;
        EXPECT_GT (renders::maxAlpha (renders::paint (slider)), 0) << c.label;
    }

    // A snap replaces the step; a log slider still at 0 sits at its start.
    MiniSlider delays (1, 30, 1, juce::Colours::violet);
    delays.logScale = true;
    delays.snap = [] (float ms) { return std::round (ms * 10.0f) / 10.0f; };
    delays.setBounds (0, 0, 180, 16);
    // The default value 0 lies below min 1, yet the position must be exactly 0.
    EXPECT_EQ (delays.normalisedPosition(), 0.0f);
    delays.mouseDown (mouseEventAt (delays, { 50, 8 }, juce::ModifierKeys::leftButtonModifier));
    // x 50 of 180 is under halfway, so the value must land between min 1 and the log midpoint
    // 5.48, on a tenth as the snap rounds it.
    EXPECT_NEAR (delays.value * 10.0f, std::round (delays.value * 10.0f), 1.0e-3f);
    EXPECT_GT (delays.value, 1.0f);
    EXPECT_LT (delays.value, 5.48f);
}

// For a 0 to 100 slider at 50 on a 114 px width, the knob sits at x 57, the midpoint. x 20 to its
// left shows the fill in the slider's colour, x 100 to its right the lighter track, and the row y
// 0 above the knob keeps the window colour.
TEST (BprocSmallControls, MiniSliderDrawsFillAndKnobAtItsValue)
{
    MiniSlider slider (0, 100, 1, juce::Colour (0xff34d399));
    slider.setBounds (0, 0, 114, 16);
    slider.value = 50;
    const auto image = paintOnWindow (slider);
    EXPECT_TRUE (pixelIs (image, 57, 8, juce::Colour (0xff34d399))) << "knob";
    EXPECT_TRUE (pixelIs (image, 20, 8, juce::Colour (0xff34d399))) << "fill";
    EXPECT_FALSE (pixelIs (image, 100, 8, juce::Colour (0xff34d399))) << "track, lighter";
    EXPECT_TRUE (pixelIs (image, 57, 0, windowColour)) << "nothing above the knob";
}

// The first release at x 20 is outside the 12 px box and fires nothing. The second is a
// right-button release inside; unlike PillBtn, the box still flips on and reports true once.
TEST (BprocSmallControls, MiniCheckFlipsOnAReleaseInside)
{
    MiniCheck check (juce::Colour (0xffffb428));
    check.setBounds (0, 0, 12, 12);
    std::vector<bool> reported;
    check.onChange = [&] (bool on) { reported.push_back (on); };
    check.mouseUp (mouseEventAt (check, { 20, 5 }, juce::ModifierKeys::leftButtonModifier));
    EXPECT_TRUE (reported.empty());
    EXPECT_TRUE (pixelIs (paintOnWindow (check), 6, 2, juce::Colours::white)) << "unchecked: white";
    check.mouseUp (mouseEventAt (check, { 5, 5 }, juce::ModifierKeys::rightButtonModifier));
    EXPECT_EQ (reported, std::vector<bool>{ true });
    EXPECT_TRUE (pixelIs (paintOnWindow (check), 2, 9, juce::Colour (0xffffb428))) << "checked: its colour";
}

TEST (BprocSmallControls, TipBubbleAndHelpers)
{
    // At (3, 11) the bubble's background is the translucent 0xf0080812 laid over the window, and
    // its text must leave more than 5 pixels near the bubble's colour.
    TipBubble tip;
    tip.text = "+6.0dB";
    tip.colour = juce::Colour (0xffffad73);
    tip.setBounds (0, 0, 70, 22);
    const auto image = paintOnWindow (tip);
    EXPECT_TRUE (pixelIs (image, 3, 11, windowColour.overlaidWith (juce::Colour (0xf0080812))));
    EXPECT_GT (pixelsNear (image, tip.colour), 5);

    struct Text
    {
        juce::String got, expected;
    };
    // formatSigned always writes a sign and one decimal, so zero becomes +0.0. formatDelayMs keeps
    // one decimal below 10 and whole numbers from 10 up, and it decides after rounding: 9.94 stays
    // 9.9, while 9.95 rounds to 10 and loses its decimal.
    const Text texts[] = {
        { formatSigned (1.5f, "dB"), "+1.5dB" },  { formatSigned (0.0f, "dB"), "+0.0dB" },
        { formatSigned (-3.0f, "dB"), "-3.0dB" }, { formatDelayMs (9.94f), "9.9" },
        { formatDelayMs (9.95f), "10" },          { formatDelayMs (4.5f), "4.5" },
        { formatDelayMs (12.4f), "12" },
    };
    for (const auto& t : texts)
        EXPECT_EQ (t.got, t.expected);

    // rgba clamps the alpha fraction to 0 to 1 before scaling it to 0 to 255, with 0.5 giving 128;
    // the colour channels pass through unchanged.
    EXPECT_EQ (rgba (1, 2, 3, -0.5f).getAlpha(), 0);
    EXPECT_EQ (rgba (1, 2, 3, 0.5f).getAlpha(), 128);
    EXPECT_EQ (rgba (1, 2, 3, 1.5f).getAlpha(), 255);
    EXPECT_EQ (rgba (1, 2, 3, 0.5f).getGreen(), 2);

    // The names reach the embedded faces: bold is bold, the bubble monospaced.
    using EmbeddedFonts::Face;
    // makeFont maps a family and style to an embedded typeface: bold Segoe UI to the semibold
    // face, plain Segoe UI to the regular one, and bold Courier New to the courier face.
    EXPECT_EQ (makeFont ("Segoe UI", 8, juce::Font::bold, 0).getTypefacePtr(),
               EmbeddedFonts::typeface (Face::segoeSemibold));
    EXPECT_EQ (makeFont ("Segoe UI", 8, juce::Font::plain, 0).getTypefacePtr(), EmbeddedFonts::typeface (Face::segoe));
    EXPECT_EQ (makeFont ("Courier New", 11, juce::Font::bold, 0).getTypefacePtr(),
               EmbeddedFonts::typeface (Face::courier));
    // The last argument is tracking: 2 at height 8 must give an extra kerning factor of 0.25, with
    // the height left at 8.
    const auto tracked = makeFont ("Segoe UI", 8, juce::Font::plain, 2);
    EXPECT_FLOAT_EQ (tracked.getHeight(), 8.0f);
    EXPECT_FLOAT_EQ (tracked.getExtraKerningFactor(), 0.25f);
}
