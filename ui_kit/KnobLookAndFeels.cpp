/*
 * Draws the vibe knob and the Analog EQ band knobs from the slider's normalised position and
 * rotary angles, using the shared knob geometry. Both look-and-feels answer typeface requests with
 * the embedded fonts. The vibe knob paints back to front: track and value arcs, tick scale, drop
 * shadow, body gradient, seeded texture, gloss, rings and pointer, with each layer covering the
 * earlier ones. The EQ knob draws its ticks, then the shared small body, then its pointer.
 */
#include "ui_kit/KnobLookAndFeels.h"

#include "ui_kit/EmbeddedFonts.h"
#include "ui_kit/KnobDrawing.h"
#include "ui_kit/OrvelPalette.h"

namespace
{
using KnobDrawing::pointAt;

constexpr juce::uint32 vibeArcOrange = 0xFFFFB27A; // 1.0, 0.7, 0.48

// The knob's inner area: the component's rectangle less an inset on every side, never negative.
juce::Rectangle<float> innerArea (int x, int y, int width, int height, int inset)
{
    // Clamping at zero keeps a component smaller than twice the inset from giving a negative size,
    // and so a negative radius.
    return { (float) (x + inset), (float) (y + inset), (float) juce::jmax (width - 2 * inset, 0),
             (float) juce::jmax (height - 2 * inset, 0) };
}

void drawRadialLine (juce::Graphics& g, juce::Point<float> centre, float angle, float from, float to,
                     juce::Colour colour, float thickness)
{
    g.setColour (colour);
    g.drawLine ({ pointAt (centre, angle, from), pointAt (centre, angle, to) }, thickness);
}

void drawVibeTexture (juce::Graphics& g, juce::Point<float> centre, float bodyRadius)
{
    // The clip is narrowed to the body only for the texture; the saved state restores it on
    // return, so later layers are not clipped.
    juce::Graphics::ScopedSaveState saved (g);
    juce::Path body;
    body.addEllipse (KnobDrawing::circle (centre, bodyRadius));
    g.reduceClipRegion (body);

    // A fixed seed gives the same 140 lines at every paint, scaled only by the body radius.
    juce::Random random (VibeLookAndFeel::textureSeed);
    for (int line = 0; line < 140; ++line)
    {
        // One draw after another in this order: the texture is this sequence.
        const float angle = juce::MathConstants<float>::twoPi * random.nextFloat();
        // Inner ends fall between 0.22 and 0.52 of the radius and outer ends between 0.86 and
        // 0.99, so no line reaches the centre; alpha stays between 0.015 and 0.05.
        const float inner = bodyRadius * (0.22f + 0.3f * random.nextFloat());
        const float outer = bodyRadius * (0.86f + 0.13f * random.nextFloat());
        const float alpha = 0.015f + 0.035f * random.nextFloat();
        const auto colour = random.nextBool() ? juce::Colours::white : juce::Colours::black;
        drawRadialLine (g, centre, angle, inner, outer, colour.withAlpha (alpha), 0.8f);
    }
}
} // namespace

void VibeLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                        float rotaryStartAngle, float rotaryEndAngle, juce::Slider&)
{
    const auto area = innerArea (x, y, width, height, 4);
    // Half the smaller side of the inset area, so the knob stays round in a non-square component.
    const float radius = juce::jmin (area.getWidth(), area.getHeight()) / 2;
    const auto centre = area.getCentre();
    const float arcRadius = 0.84f * radius;
    const float span = rotaryEndAngle - rotaryStartAngle;
    const float angle = rotaryStartAngle + sliderPos * span;

    KnobDrawing::strokeArc (g, centre, arcRadius, rotaryStartAngle, rotaryEndAngle, OrvelPalette::white (0x17), 3.0f);
    // Below this position the value arc and its end dot are skipped, so a knob at its minimum
    // shows only the faint track.
    if (sliderPos > 0.002f)
    {
        // Three strokes along the same arc, widest and faintest first, build a glow around the
        // orange core.
        KnobDrawing::strokeArc (g, centre, arcRadius, rotaryStartAngle, angle,
                                OrvelPalette::withAlpha (OrvelPalette::accent, 0x38), 8.0f);
        KnobDrawing::strokeArc (g, centre, arcRadius, rotaryStartAngle, angle,
                                OrvelPalette::withAlpha (OrvelPalette::accent, 0x8C), 4.5f);
        KnobDrawing::strokeArc (g, centre, arcRadius, rotaryStartAngle, angle,
                                OrvelPalette::withAlpha (vibeArcOrange, 0xFA), 2.6f);
        g.setColour (OrvelPalette::white (0xD9));
        g.fillEllipse (KnobDrawing::circle (pointAt (centre, angle, arcRadius), 2.0f));
    }

    // Seven ticks split the travel into six equal steps; tick 0 is always drawn long and bright as
    // the scale's start.
    for (int tick = 0; tick <= 6; ++tick)
    {
        const float tickAngle = rotaryStartAngle + (float) tick / 6.0f * span;
        const float from = 0.905f * radius;
        // A later tick lights once the position reaches it: at sliderPos 0.5, 0.5 × 6 + 0.001 =
        // 3.001 lights ticks 1 to 3; the 0.001 keeps a value that lands exactly on a tick from
        // missing it through rounding.
        if (tick == 0)
            drawRadialLine (g, centre, tickAngle, from, 0.99f * radius, juce::Colour (0xE6FFFAF0u), 2.4f);
        else if (sliderPos * 6.0f + 0.001f >= (float) tick)
            drawRadialLine (g, centre, tickAngle, from, 0.965f * radius, OrvelPalette::withAlpha (vibeArcOrange, 0xF2),
                            1.8f);
        else
            drawRadialLine (g, centre, tickAngle, from, 0.965f * radius, juce::Colour (0x66EBEBE0u), 1.8f);
    }

    const float b = 0.76f * radius;
    g.setColour (OrvelPalette::black (0x29));
    // Three overlapping translucent discs, lower and wider as n grows, stack into a soft shadow
    // that is darkest just under the body.
    for (int n = 3; n >= 1; --n)
        g.fillEllipse (KnobDrawing::circle ({ centre.x, centre.y + (float) n + 2.0f }, b + 1.2f * (float) n));

    const auto body = KnobDrawing::circle (centre, b);
    juce::ColourGradient bodyFill (juce::Colour (0xFF4F4F4Fu), centre.x - 0.3f * b, centre.y - 0.4f * b,
                                   juce::Colour (0xFF0A0A0Au), centre.x, centre.y + b, true);
    // A third stop at 0.55 of the way from the highlight point to the rim.
    bodyFill.addColour (0.55, juce::Colour (0xFF242424u));
    g.setGradientFill (bodyFill);
    g.fillEllipse (body);

    // Drawn after the body fill and before the gloss, so the gloss lies over the texture.
    drawVibeTexture (g, centre, b);

    g.setGradientFill (juce::ColourGradient (OrvelPalette::white (0x33), centre.x - 0.35f * b, centre.y - 0.45f * b,
                                             juce::Colour (0x00FFFFFFu), centre.x, centre.y + 0.2f * b, true));
    g.fillEllipse (body);

    // Two rings at 0.8 of the body, a dark one and a faint light copy one pixel lower, then a dark
    // outer rim and a faint light ring just inside it.
    g.setColour (OrvelPalette::black (0x47));
    g.drawEllipse (KnobDrawing::circle (centre, 0.8f * b), 1.2f);
    g.setColour (OrvelPalette::white (0x0F));
    g.drawEllipse (KnobDrawing::circle (centre, 0.8f * b).translated (0.0f, 1.0f), 1.0f);
    g.setColour (OrvelPalette::black (0xA6));
    g.drawEllipse (body, 1.5f);
    g.setColour (OrvelPalette::white (0x1A));
    g.drawEllipse (KnobDrawing::circle (centre, b - 1.5f), 1.0f);

    const auto pointerFrom = pointAt (centre, angle, 0.22f * b);
    const auto pointerTo = pointAt (centre, angle, 0.86f * b);
    // A wide faint line under a narrow bright one gives the pointer a halo; round dots cap both
    // ends.
    g.setColour (OrvelPalette::white (0x29));
    g.drawLine ({ pointerFrom, pointerTo }, 6.0f);
    g.setColour (juce::Colour (0xFFF7F7EDu));
    g.drawLine ({ pointerFrom, pointerTo }, 3.0f);
    g.fillEllipse (KnobDrawing::circle (pointerFrom, 1.5f));
    g.fillEllipse (KnobDrawing::circle (pointerTo, 1.5f));
}

// Lets text drawn with this look-and-feel use the embedded faces even when it is not the process
// default.
juce::Typeface::Ptr VibeLookAndFeel::getTypefaceForFont (const juce::Font& font)
{
    return EmbeddedFonts::typefaceFor (font);
}

void AeqKnobLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&)
{
    const auto area = innerArea (x, y, width, height, 2);
    const float radius = juce::jmin (area.getWidth(), area.getHeight()) / 2;
    const auto centre = area.getCentre();
    const float span = rotaryEndAngle - rotaryStartAngle;

    // Thirteen ticks split the travel into twelve steps; tick 6 sits at half the span and runs out
    // to the full radius, while the others stop at 0.94.
    for (int tick = 0; tick <= 12; ++tick)
    {
        const float tickAngle = rotaryStartAngle + (float) tick / 12.0f * span;
        if (tick == 6)
            drawRadialLine (g, centre, tickAngle, 0.82f * radius, radius, juce::Colour (0xD9FFFAF0u), 1.6f);
        else
            drawRadialLine (g, centre, tickAngle, 0.82f * radius, 0.94f * radius, juce::Colour (0x73D9D9CCu), 1.1f);
    }

    const float b = 0.78f * radius;
    KnobDrawing::drawSmallKnobBody (g, centre, b);

    const float angle = rotaryStartAngle + sliderPos * span;
    // The pointer starts at 0.15 of the body radius, leaving a bare centre, and is drawn last so
    // it sits over the body.
    drawRadialLine (g, centre, angle, 0.15f * b, 0.9f * b, juce::Colour (OrvelPalette::knobPointer), 2.0f);
}

juce::Typeface::Ptr AeqKnobLookAndFeel::getTypefaceForFont (const juce::Font& font)
{
    return EmbeddedFonts::typefaceFor (font);
}
