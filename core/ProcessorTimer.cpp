// The processor's 33 ms timer on the message thread.

#include "core/PlenwickAudioProcessor.h"

void PlenwickAudioProcessor::timerCallback() {}
