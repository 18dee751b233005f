#include "E2eSupport.h"

#include "E2ePaths.h"

namespace E2e
{

juce::File bundle()
{
    const auto overridden = juce::SystemStats::getEnvironmentVariable ("ORVEL_E2E_BUNDLE", {});
    if (overridden.isNotEmpty())
        return juce::File (overridden);
    return juce::File (ORVEL_E2E_MODULE_DIR).getParentDirectory().getParentDirectory();
}

juce::File hostProgram() { return juce::File (ORVEL_E2E_HOST_PROGRAM); }

std::unique_ptr<OrvelHost::HostedPlugin> loadPlugin()
{
    juce::String error;
    auto plugin = OrvelHost::HostedPlugin::load (bundle(), error);
    if (plugin == nullptr)
        ADD_FAILURE() << "cannot load " << bundle().getFullPathName() << ": " << error;
    return plugin;
}

OrvelHost::BufferStats renderImpulse (OrvelHost::HostedPlugin& plugin, int blockSize, int offset, float amplitude)
{
    const auto& instance = plugin.getInstance();
    const int channels = juce::jmax (instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels());
    const int length = offset + juce::jmax (0, plugin.getLatencySamples()) + 4096;

    juce::AudioBuffer<float> buffer (channels, length);
    buffer.clear();
    for (int ch = 0; ch < channels; ++ch)
        buffer.setSample (ch, offset, amplitude);

    plugin.process (buffer, blockSize);
    return OrvelHost::analyse (buffer);
}

} // namespace E2e
