/*
 * Builds and drives the REVERSE panel: an enable switch, a trigger LED, seven knobs bound to
 * parameters, and either an embedded swell diagram or a standalone de-esser. setEmbedded and
 * toggleCollapsed change the mode flags, and resized picks one of three layouts from them;
 * collapsed wins over embedded. A 50 ms timer polls the processor's reverse module through two
 * stored readers, updates triggerLit and swellPhase, and repaints only the LED and the diagram.
 * paint then reads the parameters back to rebuild the diagram's Settings on each repaint.
 */
#include "panels/ReverseVerbPanel.h"

#include "core/PlenwickAudioProcessor.h"
#include "panels/ResonancePanelStyle.h"
#include "panels/ReverseSwellDiagram.h"
#include "ui_kit/EmbeddedFonts.h"
#include "ui_kit/PanelDrawing.h"
#include "ui_kit/ParameterBindings.h"

#include <cmath>

namespace
{
// Entry i goes to knobs[i], so this order is the on-screen order, and its count must match the
// seven knobs.
const ResonancePanelStyle::KnobText reverseKnobTable[] = {
    { "TEMPO", "revVerbBpm", "" },  { "LENGTH", "revVerbLength", "" },  { "CURVE", "revVerbCurve", "" },
    { "WET", "revVerbWetPct", "" }, { "DECAY", "revVerbDecaySec", "" }, { "LPF", "revVerbLpfHz", "" },
    { "HPF", "revVerbHpfHz", "" },
};

const juce::String reverseTitle ("REVERSE VERB");
} // namespace

// The readers capture this and reach the module through processor on every call, so they must only
// run while the panel lives.
ReverseVerbPanel::ReverseVerbPanel (PlenwickAudioProcessor& p)
    : processor (&p)
    , deEsser (p)
    , readTrigger ([this] { return processor->getReverseVerb().getTriggerFlag(); })
    , readSwellPhase ([this] { return processor->getReverseVerb().getSwellPhase(); })
{
    using namespace PanelControls;
    enableAttachment = ParameterBindings::bind (p.apvts, "revVerbEnabled", enableButton);
    collapseButton.onClick = [this] { toggleCollapsed(); };
    addAndMakeVisible (collapseButton);

    setUpSwitch (enableButton, "ENABLE", switchOnColour());
    addAndMakeVisible (enableButton);

    const KnobStyle style{ 60, 16, 9.5f, white (0.7) };
    for (size_t i = 0; i < knobs.size(); ++i)
        addKnob (*this, p.apvts, knobs[i], style, reverseKnobTable[i].caption, reverseKnobTable[i].parameterID);
    addAndMakeVisible (deEsser);

    // 50 ms is 20 polls a second.
    startTimer (50);
}

// Stopping the timer first keeps a callback from running while members are being destroyed.
ReverseVerbPanel::~ReverseVerbPanel() { stopTimer(); }

void ReverseVerbPanel::setEmbedded (bool shouldBeEmbedded)
{
    embedded = shouldBeEmbedded;
    collapseButton.setVisible (!embedded);
    // The de-esser is shown only when the panel is neither embedded nor collapsed, matching what
    // the layouts below do.
    deEsser.setVisible (!embedded && !collapsed);
    resized();
    repaint();
}

void ReverseVerbPanel::toggleCollapsed()
{
    collapsed = !collapsed;
    collapseButton.setButtonText (collapsed ? "+" : "-");
    // Only the flag and the button's text change here; the owner is expected to resize the panel,
    // which picks the collapsed layout.
    if (onCollapsedChanged)
        onCollapsedChanged();
}

void ReverseVerbPanel::showKnobs (bool shouldShow)
{
    for (auto& knob : knobs)
    {
        knob.slider.setVisible (shouldShow);
        knob.label.setVisible (shouldShow);
    }
}

void ReverseVerbPanel::resized()
{
    const int W = juce::jmax (0, getWidth());
    const int H = juce::jmax (0, getHeight());
    if (collapsed)
        layoutCollapsed (W, H);
    else if (embedded)
        layoutEmbedded (W, H);
    else
        layoutStandalone (W, H);
}

// At H = 300: the button band is 22, the switch band 24, and the LED is centred in the next 20.
// The title starts at 72 with a height of 208 − 12 = 196.
void ReverseVerbPanel::layoutCollapsed (int W, int H)
{
    const int cw = juce::jmax (0, W - 4);
    const int d = juce::jmin (H, 22);
    collapseButton.setBounds (2, 2, cw, juce::jmax (0, d - 4));
    const int e = juce::jmin (H - d, 24);
    enableButton.setBounds (2, d + 2, cw, juce::jmax (0, e - 4));
    const int r = H - d - e;
    const int f = juce::jmin (r, 20);
    ledArea = juce::Rectangle<int> ((W - 12) / 2, d + e + (f - 12) / 2, 12, 12).toFloat();
    titleArea = { 2, d + e + f + 6, cw, juce::jmax (0, r - f - 12) };

    showKnobs (false);
    deEsser.setVisible (false);
    diagramArea = {};
}

void ReverseVerbPanel::layoutEmbedded (int W, int H)
{
    showKnobs (true);
    deEsser.setVisible (false);
    diagramArea = {};

    const int hc = juce::jmin (H, 28);
    const int c0 = juce::jmin (W, 80);
    enableButton.setBounds ((c0 - 76) / 2, (hc - 22) / 2, 76, 22);
    // The LED is centred in up to 24 pixels to the right of the switch column.
    ledArea = juce::Rectangle<int> (c0 + (juce::jmin (W - c0, 24) - 12) / 2, (hc - 12) / 2, 12, 12).toFloat();

    // Two rows of five columns: TEMPO .. DECAY, then LPF and HPF beside the diagram.
    const int g = juce::jmin (H - hc, 8);
    const int top = hc + g;
    const int e = juce::jmin ((H - hc - g) / 2, 130);
    const int lh = juce::jmin (e, 14);
    // Tall rows reserve the caption plus at least 16; taller ones cap the knob at 105. At W 500
    // and H 300: e = 130, lh = 14, k0 = 105, kh = 101, cw = 100 and sw = 96.
    const int k0 = e < 121 ? juce::jmin (e - lh, e - 16) : juce::jmin (e - lh, 105);
    const int kh = k0 < 5 ? 0 : k0 - 4;
    const int cw = W / 5;
    const int sw = cw < 5 ? 0 : cw - 4;
    for (int i = 0; i < (int) knobs.size(); ++i)
    {
        // Knobs 0..4 fill row 0 and knobs 5..6 take columns 0 and 1 of row 1.
        const int col = i % 5, y = top + (i / 5) * e;
        knobs[(size_t) i].label.setBounds (col * cw, y, cw, lh);
        knobs[(size_t) i].slider.setBounds (col * cw + 2, y + lh + 2, sw, kh);
    }
    // The diagram takes columns 2..4 of the second row; in the example above it sits at (210, 174)
    // and is 280 × 114.
    diagramArea =
        juce::Rectangle<int> (2 * cw + 10, top + e + 8, juce::jmax (0, 3 * cw - 20), juce::jmax (0, e - 16)).toFloat();
}

void ReverseVerbPanel::layoutStandalone (int W, int H)
{
    showKnobs (true);
    deEsser.setVisible (true);
    diagramArea = {};

    const int corner = juce::jmin (W, 22), head = juce::jmin (H, 24);
    collapseButton.setBounds (W - corner + 2, 2, juce::jmax (0, corner - 4), juce::jmax (0, head - 4));

    const int b = H - head;
    const int d = juce::jmin (b, 15); // the subtitle's band
    const int y = head + d;
    const int eh = juce::jmin (b - d, 26);
    const int c0 = juce::jmin (W, 90);
    enableButton.setBounds ((c0 - 80) / 2, y + (eh - 22) / 2, 80, 22);
    ledArea = juce::Rectangle<int> (c0 + (juce::jmin (W - c0, 24) - 12) / 2, y + (eh - 12) / 2, 12, 12).toFloat();

    const int gridTop = y + eh;
    // The grid is four columns by three rows, and the de-esser takes the right two columns of the
    // third row.
    const int cw = juce::jmax (0, W - 8) / 4;
    const int rowH = juce::jmax (0, b - d - eh - 8) / 3;
    PanelControls::layoutKnobGrid (knobs.data(), (int) knobs.size(), gridTop, cw, rowH);
    deEsser.setBounds (2 * cw + 4, gridTop + 2 * rowH + 4, 2 * cw, rowH);
}

std::vector<ReverseVerbPanel::TitleLine> ReverseVerbPanel::verticalTitle (juce::Rectangle<int> area)
{
    // With the 12-character title and an area 240 tall, each line is 20 high; heights are held
    // between 10 and 22.
    const int n = reverseTitle.length() < 2 ? 1 : reverseTitle.length();
    const int lineHeight = juce::jlimit (10, 22, area.getHeight() / n);
    std::vector<TitleLine> lines;
    int y = area.getY();
    // Characters stop once a whole line no longer fits, so a short strip shows only the title's
    // first letters.
    for (int i = 0; i < reverseTitle.length() && area.getBottom() - y >= lineHeight; ++i, y += lineHeight)
        lines.push_back ({ reverseTitle[i], { area.getX(), y, area.getWidth(), lineHeight } });
    return lines;
}

float ReverseVerbPanel::rawValue (const char* parameterID) const
{
    const float value = ParameterBindings::readPlain (processor->apvts, parameterID);
    // A NaN reading counts as 0, so the diagram's clamps still apply.
    return std::isnan (value) ? 0.0f : value;
}

void ReverseVerbPanel::paint (juce::Graphics& g)
{
    using PanelControls::white;
    const int W = juce::jmax (0, getWidth());
    const int H = juce::jmax (0, getHeight());

    if (!embedded)
    {
        drawPanelBox (g, getLocalBounds().toFloat(), true);
        if (collapsed)
        {
            g.setFont (EmbeddedFonts::sans (11.0f, true));
            g.setColour (white (0.3));
            for (const auto& line : verticalTitle (titleArea))
                if (line.character != ' ')
                    g.drawText (juce::String::charToString (line.character), line.bounds, juce::Justification::centred,
                                false);
        }
        else
        {
            drawPanelTitle (g, reverseTitle, { 0, 0, juce::jmax (0, W - 24), juce::jmin (H, 24) }, 14.0f);
            g.setFont (EmbeddedFonts::sans (8.5f));
            g.setColour (white (0.4));
            g.drawText ("tempo-synced swell triggered by transients",
                        juce::Rectangle<int> (0, 15, W, juce::jmin (H, 24)), juce::Justification::centred, false);
        }
    }

    if (triggerLit)
    {
        g.setColour (PanelControls::colour (1.0, 0.3, 0.2, 0.35));
        g.fillEllipse (ledArea.expanded (3.0f));
        g.setColour (PanelControls::colour (1.0, 0.15, 0.1, 1.0));
    }
    else
    {
        g.setColour (PanelControls::colour (0.3, 0.3, 0.3, 0.6));
    }
    g.fillEllipse (ledArea);

    // Skipped when the area is empty, as it is in every mode but the embedded one.
    if (diagramArea.getWidth() > 0.0f && diagramArea.getHeight() > 0.0f)
        ReverseSwellDiagram::paint (
            g, diagramArea,
            ReverseSwellDiagram::fromRawValues (rawValue ("revVerbBpm"), rawValue ("revVerbLength"),
                                                rawValue ("revVerbCurve"), rawValue ("revVerbWetPct"),
                                                rawValue ("revVerbEnabled") > 0.5f, triggerLit, swellPhase));
}

void ReverseVerbPanel::timerCallback()
{
    const bool lit = readTrigger();
    if (lit != triggerLit)
    {
        triggerLit = lit;
        // The LED is repainted only when its state flips, with a margin that covers its 3-pixel
        // halo.
        repaint (ledArea.toNearestInt().expanded (4));
        if (!diagramArea.isEmpty())
            repaint (diagramArea.getSmallestIntegerContainer()); // the HIT label follows the LED
    }
    if (!diagramArea.isEmpty())
    {
        // A phase that is not a number counts as a swell that is over: no playhead.
        const float phase = readSwellPhase();
        // While the diagram is shown it repaints on every tick, so the playhead moves even when
        // the phase repeats.
        swellPhase = std::isfinite (phase) ? phase : 2.0f;
        repaint (diagramArea.getSmallestIntegerContainer());
    }
}
