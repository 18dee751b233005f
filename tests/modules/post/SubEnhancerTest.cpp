/*
 * Checks the sub enhancer against references built in the test itself: a signal with a 25 Hz part
 * under the split and a higher tone above it, a direct-form filter that reproduces each split
 * band, and a helper that feeds a buffer through process in fixed-size blocks. The tests first
 * read the split and knee designs after prepare. They then compare processed audio with the high
 * band plus the delayed, gained low band, and check the reset that follows an amount of zero, the
 * mix by amount, independence from block size and channel count, and recovery after non-finite
 * samples.
 */
#include "modules/post/SubEnhancer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
// A low sine under the split plus a high one above it; the right channel is phase shifted.
juce::AudioBuffer<float> lowAndHigh (double fs, float lowAmplitude, int samples)
{
    // Always two channels. Left is a 25 Hz sine at lowAmplitude plus 0.2 of 1 kHz; right is the
    // same low sine shifted by 0.3 rad plus 700 Hz, so the channels differ in both bands.
    juce::AudioBuffer<float> b (2, samples);
    for (int i = 0; i < samples; ++i)
    {
        const double t = i / fs;
        b.setSample (0, i,
                     (float) (lowAmplitude * std::sin (juce::MathConstants<double>::twoPi * 25.0 * t)
                              + 0.2 * std::sin (juce::MathConstants<double>::twoPi * 1000.0 * t)));
        b.setSample (1, i,
                     (float) (lowAmplitude * std::sin (juce::MathConstants<double>::twoPi * 25.0 * t + 0.3)
                              + 0.2 * std::sin (juce::MathConstants<double>::twoPi * 700.0 * t)));
    }
    return b;
}

// The split band through a plain direct-form section, as the reference for the enhancer's.
std::vector<double> split (const SubEnhancer::SplitCoefficients& c, const float* x, int n)
{
    // y[i] = b0 x[i] + b1 x[i-1] + b2 x[i-2] - a1 y[i-1] - a2 y[i-2], with a0 taken as 1 and all
    // state starting at zero. It runs in double, so the tolerances only have to cover the
    // enhancer's float rounding.
    std::vector<double> y ((size_t) n);
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (int i = 0; i < n; ++i)
    {
        const double v = c.b0 * x[i] + c.b1 * x1 + c.b2 * x2 - c.a1 * y1 - c.a2 * y2;
        // x2 must take the old x1 before x1 is overwritten, and y2 the old y1 before y1; swapping
        // either pair would feed the current value in twice.
        x2 = x1;
        x1 = x[i];
        y2 = y1;
        y1 = v;
        y[(size_t) i] = v;
    }
    return y;
}

void enhanceInBlocks (SubEnhancer& s, juce::AudioBuffer<float>& b, float amountPercent, int blockSize)
{
    // The last block is whatever remains: 20000 samples in blocks of 31 make 645 full blocks
    // (19995 samples) and a final block of 5.
    for (int start = 0; start < b.getNumSamples(); start += blockSize)
    {
        const int len = std::min (blockSize, b.getNumSamples() - start);
        // For a mono buffer the second pointer is null; process is told the channel count, so it
        // reads only the first.
        float* channels[] = { b.getWritePointer (0, start),
                              b.getNumChannels() > 1 ? b.getWritePointer (1, start) : nullptr };
        s.process (channels, b.getNumChannels(), len, amountPercent);
    }
}
} // namespace

TEST (SubEnhancer, PrepareDesignsSplitAndKnee)
{
    SubEnhancer s;
    // A b0 of 1 is the unity-gain default the low pass holds until prepare sets a rate.
    EXPECT_EQ (s.getLowPass().b0, 1.0); // pass-through before prepare

    s.prepare (48000.0);
    const auto& k = s.getKnee();
    // 288 samples at 48 kHz and 264 at 44.1 kHz (264.6, truncated) are both 6 ms; at 192 kHz 6 ms
    // would be 1152, hence the cap below.
    EXPECT_EQ (k.delay, 288);
    EXPECT_NEAR (k.threshold, 0.501187f, 1e-5f);
    EXPECT_NEAR (k.levelAtThresholdDb, -6.0f, 0.01f);
    EXPECT_NEAR (k.makeup, 1.483f, 0.002f);
    EXPECT_FLOAT_EQ (k.attack, 48.0f);
    EXPECT_FLOAT_EQ (k.release, 120.0f);
    // 216 samples at 48 kHz is 0.0045 × 48000.
    EXPECT_NEAR (k.poly[0], 216.0f, 1e-3f); // 4.5 ms
    EXPECT_EQ (k.g, 0.0f);
    EXPECT_EQ (k.e, 1.0f);
    EXPECT_EQ (k.p, -1.0f);

    // The split sums to unity gain at DC (low-pass) and Nyquist (high-pass).
    const auto& lp = s.getLowPass();
    const auto& hp = s.getHighPass();
    // A biquad's gain at DC is its transfer function at z = 1, (b0+b1+b2)/(1+a1+a2); at Nyquist it
    // is z = -1, (b0-b1+b2)/(1-a1+a2). The low pass must be 1 then 0, and the high pass 0 then 1.
    EXPECT_NEAR ((lp.b0 + lp.b1 + lp.b2) / (1.0 + lp.a1 + lp.a2), 1.0, 1e-9);
    EXPECT_NEAR ((hp.b0 + hp.b1 + hp.b2) / (1.0 + hp.a1 + hp.a2), 0.0, 1e-9);
    EXPECT_NEAR ((hp.b0 - hp.b1 + hp.b2) / (1.0 - hp.a1 + hp.a2), 1.0, 1e-9);
    EXPECT_NEAR ((lp.b0 - lp.b1 + lp.b2) / (1.0 - lp.a1 + lp.a2), 0.0, 1e-9);

    s.prepare (192000.0);
    EXPECT_EQ (s.getKnee().delay, 1023); // capped by the 1024-sample buffers
    s.prepare (44100.0);
    EXPECT_EQ (s.getKnee().delay, 264);
}

TEST (SubEnhancer, AmountZeroLeavesTheBlockUntouched)
{
    SubEnhancer s;
    s.prepare (48000.0);
    auto b = lowAndHigh (48000.0, 0.3f, 4800);
    const juce::AudioBuffer<float> dry (b);

    // Zero, negative and NaN amounts all count as off. The block must stay bit-identical, and the
    // reset flag is cleared each time.
    for (float off : { 0.0f, -5.0f, std::numeric_limits<float>::quiet_NaN() })
    {
        s.process (b, off);
        EXPECT_FALSE (s.isResetDone());
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < b.getNumSamples(); ++i)
                ASSERT_EQ (b.getSample (c, i), dry.getSample (c, i)) << off;
    }
}

// A settled low band below the -6 dB threshold comes out at makeup x trim, D samples late, with
// the highs undelayed on top.
TEST (SubEnhancer, QuietLowBandEndsAtMakeupTimesTrimAfterTheLookAhead)
{
    for (const auto& [fs, lookAhead] : { std::pair (48000.0, 288), std::pair (44100.0, 264) })
    {
        SubEnhancer s;
        s.prepare (fs);
        ASSERT_EQ (s.getKnee().delay, lookAhead);

        const int n = (int) fs * 2;
        auto b = lowAndHigh (fs, 0.3f, n);
        const juce::AudioBuffer<float> dry (b);
        enhanceInBlocks (s, b, 100.0f, 480);

        // About 1.178 overall. The knee gain g stays near 1 because a 0.3 amplitude is about -10.5
        // dB, under the -6 dB threshold.
        const double expectedGain = s.getKnee().makeup * SubEnhancer::lowBandTrim;
        EXPECT_NEAR (s.getKnee().g, 1.0f, 1e-4f);
        EXPECT_NEAR (expectedGain, 1.483 * 0.7943282, 0.002);

        for (int c = 0; c < 2; ++c)
        {
            const auto low = split (s.getLowPass(), dry.getReadPointer (c), n);
            const auto high = split (s.getHighPass(), dry.getReadPointer (c), n);
            double worst = 0.0, worstOneOff = 0.0;
            // Only the second half is checked, once the split filters and the knee envelope have
            // settled.
            for (int i = n / 2; i < n; ++i)
            {
                const double out = b.getSample (c, i);
                // The second measure shifts the low band by one more sample. That version must
                // miss by more than 5e-4 while the true one stays within 2e-5, so the look-ahead
                // is pinned to exactly D.
                worst = std::max (worst,
                                  std::abs (out - (high[(size_t) i] + expectedGain * low[(size_t) (i - lookAhead)])));
                worstOneOff =
                    std::max (worstOneOff,
                              std::abs (out - (high[(size_t) i] + expectedGain * low[(size_t) (i - lookAhead - 1)])));
            }
            EXPECT_LT (worst, 2e-5) << fs << " channel " << c;
            EXPECT_GT (worstOneOff, 5e-4) << "the look-ahead is exactly " << lookAhead;
        }
    }
}

// Full scale in the low band: the curve's 20:1 slope above -6 dB brings it toward -5.7 dB
// before the makeup and the trim.
TEST (SubEnhancer, LoudLowBandIsBroughtDown)
{
    const double fs = 48000.0;
    SubEnhancer s;
    s.prepare (fs);
    juce::AudioBuffer<float> b (1, (int) fs * 3);
    for (int i = 0; i < b.getNumSamples(); ++i)
        b.setSample (0, i, (float) std::sin (juce::MathConstants<double>::twoPi * 25.0 * i / fs));
    enhanceInBlocks (s, b, 100.0f, 512);

    // The peak is read over the third second, after the envelope has settled.
    const float peak = b.getMagnitude (0, (int) fs * 2, (int) fs);
    // Dividing out makeup × trim leaves the knee's own output level. A 0 dB input at 20:1 above -6
    // dB comes out at -6 + 6/20 = -5.7 dB.
    const float beforeMakeup = peak / (s.getKnee().makeup * SubEnhancer::lowBandTrim);
    EXPECT_NEAR (juce::Decibels::gainToDecibels (beforeMakeup), -5.7f, 1.0f);
    EXPECT_LT (s.getKnee().g, 0.9f);
}

TEST (SubEnhancer, ResetsOnceWhenTheAmountComesBackAndMixesByAmount)
{
    const double fs = 48000.0;
    const auto input = lowAndHigh (fs, 0.3f, 9600);

    // A fresh enhancer is the reference for a reset one.
    auto fresh = input;
    SubEnhancer reference;
    reference.prepare (fs);
    enhanceInBlocks (reference, fresh, 100.0f, 256);

    SubEnhancer s;
    s.prepare (fs);
    // The warm-up at 0.6 amplitude leaves state in the filters and the knee, so a missing reset
    // would show in the comparison.
    auto warmUp = lowAndHigh (fs, 0.6f, 4800);
    enhanceInBlocks (s, warmUp, 100.0f, 256);
    EXPECT_TRUE (s.isResetDone());

    auto again = input; // still on: no reset, so the output differs from the fresh one
    enhanceInBlocks (s, again, 100.0f, 256);
    EXPECT_GT (std::abs (again.getSample (0, 100) - fresh.getSample (0, 100)), 1e-4f);

    auto off = input;
    // A single call at amount 0 clears the reset flag, arming a reset for the next active block.
    s.process (off, 0.0f);
    EXPECT_FALSE (s.isResetDone());

    auto back = input; // back from 0: the first block starts from a reset, later blocks do not
    // All 9600 samples must match the fresh enhancer bit for bit. That holds only if the first
    // block starts from a reset and later blocks carry their state on without resetting again.
    enhanceInBlocks (s, back, 100.0f, 256);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < back.getNumSamples(); ++i)
            ASSERT_EQ (back.getSample (c, i), fresh.getSample (c, i)) << c << " " << i;

    // 1 % mixes 1 % of the processed signal into the dry one.
    SubEnhancer onePercent;
    onePercent.prepare (fs);
    auto one = input;
    enhanceInBlocks (onePercent, one, 1.0f, 256);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < one.getNumSamples(); ++i)
        {
            const float dry = input.getSample (c, i);
            // The mix is linear: out - dry = amount/100 × (wet - dry), with the fresh 100 % run as
            // the wet signal, so 1 % gives 0.01.
            ASSERT_NEAR (one.getSample (c, i) - dry, 0.01f * (fresh.getSample (c, i) - dry), 1e-6f) << i;
        }

    // Amounts above 100 % count as 100 %.
    SubEnhancer over;
    over.prepare (fs);
    auto capped = input;
    enhanceInBlocks (over, capped, 250.0f, 256);
    EXPECT_EQ (capped.getSample (0, 5000), fresh.getSample (0, 5000));
}

TEST (SubEnhancer, BlockingAndMonoGiveTheSameResult)
{
    const double fs = 48000.0;
    const auto input = lowAndHigh (fs, 0.9f, 20000);

    SubEnhancer whole;
    whole.prepare (fs);
    auto reference = input;
    // A single 20000-sample block is the reference. Block sizes of 1, 31, 33 and 1024 must
    // reproduce it exactly, so no state may depend on where a block starts; the 60 % amount also
    // runs the mix path.
    enhanceInBlocks (whole, reference, 60.0f, 20000);

    for (int blockSize : { 1, 31, 33, 1024 })
    {
        SubEnhancer s;
        s.prepare (fs);
        auto b = input;
        enhanceInBlocks (s, b, 60.0f, blockSize);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < b.getNumSamples(); ++i)
                ASSERT_EQ (b.getSample (c, i), reference.getSample (c, i)) << blockSize << " " << i;
    }

    // A mono block is the left side of a stereo block with equal channels.
    SubEnhancer stereo, mono;
    stereo.prepare (fs);
    mono.prepare (fs);
    // Both channels of the stereo buffer are copies of the input's left channel; the mono buffer
    // holds only that channel.
    juce::AudioBuffer<float> both (2, input.getNumSamples()), single (1, input.getNumSamples());
    both.copyFrom (0, 0, input, 0, 0, input.getNumSamples());
    both.copyFrom (1, 0, input, 0, 0, input.getNumSamples());
    single.copyFrom (0, 0, input, 0, 0, input.getNumSamples());
    enhanceInBlocks (stereo, both, 60.0f, 512);
    enhanceInBlocks (mono, single, 60.0f, 512);
    for (int i = 0; i < single.getNumSamples(); ++i)
        ASSERT_EQ (single.getSample (0, i), both.getSample (0, i)) << i;
}

TEST (SubEnhancer, NonFiniteSamplesDoNotStick)
{
    const double fs = 48000.0;
    const int n = (int) fs * 2;
    const auto input = lowAndHigh (fs, 0.9f, n);

    SubEnhancer clean;
    clean.prepare (fs);
    auto reference = input;
    enhanceInBlocks (clean, reference, 100.0f, 512);

    for (float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 1.0e30f })
    {
        SubEnhancer s;
        s.prepare (fs);
        auto b = input;
        b.setSample (0, 1000, bad);
        b.setSample (1, 1000, bad);
        enhanceInBlocks (s, b, 100.0f, 512);

        for (int c = 0; c < 2; ++c)
        {
            // The check starts 288 samples (the 48 kHz look-ahead) after the bad sample, so every
            // delayed output from then on must be finite.
            for (int i = 1001 + 288; i < n; ++i)
                ASSERT_TRUE (std::isfinite (b.getSample (c, i))) << bad << " at " << i;
            // A second later the enhancer is back on the clean path.
            for (int i = n - 4800; i < n; ++i)
                ASSERT_NEAR (b.getSample (c, i), reference.getSample (c, i), 1e-3f) << bad << " at " << i;
        }
    }
}
