/*
 * Declares the in-process subject: one PlenwickAudioProcessor owned for the object's whole life, a
 * MIDI buffer reused for every block, and two flags. release runs from the destructor and at the
 * start of prepare and setLayout, and it calls releaseResources only after a prepare.
 */
#pragma once

#include "core/PlenwickAudioProcessor.h"
#include "tools/host/ValidationSubject.h"

namespace validation
{

/** The processor object under validation, driven as the framework's VST3 client drives it:
    parameter changes arrive through setValueNotifyingHost, the host's bypass through
    processBlockBypassed. */
class InProcessSubject : public OrvelHost::ValidationSubject
{
public:
    InProcessSubject();
    ~InProcessSubject() override { release(); }

    static OrvelHost::SubjectFactory factory();

    void prepare (double sampleRate, int maximumBlockSize) override;
    void release() override;
    int latencySamples() override { return plugin->getLatencySamples(); }
    bool setLayout (const juce::AudioChannelSet& layout) override;
    void setHostBypass (bool bypassed) override { hostBypassed = bypassed; }
    void process (juce::AudioBuffer<float>& block) override;
    juce::MemoryBlock saveState() override;
    void restoreState (const juce::MemoryBlock& state) override;
    std::vector<juce::AudioProcessorParameter*> parameters() override;
    juce::AudioProcessorParameter* findParameter (const juce::String& parameterId) override;
    void setParameter (juce::AudioProcessorParameter& parameter, float normalisedValue) override;

private:
    std::unique_ptr<PlenwickAudioProcessor> plugin;
    juce::MidiBuffer midi;
    // prepared guards releaseResources, so release may be called any number of times; hostBypassed
    // decides which block path process takes.
    bool prepared = false, hostBypassed = false;
};

} // namespace validation
