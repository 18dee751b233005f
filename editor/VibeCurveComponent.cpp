/*
 * Draws the vibe curve as a polar plot around the knob. Each band of the fixed grid sits at an
 * angle across the knob's sweep, and its gain moves the band's point in or out from a zero ring. A
 * 16 ms timer pulls the processor's band snapshot and eases the shown EQ curve, the compressor
 * gain and the gain-match read-out towards it, then repaints. paint only reads those smoothed
 * values and two parameters. While forcedDynamics is set, a synthetic wave and a fixed read-out
 * replace the live compressor gain.
 */
#include "editor/VibeCurveComponent.h"

#include "core/PlenwickAudioProcessor.h"
#include "dsp/BandGrid.h"
#include "ui_kit/EmbeddedFonts.h"
#include "ui_kit/KnobDrawing.h"
#include "ui_kit/OrvelPalette.h"
#include "ui_kit/ParameterBindings.h"

#include <cmath>

namespace
{
constexpr float pi = juce::MathConstants<float>::pi;
constexpr float startAngle = -0.75f * pi; // lowest band, the knob's own sweep
constexpr float endAngle = 0.75f * pi;    // highest band
constexpr float pixelsPerDb = 2.3f;
constexpr float limitDb = 6.0f;
constexpr float ringStep = pixelsPerDb * limitDb; // 13.8 px from the zero ring to a +-6 dB ring

constexpr float curveSmoothing = 0.3f;
constexpr float gainAttack = 0.35f;
constexpr float gainRelease = 0.08f;
constexpr float readoutSmoothing = 0.12f;
constexpr float ticksPerSecond = 60.0f;
// Gains below this size count as zero: the read-out shows "0.0 dB" and the compressor line stays
// hidden.
constexpr float activeGainDb = 0.05f;
constexpr float forcedReadoutDb = -1.8f;

// Colours given as floats whose bytes would round differently in float arithmetic, as bytes.
constexpr juce::uint32 glowOrange = 0xFFFF8047; // 1.0, 0.5, 0.28
constexpr juce::uint32 eqGlow = 0xFFFF804C;     // 1.0, 0.5, 0.3
constexpr juce::uint32 eqCore = 0xFFFFAD73;     // 1.0, 0.68, 0.45
constexpr juce::uint32 gainOuter = 0xFFFFE6BF;  // 1.0, 0.9, 0.75
constexpr juce::uint32 gainCore = 0xFFFFEBCC;   // 1.0, 0.92, 0.8

// A float alpha as a byte, ties to even, as the design's colours round.
juce::uint8 alphaByte (double alpha) { return (juce::uint8) std::nearbyint (juce::jlimit (0.0, 1.0, alpha) * 255.0); }

// An alpha outside 0..1 is clamped, so computed alphas need no range check.
juce::Colour colour (juce::uint32 argb, double alpha) { return juce::Colour (argb).withAlpha (alphaByte (alpha)); }

// Where a frequency sits on the dial, from the fixed grid: band shifts do not move the display.
float angleFor (float frequencyHz)
{
    // Log frequency maps linearly to angle: the grid's first frequency lands at startAngle and its
    // last at endAngle. Frequencies outside the grid land beyond the sweep.
    const auto& grid = bandGridFrequencies();
    const float low = std::log10 (grid.front()), high = std::log10 (grid.back());
    return startAngle + (endAngle - startAngle) * (std::log10 (frequencyHz) - low) / (high - low);
}

float clampDb (float db) { return juce::jlimit (-limitDb, limitDb, db); }

// A missing parameter draws as 0, never as NaN.
float plainOrZero (const juce::AudioProcessorValueTreeState& apvts, const char* id)
{
    const float value = ParameterBindings::readPlain (apvts, id);
    return std::isnan (value) ? 0.0f : value;
}

using BandPoints = std::array<juce::Point<float>, VibeCurveComponent::bandCount>;

// A smooth line through the band points: quadratic pieces that bend at each inner point and
// pass through the midpoints between them.
juce::Path curveThrough (const BandPoints& points)
{
    // With points A, B, C, D: the path starts at A, bends toward B to the B–C midpoint, bends
    // toward C to the C–D midpoint, then runs straight to D.
    juce::Path path;
    path.startNewSubPath (points.front());
    for (size_t k = 1; k + 1 < points.size(); ++k)
        path.quadraticTo (points[k], (points[k] + points[k + 1]) * 0.5f);
    path.lineTo (points.back());
    return path;
}

// The strokes are drawn in the order given, so the wide faint ones listed first end up under the
// narrow bright core.
void strokeThrice (juce::Graphics& g, const juce::Path& path,
                   const std::array<std::pair<juce::Colour, float>, 3>& colourAndWidth)
{
    for (const auto& [c, width] : colourAndWidth)
    {
        g.setColour (c);
        g.strokePath (path, juce::PathStrokeType (width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }
}

juce::String readoutText (float db)
{
    // Example: 0.04 shows "0.0 dB", 1.3 shows "+1.3 dB" and -0.8 shows "-0.8 dB"; the minus sign
    // comes from the number itself.
    if (std::abs (db) < activeGainDb)
        return "0.0 dB";
    return (db > activeGainDb ? "+" : "") + juce::String (db, 1) + " dB";
}

void drawFrequencyMark (juce::Graphics& g, juce::Point<float> centre, float r0, float frequencyHz,
                        const juce::String& text, bool textBeforePoint)
{
    // Draws a tick just outside the +6 dB ring (14.8 px against 13.8) and a label anchored 22.8 px
    // out. textBeforePoint right-aligns the text so that it ends at the anchor.
    const float angle = angleFor (frequencyHz);
    g.setColour (OrvelPalette::white (0x47));
    g.drawLine ({ KnobDrawing::pointAt (centre, angle, r0 + 14.8f), KnobDrawing::pointAt (centre, angle, r0 + 17.8f) },
                1.0f);

    const auto anchor = KnobDrawing::pointAt (centre, angle, r0 + 22.8f);
    const juce::Rectangle<float> box (textBeforePoint ? anchor.x - 26.0f : anchor.x, anchor.y - 6.0f, 26.0f, 12.0f);
    g.setColour (OrvelPalette::white (0x66));
    g.drawText (text, box, textBeforePoint ? juce::Justification::centredRight : juce::Justification::centredLeft,
                false);
}
} // namespace

VibeCurveComponent::VibeCurveComponent (PlenwickAudioProcessor& p)
    : processor (p)
{
    setInterceptsMouseClicks (false, false);
    // The smoothing constants work per tick, so the easing speed follows this interval.
    startTimer (16);
}

void VibeCurveComponent::timerCallback()
{
    const auto snapshot = processor.getUiBandSnapshot();
    phase += 1.0f / ticksPerSecond;

    // The read-out target is -1.8 dB under forced dynamics; otherwise it is the auto-gain's
    // learned gain, or 0 until a gain has been learned.
    const float readoutTarget = forcedDynamics                             ? forcedReadoutDb
                                : processor.getAutoGain().hasLearnedGain() ? processor.getAutoGain().getGainDb()
                                                                           : 0.0f;
    // Example: easing from 0 toward -1.8, the read-out shows -0.216 after one tick.
    autoGainShown += (readoutTarget - autoGainShown) * readoutSmoothing;

    // Attack applies when the target is larger in size than the shown gain. Going from 0 to -3 dB,
    // one tick moves 1.05 dB; heading back toward 0, each tick moves 8% of what remains.
    for (size_t k = 0; k < (size_t) bandCount; ++k)
    {
        curve[k] += (snapshot.eqDb[k] - curve[k]) * curveSmoothing;

        // The forced target is a wave between 0 and -2.5 dB, offset by 0.6 rad per band, so it
        // ripples along the curve.
        const float target = forcedDynamics ? (std::sin (phase * 2.4f + 0.6f * (float) k) * 0.5f + 0.5f) * -2.5f
                                            : snapshot.compGainDb[k];
        // Reductions show at once and fade slowly, as a compressor's meter would.
        gain[k] += (target - gain[k]) * (std::abs (target) > std::abs (gain[k]) ? gainAttack : gainRelease);
    }

    repaint();
}

void VibeCurveComponent::paint (juce::Graphics& g)
{
    // Nothing at all, the read-out included, is drawn until knobArea has a size.
    if (knobArea.getWidth() <= 0.0f || knobArea.getHeight() <= 0.0f)
        return;

    const auto centre = knobArea.getCentre();
    // The zero ring sits 10 px outside the knob's circle; a 200 px square gives r0 = 100 - 4 + 14
    // = 110.
    const float r0 = juce::jmin (knobArea.getWidth(), knobArea.getHeight()) * 0.5f - 4.0f + 14.0f;

    // Glow behind the knob, growing with the amount.
    const float glowRadius = r0 + ringStep + 34.0f;
    // The glow's centre alpha runs from 0.05 at vibeAmount 0 to 0.18 at 1, fading to transparent
    // at glowRadius.
    const double vibeAmount = (double) plainOrZero (processor.apvts, "vibeAmount");
    g.setGradientFill (juce::ColourGradient (colour (glowOrange, 0.05 + 0.13 * vibeAmount), centre.x, centre.y,
                                             juce::Colours::transparentBlack, centre.x, centre.y - glowRadius, true));
    g.fillEllipse (KnobDrawing::circle (centre, glowRadius));

    // The zero ring and the dashed +-6 dB rings.
    juce::Path zeroRing;
    // JUCE measures arc angles clockwise from twelve o'clock, so the ±0.75π sweep leaves a
    // quarter-circle gap at the bottom.
    zeroRing.addCentredArc (centre.x, centre.y, r0, r0, 0.0f, startAngle, endAngle, true);
    g.setColour (OrvelPalette::white (0x29));
    g.strokePath (zeroRing, juce::PathStrokeType (1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));

    for (const float side : { -1.0f, 1.0f })
    {
        const float radius = r0 + side * ringStep;
        juce::Path ring, dashed;
        ring.addCentredArc (centre.x, centre.y, radius, radius, 0.0f, startAngle, endAngle, true);
        const float dashes[] = { 2.0f, 4.0f };
        juce::PathStrokeType (0.8f).createDashedStroke (dashed, ring, dashes, 2);
        g.setColour (OrvelPalette::white (0x12));
        g.fillPath (dashed);
    }

    // Band points: the EQ alone, and the EQ with the compressor's gain change.
    const auto& grid = bandGridFrequencies();
    BandPoints eqPoints, gainPoints;
    float largest = 0.0f;
    bool gainActive = false;
    for (size_t k = 0; k < (size_t) bandCount; ++k)
    {
        const float angle = angleFor (grid[k]);
        // Each gain is clamped before scaling, so no point lies more than 13.8 px from the zero
        // ring; +3 dB sits 6.9 px outside it.
        eqPoints[k] = KnobDrawing::pointAt (centre, angle, r0 + pixelsPerDb * clampDb (curve[k]));
        gainPoints[k] = KnobDrawing::pointAt (centre, angle, r0 + pixelsPerDb * clampDb (curve[k] + gain[k]));
        // largest looks at the clamped EQ alone, so compressor gain never brightens the line.
        largest = juce::jmax (largest, std::abs (clampDb (curve[k])));
        gainActive = gainActive || std::abs (gain[k]) > activeGainDb;
    }
    // The line's intensity saturates once any band reaches 1.5 dB.
    const double intensity = juce::jlimit (0.0, 1.0, (double) largest / 1.5);
    const double level = 0.18 + 0.82 * intensity;

    const auto eqPath = curveThrough (eqPoints);

    // The filled area goes out along the curve, then back along the zero ring from endAngle to
    // startAngle, and is closed, so it shades the space between the curve and zero.
    auto area = eqPath;
    area.addCentredArc (centre.x, centre.y, r0, r0, 0.0f, endAngle, startAngle, false);
    area.closeSubPath();
    g.setColour (colour (OrvelPalette::accent, 0.22 * intensity));
    g.fillPath (area);

    // The compressor line is drawn first, so the EQ line sits on top of it.
    if (gainActive || forcedDynamics)
        strokeThrice (g, curveThrough (gainPoints),
                      { { { colour (gainOuter, 0.06), 14.0f },
                          { colour (gainOuter, 0.1), 7.0f },
                          { colour (gainCore, 0.16), 2.5f } } });

    strokeThrice (g, eqPath,
                  { { { colour (eqGlow, 0.1 * level), 7.0f },
                      { colour (OrvelPalette::accent, 0.35 * level), 3.2f },
                      { colour (eqCore, 0.95 * level), 1.4f } } });

    g.setFont (EmbeddedFonts::sans (8.5f));
    drawFrequencyMark (g, centre, r0, 100.0f, "100", true);
    drawFrequencyMark (g, centre, r0, 10000.0f, "10k", false);

    const float w = readoutArea.getWidth(), h = readoutArea.getHeight();
    // The read-out shows only while autoGainEnabled is above 0.5 and readoutArea has a size; a
    // missing parameter reads 0 and hides it.
    if (w <= 0.0f || h <= 0.0f || plainOrZero (processor.apvts, "autoGainEnabled") <= 0.5f)
        return;

    // Label and value each take half the width, minus a 4 px gap on either side of the centre, and
    // never a negative width.
    const float half = juce::jmax (w * 0.5f - 4.0f, 0.0f);
    g.setColour (OrvelPalette::white (0x61));
    g.setFont (EmbeddedFonts::sans (7.5f, false, 0.14f));
    g.drawText ("GAIN MATCH", juce::Rectangle<float> (readoutArea.getX(), readoutArea.getY(), half, h),
                juce::Justification::centredRight, false);

    g.setColour (OrvelPalette::white (0xD1));
    g.setFont (EmbeddedFonts::sans (11.5f, true));
    g.drawText (readoutText (autoGainShown),
                juce::Rectangle<float> (readoutArea.getX() + w * 0.5f + 4.0f, readoutArea.getY(), half, h),
                juce::Justification::centredLeft, false);
}
