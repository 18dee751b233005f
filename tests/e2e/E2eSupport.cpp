/*
 * Helpers shared by the end-to-end tests: finding the built bundle, loading and setting up hosted
 * instances, rendering, and measuring buffers. A helper that can fail records a gtest failure
 * itself with ADD_FAILURE and returns nullptr, false or an empty buffer, so a caller needs only an
 * ASSERT on the result. Parameters are set by ID through findParameter, which maps "host bypass"
 * to the host's bypass parameter.
 */
#include "E2eSupport.h"

#include "E2ePaths.h"
#include "support/AirRestingResponse.h"
#include "support/Signals.h"

namespace E2e
{

juce::File bundle()
{
    // An unset or empty variable falls back to the path compiled in, two levels above the module
    // directory.
    const auto overridden = juce::SystemStats::getEnvironmentVariable ("ORVEL_E2E_BUNDLE", {});
    if (overridden.isNotEmpty())
        return juce::File (overridden);
    return juce::File (ORVEL_E2E_MODULE_DIR).getParentDirectory().getParentDirectory();
}

juce::File hostProgram() { return juce::File (ORVEL_E2E_HOST_PROGRAM); }

std::unique_ptr<OrvelHost::HostedPlugin> loadPlugin (const juce::AudioChannelSet& layout)
{
    juce::String error;
    auto plugin = OrvelHost::HostedPlugin::load (bundle(), error);
    if (plugin == nullptr)
    {
        ADD_FAILURE() << "cannot load " << bundle().getFullPathName() << ": " << error;
        return nullptr;
    }
    // The same set is asked for on input and output; a refused layout drops the loaded instance
    // and returns nullptr, as a failed load does.
    if (!plugin->setMainLayout (layout))
    {
        ADD_FAILURE() << "the plug-in refuses the layout " << layout.getDescription();
        return nullptr;
    }
    return plugin;
}

OrvelHost::HostedPlugin::HostedParameter* findParameter (OrvelHost::HostedPlugin& plugin, const juce::String& id)
{
    auto* p = id == "host bypass" ? plugin.getHostBypass() : plugin.findParameter (id);
    if (p == nullptr)
        ADD_FAILURE() << "no parameter " << id;
    return p;
}

bool setParameters (OrvelHost::HostedPlugin& plugin, const std::vector<std::pair<juce::String, float>>& values)
{
    // Stops at the first missing ID: values listed before it stay set, and those after it are not
    // applied.
    for (const auto& [id, value] : values)
    {
        auto* p = findParameter (plugin, id);
        if (p == nullptr)
            return false;
        OrvelHost::HostedPlugin::setNormalisedValue (*p, value);
    }
    return true;
}

juce::AudioBuffer<float> renderAligned (const std::vector<std::pair<juce::String, float>>& values,
                                        const juce::AudioBuffer<float>& input, double rate)
{
    auto plugin = loadPlugin();
    if (plugin == nullptr || !setParameters (*plugin, values))
        return {};
    plugin->prepare (rate, 512);
    return OrvelHost::render (*plugin, input, 512, true);
}

int airRestingPeakOffset (double rate)
{
    // The crossover parameter's default is 5 kHz.
    const auto h = airresting::allpassResponse (rate, 5000.0, 64);
    // Index of the largest magnitude among the response's first 64 samples; only a strictly larger
    // magnitude moves peak, so a tie keeps the earlier index.
    int peak = 0;
    for (int k = 1; k < (int) h.size(); ++k)
        if (std::abs (h[(size_t) k]) > std::abs (h[(size_t) peak]))
            peak = k;
    return peak;
}

bool switchOnEveryLatencyStage (OrvelHost::HostedPlugin& plugin)
{
    // Each switch is set on its own, so a missing ID fails at that switch while the ones before it
    // stay on.
    for (const auto& s : latencySwitches)
        if (!setParameters (plugin, { { s.id, s.on } }))
            return false;
    // TRANS at ratio 1 with no transient boost is linear, so impulses keep their shape.
    return setParameters (plugin, { { "scCompUp", 0.0f }, { "scTransient", 0.0f } });
}

Change changeAt (OrvelHost::HostedPlugin& plugin, int sample, const juce::String& id, float value)
{
    return { sample, findParameter (plugin, id), value };
}

OrvelHost::BufferStats renderImpulse (OrvelHost::HostedPlugin& plugin, int blockSize, int offset, float amplitude)
{
    const int channels = plugin.getNumChannels();
    // For example, offset 100 and a latency of 1000 give 5196 samples: the delayed impulse plus
    // 4096 samples of margin; a negative latency counts as 0.
    const int length = offset + juce::jmax (0, plugin.getLatencySamples()) + 4096;

    juce::AudioBuffer<float> buffer (channels, length);
    buffer.clear();
    for (int ch = 0; ch < channels; ++ch)
        buffer.setSample (ch, offset, amplitude);

    plugin.process (buffer, blockSize);
    return OrvelHost::analyse (buffer);
}

juce::AudioBuffer<float> noise (int channels, int samples, float peak, juce::int64 seed)
{
    return signals::uniformNoisePerChannel (channels, samples, peak, seed);
}

Peak peakIn (const juce::AudioBuffer<float>& buffer, int start, int end)
{
    Peak peak;
    // The window is clamped to the buffer; an empty window leaves magnitude 0 and index -1.
    end = juce::jmin (end, buffer.getNumSamples());
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = juce::jmax (0, start); i < end; ++i)
            if (const float m = std::abs (buffer.getSample (ch, i)); m > peak.magnitude || !std::isfinite (m))
            {
                // A non-finite sample records infinity; since the condition also takes any later
                // non-finite sample, index ends at the last one scanned, channel by channel.
                peak.magnitude = std::isfinite (m) ? m : std::numeric_limits<float>::infinity();
                peak.index = i;
            }
    return peak;
}

Difference compare (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, float tolerance)
{
    Difference d;
    // Mismatched sizes give largest = infinity while firstBeyondTolerance stays -1.
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
    {
        ADD_FAILURE() << "buffers of different sizes";
        d.largest = std::numeric_limits<float>::infinity();
        return d;
    }

    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        for (int i = 0; i < a.getNumSamples(); ++i)
        {
            const float diff = std::abs (a.getSample (ch, i) - b.getSample (ch, i));
            const bool beyond = !(diff <= tolerance); // NaN counts as beyond
            // Keeps the smallest index over all channels: a difference at sample 50 on channel 0
            // and at 10 on channel 1 gives 10.
            if (beyond && (d.firstBeyondTolerance < 0 || i < d.firstBeyondTolerance))
                d.firstBeyondTolerance = i;
            // Once largest is infinity, std::max keeps it there for the rest of the scan.
            if (beyond && !std::isfinite (diff))
                d.largest = std::numeric_limits<float>::infinity();
            else
                d.largest = std::max (d.largest, diff);
        }
    return d;
}

} // namespace E2e
