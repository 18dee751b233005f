/*
 * Renders test signals through the hosted plug-in and checks what comes out. One suite covers
 * rates from 22.05 to 192 kHz with blocks from 1 to 4096 samples, and expects finite output of the
 * input's length with signal present and a bounded peak. Another suite turns auto gain off and
 * requires the output to match the input within 1e-5 in stereo and mono. Edge tests cover a mono
 * layout, a zero-sample call, and a burst of non-finite samples that must not leave the output
 * broken. Each parameterised suite builds its test names from the case's rate, block and layout.
 */
#include "E2eSupport.h"

namespace
{
struct RenderCase
{
    double rate;
    int block;
};

class Rendering : public ::testing::TestWithParam<RenderCase>
{
};

// Noise followed by a sine, long enough that the latency-compensated output holds
// a quarter second of processed signal.
juce::AudioBuffer<float> makeProgramme (double rate, int channels)
{
    juce::String error;
    // At 48 kHz half is 6000 samples, so the programme is 12000 samples, a quarter second.
    const int half = (int) (rate * 0.125);
    auto noise = OrvelHost::makeSignal ("noise:-12", rate, half, channels, error);
    auto sine = OrvelHost::makeSignal ("sine:997:-10", rate, half, channels, error);
    juce::AudioBuffer<float> programme (channels, 2 * half);
    for (int ch = 0; ch < channels; ++ch)
    {
        programme.copyFrom (ch, 0, *noise, ch, 0, half);
        programme.copyFrom (ch, half, *sine, ch, 0, half);
    }
    return programme;
}
} // namespace

TEST_P (Rendering, FiniteOutputOfTheRightLength)
{
    const auto c = GetParam();
    auto plugin = E2e::loadPlugin();
    ASSERT_NE (plugin, nullptr);
    plugin->prepare (c.rate, c.block);

    const auto input = makeProgramme (c.rate, 2);
    const auto output = OrvelHost::render (*plugin, input, c.block, true);
    const auto stats = OrvelHost::analyse (output);

    EXPECT_EQ (stats.numChannels, 2);
    // Output must keep the input's length exactly, whatever the block size.
    EXPECT_EQ (stats.numSamples, input.getNumSamples());
    EXPECT_TRUE (stats.allFinite);
    EXPECT_GT (stats.rms, 1.0e-3) << "the signal comes through";
    // A peak above 4, about 12 dB over full scale, counts as runaway gain.
    EXPECT_LE (stats.peak, 4.0f) << "no runaway gain";
}

INSTANTIATE_TEST_SUITE_P (RatesAndBlocks, Rendering,
                          ::testing::Values (RenderCase{ 48000.0, 1 }, RenderCase{ 48000.0, 4096 },
                                             RenderCase{ 48000.0, 333 }, RenderCase{ 22050.0, 512 },
                                             RenderCase{ 192000.0, 512 }, RenderCase{ 44100.0, 2048 }),
                          [] (const auto& testInfo)
                          {
                              const auto c = testInfo.param;
                              // Gives names such as "48000Hz_block333", built only from letters,
                              // digits and underscores as gtest requires.
                              return std::to_string ((int) c.rate) + "Hz_block" + std::to_string (c.block);
                          });

namespace
{
struct NeutralCase
{
    double rate;
    int block;
    const char* layout;
};

// Lets gtest print a failing case as its rate, block and layout instead of raw bytes.
void PrintTo (const NeutralCase& c, std::ostream* os) { *os << c.rate << " Hz, block " << c.block << ", " << c.layout; }

class NeutralRendering : public ::testing::TestWithParam<NeutralCase>
{
};
} // namespace

TEST_P (NeutralRendering, OutputIsTheInputDelayedByTheReportedLatency)
{
    // Every stage at its neutral setting (auto gain is the one on by default): what comes
    // out is what went in, sample for sample, once the reported latency is taken off.
    // Independent noise per channel shows a swapped or copied channel too.
    const auto c = GetParam();
    auto plugin = E2e::loadPlugin (E2e::layoutNamed (c.layout));
    ASSERT_NE (plugin, nullptr);
    ASSERT_TRUE (E2e::setParameters (*plugin, { { "autoGainEnabled", 0.0f } }));
    plugin->prepare (c.rate, c.block);

    // The channel count comes from the loaded layout, so mono cases get one channel of noise.
    const auto input = E2e::noise (plugin->getNumChannels(), (int) (c.rate * 0.5), 0.5f);
    const auto output = OrvelHost::render (*plugin, input, c.block, true);
    const auto d = E2e::compare (output, input, 1.0e-5f);
    // firstBeyondTolerance stays -1 only when every sample is within 1e-5 of the input.
    EXPECT_EQ (d.firstBeyondTolerance, -1) << "largest difference " << d.largest;
}

INSTANTIATE_TEST_SUITE_P (RatesBlocksAndLayouts, NeutralRendering,
                          ::testing::Values (NeutralCase{ 48000.0, 512, "stereo" }, NeutralCase{ 48000.0, 512, "mono" },
                                             NeutralCase{ 44100.0, 333, "stereo" }, NeutralCase{ 44100.0, 1, "mono" },
                                             NeutralCase{ 96000.0, 4096, "stereo" },
                                             NeutralCase{ 96000.0, 480, "mono" }),
                          [] (const auto& testInfo)
                          {
                              const auto c = testInfo.param;
                              return std::to_string ((int) c.rate) + "Hz_block" + std::to_string (c.block) + "_"
                                     + c.layout;
                          });

TEST (RenderingEdges, MonoLayoutRendersMono)
{
    auto plugin = E2e::loadPlugin (juce::AudioChannelSet::mono());
    ASSERT_NE (plugin, nullptr);
    ASSERT_EQ (plugin->getNumChannels(), 1);
    plugin->prepare (48000.0, 512);

    const auto input = makeProgramme (48000.0, 1);
    const auto stats = OrvelHost::analyse (OrvelHost::render (*plugin, input, 512, true));
    EXPECT_EQ (stats.numChannels, 1);
    EXPECT_EQ (stats.numSamples, input.getNumSamples());
    EXPECT_TRUE (stats.allFinite);
    EXPECT_GT (stats.rms, 1.0e-3);
}

TEST (RenderingEdges, EmptyBlocksAndNonFiniteInputDoNotStick)
{
    auto plugin = E2e::loadPlugin();
    ASSERT_NE (plugin, nullptr);
    plugin->prepare (48000.0, 512);

    // A host may call with zero samples.
    juce::AudioBuffer<float> empty (2, 0);
    // Passes a zero-length buffer; the test then requires later output to stay finite and carry
    // signal.
    plugin->process (empty, 512);

    // Noise with a burst of NaN, infinity and huge values near the start, long enough
    // that the last quarter second of output comes from clean input a second after it.
    const int latency = juce::jmax (0, plugin->getLatencySamples());
    const int tailLength = 12000;
    // 100 clean samples, a 64-sample burst, one clean second at 48 kHz, the latency and a
    // 12000-sample tail. With a latency of 0 this is 60164 samples.
    const int total = 100 + 64 + 48000 + latency + tailLength;
    juce::String error;
    auto programme = OrvelHost::makeSignal ("noise:-12", 48000.0, total, 2, error);
    ASSERT_TRUE (programme.has_value()) << error;

    const float bad[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity(), 1.0e30f, -1.0e30f };
    for (int i = 0; i < 64; ++i)
        for (int ch = 0; ch < 2; ++ch)
            programme->setSample (ch, 100 + i, bad[(size_t) (i + ch) % std::size (bad)]);

    // process writes its output back into programme, which is why the tail is copied from it
    // afterwards.
    plugin->process (*programme, 512);

    juce::AudioBuffer<float> tail (2, tailLength);
    for (int ch = 0; ch < 2; ++ch)
        tail.copyFrom (ch, 0, *programme, ch, total - tailLength, tailLength);

    const auto stats = OrvelHost::analyse (tail);
    EXPECT_TRUE (stats.allFinite) << "non-finite input must not stick";
    EXPECT_GT (stats.rms, 1.0e-3) << "and the plug-in keeps passing signal";
}
