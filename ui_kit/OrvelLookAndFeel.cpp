/*
 * Draws the editor's stock controls. Text buttons get an optional toggle LED and a tint read from
 * a component property. Horizontal and rotary sliders start their value fill at zero when the
 * range crosses it. Labels are split into preset display and slider value boxes, and all text goes
 * through the embedded fonts. The constructor sets the colour ids that JUCE's own drawing reads,
 * and drawLabel picks a label painter by component ID or parent. drawButtonBackground and
 * drawButtonText apply the same width test, so the LED and the text indent appear together.
 */
#include "ui_kit/OrvelLookAndFeel.h"

#include "ui_kit/EmbeddedFonts.h"
#include "ui_kit/KnobDrawing.h"
#include "ui_kit/OrvelPalette.h"
#include "ui_kit/UiSymbols.h"

namespace
{
// Only a range strictly on both sides of zero counts: -1 to 1 is bipolar, while 0 to 1 and -1 to 0
// are not.
bool isBipolar (const juce::Slider& slider) { return slider.getMinimum() < 0.0 && slider.getMaximum() > 0.0; }

// Text colours fainter than this are raised to it, so that a label never fades into the body.
constexpr juce::uint8 textAlphaFloor = 0x9E;
} // namespace

// JUCE's own drawing of slider text boxes, labels, tooltips, menus and bubbles reads these ids;
// the zero-alpha outline colours hide those outlines.
OrvelLookAndFeel::OrvelLookAndFeel()
{
    setColour (juce::Slider::textBoxTextColourId, juce::Colour (0xCCFFFFFFu));
    setColour (juce::Slider::textBoxBackgroundColourId, juce::Colour (0x0AFFFFFFu));
    setColour (juce::Slider::textBoxOutlineColourId, juce::Colour (0x00000000u));
    setColour (juce::Slider::textBoxHighlightColourId, juce::Colour (0x59FF8C59u));
    setColour (juce::Label::outlineColourId, juce::Colour (0x00000000u));
    setColour (juce::TextButton::buttonColourId, juce::Colour (0xFF1A1A1Au));
    setColour (juce::TextButton::textColourOffId, juce::Colour (0xB8FFFFFFu));
    setColour (juce::TextButton::textColourOnId, juce::Colour (0xF2FFFFFFu));
    setColour (juce::TooltipWindow::backgroundColourId, juce::Colour (0xFF1F1F1Fu));
    setColour (juce::TooltipWindow::textColourId, juce::Colour (0xE6FFFFFFu));
    setColour (juce::TooltipWindow::outlineColourId, juce::Colour (0x26FFFFFFu));
    setColour (juce::PopupMenu::backgroundColourId, juce::Colour (0xFF1A1A1Au));
    setColour (juce::BubbleComponent::backgroundColourId, juce::Colour (0xF51F1F1Fu));
    setColour (juce::BubbleComponent::outlineColourId, juce::Colour (0x26FFFFFFu));
}

void OrvelLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                             bool highlighted, bool down)
{
    // One pixel less than the size, so outlines centred on half-pixel coordinates stay inside the
    // button; clamped at zero for empty buttons.
    const float w = (float) juce::jmax (button.getWidth() - 1, 0);
    const float h = (float) juce::jmax (button.getHeight() - 1, 0);
    const bool on = button.getToggleState();

    // When toggled on, the base comes from the on colour; otherwise it is the plain off colour,
    // tinted if the button carries a nagColour property.
    auto base = juce::Colour (OrvelPalette::buttonOff);
    if (on)
    {
        base = button.findColour (juce::TextButton::buttonOnColourId).withAlpha ((juce::uint8) 0xFF);
    }
    else if (const auto* nag = button.getProperties().getVarPointer ("nagColour"))
    {
        // The property holds a packed ARGB number whose alpha sets how far the off colour moves
        // toward the opaque tint: alpha 0x80 blends about halfway, and alpha zero leaves the off
        // colour unchanged.
        const juce::Colour tint ((juce::uint32) (juce::int64) *nag);
        base = base.interpolatedWith (tint.withAlpha ((juce::uint8) 0xFF), tint.getAlpha() / 255.0f);
    }

    // A press outranks hover, so a pressed button brightens by 0.15 only, never by both amounts.
    if (down)
        base = base.brighter (0.15f);
    else if (highlighted)
        base = base.brighter (0.07f);

    const juce::Rectangle<float> body (0.5f, 0.5f, w, h);
    g.setGradientFill (juce::ColourGradient (base.brighter (0.1f), w / 2 + 0.5f, 0.5f, base.darker (0.15f),
                                             w / 2 + 0.5f, h + 0.5f, false));
    g.fillRoundedRectangle (body, 3.0f);

    // A one-pixel highlight along the top edge, stronger when on.
    g.setColour (OrvelPalette::white (on ? 0x24 : 0x12));
    g.drawLine (3.5f, 1.5f, w - 2.5f, 1.5f, 1.0f);

    g.setColour (OrvelPalette::black (0x8C));
    g.drawRoundedRectangle (body, 3.0f, 1.0f);

    // An extra inner outline, lit from the on colour, marks the on state besides the fill.
    if (on)
    {
        g.setColour (base.brighter (0.6f).withAlpha ((juce::uint8) 0x59));
        g.drawRoundedRectangle (1.5f, 1.5f, juce::jmax (w - 2, 0.0f), juce::jmax (h - 2, 0.0f), 3.0f, 1.0f);
    }

    // Toggle buttons wider than ledWidthThreshold get an LED at the left; drawButtonText uses the
    // same test to indent the text by 10, so the two must change together.
    if (button.getClickingTogglesState() && w > ledWidthThreshold)
    {
        const float cy = h / 2 + 0.5f;
        // On: a translucent 10-px halo behind a 5-px dot, both from the brightened on colour; off:
        // the same dot in faint white.
        if (on)
        {
            const auto led = button.findColour (juce::TextButton::buttonOnColourId).brighter (0.9f);
            g.setColour (led.withAlpha ((juce::uint8) 0x59));
            g.fillEllipse (4.0f, cy - 5.0f, 10.0f, 10.0f);
            g.setColour (led);
        }
        else
        {
            g.setColour (OrvelPalette::white (0x2E));
        }
        g.fillEllipse (6.5f, cy - 2.5f, 5.0f, 5.0f);
    }
}

juce::Font OrvelLookAndFeel::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    // Scales with the button but stops at 11: a 16-px button gets 8.8, and any button from 20 px
    // up gets 11.
    return EmbeddedFonts::sans (juce::jmin ((float) buttonHeight * 0.55f, 11.0f), true, 0.05f);
}

void OrvelLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    auto colour = button.findColour (button.getToggleState() ? juce::TextButton::textColourOnId
                                                             : juce::TextButton::textColourOffId);
    // Faint colours are raised to the floor before the disabled halving, so a disabled button's
    // text ends near alpha 79 rather than near zero.
    if (colour.getFloatAlpha() < 0.62f)
        colour = colour.withAlpha (textAlphaFloor);
    if (!button.isEnabled())
        colour = colour.withAlpha ((juce::uint8) juce::jmin (255, juce::roundToInt (colour.getAlpha() / 2.0)));
    g.setColour (colour);

    const int width = button.getWidth();
    const int height = button.getHeight();
    const auto text = button.getButtonText();
    // Arrow buttons are drawn as stroked chevrons instead of glyphs; any other text falls through
    // to the fitted font below.
    const bool left = text == UiSymbols::leftTriangle();
    if (left || text == UiSymbols::rightTriangle())
    {
        // For a 20 × 20 left arrow: s = 4.4, the centre shifts a quarter of s toward the open side
        // to x = 11.1, the tip sits at 8.46, and the tail ends sit at 13.74, 4.4 above and below
        // the centre.
        const float s = 0.22f * (float) juce::jmin (width, height);
        const float d = left ? s : -s;
        const float cx = (float) width / 2 + d / 4;
        const float cy = (float) height / 2;
        const float m = 0.6f * s;
        const float tipX = left ? cx - m : cx + m;
        const float tailX = left ? cx + m : cx - m;
        juce::Path chevron;
        chevron.startNewSubPath (tailX, cy - s);
        chevron.lineTo (tipX, cy);
        chevron.lineTo (tailX, cy + s);
        g.strokePath (chevron,
                      juce::PathStrokeType (2.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::rounded));
        return;
    }

    // Matches the LED test in drawButtonBackground; 3-px margins leave the width less the indent
    // and 6 for the text, clamped at zero.
    const int indent = button.getClickingTogglesState() && width > ledWidthThreshold ? 10 : 0;
    g.setFont (getTextButtonFont (button, height));
    g.drawFittedText (text, indent + 3, 0, juce::jmax (width - indent - 6, 0), height, juce::Justification::centred, 1,
                      0.9f);
}

void OrvelLookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    // The component ID is checked before the parent, so the preset display always gets its own
    // painter; other labels inside a slider are its value box, and all remaining labels use the V2
    // default.
    if (label.getComponentID() == "presetDisplay")
        drawPresetDisplay (g, label);
    else if (dynamic_cast<juce::Slider*> (label.getParentComponent()) != nullptr)
        drawSliderValueBox (g, label);
    else
        juce::LookAndFeel_V2::drawLabel (g, label);
}

void OrvelLookAndFeel::drawPresetDisplay (juce::Graphics& g, juce::Label& label)
{
    // The box is inset 1 px at the sides and 3 px at top and bottom.
    const int w = juce::jmax (label.getWidth() - 2, 0);
    const int h = juce::jmax (label.getHeight() - 6, 0);
    const juce::Rectangle<float> box (1.0f, 3.0f, (float) w, (float) h);

    g.setColour (OrvelPalette::black (0x80));
    g.fillRoundedRectangle (box, 4.0f);
    g.setColour (OrvelPalette::black (0x8C));
    // A dark line just inside the top edge, drawn over the fill, reads as an inset shadow.
    g.drawLine (5.0f, 4.0f, (float) w - 3.0f, 4.0f, 1.5f);
    g.setColour (OrvelPalette::white (0x17));
    g.drawRoundedRectangle (box, 4.0f, 1.0f);
    g.setColour (OrvelPalette::withAlpha (OrvelPalette::accent, 0x8C));
    g.fillEllipse (8.0f, (float) h / 2 + 1.0f, 4.0f, 4.0f);

    constexpr int textX = 17;
    // Text starts at 17, past the dot, and keeps 15 px clear at the right: for w = 200 it is 168
    // wide, and a counter takes its last 34 px from x = 151, leaving 134 for the name.
    int textWidth = juce::jmax (w - 32, 0);
    const auto counter = label.getProperties()["counter"].toString();
    if (counter.isNotEmpty())
    {
        // The counter takes at most the whole text width, so on a narrow display it can use all of
        // it and leave the name none.
        const int counterWidth = juce::jmin (textWidth, 34);
        g.setColour (OrvelPalette::white (0x6B));
        g.setFont (EmbeddedFonts::sans (9.0f, false, 0.04f));
        g.drawText (counter, textX + textWidth - counterWidth, 3, counterWidth, h, juce::Justification::centredRight,
                    false);
        textWidth -= counterWidth;
    }

    g.setColour (label.findColour (juce::Label::textColourId).withAlpha ((juce::uint8) 0xEB));
    g.setFont (getLabelFont (label));
    g.drawFittedText (label.getText(), textX, 3, textWidth, h, juce::Justification::centred, 1, 0.85f);
}

void OrvelLookAndFeel::drawSliderValueBox (juce::Graphics& g, juce::Label& label)
{
    const juce::Rectangle<float> box (1.0f, 1.5f, (float) juce::jmax (label.getWidth() - 2, 0),
                                      (float) juce::jmax (label.getHeight() - 3, 0));
    g.setColour (OrvelPalette::black (0x59));
    g.fillRoundedRectangle (box, 3.0f);
    g.setColour (OrvelPalette::white (0x0F));
    g.drawRoundedRectangle (box, 3.0f, 1.0f);

    // While the label is being edited only the box is painted; its editor shows the text, and
    // drawing the label text too would put a second copy underneath.
    if (label.isBeingEdited())
        return;
    g.setColour (label.findColour (juce::Label::textColourId));
    g.setFont (getLabelFont (label));
    g.drawFittedText (label.getText(), 3, 0, juce::jmax (label.getWidth() - 6, 0), label.getHeight(),
                      label.getJustificationType(), 1, label.getMinimumHorizontalScale());
}

// Keeps the label's size and spacing but maps its face to the embedded one.
juce::Font OrvelLookAndFeel::getLabelFont (juce::Label& label) { return EmbeddedFonts::embedded (label.getFont()); }

void OrvelLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                         float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                                         juce::Slider& slider)
{
    // Only the horizontal style is drawn here; every other style, vertical and bar styles
    // included, is left to V4.
    if (style != juce::Slider::LinearHorizontal)
    {
        juce::LookAndFeel_V4::drawLinearSlider (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style,
                                                slider);
        return;
    }

    const float cy = (float) y + (float) height / 2;
    const juce::Rectangle<float> track ((float) x, cy - 2.0f, (float) width, 4.0f);
    g.setColour (OrvelPalette::black (0x8C));
    g.fillRoundedRectangle (track, 2.0f);
    g.setColour (OrvelPalette::white (0x14));
    g.drawRoundedRectangle (track, 2.0f, 1.0f);

    const bool bipolar = isBipolar (slider);
    // On a bipolar range the fill runs from the zero position, otherwise from the left end; taking
    // the minimum and the absolute difference lets the fill grow either way from zero.
    const float zero = bipolar ? (float) slider.getPositionOfValue (0.0) : (float) x;
    const float start = juce::jmin (sliderPos, zero);
    const float length = std::abs (sliderPos - zero);
    // Fills under half a pixel are skipped, so a value at zero draws no sliver.
    if (length > 0.5f)
    {
        g.setColour (OrvelPalette::withAlpha (OrvelPalette::accent, 0x4C));
        g.fillRoundedRectangle (start, cy - 3.5f, length, 7.0f, 4.0f);
        g.setColour (OrvelPalette::withAlpha (OrvelPalette::accentLight, 0xF2));
        g.fillRoundedRectangle (start, cy - 2.0f, length, 4.0f, 2.0f);
    }

    if (bipolar)
    {
        g.setColour (OrvelPalette::white (0x59));
        g.fillRect (zero - 0.5f, cy - 6.0f, 1.0f, 12.0f);
    }

    // A dark disc one pixel wider than the thumb on each side and two pixels taller at the bottom
    // shows around and below it as a shadow.
    g.setColour (OrvelPalette::black (0x80));
    g.fillEllipse (sliderPos - 7.0f, cy - 6.0f, 14.0f, 14.0f);
    const juce::Rectangle<float> thumb (sliderPos - 6.0f, cy - 6.0f, 12.0f, 12.0f);
    g.setGradientFill (juce::ColourGradient (OrvelPalette::white (0xF2), thumb.getTopLeft(), juce::Colour (0xFFB2B2B2u),
                                             thumb.getBottomRight(), false));
    g.fillEllipse (thumb);
    g.setColour (OrvelPalette::black (0x99));
    g.drawEllipse (thumb, 1.0f);
}

void OrvelLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                         float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider)
{
    using KnobDrawing::pointAt;
    const juce::Rectangle<float> area ((float) x + 2.0f, (float) y + 2.0f, (float) juce::jmax (width - 4, 0),
                                       (float) juce::jmax (height - 4, 0));
    const float radius = juce::jmin (area.getWidth(), area.getHeight()) / 2;
    const auto centre = area.getCentre();
    const float span = rotaryEndAngle - rotaryStartAngle;
    const float angle = rotaryStartAngle + sliderPos * span;

    const bool bipolar = isBipolar (slider);
    // valueToProportionOfLength follows the slider's skew, so the zero mark lands where the value
    // 0 sits on the travel, not simply at the middle.
    const float zeroAngle =
        bipolar ? rotaryStartAngle + span * (float) slider.valueToProportionOfLength (0.0) : rotaryStartAngle;

    const float arcRadius = radius - 2.0f;
    KnobDrawing::strokeArc (g, centre, arcRadius, rotaryStartAngle, rotaryEndAngle, OrvelPalette::white (0x1A), 2.4f);
    // The arc spans from pointer to zero in whichever order they lie; when they are under 0.01 rad
    // apart, nothing is drawn.
    if (std::abs (angle - zeroAngle) > 0.01f)
    {
        const float from = juce::jmin (angle, zeroAngle);
        const float to = juce::jmax (angle, zeroAngle);
        KnobDrawing::strokeArc (g, centre, arcRadius, from, to, OrvelPalette::withAlpha (OrvelPalette::accent, 0x38),
                                5.0f);
        KnobDrawing::strokeArc (g, centre, arcRadius, from, to,
                                OrvelPalette::withAlpha (OrvelPalette::accentLight, 0xF2), 2.4f);
    }

    if (bipolar)
    {
        g.setColour (OrvelPalette::white (0x8C));
        // The zero mark runs from 5.5 inside the radius to 1.5 beyond it, into the 2-px inset.
        g.drawLine ({ pointAt (centre, zeroAngle, juce::jmax (radius - 5.5f, 0.0f)),
                      pointAt (centre, zeroAngle, radius + 1.5f) },
                    1.2f);
    }

    const float b = 0.7f * radius;
    g.setColour (OrvelPalette::black (0x73));
    // A dark disc centred 1.5 px below the body and one pixel wider on each side shows mainly
    // beneath it as a shadow.
    g.fillEllipse (centre.x - b - 1.0f, centre.y - b + 0.5f, 2 * b + 2.0f, 2 * b + 2.0f);
    KnobDrawing::drawSmallKnobBody (g, centre, b);

    g.setColour (juce::Colour (OrvelPalette::knobPointer));
    // Pointer width scales with the body but never drops under 1.6: b = 20 gives 1.4, which is
    // raised to 1.6.
    g.drawLine ({ pointAt (centre, angle, 0.15f * b), pointAt (centre, angle, 0.88f * b) },
                juce::jmax (0.07f * b, 1.6f));
}

juce::Label* OrvelLookAndFeel::createSliderTextBox (juce::Slider& slider)
{
    // The base class builds the label; only its font, centring and minimum scale change, and
    // drawSliderValueBox passes that minimum scale when fitting the text.
    auto* box = juce::LookAndFeel_V4::createSliderTextBox (slider);
    box->setFont (EmbeddedFonts::sans (10.5f));
    box->setJustificationType (juce::Justification::centred);
    box->setMinimumHorizontalScale (0.75f);
    return box;
}

// Routes every typeface lookup made through this look-and-feel to the embedded mapping, as the
// vibe and EQ look-and-feels do.
juce::Typeface::Ptr OrvelLookAndFeel::getTypefaceForFont (const juce::Font& font)
{
    return EmbeddedFonts::typefaceFor (font);
}
