#include "E2eSupport.h"

#include <cmath>

// AIR as a host hears it: flat with its repair stages off, its ring notch where it was put and
// following the ring when it adapts, the de-exciter's cut on noise, and the fill above 5 kHz.

namespace
{
constexpr double airRate = 48000.0;
constexpr int responseLength = 16384;

// The latency-compensated impulse response of the plug-in with the given normalised settings.
std::vector<float> airImpulseResponse (const std::vector<std::pair<juce::String, float>>& values)
{
    auto plugin = E2e::loadPlugin();
    if (plugin == nullptr || !E2e::setParameters (*plugin, values))
        return {};
    plugin->prepare (airRate, 512);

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

// The transfer from the input's left channel to the output's at one frequency over samples
// [from, end), in dB: the averaged cross spectrum over the input's, Hann frames of 4096.
float transferDb (const juce::AudioBuffer<float>& in, const juce::AudioBuffer<float>& out, int from, double hz)
{
    constexpr int n = 4096;
    double crossRe = 0.0, crossIm = 0.0, power = 0.0;
    for (int start = from; start + n <= in.getNumSamples(); start += n / 2)
    {
        double xRe = 0.0, xIm = 0.0, yRe = 0.0, yIm = 0.0;
        for (int i = 0; i < n; ++i)
        {
            const double w = 0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * i / n);
            const double phase = juce::MathConstants<double>::twoPi * hz * i / airRate;
            const double c = w * std::cos (phase), s = -w * std::sin (phase);
            const double x = in.getSample (0, start + i), y = out.getSample (0, start + i);
            xRe += x * c;
            xIm += x * s;
            yRe += y * c;
            yIm += y * s;
        }
        crossRe += yRe * xRe + yIm * xIm;
        crossIm += yIm * xRe - yRe * xIm;
        power += xRe * xRe + xIm * xIm;
    }
    return (float) (10.0 * std::log10 ((crossRe * crossRe + crossIm * crossIm) / (power * power)));
}

// The response's magnitude at one frequency, in dB (a direct DFT term).
float magnitudeDb (const std::vector<float>& response, double hz)
{
    double re = 0.0, im = 0.0;
    for (size_t i = 0; i < response.size(); ++i)
    {
        const double phase = juce::MathConstants<double>::twoPi * hz * (double) i / airRate;
        re += response[i] * std::cos (phase);
        im -= response[i] * std::sin (phase);
    }
    return (float) (10.0 * std::log10 (re * re + im * im + 1.0e-30));
}
} // namespace

TEST (AirRendering, FlatWithTheRepairStagesOff)
{
    const auto response = airImpulseResponse (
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
    const auto response = airImpulseResponse ({ { "autoGainEnabled", 0.0f },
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

// With adaptive depth the notch follows the ring: on a strong steady ring the full depth, on
// noise alone (no ring, a few dB of prominence) between a quarter of it and clearly less.
TEST (AirRendering, AdaptiveNotchFollowsTheRing)
{
    const std::vector<std::pair<juce::String, float>> adaptive{
        { "autoGainEnabled", 0.0f }, { "airEnabled", 1.0f }, { "airDrOn", 0.0f }, { "airDxOn", 0.0f },
        { "airCutDepth", 0.6f },     { "airCutFreq", 0.5f }, { "airCutQ", 0.5f }, { "airAdaptDepth", 1.0f },
    };
    const int length = 3 * (int) airRate, from = length / 2;

    auto ringing = E2e::noise (2, length, 0.1f);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < length; ++i)
            ringing.setSample (
                ch, i,
                ringing.getSample (ch, i)
                    + 0.3f * (float) std::sin (juce::MathConstants<double>::twoPi * 10000.0 * i / airRate));
    const auto rung = E2e::renderAligned (adaptive, ringing, airRate);
    ASSERT_EQ (rung.getNumSamples(), length);
    EXPECT_NEAR (transferDb (ringing, rung, from, 10000.0), -12.0f, 0.2f);

    const auto plainNoise = E2e::noise (2, length, 0.3f);
    const auto noisy = E2e::renderAligned (adaptive, plainNoise, airRate);
    ASSERT_EQ (noisy.getNumSamples(), length);
    const float depth = transferDb (plainNoise, noisy, from, 10000.0);
    EXPECT_LT (depth, -3.0f + 0.1f);
    EXPECT_GT (depth, -9.0f);
}

// Steady noise asks more of the density cut than its maximum of 2.5 dB: both upper bands sit at
// -2.5 dB, the band below the crossover (5 kHz) is untouched.
TEST (AirRendering, DeExciterCutsNoiseAtItsMaximum)
{
    // airDxMaxCut -2.5 dB of -18..0.
    const std::vector<std::pair<juce::String, float>> values{
        { "autoGainEnabled", 0.0f }, { "airEnabled", 1.0f },  { "airDrOn", 0.0f },
        { "airDxOn", 1.0f },         { "airDxAmount", 1.0f }, { "airDxDensity", 1.0f },
        { "airDxBreath", 0.0f },     { "airDxExpand", 0.0f }, { "airDxMaxCut", 15.5f / 18.0f },
    };
    const int length = 3 * (int) airRate;
    const auto input = E2e::noise (2, length, 0.5f);
    const auto output = E2e::renderAligned (values, input, airRate);
    ASSERT_EQ (output.getNumSamples(), length);

    // With both upper bands at gain g the power is |low|^2 + g^2 (1 - |low|^2), |low|^2 that of
    // a third-order Butterworth low-pass at 5 kHz.
    const double g = std::pow (10.0, -2.5 / 20.0);
    for (const double hz : { 1000.0, 3000.0, 7000.0, 12000.0, 18000.0 })
    {
        const double pi = juce::MathConstants<double>::pi;
        const double r6 = std::pow (std::tan (pi * hz / airRate) / std::tan (pi * 5000.0 / airRate), 6.0);
        const double low = 1.0 / (1.0 + r6);
        const double expected = 10.0 * std::log10 (low + g * g * (1.0 - low));
        EXPECT_NEAR (transferDb (input, output, length / 2, hz), expected, 0.05) << hz << " Hz";
    }
}

// The fill is shaped noise above the ring's neighbourhood: at the default fill settings less than
// 2 % of its energy lies below 5 kHz.
TEST (AirRendering, FillStaysAbove5kHz)
{
    const std::vector<std::pair<juce::String, float>> values{
        { "autoGainEnabled", 0.0f }, { "airEnabled", 1.0f },  { "airDrOn", 0.0f },    { "airDxOn", 0.0f },
        { "airFill", 0.5f },         { "airSoloFill", 1.0f }, { "airExciter", 0.0f },
    };
    const int length = 2 * (int) airRate;
    const auto output = E2e::renderAligned (values, E2e::noise (2, length, 0.5f), airRate);
    ASSERT_EQ (output.getNumSamples(), length);

    // Power per bin of Hann-windowed 1024-point frames, by direct DFT.
    constexpr int n = 1024;
    std::vector<double> cosTable (n), sinTable (n), window (n);
    for (int i = 0; i < n; ++i)
    {
        cosTable[(size_t) i] = std::cos (juce::MathConstants<double>::twoPi * i / n);
        sinTable[(size_t) i] = std::sin (juce::MathConstants<double>::twoPi * i / n);
        window[(size_t) i] = 0.5 - 0.5 * cosTable[(size_t) i];
    }
    double below = 0.0, total = 0.0;
    const int edge = (int) (5000.0 / airRate * n);
    for (int start = (int) airRate / 2; start + n <= length; start += n)
        for (int k = 1; k < n / 2; ++k)
        {
            double re = 0.0, im = 0.0;
            for (int i = 0; i < n; ++i)
            {
                const double x = output.getSample (0, start + i) * window[(size_t) i];
                re += x * cosTable[(size_t) ((k * i) % n)];
                im -= x * sinTable[(size_t) ((k * i) % n)];
            }
            (k < edge ? below : total) += re * re + im * im;
        }
    total += below;
    ASSERT_GT (total, 0.0) << "the fill sounds";
    EXPECT_LT (below / total, 0.02);
}
