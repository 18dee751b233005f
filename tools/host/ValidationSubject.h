#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <vector>

namespace OrvelHost
{

/** One plug-in instance as the validator drives it: what a host does around the framework's
    processor interface. Our host implements it over a VST3 bundle; the tests implement it over
    the processor object itself, so the same validation runs in process under the sanitizers. */
class ValidationSubject
{
public:
    virtual ~ValidationSubject() = default;

    /** prepareToPlay with the values as given (also unusable ones), then whatever the host
        must do for the plug-in's reports (latency) to land. */
    virtual void prepare (double sampleRate, int maximumBlockSize) = 0;
    virtual void release() = 0;

    /** The latency the plug-in reports now. */
    virtual int latencySamples() = 0;

    /** The same layout on the main input and output bus; false when the plug-in refuses it.
        Only while released. */
    virtual bool setLayout (const juce::AudioChannelSet& layout) = 0;

    /** The host's own bypass switch, applied from the next block on. */
    virtual void setHostBypass (bool bypassed) = 0;

    /** One host block, in place. */
    virtual void process (juce::AudioBuffer<float>& block) = 0;

    virtual juce::MemoryBlock saveState() = 0;
    virtual void restoreState (const juce::MemoryBlock& state) = 0;

    /** The plug-in's own parameters, without the host's bypass switch. */
    virtual std::vector<juce::AudioProcessorParameter*> parameters() = 0;

    /** A parameter by the plug-in's parameter ID, or nullptr. */
    virtual juce::AudioProcessorParameter* findParameter (const juce::String& parameterId) = 0;

    /** Sets a normalised value the way a host's automation does; the next block plays it. */
    virtual void setParameter (juce::AudioProcessorParameter& parameter, float normalisedValue) = 0;
};

using SubjectFactory = std::function<std::unique_ptr<ValidationSubject>()>;

} // namespace OrvelHost
