#include "E2eSupport.h"

#include <cmath>

// AIR as a host hears it: flat with its repair stages off, and its ring notch where it was put.

namespace
{
constexpr double rate = 48000.0;
constexpr int responseLength = 16384;

// The latency-compensated impulse response of the plug-in with the given normalised settings.
std::vector<float> impulseResponse (const std::vector<std::pair<juce::String, float>>& values)
{
    auto plugin = E2e::loadPlugin();
    if (plugin == nullptr || !E2e::setParameters (*plugin, values))
        return {};
    plugin->prepare (rate, 512);

    constexpr int offset = 8192;
    juce::AudioBuffer<float> input (2, offset + responseLength);
    input.clear();
    input.setSample (0, offset, 1.0f);
    input.setSample (1, offset, 1.0f);
    const auto output = OrvelHost::render (*plugin, input, 512, true);

    std::vector<float> response ((size_t) responseLength);
    for (int i = 0; i < responseLength; ++i)
        response[(size_t) i] = output.getSample (0, offset + i - 64); // a little before, for pre-echo
    return response;
}

// The response's magnitude at one frequency, in dB (a direct DFT term).
float magnitudeDb (const std::vector<float>& response, double hz)
{
    double re = 0.0, im = 0.0;
    for (size_t i = 0; i < response.size(); ++i)
    {
        const double phase = juce::MathConstants<double>::twoPi * hz * (double) i / rate;
        re += response[i] * std::cos (phase);
        im -= response[i] * std::sin (phase);
    }
    return (float) (10.0 * std::log10 (re * re + im * im + 1.0e-30));
}
} // namespace

TEST (AirRendering, FlatWithTheRepairStagesOff)
{
    const auto response = impulseResponse (
        { { "autoGainEnabled", 0.0f }, { "airEnabled", 1.0f }, { "airDrOn", 0.0f }, { "airDxOn", 0.0f } });
    ASSERT_FALSE (response.empty());

    // 120 frequencies, log-spaced from 20 Hz to 16 kHz.
    float worst = 0.0f, worstHz = 0.0f;
    for (int k = 0; k < 120; ++k)
    {
        const double hz = 20.0 * std::pow (800.0, k / 119.0);
        const float db = magnitudeDb (response, hz);
        if (std::abs (db) > std::abs (worst))
        {
            worst = db;
            worstHz = (float) hz;
        }
    }
    EXPECT_LT (std::abs (worst), 0.05f) << worst << " dB at " << worstHz << " Hz";
}

TEST (AirRendering, RingNotchSitsAtItsFrequencyAndDepth)
{
    // airCutDepth -12 dB (range -30..0), airCutFreq 10 kHz (7.5..12.5 kHz), Q 8 (its centre).
    const auto response = impulseResponse ({ { "autoGainEnabled", 0.0f },
                                             { "airEnabled", 1.0f },
                                             { "airDrOn", 0.0f },
                                             { "airDxOn", 0.0f },
                                             { "airCutDepth", 0.6f },
                                             { "airCutFreq", 0.5f },
                                             { "airCutQ", 0.5f } });
    ASSERT_FALSE (response.empty());
    EXPECT_NEAR (magnitudeDb (response, 10000.0), -12.0f, 0.1f);
    EXPECT_NEAR (magnitudeDb (response, 1000.0), 0.0f, 0.05f);
    const float skirt = magnitudeDb (response, 9000.0); // a bell, not a shelf
    EXPECT_LT (skirt, -0.5f);
    EXPECT_GT (skirt, -12.0f);
}
