#include "E2eSupport.h"

#include <cmath>
#include <complex>

// The AIR de-ringer as a host hears it: a steady ring over noise comes down by the maximum cut,
// and a top cut off by a codec gets its air back.

namespace
{
constexpr double deringerRate = 48000.0;
constexpr double twoPi = 6.283185307179586476925286766559;

// AIR on with its de-ringer at the parameter defaults, but without the cymbal, anti-metal and glue
// treatments (which act on any steady tone), the de-exciter and auto gain.
std::vector<std::pair<juce::String, float>> deringerOnly()
{
    return { { "autoGainEnabled", 0.0f }, { "airEnabled", 1.0f }, { "airDxOn", 0.0f },
             { "airDrCymbal", 0.0f },     { "airDrMetal", 0.0f }, { "airDrGlue", 0.0f } };
}

// Hann-windowed DFT of channel 0 over [start, start + length) at one frequency.
std::complex<double> dft (const juce::AudioBuffer<float>& b, double hz, int start, int length)
{
    std::complex<double> sum = 0.0;
    for (int i = 0; i < length; ++i)
    {
        const double w = 0.5 - 0.5 * std::cos (twoPi * i / length);
        sum += w * b.getSample (0, start + i) * std::polar (1.0, -twoPi * hz * i / deringerRate);
    }
    return sum;
}

// Mean power over [loHz, hiHz] in dB, from DFT points 3 Hz apart over four windows.
double bandDb (const juce::AudioBuffer<float>& b, double loHz, double hiHz, int start)
{
    double sum = 0.0;
    int count = 0;
    for (int window = 0; window < 4; ++window)
        for (double hz = loHz; hz <= hiHz; hz += 3.0 * 16.0)
        {
            sum += std::norm (dft (b, hz + window * 3.0, start + window * 8192, 8192));
            ++count;
        }
    return 10.0 * std::log10 (sum / count + 1.0e-30);
}

// Noise through a 511-tap Blackman-windowed sinc at 16 kHz: a codec's cliff (about 75 dB down
// from 16.3 kHz).
juce::AudioBuffer<float> codecCutNoise (int length)
{
    const auto source = E2e::noise (2, length + 511, 0.5f, 61);
    std::vector<double> taps (511);
    for (int i = 0; i < 511; ++i)
    {
        const double t = i - 255.0;
        const double sinc = t == 0.0
                                ? 2.0 * 16000.0 / deringerRate
                                : std::sin (twoPi * 16000.0 / deringerRate * t) / (juce::MathConstants<double>::pi * t);
        const double blackman = 0.42 - 0.5 * std::cos (twoPi * i / 510.0) + 0.08 * std::cos (2.0 * twoPi * i / 510.0);
        taps[(size_t) i] = sinc * blackman;
    }
    juce::AudioBuffer<float> out (2, length);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < length; ++i)
        {
            double y = 0.0;
            for (int k = 0; k < 511; ++k)
                y += taps[(size_t) k] * source.getSample (c, i + 510 - k);
            out.setSample (c, i, (float) y);
        }
    return out;
}
} // namespace

TEST (AirDeringerRendering, SteadyRingOverNoiseIsCutByTheMaximumCut)
{
    constexpr int length = 4 * 48000;
    auto input = E2e::noise (2, length, 0.1f, 60);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < length; ++i)
            input.addSample (c, i, 0.1f * (float) std::sin (twoPi * 9000.0 * i / deringerRate));

    const auto output = E2e::renderAligned (deringerOnly(), input, deringerRate);
    ASSERT_EQ (output.getNumSamples(), length);

    const int start = 2 * 48000, window = 65536;
    const double ring = std::abs (dft (output, 9000.0, start, window)) / std::abs (dft (input, 9000.0, start, window));
    EXPECT_NEAR (20.0 * std::log10 (ring), -6.0, 0.3) << "airDrMaxCut's default, -6 dB";

    // The noise away from the ring keeps its level.
    EXPECT_NEAR (bandDb (output, 2000.0, 4000.0, start) - bandDb (input, 2000.0, 4000.0, start), 0.0, 0.3);
}

TEST (AirDeringerRendering, AirIsRebuiltAboveACodecCliff)
{
    constexpr int length = 4 * 48000;
    const auto input = codecCutNoise (length);
    auto values = deringerOnly();
    values.push_back ({ "airDrAir", 1.0f });
    const auto output = E2e::renderAligned (values, input, deringerRate);
    ASSERT_EQ (output.getNumSamples(), length);

    const int start = 2 * 48000;
    const double below = bandDb (output, 12000.0, 15000.0, start);
    const double rebuilt = bandDb (output, 17000.0, 20000.0, start);
    const double missing = bandDb (input, 17000.0, 20000.0, start);
    EXPECT_LT (missing, below - 60.0) << "the input has no top";
    EXPECT_NEAR (rebuilt, below, 4.0) << "the output has it back, along the slope below";

    // Without air the top stays missing.
    const auto plain = E2e::renderAligned (deringerOnly(), input, deringerRate);
    EXPECT_LT (bandDb (plain, 17000.0, 20000.0, start), below - 50.0);
}
