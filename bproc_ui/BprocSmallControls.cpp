/*
 * Paints and drives the window's small controls. pillColours picks a pill's background, outline
 * and content colours from its id, its on state and hover, and PillBtn::paint uses them before
 * drawing an icon or a label chosen by id. MiniSlider turns a press or drag position into a value
 * on a linear or geometric range, snaps it and reports changes through onChange.
 * normalisedPosition maps the value back to the knob position used by paint. MiniCheck toggles on
 * release, and TipBubble draws its text centred in a rounded box.
 */
#include "bproc_ui/BprocSmallControls.h"

#include "bproc_ui/BprocDrawing.h"

#include <cmath>

namespace BandProcUi
{
namespace
{
// Painted under the flat pill's divider so the divider's translucent colour shows against the
// window colour, not the pill's surface.
constexpr juce::uint32 windowBackground = 0xff060608;
// Pill ids that get their own colours or drawing; ids 1, 2 and 5 are drawn as icons.
constexpr int solo = 3, mono = 4, range = 7, colours = 8, flat = 6;

bool isIconPill (int id) { return id == 1 || id == 2 || id == 5; }

juce::Colour whiteAlpha (int alpha) { return juce::Colours::white.withAlpha ((juce::uint8) alpha); }

// Local, half-open bounds: a release outside the component is not a click.
bool insideOf (const juce::Component& c, juce::Point<int> p)
{
    return p.x >= 0 && p.y >= 0 && p.x < c.getWidth() && p.y < c.getHeight();
}
} // namespace

// Precedence is on, then hovered, then idle. When on, any id other than solo, mono or range gets
// the green set. Only the hover case tells icon pills apart, with a red outline and content.
PillColours pillColours (int id, bool on, bool hovered)
{
    using C = juce::Colour;
    if (on)
    {
        if (id == solo)
            return { C (0x26ffd23c), C (0xa6ffd23c), C (0xffffd060) };
        if (id == mono)
            return { C (0x263cbeff), C (0xa63cbeff), C (0xff60cfff) };
        if (id == range)
            return { C (0x14ffd23c), C (0x8cffd23c), C (0xffffd060) };
        return { C (0x2e00d28c), C (0xa600d28c), C (0xff00d28c) };
    }

    const C surface (0x12ffffff);
    if (hovered)
    {
        if (id == solo)
            return { surface, C (0x80ffd23c), C (0xffffd060) };
        if (id == mono)
            return { surface, C (0x803cbeff), C (0xff60cfff) };
        if (isIconPill (id))
            return { surface, C (0x99dc3c28), C (0xffe05050) };
        return { surface, whiteAlpha (id == colours ? 97 : 102), C (0xffcccccc) };
    }

    // Idle outlines differ only in alpha: 38 for ids 1 to 5, 51 for the colours pill and 56 for
    // the rest.
    const int outlineAlpha = id >= 1 && id <= 5 ? 38 : id == colours ? 51 : 56;
    return { surface, whiteAlpha (outlineAlpha), C (0xff999999) };
}

//==============================================================================
PillBtn::PillBtn (juce::String textToShow, int pillId)
    : text (std::move (textToShow))
    , id (pillId)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void PillBtn::mouseUp (const juce::MouseEvent& e)
{
    // A click needs the pill enabled, the left button and a release inside, so pressing and then
    // dragging off cancels it.
    if (!isEnabled() || !e.mods.isLeftButtonDown() || !insideOf (*this, e.getPosition()))
        return;
    if (onClick)
        onClick();
}

void PillBtn::enablementChanged()
{
    setMouseCursor (isEnabled() ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
    repaint();
}

void PillBtn::paint (juce::Graphics& g)
{
    const bool enabled = isEnabled();
    // A disabled pill is drawn whole at 30 % opacity; the layer must be closed at the end of
    // paint.
    if (!enabled)
        g.beginTransparencyLayer (0.3f);

    // A disabled pill never shows hover colours.
    const bool hovered = enabled && isMouseOver();
    const auto c = pillColours (id, on, hovered);
    const auto w = (float) getWidth(), h = (float) getHeight();

    g.setColour (c.background);
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 3.0f);
    g.setColour (c.outline);
    // The half-pixel inset puts the 1-pixel stroke on pixel centres inside the bounds.
    g.drawRoundedRectangle (0.5f, 0.5f, juce::jmax (w - 1.0f, 0.0f), juce::jmax (h - 1.0f, 0.0f), 3.0f, 1.0f);

    if (id == flat)
    {
        // The divider that sets the view pills apart from the switches on their left.
        const juce::Rectangle<float> divider (0.0f, 2.0f, 1.0f, h - 4.0f);
        g.setColour (juce::Colour (windowBackground));
        g.fillRect (divider);
        g.setColour (hovered || on ? c.outline : juce::Colours::white.withAlpha (0.08f));
        g.fillRect (divider);
    }

    // The content colour comes from the same on and hover state as the frame.
    paintContent (g, c.content);

    if (!enabled)
        g.endTransparencyLayer();
}

void PillBtn::paintContent (juce::Graphics& g, juce::Colour content) const
{
    const float cx = (float) getWidth() / 2.0f, cy = (float) getHeight() / 2.0f;
    const juce::PathStrokeType roundStroke (1.2f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    g.setColour (content);

    switch (id)
    {
        case 1: // reset: a circular arrow
        {
            constexpr float radius = 3.4f, from = -2.2f, to = 2.6f;
            juce::Path arc;
            arc.addCentredArc (cx, cy, radius, radius, 0.0f, from, to, true);
            g.strokePath (arc, roundStroke);
            // JUCE measures arc angles clockwise from twelve o'clock, so the arc's end point is at
            // sin and minus cos of the end angle; the arrowhead sits there.
            const float px = cx + radius * std::sin (to), py = cy - radius * std::cos (to);
            juce::Path head;
            head.addTriangle (px - 2.2f, py - 1.4f, px + 1.6f, py - 1.8f, px - 0.2f, py + 1.8f);
            g.fillPath (head);
            return;
        }
        case 2: // bypass: a slashed circle
            g.drawEllipse (cx - 3.6f, cy - 3.6f, 7.2f, 7.2f, 1.1f);
            g.drawLine (cx - 2.5f, cy + 2.5f, cx + 2.5f, cy - 2.5f, 1.1f);
            return;
        case 5: // lock: a padlock, its shackle open (one leg) when lit
        {
            juce::Path lock;
            lock.addRoundedRectangle (cx - 3.3f, cy - 0.5f, 6.6f, 5.0f, 0.8f);
            // When lit the shackle starts lower and its right leg is left out, so it reads as
            // open.
            const float top = on ? cy - 1.5f : cy - 2.0f;
            lock.startNewSubPath (cx - 2.2f, cy - 0.5f);
            lock.lineTo (cx - 2.2f, top);
            lock.addCentredArc (cx, top, 2.2f, 2.2f, 0.0f, -juce::MathConstants<float>::halfPi,
                                juce::MathConstants<float>::halfPi, false);
            if (!on)
                lock.lineTo (cx + 2.2f, cy - 0.5f);
            g.strokePath (lock,
                          juce::PathStrokeType (1.4f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
            return;
        }
        case colours: // analyzer colour: three dots in colours of their own
        {
            const juce::uint32 dots[] = { 0xffee1a00, 0xff00aaee, 0xffaa00ee };
            for (int i = 0; i < 3; ++i)
            {
                g.setColour (juce::Colour (dots[i]));
                // The offset i - 1 places the dots at -7, 0 and +7 px from the centre.
                g.fillEllipse (cx + 7.0f * (float) (i - 1) - 2.8f, cy - 2.8f, 5.6f, 5.6f);
            }
            return;
        }
        default:
        {
            // Text pills get 2 px tracking. Their width loses that tracking so the space after the
            // last glyph does not push the label off centre. The flat pill's label starts 2 px in,
            // past its divider.
            const float tracking = id >= 1 && id <= 5 ? 0.0f : 2.0f;
            const float x0 = id == flat ? 2.0f : 0.0f;
            g.setFont (makeFont ("Segoe UI", 8.0f, juce::Font::bold, tracking));
            g.drawText (text,
                        juce::Rectangle<float> (x0, 0.0f, juce::jmax ((float) getWidth() - tracking - x0, 0.0f),
                                                (float) getHeight()),
                        juce::Justification::centred, false);
            return;
        }
    }
}

//==============================================================================
MiniSlider::MiniSlider (float minimum, float maximum, float stepSize, juce::Colour sliderColour)
    : minValue (minimum)
    , maxValue (maximum)
    , step (stepSize)
    , colour (sliderColour)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

// The 14 px knob's centre travels from x = 7 to width - 7. With width 114, x = 57 gives p = 0.5,
// which is 5 on a linear 0..10 range and about 632 on a log 20..20000 range.
float MiniSlider::valueAtX (float x) const
{
    // A slider no wider than its knob has no travel: every press is the range's start.
    const float travel = (float) getWidth() - 14.0f;
    const float p = travel > 0.0f ? juce::jlimit (0.0f, 1.0f, (x - 7.0f) / travel) : 0.0f;

    // A geometric range needs both ends positive; otherwise the mapping falls back to linear.
    const bool geometric = logScale && minValue > 0.0f && maxValue > 0.0f;
    const float raw = geometric ? minValue * std::pow (maxValue / minValue, p) : minValue + (maxValue - minValue) * p;

    // A snap callback, when set, takes priority over the step; the step counts from the minimum.
    float snapped = raw;
    if (snap)
        snapped = snap (raw);
    else if (step > 0.0f)
        snapped = minValue + std::round ((raw - minValue) / step) * step;

    // Clamping with min and max of the ends also holds for a range set from high to low.
    return juce::jlimit (juce::jmin (minValue, maxValue), juce::jmax (minValue, maxValue), snapped);
}

float MiniSlider::normalisedPosition() const
{
    // Inverse of valueAtX, used by paint to place the knob; a non-finite result becomes 0.
    float n = 0.0f;
    if (logScale)
    {
        // The value starts at 0, below any log range: its position is the start, not ln(0).
        if (value > 0.0f && minValue > 0.0f && maxValue > minValue)
            n = std::log (value / minValue) / std::log (maxValue / minValue);
    }
    else if (maxValue != minValue)
    {
        n = (value - minValue) / (maxValue - minValue);
    }
    return std::isfinite (n) ? juce::jlimit (0.0f, 1.0f, n) : 0.0f;
}

// onChange fires only when the value actually changes, so a drag that stays on one snapped step
// does not repeat it.
void MiniSlider::pressAt (float x)
{
    const float next = valueAtX (x);
    if (!std::isfinite (next) || juce::approximatelyEqual (next, value))
        return;

    value = next;
    repaint();
    if (onChange)
        onChange (value);
}

void MiniSlider::mouseDown (const juce::MouseEvent& e) { pressAt (e.position.x); }
void MiniSlider::mouseDrag (const juce::MouseEvent& e) { pressAt (e.position.x); }

void MiniSlider::paint (juce::Graphics& g)
{
    const float w = (float) getWidth(), cy = (float) getHeight() / 2.0f;
    // The same 7-pixel margin as valueAtX, so the knob lands where the press was.
    const float k = juce::jmax (w - 14.0f, 0.0f) * normalisedPosition() + 7.0f;

    // The unfilled track is a paler, less saturated version of the slider colour; the filled part
    // runs from the left end to the knob centre.
    auto track = colour.interpolatedWith (juce::Colours::white, 0.62f);
    track = track.withSaturation (track.getSaturation() * 0.55f);
    g.setColour (track);
    g.fillRoundedRectangle (1.0f, cy - 3.0f, juce::jmax (w - 2.0f, 0.0f), 6.0f, 3.0f);

    g.setColour (colour);
    g.fillRoundedRectangle (1.0f, cy - 3.0f, juce::jmax (k - 1.0f, 0.0f), 6.0f, 3.0f);
    g.fillEllipse (k - 7.0f, cy - 7.0f, 14.0f, 14.0f);
}

//==============================================================================
MiniCheck::MiniCheck (juce::Colour checkColour)
    : colour (checkColour)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

// Any button toggles on a release inside; the new state is painted and then passed to onChange.
void MiniCheck::mouseUp (const juce::MouseEvent& e)
{
    if (!insideOf (*this, e.getPosition()))
        return;

    on = !on;
    repaint();
    if (onChange)
        onChange (on);
}

void MiniCheck::paint (juce::Graphics& g)
{
    const float w = juce::jmax ((float) getWidth() - 1.0f, 0.0f), h = juce::jmax ((float) getHeight() - 1.0f, 0.0f);
    const juce::Rectangle<float> box (0.5f, 0.5f, w, h);

    if (!on)
    {
        g.setColour (juce::Colours::white);
        g.fillRoundedRectangle (box, 2.0f);
        g.setColour (juce::Colour (0xff767676));
        g.drawRoundedRectangle (box, 2.0f, 1.0f);
        return;
    }

    g.setColour (colour);
    g.fillRoundedRectangle (box, 2.0f);
    juce::Path tick;
    // Tick points are fixed in pixels from the left and scale with the box height on the right.
    tick.startNewSubPath (3.1f, h / 2.0f + 0.7f);
    tick.lineTo (5.4f, h - 2.5f);
    tick.lineTo (w - 1.9f, 3.5f);
    g.setColour (juce::Colours::white);
    g.strokePath (tick, juce::PathStrokeType (1.6f, juce::PathStrokeType::mitered, juce::PathStrokeType::rounded));
}

//==============================================================================
void TipBubble::paint (juce::Graphics& g)
{
    // The box is inset by half a pixel like the pills, so its 1-pixel outline stays sharp.
    const juce::Rectangle<float> box (0.5f, 0.5f, juce::jmax ((float) getWidth() - 1.0f, 0.0f),
                                      juce::jmax ((float) getHeight() - 1.0f, 0.0f));
    g.setColour (juce::Colour (0xf0080812));
    g.fillRoundedRectangle (box, 5.0f);
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x21));
    g.drawRoundedRectangle (box, 5.0f, 1.0f);

    g.setColour (colour);
    g.setFont (makeFont ("Courier New", 11.0f, juce::Font::bold, 0.0f));
    g.drawText (text, getLocalBounds(), juce::Justification::centred, false);
}
} // namespace BandProcUi
