// The CRUSH page of the processors page: the FET crusher's band switches and SOLO in the button
// row, its drive and level knobs under the graph.

#include "panels/processors/ResonancePanel.h"

#include "core/PlenwickAudioProcessor.h"
#include "panels/LabelledKnob.h"
#include "panels/ResonancePanelStyle.h"

namespace
{
using namespace ResonancePanelStyle;

// Each entry gives a knob's caption, the parameter it binds and its help text. The order sets
// which slider in crush.knobs each parameter lands on.
constexpr KnobText crushKnobs[] = {
    { "HIMID DRIVE", "crushHmDrive",
      "HIMID: how hard the band hits the FET stage - more harmonics (2nd first, then 3rd) and more of the band" },
    { "HIMID LEVEL", "crushHmLevel",
      "HIMID: how much of the crushed band is added back (at 0 the band is slightly scooped, like the original)" },
    { "HIGH DRIVE", "crushHiDrive", "HIGH: how hard the top hits the FET stage - more harmonics and more top" },
    { "HIGH LEVEL", "crushHiLevel",
      "HIGH: how much of the crushed top is added back (at 0 the top is slightly lowered, like the original)" },
};
} // namespace

//==============================================================================
void ResonancePanel::buildCrushPage()
{
    // Switches are added in the order they appear in the button row, and each is attached to the
    // parameter named by its ID string.
    addSwitch (crush.enableButton, crush.enableAttachment, "ENABLE", "crushEnabled", green(),
               "Switches the FET crusher on/off");
    addSwitch (crush.himidButton, crush.himidAttachment, "HIMID", "crushHmOn", orange(),
               "HIMID: the crusher on the band around 1.2 kHz (presence, body of vocals and guitars)");
    addSwitch (crush.highButton, crush.highAttachment, "HIGH", "crushHiOn", orange(),
               "HIGH: the crusher above about 1.2 kHz (air, edge, sparkle)");
    addSwitch (crush.soloButton, crush.soloAttachment, "SOLO", "crushSolo", yellow(),
               "SOLO: hear only what the crusher makes (the crushed HIMID / HIGH bands with their harmonics), no dry. "
               "Switch OFF before rendering!");
    // All four crush knobs from the table are built in one row, in table order.
    addKnobRow (crush.knobs, crushKnobs, 80, 16);
}

void ResonancePanel::layoutCrushPage (const Geometry& g, int)
{
    // The switch slots, given as start x and width, are 8/76, 90/58, 151/58 and 221/58. This
    // leaves gaps of 6, 3 and then 12 px, which sets SOLO a little apart from the band switches.
    crush.enableButton.setBounds (rowPlace (g, 8, 76));
    crush.himidButton.setBounds (rowPlace (g, 90, 58));
    crush.highButton.setBounds (rowPlace (g, 151, 58));
    crush.soloButton.setBounds (rowPlace (g, 221, 58));
    // innerWidth / 4 gives each of the four knobs an equal column.
    layoutKnobColumns (g, crush.knobs, 8, g.innerWidth / 4, 4);
}
