// The VERB page of the processors page: the glue reverb's knobs under the graph, and its two
// modulation knobs in a strip under the graph while the page is shown.

#include "panels/processors/ResonancePanel.h"

#include "core/PlenwickAudioProcessor.h"
#include "panels/LabelledKnob.h"
#include "panels/ResonancePanelStyle.h"

namespace
{
using namespace ResonancePanelStyle;

// There are six knobs, and layoutVerbPage gives each a sixth of the inner width, so adding one
// means changing that divisor too.
constexpr KnobText verbKnobs[] = {
    { "MIX", "gvMix", "Reverb level under the mix - glue should be felt more than heard (-30..-22 dB)" },
    { "SIZE", "gvSize", "Room size (reflection and tail spacing)" },
    { "DECAY", "gvDecay", "Tail length (RT60)" },
    { "DAMP", "gvDamp", "Top-end damping of the reverb" },
    { "LOW CUT", "gvLowCut", "The low end below this stays dry (no mud)" },
    { "WIDTH", "gvWidth", "Stereo width of the reverb" },
};

// Only the caption and ID are set; buildVerbPage builds the tooltip from the caption and indexes
// this table by modulation knob index, so the table needs an entry for every modulation knob.
constexpr KnobText verbModulation[] = {
    { "FLANGER", "gvFlAmount", nullptr },
    { "PHASER", "gvPhAmount", nullptr },
};
} // namespace

//==============================================================================
void ResonancePanel::buildVerbPage()
{
    addSwitch (verb.enableButton, verb.enableAttachment, "ENABLE", "gvEnabled", green(),
               "Switches the glue reverb on/off");
    addLabel (verb.captionLine,
              "graph (0-400 ms): reflections L up / R down, green = tail decay; small knobs modulate the reverb", 9.0f,
              captionLineColour(), juce::Justification::centredLeft, false);
    addKnobRow (verb.knobs, verbKnobs, 76, 16);
    for (size_t k = 0; k < verb.modulationKnobs.size(); ++k)
    {
        const juce::String name (verbModulation[k].caption);
        // For FLANGER the tooltip reads "The SWEEP page's flanger on the reverb: ...".
        const auto tooltip = "The SWEEP page's " + name.toLowerCase()
                             + " on the reverb: dry/wet of the effect on the reverb (OFF = not used). BARS and SWEEP "
                               "come from the SWEEP page";
        addKnob (verb.modulationKnobs[k], verb.modulationAttachments[k], verbModulation[k].parameterID, 52, 13,
                 tooltip);
        addLabel (verb.amountLabels[k], "AMOUNT", 8.0f, PanelControls::white (0.6), juce::Justification::centred,
                  false);
        addLabel (verb.nameLabels[k], name, 9.0f, PanelControls::colour (0.75, 0.55, 1.0, 0.85),
                  juce::Justification::centred, true);
    }
}

void ResonancePanel::layoutVerbPage (const Geometry& g, int stripHeight)
{
    verb.enableButton.setBounds (rowPlace (g, 8, 76));
    verb.captionLine.setBounds (rowRest (g, 96));
    layoutKnobColumns (g, verb.knobs, 8, g.innerWidth / 6, 3);
    // A negative strip height means VERB isn't shown, so the strip controls keep the bounds they
    // already had.
    if (stripHeight < 0)
        return; // the strip is placed only while VERB is shown

    const int s = stripHeight;
    // The strip sits at the bottom of the graph area, with its top s pixels above the area's lower
    // edge.
    const int y0 = g.titleY + g.graphAreaHeight - s;
    const int nameHeight = juce::jmin (s, 12);
    const int amountHeight = juce::jmin (s - nameHeight, 10);
    // Heights are handed out top-down and clamped: s = 80 gives name 12, amount 10 and knob 46,
    // leaving 12 unused; s = 15 gives 12, 3 and 0.
    const int knobHeight = juce::jmin (s - nameHeight - amountHeight, 46);
    const int quarter = g.innerWidth / 4;
    for (size_t k = 0; k < verb.modulationKnobs.size(); ++k)
    {
        // The first quarter of the width stays empty.
        const int x = 14 + ((int) k + 1) * quarter;
        // With an inner width of 400, quarter is 100, so x is 114 and 214; column is min(100,
        // max(0, 408 - x)), which only cuts a column that would run past 8 + inner width, and 12
        // px are left as a gap.
        const int column = juce::jmin (quarter, juce::jmax (0, 8 + g.innerWidth - x));
        const int width = juce::jmax (0, column - 12);
        verb.nameLabels[k].setBounds (x, y0, width, nameHeight);
        verb.amountLabels[k].setBounds (x, y0 + nameHeight, width, amountHeight);
        verb.modulationKnobs[k].setBounds (x, y0 + nameHeight + amountHeight, width, knobHeight);
    }
}
