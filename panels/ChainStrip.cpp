#include "panels/ChainStrip.h"

ChainStrip::ChainStrip (PlenwickAudioProcessor& p)
    : processor (p)
{
}

void ChainStrip::setSelectedModule (int module)
{
    selectedModule = module;
    repaint();
}

std::uint64_t computeChainStripHash (PlenwickAudioProcessor&) { return 0; }
