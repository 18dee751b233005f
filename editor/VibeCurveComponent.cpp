#include "editor/VibeCurveComponent.h"

#include "core/PlenwickAudioProcessor.h"

VibeCurveComponent::VibeCurveComponent (PlenwickAudioProcessor& p)
    : processor (p)
{
    setInterceptsMouseClicks (false, false);
    startTimer (16);
}

void VibeCurveComponent::paint (juce::Graphics&) {}

void VibeCurveComponent::timerCallback() { juce::ignoreUnused (processor); }
