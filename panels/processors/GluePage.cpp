// The GLUE, CRUSH, TRANS, VERB and NY pages of the processors page: one button row and one knob
// row under the graph, and VERB's two modulation knobs in a strip under its graph.

#include "panels/ResonancePanel.h"

#include "core/PlenwickAudioProcessor.h"
#include "panels/LabelledKnob.h"
#include "panels/ResonancePanelStyle.h"

namespace
{
using namespace ResonancePanelStyle;
using PanelControls::colour;

constexpr KnobText glueKnobs[] = {
    { "THRESH", "glueThreshold", "Level where compression starts (LEARN sets it)" },
    { "RATIO", "glueRatio", "How hard it compresses above the threshold" },
    { "ATTACK", "glueAttack", "How fast it clamps down - slower lets the front of each hit through" },
    { "RELEASE", "glueRelease", "How fast it lets go (ignored while AUTO is on)" },
    { "SC HPF", "glueScHpf", "Sidechain high-pass: the compressor doesn't react to bass below this" },
    { "MAKEUP", "glueMakeup", "Output gain for the compressed signal (LEARN sets it to TARGET GR)" },
    { "MIX", "glueMix", "Dry/compressed blend - below 100% = parallel compression" },
    { "TARGET GR", "glueTargetGr", "Average gain reduction LEARN aims for (uses the current RATIO)" },
};

constexpr KnobText crushKnobs[] = {
    { "HIMID DRIVE", "crushHmDrive",
      "HIMID: how hard the band hits the FET stage - more harmonics (2nd first, then 3rd) and more of the band" },
    { "HIMID LEVEL", "crushHmLevel",
      "HIMID: how much of the crushed band is added back (at 0 the band is slightly scooped, like the original)" },
    { "HIGH DRIVE", "crushHiDrive", "HIGH: how hard the top hits the FET stage - more harmonics and more top" },
    { "HIGH LEVEL", "crushHiLevel",
      "HIGH: how much of the crushed top is added back (at 0 the top is slightly lowered, like the original)" },
};

constexpr KnobText transKnobs[] = {
    { "COMP UP", "scCompUp", "Upward compressor ratio (1.0:1 = off .. 64:1): lifts quiet passages, up to ~+20 dB" },
    { "TRANSIENT", "scTransient", "Transient boost: 0 % = off .. 100 % = up to ~+9 dB on the attacks" },
    { "CEILING", "scCeiling", "LIMIT's ceiling: peaks are flattened to this level (only while LIMIT is on)" },
};

constexpr KnobText verbKnobs[] = {
    { "MIX", "gvMix", "Reverb level under the mix - glue should be felt more than heard (-30..-22 dB)" },
    { "SIZE", "gvSize", "Room size (reflection and tail spacing)" },
    { "DECAY", "gvDecay", "Tail length (RT60)" },
    { "DAMP", "gvDamp", "Top-end damping of the reverb" },
    { "LOW CUT", "gvLowCut", "The low end below this stays dry (no mud)" },
    { "WIDTH", "gvWidth", "Stereo width of the reverb" },
};

constexpr KnobText verbModulation[] = {
    { "FLANGER", "gvFlAmount", nullptr },
    { "PHASER", "gvPhAmount", nullptr },
};

constexpr KnobText nyKnobs[] = {
    { "THRESH", "nyThreshold", "Where the copy's compression starts (LEARN sets it)" },
    { "RATIO", "nyRatio", "How hard the copy is squashed" },
    { "ATTACK", "nyAttack", "How fast the copy clamps down" },
    { "RELEASE", "nyRelease", "How fast it lets go" },
    { "TARGET GR", "nyTargetGr", "Average squash LEARN aims for; also the copy's make-up gain" },
    { "MIX", "nyMix", "How loud the squashed copy sits under the untouched mix" },
    { "LOW CUT", "nyLowCut", "The copy's low end below this is removed (no pumping bass)" },
    { "AIR", "nyAir", "High-shelf lift on the copy (8 kHz) - the classic NY sheen" },
};

juce::Colour captionLineColour() { return PanelControls::white (0.45); }
} // namespace

//==============================================================================
void ResonancePanel::buildGlueSection()
{
    addSwitch (glue.enableButton, glue.enableAttachment, "ENABLE", "glueEnabled", green(),
               "Switches the glue compressor on/off (LEARN works either way)", false);
    addSwitch (glue.autoReleaseButton, glue.autoReleaseAttachment, "AUTO RELEASE", "glueAutoRelease", violet(),
               "Program-dependent release: short peaks let go fast, dense passages slowly (RELEASE knob unused)",
               false);
    glue.meter.setCaption ("GR");
    addChildComponent (glue.meter);
    addKnobRow (glue.knobs, glueKnobs, 64, 16, false);
}

void ResonancePanel::buildCrushSection()
{
    addSwitch (crush.enableButton, crush.enableAttachment, "ENABLE", "crushEnabled", green(),
               "Switches the FET crusher on/off", false);
    addSwitch (crush.himidButton, crush.himidAttachment, "HIMID", "crushHmOn", orange(),
               "HIMID: the crusher on the band around 1.2 kHz (presence, body of vocals and guitars)", false);
    addSwitch (crush.highButton, crush.highAttachment, "HIGH", "crushHiOn", orange(),
               "HIGH: the crusher above about 1.2 kHz (air, edge, sparkle)", false);
    addSwitch (crush.soloButton, crush.soloAttachment, "SOLO", "crushSolo", yellow(),
               "SOLO: hear only what the crusher makes (the crushed HIMID / HIGH bands with their harmonics), no dry. "
               "Switch OFF before rendering!",
               false);
    addKnobRow (crush.knobs, crushKnobs, 80, 16, false);
}

void ResonancePanel::buildTransSection()
{
    addSwitch (trans.enableButton, trans.enableAttachment, "ENABLE", "tgEnabled", green(),
               "Switches TRANS on/off (adds ~64 ms latency while on, the host compensates)", false);
    addSwitch (trans.limitButton, trans.limitAttachment, "LIMIT", "scLimit", red(),
               "LIMIT: a limiter after COMP UP / TRANSIENT that flattens the lifted peaks to CEILING (red on the graph "
               "= its gain reduction)",
               false);
    addLabel (trans.captionLine, "graph (last 3 s): green = COMP UP lift, orange = TRANSIENT boost, red = LIMIT (dB)",
              9.0f, captionLineColour(), juce::Justification::centredLeft, false, false);
    addKnobRow (trans.knobs, transKnobs, 80, 16, false);
}

void ResonancePanel::buildVerbSection()
{
    addSwitch (verb.enableButton, verb.enableAttachment, "ENABLE", "gvEnabled", green(),
               "Switches the glue reverb on/off", false);
    addLabel (verb.captionLine,
              "graph (0-400 ms): reflections L up / R down, green = tail decay; small knobs modulate the reverb", 9.0f,
              captionLineColour(), juce::Justification::centredLeft, false, false);
    addKnobRow (verb.knobs, verbKnobs, 76, 16, false);
    for (size_t k = 0; k < verb.modulationKnobs.size(); ++k)
    {
        const juce::String name (verbModulation[k].caption);
        const auto tooltip = "The SWEEP page's " + name.toLowerCase()
                             + " on the reverb: dry/wet of the effect on the reverb (OFF = not used). BARS and SWEEP "
                               "come from the SWEEP page";
        addKnob (verb.modulationKnobs[k], verb.modulationAttachments[k], verbModulation[k].parameterID, 52, 13, tooltip,
                 false);
        addLabel (verb.amountLabels[k], "AMOUNT", 8.0f, PanelControls::white (0.6), juce::Justification::centred, false,
                  false);
        addLabel (verb.nameLabels[k], name, 9.0f, colour (0.75, 0.55, 1.0, 0.85), juce::Justification::centred, true,
                  false);
    }
}

void ResonancePanel::buildNySection()
{
    addSwitch (ny.enableButton, ny.enableAttachment, "ENABLE", "nyEnabled", green(),
               "Switches the parallel compression on/off (LEARN works either way)", false);
    ny.meter.setCaption ("GR");
    addChildComponent (ny.meter);
    addKnobRow (ny.knobs, nyKnobs, 64, 16, false);
}

//==============================================================================
void ResonancePanel::layoutGlueSection (const Geometry& g)
{
    glue.enableButton.setBounds (rowPlace (g, 8, 76));
    glue.autoReleaseButton.setBounds (rowPlace (g, 90, 100));
    glue.meter.setBounds (meterPlace (g, 202));
    layoutKnobColumns (g, glue.knobs, 8, g.innerWidth / 8, 1);
}

void ResonancePanel::layoutCrushSection (const Geometry& g)
{
    crush.enableButton.setBounds (rowPlace (g, 8, 76));
    crush.himidButton.setBounds (rowPlace (g, 90, 58));
    crush.highButton.setBounds (rowPlace (g, 151, 58));
    crush.soloButton.setBounds (rowPlace (g, 221, 58));
    layoutKnobColumns (g, crush.knobs, 8, g.innerWidth / 4, 4);
}

void ResonancePanel::layoutTransSection (const Geometry& g)
{
    trans.enableButton.setBounds (rowPlace (g, 8, 76));
    trans.limitButton.setBounds (rowPlace (g, 90, 60));
    trans.captionLine.setBounds (rowRest (g, 160));
    // Three fifth-width columns, the first and last fifth left empty.
    const int fifth = g.innerWidth / 5;
    layoutKnobColumns (g, trans.knobs, 8 + fifth, fifth, 4);
}

void ResonancePanel::layoutVerbStrip (const Geometry& g, int stripHeight)
{
    verb.enableButton.setBounds (rowPlace (g, 8, 76));
    verb.captionLine.setBounds (rowRest (g, 96));
    layoutKnobColumns (g, verb.knobs, 8, g.innerWidth / 6, 3);
    if (stripHeight < 0)
        return; // the strip is placed only while VERB is shown

    const int s = stripHeight;
    const int y0 = g.titleY + g.graphAreaHeight - s;
    const int nameHeight = juce::jmin (s, 12);
    const int amountHeight = juce::jmin (s - nameHeight, 10);
    const int knobHeight = juce::jmin (s - nameHeight - amountHeight, 46);
    const int quarter = g.innerWidth / 4;
    for (size_t k = 0; k < verb.modulationKnobs.size(); ++k)
    {
        // The first quarter of the width stays empty.
        const int x = 14 + ((int) k + 1) * quarter;
        const int column = juce::jmin (quarter, juce::jmax (0, 8 + g.innerWidth - x));
        const int width = juce::jmax (0, column - 12);
        verb.nameLabels[k].setBounds (x, y0, width, nameHeight);
        verb.amountLabels[k].setBounds (x, y0 + nameHeight, width, amountHeight);
        verb.modulationKnobs[k].setBounds (x, y0 + nameHeight + amountHeight, width, knobHeight);
    }
}

void ResonancePanel::layoutNySection (const Geometry& g)
{
    ny.enableButton.setBounds (rowPlace (g, 8, 76));
    ny.meter.setBounds (meterPlace (g, 96));
    layoutKnobColumns (g, ny.knobs, 8, g.innerWidth / 8, 1);
}
