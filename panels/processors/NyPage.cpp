// The NY page of the processors page: the parallel compressor's switch and gain-reduction meter in
// the button row, its eight knobs under the graph.

#include "panels/processors/ResonancePanel.h"

#include "core/PlenwickAudioProcessor.h"
#include "panels/LabelledKnob.h"
#include "panels/ResonancePanelStyle.h"
#include "panels/processors/PageTicks.h"

namespace
{
using namespace ResonancePanelStyle;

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
} // namespace

//==============================================================================
void ResonancePanel::buildNyPage()
{
    // The switch is bound to nyEnabled and sits in the button row; see layoutNyPage.
    addSwitch (ny.enableButton, ny.enableAttachment, "ENABLE", "nyEnabled", green(),
               "Switches the parallel compression on/off (LEARN works either way)");
    ny.meter.setCaption ("GR");
    addControl (ny.meter);
    // All eight knobs come from nyKnobs in table order.
    addKnobRow (ny.knobs, nyKnobs, 64, 16);
}

void ResonancePanel::layoutNyPage (const Geometry& g, int)
{
    // ENABLE sits at x = 8 with a width of 76 in the button row, and the meter follows at x = 96.
    ny.enableButton.setBounds (rowPlace (g, 8, 76));
    ny.meter.setBounds (meterPlace (g, 96));
    // The eight knobs get equal columns, each one eighth of the inner width.
    layoutKnobColumns (g, ny.knobs, 8, g.innerWidth / 8, 1);
}

void ResonancePanel::tickNyPage()
{
    // A non-finite reading becomes 0 before it reaches either the meter or the history. That
    // history is the one drawNyGraph draws, so the meter and the picture show the same value.
    const float nyDb = PageTicks::finiteOrZero (processor.getNyComp().getGainReductionDb());
    ny.meter.setValue (nyDb);
    PageTicks::pushHistory (ny.nyGrHistory, nyDb);
}
