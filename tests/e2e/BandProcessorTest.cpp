#include "E2eSupport.h"

#include <cmath>

// The VIBE and Analog EQ macros heard through the band processor, in the built plug-in: at
// 48 kHz, CLEAN, auto gain off, a 1091 Hz sine (the centre of band 11) on both channels.
namespace
{
constexpr double bandRate = 48000.0;
constexpr int bandBlock = 512;

// A user VIBE preset of one EQ entry, {1091 Hz, +6 dB}, for the instances loaded while it lives.
struct UserVibePreset
{
    UserVibePreset()
    {
        file = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                   .getChildFile ("OrvelBrask/VibePresets/E2E Boost.json");
        file.getParentDirectory().createDirectory();
        file.replaceWithText (
            R"({"bands": {"master": {"steps": {"+6": {"eq": [{"freq": 1091.0, "gain": 6.0, "q": 0.0}]}}}}})");
    }
    ~UserVibePreset() { file.deleteFile(); }

    juce::File file;
};

// The normalised value at which a choice parameter shows the given text; -1 when none does.
float valueOfChoice (OrvelHost::HostedPlugin::HostedParameter& parameter, const juce::String& text)
{
    const int steps = parameter.getNumSteps();
    for (int i = 0; i < steps; ++i)
    {
        const float v = steps > 1 ? (float) i / (float) (steps - 1) : 0.0f;
        if (parameter.getText (v, 100) == text)
            return v;
    }
    return -1.0f;
}

double bandRmsDb (const juce::AudioBuffer<float>& b, int start, int end)
{
    double sum = 0.0;
    for (int c = 0; c < b.getNumChannels(); ++c)
        for (int i = start; i < end; ++i)
            sum += (double) b.getSample (c, i) * b.getSample (c, i);
    return 10.0 * std::log10 (sum / (double) (b.getNumChannels() * (end - start)));
}

juce::AudioBuffer<float> bandSine (int samples)
{
    juce::String error;
    return *OrvelHost::makeSignal ("sine:1091:-20", bandRate, samples, 2, error);
}

// The level (dB) of the latency-compensated output's second half, with these parameters
// (normalised values) set on a fresh instance.
double sineLevelDb (const std::vector<std::pair<juce::String, float>>& parameters)
{
    auto plugin = E2e::loadPlugin();
    if (plugin == nullptr)
        return NAN;
    auto settings = parameters;
    settings.push_back ({ "autoGainEnabled", 0.0f });
    settings.push_back ({ "volMatch", 0.0f });
    if (!E2e::setParameters (*plugin, settings))
        return NAN;
    plugin->prepare (bandRate, bandBlock);

    const int length = (int) bandRate;
    const auto output = OrvelHost::render (*plugin, bandSine (length), bandBlock, true);
    return bandRmsDb (output, length / 2, length);
}
} // namespace

TEST (BandProcessorInHost, UserVibePresetAgainstAnEmptyOneAddsHalfItsGain)
{
    const UserVibePreset preset;
    auto plugin = E2e::loadPlugin();
    ASSERT_NE (plugin, nullptr);
    auto* presetIndex = E2e::findParameter (*plugin, "presetIndex");
    ASSERT_NE (presetIndex, nullptr);
    const float boost = valueOfChoice (*presetIndex, "E2E Boost");
    const float grand = valueOfChoice (*presetIndex, "Grand Spectrum");
    ASSERT_GE (boost, 0.0f) << "the user preset is listed";
    ASSERT_GE (grand, 0.0f);
    plugin.reset();

    const double boosted = sineLevelDb ({ { "presetIndex", boost }, { "vibeAmount", 0.5f } });
    const double plain = sineLevelDb ({ { "presetIndex", grand }, { "vibeAmount", 0.5f } });
    EXPECT_NEAR (boosted - plain, 3.0, 0.05);
}

TEST (BandProcessorInHost, DefaultAnalogEqKnobAtFullTravel)
{
    const double turned = sineLevelDb ({ { "aeqKnob5", 1.0f } }); // +1 of -1..1
    const double centred = sineLevelDb ({ { "aeqKnob5", 0.5f } });
    EXPECT_NEAR (turned - centred, 5.99, 0.05);
}

// Every macro neutral: what comes out is the input delayed by the reported latency, with a
// residual at least 90 dB below it.
TEST (BandProcessorInHost, NeutralMacrosLeaveTheInputDelayedByTheLatency)
{
    auto plugin = E2e::loadPlugin();
    ASSERT_NE (plugin, nullptr);
    ASSERT_TRUE (E2e::setParameters (
        *plugin, { { "autoGainEnabled", 0.0f }, { "volMatch", 0.0f }, { "vibeAmount", 0.0f }, { "aeqKnob5", 0.5f } }));
    plugin->prepare (bandRate, bandBlock);

    const auto input = E2e::noise (2, (int) bandRate, 0.5f);
    const auto output = OrvelHost::render (*plugin, input, bandBlock, true);

    auto residual = output;
    for (int c = 0; c < 2; ++c)
        residual.addFrom (c, 0, input, c, 0, input.getNumSamples(), -1.0f);
    const double residualDb = bandRmsDb (residual, 0, residual.getNumSamples());
    const double inputDb = bandRmsDb (input, 0, input.getNumSamples());
    EXPECT_LT (residualDb - inputDb, -90.0);
}
