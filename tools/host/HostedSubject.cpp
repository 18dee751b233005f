/*
 * Adapts a loaded HostedPlugin to the ValidationSubject interface so validation code can drive one
 * VST3 instance. A prepared flag pairs each releaseResources with an earlier prepareToPlay, and
 * prepare and setLayout release first. The host bypass parameter is kept out of the listed
 * parameters and is driven only through setHostBypass. findParameter matches parameters by their
 * VST3 id.
 */
#include "tools/host/HostedSubject.h"

namespace OrvelHost
{

HostedSubject::HostedSubject (std::unique_ptr<HostedPlugin> loaded)
    : plugin (std::move (loaded))
{
}

SubjectFactory HostedSubject::factoryFor (const juce::File& bundle)
{
    // The bundle is captured by value, so every call of the returned factory loads a separate
    // instance. The load error text is dropped; a failed load yields nullptr.
    return [bundle]() -> std::unique_ptr<ValidationSubject>
    {
        juce::String error;
        auto loaded = HostedPlugin::load (bundle, error);
        if (loaded == nullptr)
            return nullptr;
        return std::make_unique<HostedSubject> (std::move (loaded));
    };
}

void HostedSubject::prepare (double sampleRate, int maximumBlockSize)
{
    // A re-prepare first ends the previous preparation.
    release();
    // The values go to the plug-in as given, unusable ones too: that is what is being checked.
    plugin->getInstance().prepareToPlay (sampleRate, maximumBlockSize);
    prepared = true;
    HostedPlugin::pumpMessages (0);
}

void HostedSubject::release()
{
    // The flag keeps releaseResources from running on an instance that was never prepared,
    // including from the destructor.
    if (prepared)
        plugin->getInstance().releaseResources();
    prepared = false;
}

bool HostedSubject::setLayout (const juce::AudioChannelSet& layout)
{
    // The layout changes only while unprepared, so prepare must be called again afterwards.
    release();
    return plugin->setMainLayout (layout);
}

void HostedSubject::setHostBypass (bool bypassed)
{
    // A plug-in without a host bypass parameter ignores the request.
    if (auto* bypass = plugin->getHostBypass())
        bypass->setValue (bypassed ? 1.0f : 0.0f);
}

void HostedSubject::process (juce::AudioBuffer<float>& block)
{
    // The buffer is cleared each block, so events the plug-in wrote are not fed back as input.
    midi.clear();
    plugin->getInstance().processBlock (block, midi);
}

std::vector<juce::AudioProcessorParameter*> HostedSubject::parameters()
{
    std::vector<juce::AudioProcessorParameter*> list;
    auto* hostBypass = plugin->getHostBypass();
    for (int i = 0; i < plugin->getNumParameters(); ++i)
        if (auto* p = plugin->getParameter (i); p != nullptr && p != hostBypass)
            list.push_back (p);
    return list;
}

juce::AudioProcessorParameter* HostedSubject::findParameter (const juce::String& parameterId)
{
    // The id is converted once; each parameter's VST3 id is then compared with it.
    const auto id = HostedPlugin::vst3IdForParameterId (parameterId);
    for (int i = 0; i < plugin->getNumParameters(); ++i)
        if (auto* p = plugin->getParameter (i); p != nullptr && HostedPlugin::getVst3Id (*p) == id)
            return p;
    return nullptr;
}

void HostedSubject::setParameter (juce::AudioProcessorParameter& parameter, float normalisedValue)
{
    parameter.setValue (normalisedValue);
}

} // namespace OrvelHost
