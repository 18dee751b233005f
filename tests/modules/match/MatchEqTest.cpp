/*
 * Tests MatchEq, a filter that applies per-band gains in either ten octave bands or 29
 * third-octave bands. It also tests matchEqResponseDb, which predicts the dB response for a set of
 * band gains. Each case prepares an enabled instance with preparedEq, sets gains through
 * setBandGains(gains, thirdOctave), and processes buffers in place. measuredGainDb turns a sine
 * run through the filter into a steady-state gain, so measured and predicted responses can be
 * compared. The cases cover bit-exact pass-through, gain at band centres, filter state across gain
 * and mode changes, channel counts and block splitting.
 */
#include "modules/match/MatchEq.h"

#include "modules/ModuleTestUtils.h"
#include "support/Signals.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace
{
using Gains = std::array<float, MatchEq::maxBands>;

// Seeded noise, so every run and every instance sees the same samples.
juce::AudioBuffer<float> noise (int channels, int samples, juce::int64 seed = 7)
{
    return signals::centredNoise (channels, samples, seed);
}

// Prepares with the sample rate, a 4096-sample maximum block and the channel count, then enables
// the EQ.
MatchEq preparedEq (double rate, int channels = 2)
{
    MatchEq eq;
    eq.prepare ({ rate, 4096, (juce::uint32) channels });
    eq.setEnabled (true);
    return eq;
}

// Steady-state gain of a sine through the EQ, over the second of two seconds (whole periods of
// every frequency used here at 48 kHz).
double measuredGainDb (MatchEq& eq, double hz, double rate = 48000.0)
{
    // The rate is cast before doubling: at 48 kHz, n = 96000.
    const int n = (int) rate * 2;
    auto b = signals::sine (1, n, rate, hz, 1.0);
    // Clears filter state so that an earlier measurement on the same instance cannot leak into
    // this one.
    eq.reset();
    eq.process (b);

    double sumOut = 0.0, sumIn = 0.0;
    // Only the second second is measured, after the filters settle. sumIn is the power of a unit
    // sine over the same samples. The power ratio in dB is the gain: for example, a ratio of 4
    // gives 6.02 dB.
    for (int i = n / 2; i < n; ++i)
    {
        const double in = std::sin (juce::MathConstants<double>::twoPi * hz * i / rate);
        sumOut += (double) b.getSample (0, i) * b.getSample (0, i);
        sumIn += in * in;
    }
    return 10.0 * std::log10 (sumOut / sumIn);
}
} // namespace

TEST (MatchEq, ZeroGainsAndDisabledLeaveTheSignalBitIdentical)
{
    const auto input = noise (2, 3000);
    // Both band modes are checked with all-zero gains.
    for (const bool thirdOctave : { false, true })
    {
        auto eq = preparedEq (48000.0);
        eq.setBandGains (Gains{}, thirdOctave);
        auto b = input;
        eq.process (b);
        EXPECT_TRUE (moduletest::buffersEqual (b, input)) << "nothing learned yet: MATCH passes";
    }

    auto eq = preparedEq (48000.0);
    Gains g{};
    g.fill (4.0f);
    eq.setBandGains (g, true);
    // Even with 4 dB on all 29 bands, a disabled EQ leaves every bit in place.
    eq.setEnabled (false);
    auto b = input;
    eq.process (b);
    EXPECT_TRUE (moduletest::buffersEqual (b, input)) << "disabled";
}

TEST (MatchEq, BandGainAtItsCentre)
{
    struct Row
    {
        bool thirdOctave;
        int band;
        float gainDb;
        double centreHz;
    };
    // Third-octave band 15 is centred at 800 Hz, octave band 5 at 1 kHz and octave band 2 at 125
    // Hz. Only one band is set in each row, so its centre gain is the whole response.
    for (const auto& r : { Row{ true, 15, 6.0f, 800.0 }, Row{ false, 5, 6.0f, 1000.0 }, Row{ true, 15, -6.0f, 800.0 },
                           Row{ false, 2, 12.0f, 125.0 } })
    {
        auto eq = preparedEq (48000.0, 1);
        Gains g{};
        g[(size_t) r.band] = r.gainDb;
        eq.setBandGains (g, r.thirdOctave);
        EXPECT_NEAR (measuredGainDb (eq, r.centreHz), r.gainDb, 0.01) << "band " << r.band;
        EXPECT_NEAR (matchEqResponseDb (g, r.centreHz, 48000.0, r.thirdOctave), r.gainDb, 1e-4);
    }
}

TEST (MatchEq, FilteredResponseIsThePredictedOne)
{
    for (const bool thirdOctave : { false, true })
    {
        Gains g{};
        // Gains of 4·sin(0.7k) mix boosts and cuts over every band of the mode, so overlapping
        // bands have to add up as the prediction says.
        for (int k = 0; k < MatchEq::bandCount (thirdOctave); ++k)
            g[(size_t) k] = 4.0f * (float) std::sin (0.7 * k);
        auto eq = preparedEq (48000.0, 1);
        eq.setBandGains (g, thirdOctave);

        for (const double hz : { 50.0, 100.0, 1000.0, 3000.0, 12000.0 })
            // The filters run single-precision designs; the prediction is double precision.
            EXPECT_NEAR (measuredGainDb (eq, hz), matchEqResponseDb (g, hz, 48000.0, thirdOctave), 0.05)
                << hz << " Hz, " << (thirdOctave ? "29" : "10") << " bands";
    }
}

TEST (MatchEq, ResponseEdges)
{
    Gains g{};
    EXPECT_EQ (matchEqResponseDb (g, 1000.0, 48000.0, true), 0.0f);

    // Octave mode reads only bands 0–9, so band 20 is ignored.
    g[20] = 6.0f; // beyond the octave mode's ten bands
    EXPECT_EQ (matchEqResponseDb (g, 8000.0, 48000.0, false), 0.0f);
    g[20] = 0.0f;

    g[5] = 0.0005f; // within 0.001 dB: left out
    EXPECT_EQ (matchEqResponseDb (g, 1000.0, 48000.0, false), 0.0f);

    // -100 dB and below is the deepest notch the design can make, floored at -60 dB: never NaN.
    g[5] = -150.0f;
    // NaN is treated as no gain at all.
    EXPECT_EQ (matchEqResponseDb (g, 1000.0, 48000.0, false), -60.0f);
    g[5] = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ (matchEqResponseDb (g, 1000.0, 48000.0, false), 0.0f);

    auto eq = preparedEq (48000.0, 1);
    Gains notch{};
    notch[5] = -150.0f;
    eq.setBandGains (notch, false);
    // The band still counts as active. The output stays finite, and the measured notch goes deeper
    // than the -60 dB floor of the prediction.
    EXPECT_TRUE (eq.isBandActive (5));
    auto b = noise (1, 4800);
    eq.process (b);
    EXPECT_TRUE (std::isfinite (b.getMagnitude (0, 4800)));
    EXPECT_LT (measuredGainDb (eq, 1000.0), -60.0);
}

TEST (MatchEq, BandStateFollowsItsActivity)
{
    const auto input = noise (2, 2048, 3);
    // Copies a slice of the shared input into a new buffer and processes it. Successive calls
    // therefore continue the same signal.
    const auto run = [&] (MatchEq& eq, int start, int length)
    {
        juce::AudioBuffer<float> part (2, length);
        for (int c = 0; c < 2; ++c)
            part.copyFrom (c, 0, input, c, start, length);
        eq.process (part);
        return part;
    };
    Gains on{}, off{}, other{};
    on[4] = 3.0f;
    other[4] = 5.0f;

    // A band that comes back (0.02 dB after 0) starts from silence, like a fresh one.
    {
        auto eq = preparedEq (48000.0);
        eq.setBandGains (on, false);
        run (eq, 0, 1024);
        // A gain of 0.005 dB counts as off and 0.02 dB counts as on, so the activity threshold
        // lies between them.
        off[4] = 0.005f;
        eq.setBandGains (off, false);
        EXPECT_FALSE (eq.isBandActive (4)) << "0.005 dB";
        Gains small{};
        small[4] = 0.02f;
        eq.setBandGains (small, false);
        EXPECT_TRUE (eq.isBandActive (4)) << "0.02 dB";

        auto fresh = preparedEq (48000.0);
        fresh.setBandGains (small, false);
        // After the band went inactive and came back, the output equals that of a fresh instance,
        // so its filter state was cleared.
        EXPECT_TRUE (moduletest::buffersEqual (run (eq, 1024, 1024), run (fresh, 1024, 1024)));
    }

    // A band that stays active keeps its state across a gain change: the same as one block
    // through a filter whose coefficients change half way.
    {
        auto eq = preparedEq (48000.0);
        eq.setBandGains (on, false);
        run (eq, 0, 1024);
        eq.setBandGains (other, false);
        const auto continued = run (eq, 1024, 1024);

        auto fresh = preparedEq (48000.0);
        fresh.setBandGains (other, false);
        // The result differs from a fresh instance, so the filter state was carried over.
        EXPECT_FALSE (moduletest::buffersEqual (continued, run (fresh, 1024, 1024)));

        // In octave mode, band 4 must match a JUCE peak filter at 500 Hz with Q 1.41. The linear
        // gain is 10^(dB/20): 3 dB gives 10^0.15 and 5 dB gives 10^0.25.
        juce::dsp::IIR::Filter<float> reference;
        reference.coefficients =
            new juce::dsp::IIR::Coefficients<float> (juce::dsp::IIR::ArrayCoefficients<float>::makePeakFilter (
                48000.0, 500.0f, 1.41f, (float) std::pow (10.0, 0.15)));
        // Runs the first block through the reference filter only to build up its state.
        for (int i = 0; i < 1024; ++i)
            reference.processSample (input.getSample (0, i));
        *reference.coefficients = juce::dsp::IIR::ArrayCoefficients<float>::makePeakFilter (
            48000.0, 500.0f, 1.41f, (float) std::pow (10.0, 0.25));
        for (int i = 0; i < 1024; ++i)
            EXPECT_EQ (continued.getSample (0, i), reference.processSample (input.getSample (0, 1024 + i)));
    }

    // A band-mode switch resets every filter and redesigns every band in the same call.
    {
        auto eq = preparedEq (48000.0);
        Gains all{};
        all.fill (2.0f);
        eq.setBandGains (all, false);
        run (eq, 0, 1024);
        // Same gains, new mode. The output must match a fresh third-octave instance bit for bit.
        eq.setBandGains (all, true);
        auto fresh = preparedEq (48000.0);
        fresh.setBandGains (all, true);
        EXPECT_TRUE (moduletest::buffersEqual (run (eq, 1024, 1024), run (fresh, 1024, 1024)));
    }
}

TEST (MatchEq, ChannelsAndBlockSizes)
{
    Gains g{};
    g[3] = 6.0f;
    g[8] = -4.0f;

    // A one-channel instance leaves a second channel of the block alone.
    auto mono = preparedEq (48000.0, 1);
    // Prepared for one channel but given a two-channel block.
    mono.setBandGains (g, false);
    const auto input = noise (2, 1000);
    auto b = input;
    mono.process (b);
    EXPECT_FALSE (std::equal (b.getReadPointer (0), b.getReadPointer (0) + 1000, input.getReadPointer (0)));
    EXPECT_TRUE (std::equal (b.getReadPointer (1), b.getReadPointer (1) + 1000, input.getReadPointer (1)));

    // Uneven blocks give the same samples as one block.
    auto whole = preparedEq (44100.0);
    auto pieces = preparedEq (44100.0);
    whole.setBandGains (g, true);
    pieces.setBandGains (g, true);
    auto one = input, many = input;
    whole.process (one);
    int start = 0;
    // The lengths 1 + 7 + 300 + 64 + 628 add up to the 1000 samples of the buffer.
    for (const int length : { 1, 7, 300, 64, 628 })
    {
        // This buffer points into many's own memory at offset start, so each piece is processed in
        // place.
        juce::AudioBuffer<float> part (many.getArrayOfWritePointers(), 2, start, length);
        pieces.process (part);
        start += length;
    }
    // Bit-identical output, so filter state carries across blocks of any size, including a single
    // sample.
    EXPECT_TRUE (moduletest::buffersEqual (one, many));
}
