// The saved state: the parameter tree and the processor's own attributes.

#include "core/PlenwickAudioProcessor.h"

void PlenwickAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    if (auto xml = apvts.copyState().createXml())
        copyXmlToBinary (*xml, destData);
}

void PlenwickAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0)
        return;

    if (auto xml = getXmlFromBinary (data, sizeInBytes))
    {
        if (xml->hasTagName (apvts.state.getType()))
        {
            const juce::ScopedValueSetter<bool> loading (loadingState, true);
            apvts.replaceState (juce::ValueTree::fromXml (*xml));
        }
    }
}
