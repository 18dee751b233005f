/*
 * Builds the AIR page's panel with its component name and processor.
 */
#include "panels/ModulePanelStandIns.h"

AirPanel::AirPanel (PlenwickAudioProcessor& p)
    : juce::Component ("AirPanel")
    , processor (p)
{
}
