// The TRANS page of the processors page: ENABLE, LIMIT and the graph's legend in the button row,
// COMP UP, TRANSIENT and CEILING under the graph.

#include "panels/processors/ResonancePanel.h"

#include "core/PlenwickAudioProcessor.h"
#include "panels/LabelledKnob.h"
#include "panels/ResonancePanelStyle.h"
#include "panels/processors/PageTicks.h"

namespace
{
using namespace ResonancePanelStyle;

// Entries are in column order and pair a caption with a parameter ID and a tooltip; tickTransPage
// reaches CEILING as sliders[2], so moving CEILING out of third place breaks its enable logic.
constexpr KnobText transKnobs[] = {
    { "COMP UP", "scCompUp", "Upward compressor ratio (1.0:1 = off .. 64:1): lifts quiet passages, up to ~+20 dB" },
    { "TRANSIENT", "scTransient", "Transient boost: 0 % = off .. 100 % = up to ~+9 dB on the attacks" },
    { "CEILING", "scCeiling", "LIMIT's ceiling: peaks are flattened to this level (only while LIMIT is on)" },
};
} // namespace

//==============================================================================
void ResonancePanel::buildTransPage()
{
    addSwitch (trans.enableButton, trans.enableAttachment, "ENABLE", "tgEnabled", green(),
               "Switches TRANS on/off (adds ~64 ms latency while on, the host compensates)");
    // LIMIT binds to scLimit, the same bool that tickTransPage reads to grey out CEILING.
    addSwitch (trans.limitButton, trans.limitAttachment, "LIMIT", "scLimit", red(),
               "LIMIT: a limiter after COMP UP / TRANSIENT that flattens the lifted peaks to CEILING (red on the graph "
               "= its gain reduction)");
    addLabel (trans.captionLine, "graph (last 3 s): green = COMP UP lift, orange = TRANSIENT boost, red = LIMIT (dB)",
              9.0f, captionLineColour(), juce::Justification::centredLeft, false);
    addKnobRow (trans.knobs, transKnobs, 80, 16);
}

void ResonancePanel::layoutTransPage (const Geometry& g, int)
{
    // The row positions keep the controls apart: reading the two numbers as start and width,
    // ENABLE runs 8..84, LIMIT 90..150, and the legend takes the rest from 160.
    trans.enableButton.setBounds (rowPlace (g, 8, 76));
    trans.limitButton.setBounds (rowPlace (g, 90, 60));
    trans.captionLine.setBounds (rowRest (g, 160));
    // Three fifth-width columns, the first and last fifth left empty.
    const int fifth = g.innerWidth / 5;
    // With an inner width of 500, fifth is 100 and the columns start at 108, 100 apart; integer
    // division drops any remainder at the right edge.
    layoutKnobColumns (g, trans.knobs, 8 + fifth, fifth, 4);
}

void ResonancePanel::tickTransPage()
{
    const auto transMeters = processor.takeTransMeters();
    PageTicks::pushHistory (trans.liftHistory, transMeters.liftDb);
    PageTicks::pushHistory (trans.boostHistory, transMeters.boostDb);
    PageTicks::pushHistory (trans.limitHistory, transMeters.limiterMinGainDb);
    // This is polled on every tick, so CEILING follows scLimit however the value changes; a plain
    // value above 0.5 means the bool is on.
    trans.knobs.sliders[2].setEnabled (plainValue ("scLimit") > 0.5f); // CEILING
}
