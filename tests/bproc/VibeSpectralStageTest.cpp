#include "bproc/VibeSpectralStage.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
constexpr double twoPi = 2.0 * 3.141592653589793;

// Runs a whole signal through the stage in blocks of the given sizes (cycled).
juce::AudioBuffer<float> runThrough (VibeSpectralStage& s, const juce::AudioBuffer<float>& input,
                                     std::vector<int> blockSizes = { 512 })
{
    juce::AudioBuffer<float> out (input);
    for (int start = 0, k = 0; start < out.getNumSamples(); ++k)
    {
        const int len = std::min (blockSizes[(size_t) k % blockSizes.size()], out.getNumSamples() - start);
        juce::dsp::AudioBlock<float> block (out);
        s.process (block.getSubBlock ((size_t) start, (size_t) len));
        start += len;
    }
    return out;
}

juce::AudioBuffer<float> stereoNoise (int samples, int seed) { return signals::centredNoise (2, samples, seed); }

// A sine with the given mid and side parts: L = mid + side, R = mid - side.
juce::AudioBuffer<float> midSideSine (double fs, double hz, float mid, float side, int samples)
{
    juce::AudioBuffer<float> b (2, samples);
    for (int i = 0; i < samples; ++i)
    {
        const auto v = (float) std::sin (twoPi * hz * i / fs);
        b.setSample (0, i, (mid + side) * v);
        b.setSample (1, i, (mid - side) * v);
    }
    return b;
}

// Residual of the output against the input delayed by the frame, relative to the signal.
double delayResidualDb (const juce::AudioBuffer<float>& in, const juce::AudioBuffer<float>& out, int delay, int from)
{
    double signal = 0.0, error = 0.0;
    for (int c = 0; c < in.getNumChannels(); ++c)
        for (int i = std::max (from, delay); i < in.getNumSamples(); ++i)
        {
            const double x = in.getSample (c, i - delay);
            signal += x * x;
            error += std::pow (out.getSample (c, i) - x, 2.0);
        }
    return 10.0 * std::log10 (std::max (error, 1e-300) / signal);
}

double levelDb (const juce::AudioBuffer<float>& b, int channel, int from)
{
    return juce::Decibels::gainToDecibels ((double) b.getRMSLevel (channel, from, b.getNumSamples() - from), -300.0);
}
} // namespace

TEST (VibeSpectralStage, FrameSizeFollowsTheRate)
{
    VibeSpectralStage s;
    EXPECT_EQ (s.getFrameSize(), 2048);
    EXPECT_EQ (s.getHopSize(), 512);

    struct Case
    {
        double fs;
        int n;
    };
    const Case cases[] = { { 22050.0, 2048 }, { 44100.0, 2048 },  { 48000.0, 2048 },
                           { 64000.0, 2048 }, { 64001.0, 4096 },  { 88200.0, 4096 },
                           { 96000.0, 4096 }, { 176400.0, 8192 }, { 192000.0, 8192 } };
    for (const auto& c : cases)
    {
        s.prepare (c.fs);
        EXPECT_EQ (s.getFrameSize(), c.n) << c.fs;
        EXPECT_EQ (s.getHopSize(), c.n / 4) << c.fs;
    }

    for (double bad :
         { 0.0, -48000.0, std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN() })
    {
        s.prepare (bad);
        EXPECT_EQ (s.getFrameSize(), 2048);
    }
}

TEST (VibeSpectralStage, CurveTablesHoldTheRowsAndStayNearTheStraightLines)
{
    struct Row
    {
        int k;
        float midDb, sideDb;
    };
    const Row rows[] = {
        { 0, -0.001f, -15.121f },  { 12, -0.001f, -15.121f }, { 24, -0.001f, -15.121f }, { 36, -0.002f, -9.055f },
        { 48, -0.016f, -3.731f },  { 60, -0.136f, 0.234f },   { 72, -0.523f, 2.872f },   { 84, -0.959f, 4.617f },
        { 96, -1.325f, 5.792f },   { 108, -1.562f, 6.458f },  { 120, -1.736f, 6.909f },  { 132, -1.862f, 7.218f },
        { 144, -1.939f, 7.402f },  { 156, -1.955f, 7.438f },  { 168, -1.905f, 7.32f },   { 180, -1.782f, 7.023f },
        { 192, -1.554f, 6.436f },  { 204, -1.179f, 5.345f },  { 216, -0.705f, 3.66f },   { 228, -0.191f, 1.2f },
        { 240, -0.001f, -2.482f }, { 252, -0.001f, -8.79f },  { 256, -0.001f, -12.23f }, { 258, -0.001f, -14.85f },
        { 260, -0.001f, -18.63f }, { 262, -0.001f, -24.33f }, { 263, -0.001f, -97.22f }, { 264, -0.001f, -100.0f },
        { 265, -0.001f, -100.0f }, { 266, -0.001f, -100.0f }, { 267, -0.001f, -100.0f }, { 268, -0.001f, -100.0f },
        { 269, -0.001f, -100.0f }, { 270, -0.001f, -100.0f },
    };
    const auto& mid = VibeSpectralStage::midCurveTable();
    const auto& side = VibeSpectralStage::sideCurveTable();

    for (const auto& r : rows)
    {
        EXPECT_FLOAT_EQ (mid[(size_t) r.k], r.midDb) << r.k;
        EXPECT_FLOAT_EQ (side[(size_t) r.k], r.sideDb) << r.k;
    }

    for (size_t i = 0; i + 1 < std::size (rows); ++i)
        for (int k = rows[i].k + 1; k < rows[i + 1].k; ++k)
        {
            const float t = (float) (k - rows[i].k) / (float) (rows[i + 1].k - rows[i].k);
            EXPECT_NEAR (mid[(size_t) k], rows[i].midDb + (rows[i + 1].midDb - rows[i].midDb) * t, 0.5f) << k;
            EXPECT_NEAR (side[(size_t) k], rows[i].sideDb + (rows[i + 1].sideDb - rows[i].sideDb) * t, 0.5f) << k;
        }

    // The shapes: the side curve rises steadily up to its peak, the mid dip goes no deeper than
    // its deepest row.
    for (int k = 24; k < 156; ++k)
        EXPECT_LT (side[(size_t) k], side[(size_t) k + 1]) << k;
    for (float v : mid)
        EXPECT_GE (v, -1.955f);
}

// Amount 0 (also the bypass setting) is the input delayed by exactly one frame, up to the
// transform's round-trip rounding.
TEST (VibeSpectralStage, AmountZeroIsADelayOfOneFrame)
{
    for (double fs : { 44100.0, 48000.0, 88200.0, 96000.0, 192000.0 })
    {
        VibeSpectralStage s;
        s.prepare (fs);
        const int n = s.getFrameSize();
        const auto input = stereoNoise (6 * n, 3);

        s.setAmount (0.0f);
        const auto out = runThrough (s, input, { 1, 37, 512, 4096, 100 });
        EXPECT_LT (delayResidualDb (input, out, n, 0), -120.0) << fs;
        for (int i = 0; i < n; ++i)
            ASSERT_NEAR (out.getSample (0, i), 0.0f, 1e-6f) << "nothing before the frame's delay";

        // Back to 0 after shaping: exact again once the shaped frames have left.
        s.setAmount (0.7f);
        const auto shaped = runThrough (s, input);
        EXPECT_GT (delayResidualDb (input, shaped, n, n), -40.0) << "0.7 shapes the sound";
        s.setAmount (0.0f);
        const auto bypassed = runThrough (s, input);
        EXPECT_LT (delayResidualDb (input, bypassed, n, 2 * n), -120.0) << fs;
    }
}

TEST (VibeSpectralStage, ShapingDoesNotDependOnTheBlocking)
{
    const auto input = stereoNoise (12000, 5);
    VibeSpectralStage whole;
    whole.prepare (48000.0);
    whole.setAmount (0.3f);
    const auto reference = runThrough (whole, input, { 12000 });

    for (int blockSize : { 1, 37, 512, 4096 })
    {
        VibeSpectralStage s;
        s.prepare (48000.0);
        s.setAmount (0.3f);
        const auto out = runThrough (s, input, { blockSize });
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < out.getNumSamples(); ++i)
                ASSERT_EQ (out.getSample (c, i), reference.getSample (c, i)) << blockSize << " " << i;
    }
}

// Mid-only (L = R) and side-only (L = -R) sines take the curves at their frequency, scaled by
// min(2a, 1); the balancing leaves a pure mid alone and pulls a pure side down to the mid.
TEST (VibeSpectralStage, MidAndSideSinesFollowTheCurves)
{
    struct Case
    {
        double fs, hz;
        float amount;
        bool sideOnly;
        double expectedDb, toleranceDb;
    };
    const Case cases[] = {
        { 48000.0, 905.1, 1.0f, false, -1.955, 0.1 },   { 48000.0, 905.1, 1.0f, true, 7.438, 0.1 },
        { 44100.0, 905.1, 1.0f, false, -1.955, 0.1 },   { 44100.0, 905.1, 1.0f, true, 7.438, 0.1 },
        { 96000.0, 905.1, 1.0f, false, -1.955, 0.1 },   { 96000.0, 905.1, 1.0f, true, 7.438, 0.1 },
        { 48000.0, 3620.4, 1.0f, false, -1.179, 0.1 },  { 48000.0, 3620.4, 1.0f, true, 5.345, 0.1 },
        { 48000.0, 905.1, 0.25f, false, -0.9775, 0.1 }, { 48000.0, 905.1, 0.75f, false, -1.955, 0.1 },
    };

    for (const auto& c : cases)
    {
        VibeSpectralStage s;
        s.prepare (c.fs);
        s.setAmount (c.amount);
        const auto input = midSideSine (c.fs, c.hz, c.sideOnly ? 0.0f : 0.25f, c.sideOnly ? 0.25f : 0.0f, (int) c.fs);
        const auto out = runThrough (s, input);
        for (int ch = 0; ch < 2; ++ch)
            EXPECT_NEAR (levelDb (out, ch, 3 * s.getFrameSize()) - levelDb (input, ch, 0), c.expectedDb, c.toleranceDb)
                << c.fs << " " << c.hz << " Hz amount " << c.amount << (c.sideOnly ? " side" : " mid");
    }

    // A pure side (no mid at all, up to rounding) is pulled down hard by the balancing; above
    // 19.9 kHz the side curve removes it.
    struct Removed
    {
        double fs, hz;
        float amount;
        double atMostDb;
    };
    const Removed removed[] = { { 48000.0, 905.1, 0.25f, -30.0 },
                                { 48000.0, 20500.0, 1.0f, -60.0 },
                                { 44100.0, 20500.0, 1.0f, -60.0 },
                                { 96000.0, 20500.0, 0.5f, -60.0 } };
    for (const auto& r : removed)
    {
        VibeSpectralStage s;
        s.prepare (r.fs);
        s.setAmount (r.amount);
        const auto input = midSideSine (r.fs, r.hz, 0.0f, 0.25f, (int) r.fs);
        const auto out = runThrough (s, input);
        EXPECT_LT (levelDb (out, 0, 3 * s.getFrameSize()) - levelDb (input, 0, 0), r.atMostDb) << r.fs << " " << r.hz;
    }
}

// Side louder than mid: at amount 0.5 (full balancing) |S| and |M| meet at their geometric
// mean, so L = 2 M'' and R vanishes; at amount 1 there is no balancing.
TEST (VibeSpectralStage, BalancingPullsALouderSideToTheMid)
{
    const double gm = std::pow (10.0, -1.955 / 20.0), gs = std::pow (10.0, 7.438 / 20.0);
    const double mid = 0.25 * gm, side = 0.75 * gs; // L = 1, R = -0.5 before the curves

    struct Case
    {
        float amount;
        double leftGain, rightGain;
    };
    const double balanced = std::cbrt (mid * mid * side);
    const Case cases[] = { { 0.5f, 2.0 * balanced, 0.0 }, { 1.0f, mid + side, mid - side } };

    for (const auto& c : cases)
    {
        VibeSpectralStage s;
        s.prepare (48000.0);
        s.setAmount (c.amount);
        const auto input = midSideSine (48000.0, 905.1, 0.25f, 0.75f, 48000);
        const auto out = runThrough (s, input);
        const double inDb = levelDb (input, 0, 0);
        EXPECT_NEAR (levelDb (out, 0, 6144) - inDb, juce::Decibels::gainToDecibels (std::abs (c.leftGain)), 0.1)
            << c.amount;
        if (c.rightGain == 0.0)
            EXPECT_LT (levelDb (out, 1, 6144) - inDb, -40.0);
        else
            EXPECT_NEAR (levelDb (out, 1, 6144) - inDb, juce::Decibels::gainToDecibels (std::abs (c.rightGain)), 0.1);
    }
}

TEST (VibeSpectralStage, MonoBlocksAndEdgeCases)
{
    VibeSpectralStage s;

    // Before prepare nothing happens.
    juce::AudioBuffer<float> block (1, 16);
    block.clear();
    block.setSample (0, 0, 1.0f);
    s.process (block, 0.0f);
    EXPECT_EQ (block.getSample (0, 0), 1.0f);

    // A mono block is the left side of a stereo block with equal channels.
    s.prepare (48000.0);
    VibeSpectralStage stereo;
    stereo.prepare (48000.0);
    s.setAmount (0.6f);
    stereo.setAmount (0.6f);
    const auto noise = stereoNoise (10000, 9);
    juce::AudioBuffer<float> mono (1, 10000), both (2, 10000);
    mono.copyFrom (0, 0, noise, 0, 0, 10000);
    both.copyFrom (0, 0, noise, 0, 0, 10000);
    both.copyFrom (1, 0, noise, 0, 0, 10000);
    const auto monoOut = runThrough (s, mono, { 333 });
    const auto stereoOut = runThrough (stereo, both, { 333 });
    for (int i = 0; i < 10000; ++i)
        ASSERT_EQ (monoOut.getSample (0, i), stereoOut.getSample (0, i)) << i;
    EXPECT_GT (monoOut.getMagnitude (0, 4096, 5000), 0.1f);

    // Empty blocks and blocks without channels are harmless; extra channels pass untouched.
    juce::AudioBuffer<float> none (0, 16);
    s.process (none, 0.5f);
    juce::AudioBuffer<float> empty (2, 0);
    s.process (empty, 0.5f);
    juce::AudioBuffer<float> wide (3, 8);
    wide.clear();
    wide.setSample (2, 4, 0.7f);
    s.process (wide, 0.5f);
    EXPECT_EQ (wide.getSample (2, 4), 0.7f);

    s.setAmount (3.0f);
    EXPECT_EQ (s.getAmount(), 1.0f);
    s.setAmount (std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ (s.getAmount(), 0.0f);

    // Reset clears the delayed audio.
    s.prepare (48000.0);
    block.clear();
    block.setSample (0, 0, 1.0f);
    s.process (block, 0.0f);
    s.reset();
    float sum = 0.0f;
    for (int b = 0; b < 200; ++b)
    {
        block.clear();
        s.process (block, 0.0f);
        sum += block.getMagnitude (0, 16);
    }
    EXPECT_EQ (sum, 0.0f);
}

TEST (VibeSpectralStage, BadSamplesLeaveWithTheirFrames)
{
    for (float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 1.0e30f })
    {
        VibeSpectralStage s;
        s.prepare (48000.0);
        s.setAmount (0.5f);
        auto input = stereoNoise (20000, 4);
        input.setSample (0, 1000, bad);
        input.setSample (1, 1000, bad);
        const auto out = runThrough (s, input);

        // The sample is in frames for N samples and reaches the output N later.
        for (int c = 0; c < 2; ++c)
            for (int i = 1000 + 2 * 2048 + 512; i < out.getNumSamples(); ++i)
                ASSERT_TRUE (std::isfinite (out.getSample (c, i)) && std::abs (out.getSample (c, i)) < 10.0f)
                    << bad << " at " << i;
    }
}

// Entering bypass, the stage holds a frame of the processed path (here 60 dB louder than the
// plug-in's input, as a band EQ boost before it makes it); from the switch on it must give only
// the input delayed by the frame (to the rounding of the loud frames still overlapping),
// whatever the blocking, mono or stereo.
TEST (VibeSpectralStage, BypassPlaysTheInputNotTheHeldProcessedFrame)
{
    for (const int channels : { 1, 2 })
        for (const int block : { 1, 100, 512, 5000 })
        {
            VibeSpectralStage s;
            s.prepare (48000.0);
            const int n = s.getFrameSize();
            const int switchAt = 3 * n + 123, length = switchAt + 4 * n;
            auto input = signals::centredNoise (channels, length, 7);
            juce::AudioBuffer<float> out (input);
            out.applyGain (0, switchAt, 1000.0f); // the processed path: loud

            s.setAmount (0.3f);
            bool bypassed = false;
            for (int start = 0; start < length;)
            {
                const int len = std::min ({ block, length - start, start < switchAt ? switchAt - start : length });
                juce::dsp::AudioBlock<float> view (out);
                auto piece = view.getSubBlock ((size_t) start, (size_t) len);
                if (start < switchAt)
                {
                    s.holdBypassInput (
                        juce::dsp::AudioBlock<const float> (input).getSubBlock ((size_t) start, (size_t) len));
                    s.process (piece);
                }
                else
                {
                    if (!bypassed)
                        s.beginBypass();
                    bypassed = true;
                    s.processBypassed (piece);
                }
                start += len;
            }

            for (int c = 0; c < channels; ++c)
                for (int i = switchAt; i < length; ++i)
                    ASSERT_NEAR (out.getSample (c, i), input.getSample (c, i - n), 1.0e-3f)
                        << channels << " channels, blocks of " << block << ", sample " << i;
        }
}
