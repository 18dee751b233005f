#include "bproc/VibeSpectralStage.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

// At amount 0 the spectral stage runs as a plain delay line. These tests hold it to the frames it
// replaces: exact delay in the steady state, and on every way in and out of shaping the same
// output, to float rounding, as a stage that ran its transforms throughout.

namespace
{
struct Step
{
    int samples;
    float amount;
};

// Runs the input through the stage step by step, each step in blocks of the given sizes (cycled).
juce::AudioBuffer<float> renderThroughStage (VibeSpectralStage& s, const juce::AudioBuffer<float>& input,
                                             const std::vector<Step>& steps, const std::vector<int>& blockSizes)
{
    juce::AudioBuffer<float> out (input);
    juce::dsp::AudioBlock<float> all (out);
    size_t k = 0;
    int start = 0;
    for (const auto& step : steps)
        for (int end = std::min (start + step.samples, out.getNumSamples()); start < end; ++k)
        {
            const int len = std::min (blockSizes[k % blockSizes.size()], end - start);
            s.process (all.getSubBlock ((size_t) start, (size_t) len), step.amount);
            start += len;
        }
    return out;
}
} // namespace

TEST (SpectralStageDelay, AmountZeroIsTheExactDelay)
{
    for (const double fs : { 48000.0, 96000.0 })
        for (const int channels : { 1, 2 })
        {
            VibeSpectralStage s;
            s.prepare (fs);
            const int n = s.getFrameSize();
            const auto input = signals::centredNoise (channels, 5 * n, 11);
            const auto out = renderThroughStage (s, input, { { 5 * n, 0.0f } }, { 1, 37, 512, 4096, 100 });
            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < 5 * n; ++i)
                    ASSERT_EQ (out.getSample (c, i), i < n ? 0.0f : input.getSample (c, i - n))
                        << fs << " Hz, " << channels << " channels, sample " << i;
        }
}

// The reference runs the same amounts with 1e-30 for 0: every gain and balancing factor is then
// exactly 1, so its frames give what amount 0 gives, but it never becomes a delay line. Switches
// land at many points of the hop, with blocks shorter and longer than a hop, and after a reset.
TEST (SpectralStageDelay, SwitchingMatchesTransformsRunThroughout)
{
    constexpr float transformedZero = 1.0e-30f;
    const int n = VibeSpectralStage::frameSizeForRate (48000.0);
    const std::vector<Step> steps = {
        { 3 * n + 77, 0.0f }, { n / 2 + 5, 0.4f }, { 2 * n + 300, 0.0f }, { 6 * n, 0.0f },
        { 3 * n + 1, 1.0f },  { n / 8, 0.0f },     { 700, 0.25f },        { 5 * n, 0.0f }
    };
    int total = 0;
    for (const auto& step : steps)
        total += step.samples;

    for (const int channels : { 1, 2 })
        for (const auto& blocks : std::vector<std::vector<int>>{ { 1 }, { 64 }, { 333, 17 }, { 5000 } })
        {
            const auto input = signals::centredNoise (channels, total, 5);
            auto referenceSteps = steps;
            for (auto& step : referenceSteps)
                step.amount = step.amount == 0.0f ? transformedZero : step.amount;

            VibeSpectralStage stage, reference;
            stage.prepare (48000.0);
            reference.prepare (48000.0);
            const auto out = renderThroughStage (stage, input, steps, blocks);
            const auto expected = renderThroughStage (reference, input, referenceSteps, blocks);

            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < total; ++i)
                    ASSERT_NEAR (out.getSample (c, i), expected.getSample (c, i), 2.0e-6f)
                        << channels << " channels, blocks of " << blocks[0] << ", sample " << i;

            // Shaping did happen, and the long stretch at 0 at the end is the exact delay again.
            EXPECT_GT (std::abs (out.getSample (0, 4 * n) - input.getSample (0, 3 * n))
                           + std::abs (out.getSample (0, 4 * n + 9) - input.getSample (0, 3 * n + 9)),
                       1.0e-4f);
            for (int c = 0; c < channels; ++c)
                for (int i = total - n; i < total; ++i)
                    ASSERT_EQ (out.getSample (c, i), input.getSample (c, i - n)) << c << " " << i;

            // A reset in the middle of shaping starts from silence in both.
            stage.reset();
            reference.reset();
            const auto again = renderThroughStage (stage, input, { { 2 * n, 0.6f }, { 5 * n, 0.0f } }, blocks);
            const auto againExpected =
                renderThroughStage (reference, input, { { 2 * n, 0.6f }, { 5 * n, transformedZero } }, blocks);
            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < 7 * n; ++i)
                    ASSERT_NEAR (again.getSample (c, i), againExpected.getSample (c, i), 2.0e-6f) << c << " " << i;
        }
}
