#include "editor/PlenwickAudioProcessorEditor.h"

#include "core/PlenwickAudioProcessor.h"

PlenwickAudioProcessorEditor::PlenwickAudioProcessorEditor (PlenwickAudioProcessor& p)
    : juce::AudioProcessorEditor (p)
    , processor (p)
{
    setSize (baseWidth, baseHeight);
}

void PlenwickAudioProcessorEditor::paint (juce::Graphics& g) { g.fillAll (juce::Colour (0xff15171a)); }

// Defined here, so that the processor's folder never includes the editor's.
juce::AudioProcessorEditor* PlenwickAudioProcessor::createEditor() { return new PlenwickAudioProcessorEditor (*this); }
