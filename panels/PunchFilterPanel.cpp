#include "panels/PunchFilterPanel.h"

PunchFilterPanel::PunchFilterPanel (PlenwickAudioProcessor& p)
    : processor (p)
{
}
