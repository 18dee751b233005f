// The GLUE page of the processors page: the bus compressor's switches and gain-reduction meter in
// the button row, its eight knobs under the graph.

#include "panels/processors/ResonancePanel.h"

#include "core/PlenwickAudioProcessor.h"
#include "panels/LabelledKnob.h"
#include "panels/ResonancePanelStyle.h"
#include "panels/processors/PageTicks.h"

namespace
{
using namespace ResonancePanelStyle;

// The table order is the slider order. tickGluePage reaches RELEASE by its index 3, so inserting
// or moving an entry here breaks that.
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
} // namespace

//==============================================================================
void ResonancePanel::buildGluePage()
{
    // The ENABLE and AUTO RELEASE switches are bound to glueEnabled and glueAutoRelease.
    addSwitch (glue.enableButton, glue.enableAttachment, "ENABLE", "glueEnabled", green(),
               "Switches the glue compressor on/off (LEARN works either way)");
    addSwitch (glue.autoReleaseButton, glue.autoReleaseAttachment, "AUTO RELEASE", "glueAutoRelease", violet(),
               "Program-dependent release: short peaks let go fast, dense passages slowly (RELEASE knob unused)");
    // The meter gets its caption before it is added, and tickGluePage then sets its value on each
    // tick.
    glue.meter.setCaption ("GR");
    addControl (glue.meter);
    addKnobRow (glue.knobs, glueKnobs, 64, 16);
}

void ResonancePanel::layoutGluePage (const Geometry& g, int)
{
    // ENABLE spans x 8 to 84 and AUTO RELEASE spans 90 to 190; the meter starts at 202.
    glue.enableButton.setBounds (rowPlace (g, 8, 76));
    glue.autoReleaseButton.setBounds (rowPlace (g, 90, 100));
    glue.meter.setBounds (meterPlace (g, 202));
    // innerWidth / 8 gives each of the eight knobs an equal column.
    layoutKnobColumns (g, glue.knobs, 8, g.innerWidth / 8, 1);
}

void ResonancePanel::tickGluePage()
{
    // NY's picture shows GLUE's reduction beside its own.
    const float glueDb = PageTicks::finiteOrZero (processor.getGlueComp().getGainReductionDb());
    glue.meter.setValue (glueDb);
    PageTicks::pushHistory (ny.glueGrHistory, glueDb);
    // RELEASE is greyed out while AUTO RELEASE reads 0.5 or more, because the release is then
    // program-dependent.
    glue.knobs.sliders[3].setEnabled (plainValue ("glueAutoRelease") < 0.5f); // RELEASE
}
