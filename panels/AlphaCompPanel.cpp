/*
 * Builds the COMP page: a switch and four knobs bound to the processor's parameters, and a graph
 * of gain reduction fed by a 33 ms timer. Each tick shifts the history one place and appends the
 * newest meter value as dB of reduction, 0 or more. Paint then draws the grid, the filled history
 * path from historyArea and the read-out of the newest entry. resized sets graphArea, which both
 * paint and the timer's partial repaint use.
 */
#include "panels/AlphaCompPanel.h"

#include "core/PlenwickAudioProcessor.h"
#include "panels/LabelledKnob.h"
#include "panels/ResonancePanelStyle.h"
#include "ui_kit/EmbeddedFonts.h"

#include <algorithm>
#include <cmath>

namespace
{
// Captions, parameter IDs and tooltips in knob order; the constructor indexes this table with the
// same i as knobs, captions and knobAttachments, so entry i belongs to knob i.
const ResonancePanelStyle::KnobText knobTexts[] = {
    { "THRESH", "alphaThresh", "Threshold: lower = more compression" },
    { "ATTACK", "alphaAttack", "Attack: how fast the compressor grabs (0 = instant)" },
    { "RELEASE", "alphaRelease", "Release: how fast it lets go" },
    { "RATIO", "alphaRatio", "Ratio: 1.1 = barely, 2.4 = strongest" },
};

// 12 dB of reduction reaches the bottom of the graph.
constexpr float fullScaleDb = 12.0f;
} // namespace

// grHistory starts as historyLength zeros, so the graph is flat and readoutText's back() has an
// element before the first tick; readGainDb wraps the punch compressor's meter so the timer reads
// it through one member.
AlphaCompPanel::AlphaCompPanel (PlenwickAudioProcessor& p)
    : processor (&p)
    , grHistory ((size_t) historyLength, 0.0f)
    , readGainDb ([this] { return processor->getPunchComp().getGainReductionDb(); })
{
    using namespace PanelControls;
    setUpSwitch (enableButton, "ENABLE", switchOnColour(), "Switches the compressor on/off");
    addAndMakeVisible (enableButton);
    enableAttachment = ParameterBindings::bind (p.apvts, "punchCompEnabled", enableButton);

    setUpSubtitle (subtitle, "feedback compressor, soft knee; each channel on its own (the stereo difference "
                             "also feeds the detector)");
    addAndMakeVisible (subtitle);

    for (size_t i = 0; i < knobs.size(); ++i)
    {
        setUpKnob (knobs[i], 76, 16, knobTexts[i].tooltip);
        addAndMakeVisible (knobs[i]);
        setUpCaption (captions[i], knobTexts[i].caption, 10.0f, white (0.75), juce::Justification::centred, true);
        addAndMakeVisible (captions[i]);
        knobAttachments[i] = ParameterBindings::bind (p.apvts, knobTexts[i].parameterID, knobs[i]);
    }

    startTimer (33);
}

// Stops the ticks before the members the callback reads are destroyed.
AlphaCompPanel::~AlphaCompPanel() { stopTimer(); }

void AlphaCompPanel::resized()
{
    const int W = juce::jmax (0, getWidth());
    const int H = juce::jmax (0, getHeight());
    enableButton.setBounds (PanelControls::headerSwitchBounds (W, H));
    subtitle.setBounds (PanelControls::headerSubtitleBounds (W, H));

    // The graph takes everything above a knob row of 140 px, but at least 60 px.
    const int c = juce::jmin (H, 28);
    // Example: H = 400 gives c 28, g1 6, r 366 and gh = min (366, max (60, 226)) = 226, leaving
    // 132 px of knobs after the 8 px gap; H = 150 gives r 116 and gh 60, the floor; H = 50 gives r
    // 16, so gh is 16 and the knobs get 0.
    const int g1 = juce::jmin (H - c, 6);
    const int r = H - c - g1;
    const int gh = juce::jmax (0, juce::jmin (r, juce::jmax (60, r - 140)));
    graphArea = { 2, c + g1, juce::jmax (0, W - 4), gh };

    const int g2 = juce::jmin (r - gh, 8);
    const int y0 = c + g1 + gh + g2;
    const int r2 = r - gh - g2;
    // Four equal columns of W / 4; any remainder of W stays empty on the right, and each knob is
    // inset 8 px from its column's sides.
    const int cw = W / 4;
    const int lh = juce::jmin (r2, 16);
    for (int i = 0; i < 4; ++i)
    {
        captions[(size_t) i].setBounds (i * cw, y0, cw, lh);
        knobs[(size_t) i].setBounds (i * cw + 8, y0 + lh, juce::jmax (0, cw - 16), juce::jmax (0, r2 - lh));
    }
}

juce::String AlphaCompPanel::readoutText() const
{
    const float newest = grHistory.back();
    return "GAIN REDUCTION  " + (newest < 0.05f ? juce::String ("0.0") : "-" + juce::String (newest, 1)) + " dB";
}

juce::Path AlphaCompPanel::historyArea() const
{
    const auto area = graphArea.toFloat();
    juce::Path path;
    path.startNewSubPath (area.getX(), area.getY());
    // historyLength - 1 steps put the oldest entry on the left edge and the newest on the right;
    // the path starts and ends on the top edge, so the filled area hangs down. Values are clipped
    // to 0..fullScaleDb, e.g. 6 dB reaches half the height.
    const float step = area.getWidth() / (float) (historyLength - 1);
    for (size_t i = 0; i < grHistory.size(); ++i)
        path.lineTo (area.getX() + (float) i * step,
                     area.getY() + juce::jlimit (0.0f, 1.0f, grHistory[i] / fullScaleDb) * area.getHeight());
    path.lineTo (area.getRight(), area.getY());
    path.closeSubPath();
    return path;
}

void AlphaCompPanel::paint (juce::Graphics& g)
{
    using PanelControls::white;
    const auto area = graphArea.toFloat();
    const float gx = area.getX(), gy = area.getY(), gw = area.getWidth(), gh = area.getHeight();

    g.setColour (PanelControls::colour (0.0, 0.0, 0.0, 0.35));
    g.fillRoundedRectangle (area, 4.0f);

    g.setFont (EmbeddedFonts::sans (8.0f));
    for (int level : { 3, 6, 9 })
    {
        // With fullScaleDb 12, the 6 dB line sits halfway down; the line snaps to a whole pixel
        // and its label sits just above it at the right.
        const float y = gy + (float) level * gh / fullScaleDb;
        if (gw > 0.0f)
        {
            g.setColour (white (0.07));
            g.fillRect (gx, (float) (int) y, gw, 1.0f);
        }
        g.setColour (white (0.3));
        g.drawText ("-" + juce::String (level), juce::Rectangle<float> (gx + gw - 24.0f, y - 10.0f, 20.0f, 10.0f),
                    juce::Justification::centredRight, true);
    }

    const auto path = historyArea();
    if (!path.isEmpty())
    {
        g.setColour (PanelControls::colour (1.0, 0.55, 0.15, 0.35));
        g.fillPath (path);
    }

    g.setFont (EmbeddedFonts::sans (9.0f, true));
    g.setColour (white (0.5));
    g.drawText (readoutText(),
                juce::Rectangle<float> (gx + 8.0f, gy + 4.0f, juce::jmax (0.0f, gw - 16.0f),
                                        juce::jmin (juce::jmax (0.0f, gh - 8.0f), 12.0f)),
                juce::Justification::centredLeft, true);
}

void AlphaCompPanel::timerCallback()
{
    // A meter that is not a number never reaches the path or the read-out: it counts as none.
    const float gainDb = readGainDb();
    std::rotate (grHistory.begin(), grHistory.begin() + 1, grHistory.end());
    // The meter is 0 or below, so its negation is the reduction; jmax turns any positive gain
    // change into 0. The rotate moved the oldest entry to the back, and this overwrites it.
    grHistory.back() = std::isfinite (gainDb) ? juce::jmax (0.0f, -gainDb) : 0.0f;
    // The read-out is drawn inside graphArea, so repainting just that area refreshes both.
    repaint (graphArea);
}
