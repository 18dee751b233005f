/*
 * Forwards each validation-subject call to one owned processor, keeping a prepared flag so that
 * resources are released once per preparation, and a bypass flag that picks the block path.
 */
#include "InProcessSubject.h"

namespace validation
{

InProcessSubject::InProcessSubject()
    : plugin (std::make_unique<PlenwickAudioProcessor>())
{
}

OrvelHost::SubjectFactory InProcessSubject::factory()
{
    return [] { return std::make_unique<InProcessSubject>(); };
}

void InProcessSubject::prepare (double sampleRate, int maximumBlockSize)
{
    // A second prepare first releases the earlier one, so prepareToPlay never runs twice without
    // releaseResources in between.
    release();
    plugin->setRateAndBufferSizeDetails (sampleRate, maximumBlockSize);
    plugin->prepareToPlay (sampleRate, maximumBlockSize);
    prepared = true;
}

void InProcessSubject::release()
{
    if (prepared)
        plugin->releaseResources();
    prepared = false;
}

bool InProcessSubject::setLayout (const juce::AudioChannelSet& layout)
{
    // Releases first, so the caller must prepare again after a layout change; returns whether the
    // processor accepted the same set on input and output.
    release();
    juce::AudioProcessor::BusesLayout buses;
    buses.inputBuses.add (layout);
    buses.outputBuses.add (layout);
    return plugin->setBusesLayout (buses);
}

void InProcessSubject::process (juce::AudioBuffer<float>& block)
{
    // Cleared every block, so nothing the processor added carries into the next call.
    midi.clear();
    if (hostBypassed)
        plugin->processBlockBypassed (block, midi);
    else
        plugin->processBlock (block, midi);
}

juce::MemoryBlock InProcessSubject::saveState()
{
    juce::MemoryBlock state;
    plugin->getStateInformation (state);
    return state;
}

void InProcessSubject::restoreState (const juce::MemoryBlock& state)
{
    plugin->setStateInformation (state.getData(), (int) state.getSize());
}

std::vector<juce::AudioProcessorParameter*> InProcessSubject::parameters()
{
    std::vector<juce::AudioProcessorParameter*> list;
    for (auto* p : plugin->getParameters())
        list.push_back (p);
    return list;
}

juce::AudioProcessorParameter* InProcessSubject::findParameter (const juce::String& parameterId)
{
    return plugin->apvts.getParameter (parameterId);
}

// An equal value sends nothing, so a repeated value raises no change notification.
void InProcessSubject::setParameter (juce::AudioProcessorParameter& parameter, float normalisedValue)
{
    // What the VST3 client does with a change from the host's parameter queue.
    if (parameter.getValue() != normalisedValue)
        parameter.setValueNotifyingHost (normalisedValue);
}

} // namespace validation
