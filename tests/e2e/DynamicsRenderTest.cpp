#include "E2eSupport.h"
#include "support/Signals.h"

#include <cmath>

// GLUE, NY and COMP as a host hears them, the dormant stages' parameters, and the dynamics
// chain's independence from the host's block size.

namespace
{
juce::AudioBuffer<float> sine (int channels, int samples, double rate, double hz, float peak)
{
    return signals::sine (channels, samples, rate, hz, peak);
}

float peakDb (const juce::AudioBuffer<float>& b, int start)
{
    return juce::Decibels::gainToDecibels (E2e::peakIn (b, start, b.getNumSamples()).magnitude);
}

std::unique_ptr<OrvelHost::HostedPlugin> loadDynamicsWith (const std::vector<std::pair<juce::String, float>>& values,
                                                           int block = 512)
{
    auto plugin = E2e::loadPlugin();
    if (plugin == nullptr || !E2e::setParameters (*plugin, values))
        return nullptr;
    plugin->prepare (48000.0, block);
    return plugin;
}
} // namespace

// A 1 kHz sine through one module at its defaults settles at the module's documented level.
TEST (DynamicsRendering, SineLevelsThroughEachModule)
{
    struct Case
    {
        const char* module;
        float inputPeak;
        float expectedDb, toleranceDb;
    };
    const Case cases[] = {
        { "glueEnabled", 0.5f, -6.0206f - 4.5f, 0.1f }, // knee law -4.485 dB, auto release
        { "nyEnabled", 0.5f, -5.24f, 0.05f },           // the parallel copy adds 0.78 dB
        { "punchCompEnabled", 0.5012f, -14.21f, 0.1f }, // -6 dBFS in
        { "punchCompEnabled", 0.1585f, -19.62f, 0.1f }, // -16 dBFS in
    };

    for (const auto& c : cases)
    {
        auto plugin = loadDynamicsWith ({ { "autoGainEnabled", 0.0f }, { c.module, 1.0f } });
        ASSERT_NE (plugin, nullptr);
        const auto input = sine (2, 48000 * 4, 48000.0, 1000.0, c.inputPeak);
        const auto output = OrvelHost::render (*plugin, input, 512, true);
        EXPECT_NEAR (peakDb (output, 48000 * 3), c.expectedDb, c.toleranceDb) << c.module << " at " << c.inputPeak;
    }
}

// The punch filter, the de-esser and the tape stage are prepared but never run: their
// parameters, at any values, change nothing.
TEST (DynamicsRendering, DormantStagesParametersChangeNothing)
{
    const auto input = E2e::noise (2, 48000, 0.5f);
    auto reference = loadDynamicsWith ({ { "autoGainEnabled", 0.0f } });
    ASSERT_NE (reference, nullptr);
    const auto expected = OrvelHost::render (*reference, input, 512, true);

    juce::Random random (42);
    std::vector<std::pair<juce::String, float>> values{ { "autoGainEnabled", 0.0f } };
    for (const char* id :
         { "punchEnabled",       "punchAttackMs", "punchBaseFreqHz", "punchDetectFreqHz", "punchDirectionUp",
           "punchHoldMs",        "punchQ",        "punchRatio",      "punchReleaseMs",    "punchSweepOctaves",
           "punchThresholdDb",   "punchWetPct",   "punchFilterType", "deesserEnabled",    "deesserFreqHz",
           "deesserThresholdDb", "tapeEnabled",   "tapeBias",        "tapeBump",          "tapeDrive",
           "tapeFlutter",        "tapeOutput" })
        values.emplace_back (id, random.nextFloat());
    values.emplace_back ("punchEnabled", 1.0f);
    values.emplace_back ("deesserEnabled", 1.0f);
    values.emplace_back ("tapeEnabled", 1.0f);

    auto busy = loadDynamicsWith (values);
    ASSERT_NE (busy, nullptr);
    const auto output = OrvelHost::render (*busy, input, 512, true);
    EXPECT_EQ (E2e::compare (output, expected, 0.0f).firstBeyondTolerance, -1);
}

// All five dynamics modules on: host blocks of 1, 64 and 512, and blocks three times the
// announced size, give the same output.
TEST (DynamicsRendering, SameOutputForAnyHostBlock)
{
    const std::vector<std::pair<juce::String, float>> values{
        { "autoGainEnabled", 0.0f }, { "glueEnabled", 1.0f },  { "nyEnabled", 1.0f },
        { "mbEnabled", 1.0f },       { "crushEnabled", 1.0f }, { "punchCompEnabled", 1.0f }
    };
    const auto input = E2e::noise (2, 24000, 0.5f);

    auto reference = loadDynamicsWith (values);
    ASSERT_NE (reference, nullptr);
    const auto expected = OrvelHost::render (*reference, input, 512, true);

    for (int block : { 1, 64, 1536 })
    {
        auto plugin = loadDynamicsWith (values, 512);
        ASSERT_NE (plugin, nullptr);
        const auto output = OrvelHost::render (*plugin, input, block, true);
        const auto d = E2e::compare (output, expected, 1.0e-6f);
        EXPECT_EQ (d.firstBeyondTolerance, -1) << "block " << block << ", largest difference " << d.largest;
    }
}
