#pragma once

#include "tools/host/HostedPlugin.h"
#include "tools/host/ValidationSubject.h"

namespace OrvelHost
{

/** A VST3 bundle's instance under validation, driven through the framework's VST3 host. */
class HostedSubject : public ValidationSubject
{
public:
    explicit HostedSubject (std::unique_ptr<HostedPlugin> loaded);
    ~HostedSubject() override { release(); }

    /** Instances of the bundle; each call loads a new one (nullptr when loading fails). */
    static SubjectFactory factoryFor (const juce::File& bundle);

    void prepare (double sampleRate, int maximumBlockSize) override;
    void release() override;
    int latencySamples() override { return plugin->getVst3LatencySamples(); }
    bool setLayout (const juce::AudioChannelSet& layout) override;
    void setHostBypass (bool bypassed) override;
    void process (juce::AudioBuffer<float>& block) override;
    juce::MemoryBlock saveState() override { return plugin->getComponentState(); }
    void restoreState (const juce::MemoryBlock& state) override { plugin->setComponentState (state); }
    std::vector<juce::AudioProcessorParameter*> parameters() override;
    juce::AudioProcessorParameter* findParameter (const juce::String& parameterId) override;
    void setParameter (juce::AudioProcessorParameter& parameter, float normalisedValue) override;

private:
    std::unique_ptr<HostedPlugin> plugin;
    juce::MidiBuffer midi;
    bool prepared = false;
};

} // namespace OrvelHost
