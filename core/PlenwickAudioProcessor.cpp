#include "core/PlenwickAudioProcessor.h"

#include "editor/PlenwickAudioProcessorEditor.h"
#include "params/ParameterLayout.h"

PlenwickAudioProcessor::PlenwickAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, nullptr, "PARAMETERS", createParameterLayout())
{
    startTimer (33);
}

PlenwickAudioProcessor::~PlenwickAudioProcessor()
{
    stopTimer();
}

const juce::String PlenwickAudioProcessor::getName() const { return "Orvel Brask"; }
double PlenwickAudioProcessor::getTailLengthSeconds() const { return 0.0; }
bool PlenwickAudioProcessor::acceptsMidi() const { return false; }
bool PlenwickAudioProcessor::producesMidi() const { return false; }
bool PlenwickAudioProcessor::isMidiEffect() const { return false; }
juce::AudioProcessorEditor* PlenwickAudioProcessor::createEditor() { return new PlenwickAudioProcessorEditor (*this); }
bool PlenwickAudioProcessor::hasEditor() const { return true; }
int PlenwickAudioProcessor::getNumPrograms() { return 1; }
int PlenwickAudioProcessor::getCurrentProgram() { return 0; }
void PlenwickAudioProcessor::setCurrentProgram (int) {}
const juce::String PlenwickAudioProcessor::getProgramName (int) { return {}; }
void PlenwickAudioProcessor::changeProgramName (int, const juce::String&) {}

bool PlenwickAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto out = layouts.getMainOutputChannelSet();
    if (out != juce::AudioChannelSet::mono() && out != juce::AudioChannelSet::stereo())
        return false;

    return layouts.getMainInputChannelSet() == out;
}

void PlenwickAudioProcessor::prepareToPlay (double sampleRate, int)
{
    latencyCompensator.prepare (sampleRate, 0);
}

void PlenwickAudioProcessor::releaseResources() {}

void PlenwickAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    latencyCompensator.process (buffer, 0);
}

void PlenwickAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    if (auto xml = apvts.copyState().createXml())
        copyXmlToBinary (*xml, destData);
}

void PlenwickAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (auto xml = getXmlFromBinary (data, sizeInBytes))
        if (xml->hasTagName (apvts.state.getType()))
            apvts.replaceState (juce::ValueTree::fromXml (*xml));
}

void PlenwickAudioProcessor::parameterChanged (const juce::String&, float) {}
void PlenwickAudioProcessor::timerCallback() {}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new PlenwickAudioProcessor();
}
