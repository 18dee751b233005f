#include "panels/ModulePanelStandIns.h"

ModulePanelStandIn::ModulePanelStandIn (PlenwickAudioProcessor& p, const juce::String& name)
    : juce::Component (name)
    , processor (p)
{
}
