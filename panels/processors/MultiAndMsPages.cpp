// The MULTI and M/S pages of the processors page: a column of controls per band under the graph,
// the global knobs beside them, and RESET with its double press.

#include "panels/processors/ResonancePanel.h"

#include "core/PlenwickAudioProcessor.h"
#include "panels/LabelledKnob.h"
#include "panels/ResonancePanelStyle.h"
#include "ui_kit/UiClock.h"

namespace
{
using namespace ResonancePanelStyle;

// Titles are indexed by band number, so there must be one for each of the five columns the layout
// makes.
constexpr const char* bandTitles[] = { "LOW", "LO-MID", "MID", "HI-MID", "HIGH" };
// This is the window within which resetModule counts a second RESET press on the same page as a
// double press.
constexpr int doublePressMs = 450;

juce::Colour headerColour() { return PanelControls::colour (0.75, 0.55, 1.0, 0.9); }
juce::Colour smallLabelColour() { return PanelControls::white (0.55); }

// The same tooltip is shared by every S button on both band pages.
const char* const soloTooltip = "SOLO: hear only this band (several can be soloed)";

// Entries pair a caption with a parameter ID and a tooltip. The build loop reads
// multi.globals.size of them, and the layout places them two per row in this order.
constexpr KnobText multiGlobals[] = {
    { "MARGIN", "mbMargin", "How far a band may drift from its normal share (either way) before anything happens" },
    { "RATIO", "mbRatio", "How strongly the drift is pulled back" },
    { "ATTACK", "mbAttack", "How fast a band is turned down/up" },
    { "RELEASE", "mbRelease", "How fast a band's gain comes back" },
};

// The position of each entry is its index in layoutMsPage's knob rows: 0, 3, 4 and 5 form the
// PUMP/WIDTH row, and 1, 2, 6 and 7 form the BAND REVERB row. Reordering the entries moves knobs
// under the wrong header.
constexpr KnobText msGlobals[] = {
    { "ATTACK", "msPumpAttack",
      "How fast the width follows a kick (kicks come from the shared KICK detector under the VIBE knob)" },
    { "TIME", "msVerbTime", "BAND REVERB TIME: how long the per-band reverb (grey levels on the graph) rings out" },
    { "SPREAD", "msVerbSpread",
      "BAND REVERB SPREAD: stereo width of that reverb - 0 % = mono, 100 % = normal, 150 % = extra wide" },
    { "AMOUNT", "msAmount", "How far the width moves from the learned profile toward the green targets" },
    { "MAX", "msMax", "Largest static side boost/cut per band" },
    { "LIMIT", "msWidthLimit",
      "WIDTH LIMITER: the side is never louder than this relative to the mid (whole signal); OFF at the right end" },
    { "FLANGER", "msVerbFlAmount",
      "BAND REVERB FLANGER AMOUNT: the SWEEP page's flanger on the band reverb (dry/wet, OFF = not used; BARS / "
      "SWEEP from the SWEEP page)" },
    { "PHASER", "msVerbPhAmount",
      "BAND REVERB PHASER AMOUNT: the SWEEP page's phaser on the band reverb (dry/wet, OFF = not used; BARS / SWEEP "
      "from the SWEEP page)" },
};

// The controls of one band's column, top down.
struct PageBandColumn
{
    // The struct holds references only. It is built per column by the page's columnOf lambda and
    // used only while that column is laid out.
    juce::Label& name;
    juce::Label& firstLabel;
    juce::Slider& firstKnob;
    juce::Label& secondLabel;
    juce::Slider& secondKnob;
    juce::Button& solo;
};

// MULTI uses {2, 66, 52} and M/S uses {4, 57, 54}.
struct BandPlan
{
    int topGap;       // between the top row and the band area
    int widthPercent; // of the region that the band columns take
    int knobHeight;
};

// Lays out a band page (MULTI, M/S) in the page's strip under the graph joined with its knob block:
// the section's top row and a column per band, columnOf (band) naming that column's controls.
// Returns the area right of the band columns (its y and height those of the band area), for the
// page's own knobs.
template <typename PageGeometry, typename BandSection, typename ColumnOf>
juce::Rectangle<int> layoutBandPage (const PageGeometry& g, int stripHeight, const BandPlan& plan, BandSection& section,
                                     ColumnOf columnOf)
{
    // The region runs from the top of the graph's bottom strip (which ends at titleY +
    // graphAreaHeight) and is joined with the knob block, so the band columns span both.
    const auto region = juce::Rectangle<int> (8, g.titleY + g.graphAreaHeight - stripHeight, g.innerWidth, stripHeight)
                            .getUnion ({ 8, g.knobY, g.innerWidth, g.knobHeight });
    juce::Component& enable = section.enableButton;
    juce::Component& reset = section.resetButton;
    juce::Component& caption = section.captionLine;
    const int x0 = region.getX(), N = region.getWidth(), G = region.getHeight();
    // The top row is at most 24 px high, with buttons 2 px shorter and 1 px down. The RESET and
    // caption offsets are clamped to the region width, so a narrow region squeezes them to zero
    // width instead of placing them past its right edge.
    const int A = juce::jmin (G, 24);
    const int buttonHeight = juce::jmax (0, A - 2);
    const int resetX = juce::jmin (82, N), captionX = juce::jmin (148, N);
    enable.setBounds (x0, region.getY() + 1, juce::jmin (N, 76), buttonHeight);
    reset.setBounds (x0 + resetX, region.getY() + 1, juce::jmin (N - resetX, 56), buttonHeight);
    caption.setBounds (x0 + captionX, region.getY(), N - captionX, A);

    // The gap can never exceed the height left under the top row, so V, the band area's height,
    // stays at 0 or more.
    const int gap = juce::jmin (G - A, plan.topGap);
    const int yb = region.getY() + A + gap;
    const int V = G - A - gap;
    // Bands take widthPercent of the width, split into five equal columns with 2 px margins each
    // side. For example, N = 600 at 66 % gives S = 396, C = 79 and a column width of 75. Columns
    // under 5 px get zero width.
    const int S = juce::jmin (N, N * plan.widthPercent / 100);
    const int C = S / 5;
    const int columnWidth = C < 5 ? 0 : C - 4;
    for (size_t i = 0; i < section.bandNames.size(); ++i)
    {
        const PageBandColumn column = columnOf (i);
        const int x = x0 + C * (int) i + 2;
        int y = yb, rest = V;
        // Each control takes at most its maximum height from what is left. On a short area the
        // later controls get 0 height rather than spilling below the region.
        const auto place = [&] (juce::Component& c, int maximum)
        {
            const int h = juce::jmin (rest, maximum);
            c.setBounds (x, y, columnWidth, h);
            y += h;
            rest -= h;
        };
        place (column.name, 12);
        place (column.firstLabel, 10);
        place (column.firstKnob, plan.knobHeight);
        place (column.secondLabel, 10);
        place (column.secondKnob, plan.knobHeight);
        // The 30 px solo button is centred on the column, since x + (C - 34)/2 + 15 equals the
        // column's middle. Columns under 5 px centre it on their left edge instead.
        const int soloX = C < 5 ? x - 15 : x + (C - 34) / 2;
        // With 20 px or more left, the button sits 1 px below the last knob. With less, it is
        // centred in the remaining rest, which may move it up over the knob.
        column.solo.setBounds (soloX, y + (rest < 20 ? rest - 18 : 2) / 2, 30, 18);
    }

    // The page's own knobs start up to 10 px right of the band columns and share the band area's y
    // and height.
    const int rightGap = juce::jmin (N - S, 10);
    return { x0 + S + rightGap, yb, N - S - rightGap, V };
}
} // namespace

//==============================================================================
void ResonancePanel::buildMultiPage()
{
    // ENABLE gets its own parameter, which the tooltip notes RESET leaves alone.
    addSwitch (multi.enableButton, multi.enableAttachment, "ENABLE", "mbEnabled", PanelControls::switchOnColour(),
               "Switches the multiband balance on/off (LEARN works either way)");
    multi.resetButton.setButtonText ("RESET");
    multi.resetButton.setTooltip ("RESET: every MULTI setting back to how it was right after the last LEARN (targets, "
                                  "crossovers, knobs, solo, band LEDs). Double click = the startup defaults. ENABLE "
                                  "stays as it is");
    // Every MULTI parameter ID here starts with "mb", the prefix handed to the reset.
    multi.resetButton.onClick = [this] { resetModule ("mb"); };
    addControl (multi.resetButton);
    addLabel (multi.captionLine, "graph: drag green line = normal share, blue bars = crossovers, dot = band on/off",
              9.0f, PanelControls::white (0.45), juce::Justification::centredLeft, false);

    for (size_t i = 0; i < (size_t) bandCount; ++i)
    {
        // The band number becomes the ID suffix; for example, band 0 binds "mbRange0" and "mbUp0".
        const juce::String band ((int) i);
        addLabel (multi.bandNames[i], bandTitles[i], 9.0f, headerColour(), juce::Justification::centred, true);
        addLabel (multi.rangeLabels[i], "RANGE", 8.0f, smallLabelColour(), juce::Justification::centred, false);
        addLabel (multi.upLabels[i], "UP", 8.0f, smallLabelColour(), juce::Justification::centred, false);
        addKnob (multi.rangeKnobs[i], multi.rangeAttachments[i], "mbRange" + band, 56, 13,
                 "The most this band may be turned DOWN when it's above its normal share");
        addKnob (multi.upKnobs[i], multi.upAttachments[i], "mbUp" + band, 56, 13,
                 "UP: the most this band may be turned UP when it falls below its normal share (OFF = cut only)");
        addSwitch (multi.soloButtons[i], multi.soloAttachments[i], "S", "mbSolo" + band, yellow(), soloTooltip);
    }
    // This reads the first multi.globals.size entries of multiGlobals, so the table needs at least
    // that many.
    for (size_t k = 0; k < (size_t) multi.globals.size; ++k)
    {
        addKnob (multi.globals.sliders[k], multi.globals.attachments[k], multiGlobals[k].parameterID, 56, 13,
                 multiGlobals[k].tooltip);
        addLabel (multi.globals.captions[k], multiGlobals[k].caption, 8.0f, smallLabelColour(),
                  juce::Justification::centred, false);
    }
    addLabel (multi.dynamicsHeader, "DYNAMICS", 9.0f, headerColour(), juce::Justification::centred, true);
}

void ResonancePanel::buildMsPage()
{
    addSwitch (ms.enableButton, ms.enableAttachment, "ENABLE", "msEnabled", PanelControls::switchOnColour(),
               "Switches the M/S balance on/off (LEARN works either way)");
    ms.resetButton.setButtonText ("RESET");
    ms.resetButton.setTooltip ("RESET: every M/S setting back to how it was right after the last LEARN (targets, "
                               "learned profile, crossovers, PUMP, reverb, limiter, solo, band LEDs). Double click = "
                               "the startup defaults. ENABLE stays as it is");
    ms.resetButton.onClick = [this] { resetModule ("ms"); };
    addControl (ms.resetButton);
    addLabel (ms.captionLine, "graph: green = target width, blue = crossovers, grey = REVERB, dot = band on/off", 9.0f,
              PanelControls::white (0.45), juce::Justification::centredLeft, false);

    for (size_t i = 0; i < (size_t) bandCount; ++i)
    {
        const juce::String band ((int) i);
        addLabel (ms.bandNames[i], bandTitles[i], 9.0f, headerColour(), juce::Justification::centred, true);
        addLabel (ms.pumpLabels[i], "PUMP", 8.0f, smallLabelColour(), juce::Justification::centred, false);
        addLabel (ms.releaseLabels[i], "RELEASE", 8.0f, smallLabelColour(), juce::Justification::centred, false);
        addKnob (ms.pumpKnobs[i], ms.pumpAttachments[i], "msPump" + band, 56, 13,
                 "PUMP: + = narrower on the kick and wider between the kicks, - = the opposite");
        addKnob (ms.releaseKnobs[i], ms.releaseAttachments[i], "msPumpRelease" + band, 56, 13,
                 "How fast this band's width comes back after a kick");
        addSwitch (ms.soloButtons[i], ms.soloAttachments[i], "S", "msSolo" + band, yellow(), soloTooltip);
    }
    for (size_t k = 0; k < (size_t) MsSection::globalCount; ++k)
    {
        addKnob (ms.globalKnobs[k], ms.globalAttachments[k], msGlobals[k].parameterID, 56, 13, msGlobals[k].tooltip);
        addLabel (ms.globalCaptions[k], msGlobals[k].caption, 8.0f, smallLabelColour(), juce::Justification::centred,
                  false);
    }
    addLabel (ms.pumpHeader, "PUMP", 9.0f, headerColour(), juce::Justification::centred, true);
    addLabel (ms.widthHeader, "WIDTH", 9.0f, headerColour(), juce::Justification::centred, true);
    addLabel (ms.bandReverbHeader, "BAND REVERB", 9.0f, headerColour(), juce::Justification::centred, true);
}

//==============================================================================
void ResonancePanel::layoutMultiPage (const Geometry& g, int stripHeight)
{
    if (stripHeight < 0)
        return; // placed only while shown
    // MULTI uses a 2 px gap, band columns over 66 % of the width, and 52 px knobs.
    const auto right = layoutBandPage (g, stripHeight, { 2, 66, 52 }, multi,
                                       [this] (size_t i) -> PageBandColumn
                                       {
                                           return { multi.bandNames[i], multi.rangeLabels[i], multi.rangeKnobs[i],
                                                    multi.upLabels[i],  multi.upKnobs[i],     multi.soloButtons[i] };
                                       });

    // DYNAMICS heads the right area, and below it the globals sit in two columns of 62 px rows (a
    // 10 px caption plus a 52 px knob). For example, k = 3 lands in the second column, one row
    // down.
    const int headerHeight = juce::jmin (right.getHeight(), 12);
    multi.dynamicsHeader.setBounds (right.getX(), right.getY(), right.getWidth(), headerHeight);
    const int cell = right.getWidth() / 2;
    for (int k = 0; k < multi.globals.size; ++k)
    {
        const int x = right.getX() + (k % 2) * cell;
        const int y = right.getY() + headerHeight + (k / 2) * 62;
        multi.globals.captions[(size_t) k].setBounds (x, y, cell, 10);
        multi.globals.sliders[(size_t) k].setBounds (x, y + 10, cell, 52);
    }
}

void ResonancePanel::layoutMsPage (const Geometry& g, int stripHeight)
{
    if (stripHeight < 0)
        return; // placed only while shown
    // M/S uses a 4 px gap, 57 % of the width, and 54 px knobs, leaving room for four knob columns.
    const auto right = layoutBandPage (g, stripHeight, { 4, 57, 54 }, ms,
                                       [this] (size_t i) -> PageBandColumn
                                       {
                                           return { ms.bandNames[i],     ms.pumpLabels[i],   ms.pumpKnobs[i],
                                                    ms.releaseLabels[i], ms.releaseKnobs[i], ms.soloButtons[i] };
                                       });

    const int x = right.getX(), yb = right.getY(), c = right.getWidth(), F = right.getHeight();
    const int I = c / 4;
    const int J = F / 2;
    const int headerHeight = juce::jmin (J, 12);
    const int pumpWidth = juce::jmin (c, I);
    ms.pumpHeader.setBounds (x, yb, pumpWidth, headerHeight);
    ms.widthHeader.setBounds (x + pumpWidth, yb, juce::jmax (0, 3 * I), headerHeight);

    // Two rows of four knobs, each under its captions: PUMP and WIDTH above, BAND REVERB below.
    const auto knobRow = [&] (std::array<int, 4> knobs, int top, int height)
    {
        const int captionHeight = juce::jmin (height, 10);
        const int knobHeight = juce::jmin (height - captionHeight, 54);
        for (int column = 0; column < 4; ++column)
        {
            const int columnX = x + column * I;
            // A column that would pass the area's right edge is narrowed, down to zero width.
            const int width = juce::jmin (I, juce::jmax (0, c - column * I));
            const auto k = (size_t) knobs[(size_t) column];
            ms.globalCaptions[k].setBounds (columnX, top, width, captionHeight);
            ms.globalKnobs[k].setBounds (columnX, top + captionHeight, width, knobHeight);
        }
    };
    // The upper row holds ATTACK under PUMP and AMOUNT, MAX and LIMIT under WIDTH.
    knobRow ({ 0, 3, 4, 5 }, yb + headerHeight, J - headerHeight);

    const int reverbHeaderHeight = juce::jmin (F - J, 12);
    ms.bandReverbHeader.setBounds (x, yb + J, juce::jmax (0, 4 * I), reverbHeaderHeight);
    // The lower row holds TIME, SPREAD, FLANGER and PHASER under BAND REVERB.
    knobRow ({ 1, 2, 6, 7 }, yb + J + reverbHeaderHeight, F - J - reverbHeaderHeight);
}

//==============================================================================
void ResonancePanel::resetModule (const juce::String& prefix)
{
    // Elapsed time as the clock's 32-bit counter runs, so a wrap between presses never reads as
    // a quick second press; after a double press no time is kept, so a third press is a first.
    const auto now = ui::clock().millisecondCounter();
    // Only a second press on the same page counts, so RESET on MULTI then on M/S is two first
    // presses. Because the subtraction is unsigned, a counter wrap still gives the true gap; for
    // example, last 4294967000 and now 200 give 496 ms, which is not a double press.
    const bool doublePress = prefix == lastResetPrefix && lastResetTime >= 0.0
                             && (juce::uint32) (now - (juce::uint32) lastResetTime) < (juce::uint32) doublePressMs;
    lastResetPrefix = prefix;
    lastResetTime = doublePress ? -1.0 : (double) now;

    // The processor is told whether this was a double press, and the graph is repainted so the
    // reset values show at once.
    processor.resetModuleParameters (prefix, doublePress);
    graph.repaint();
}
