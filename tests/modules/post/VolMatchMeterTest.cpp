#include "modules/post/VolMatchMeter.h"
#include "support/Signals.h"

#include <ebur128.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

namespace
{
// Steady test signals, one generator per channel.
using Generator = std::function<float (int channel, int sampleIndex)>;

Generator sineGenerator (double fs, double hz, float amplitude)
{
    // The right channel is quieter and out of phase a little, so the channels differ.
    return [=] (int channel, int i)
    {
        return (float) ((channel == 0 ? amplitude : 0.7f * amplitude)
                        * std::sin (juce::MathConstants<double>::twoPi * hz * i / fs + channel * 0.4));
    };
}

// Pink noise from seeded white noise, one independent stream per channel.
Generator pinkNoise (float amplitude)
{
    struct State
    {
        juce::Random random;
        signals::PinkFilter filter;
    };
    auto states = std::make_shared<std::array<State, 2>>();
    (*states)[0].random.setSeed (11);
    (*states)[1].random.setSeed (23);
    return [=] (int channel, int)
    {
        auto& s = (*states)[(size_t) channel];
        const double pink = s.filter.next (s.random.nextDouble() * 2.0 - 1.0);
        return (float) (amplitude * pink * 0.11);
    };
}

juce::AudioBuffer<float> renderGenerator (const Generator& g, int channels, int start, int samples)
{
    juce::AudioBuffer<float> b (channels, samples);
    for (int i = 0; i < samples; ++i)
        for (int c = 0; c < channels; ++c)
            b.setSample (c, i, g (c, start + i));
    return b;
}

struct Ebur128
{
    ebur128_state* state;
    Ebur128 (int channels, double fs)
        : state (ebur128_init ((unsigned) channels, (unsigned long) fs, EBUR128_MODE_I))
    {
    }
    ~Ebur128() { ebur128_destroy (&state); }

    void add (const juce::AudioBuffer<float>& b)
    {
        std::vector<float> interleaved ((size_t) (b.getNumSamples() * b.getNumChannels()));
        for (int i = 0; i < b.getNumSamples(); ++i)
            for (int c = 0; c < b.getNumChannels(); ++c)
                interleaved[(size_t) (i * b.getNumChannels() + c)] = b.getSample (c, i);
        ebur128_add_frames_float (state, interleaved.data(), (size_t) b.getNumSamples());
    }

    double integrated() const
    {
        double l = 0.0;
        ebur128_loudness_global (state, &l);
        return l;
    }
};

// The block loop's two calls around a stand-in for everything between them (a fixed gain).
struct MatchRun
{
    VolMatchMeter meter;
    double fs = 48000.0;
    int blockSize = 480;
    int position = 0;
    Generator input;

    MatchRun (double rate, Generator g)
        : fs (rate)
        , input (std::move (g))
    {
        meter.prepare (fs, blockSize);
    }

    // Runs up to the given time; returns the gain after every block.
    std::vector<float> runUntil (double seconds, float chainGain, bool volMatchOn = true, bool bypassed = false)
    {
        std::vector<float> gains;
        while (position + blockSize <= (int) std::lround (seconds * fs))
        {
            auto b = renderGenerator (input, 2, position, blockSize);
            meter.measureInput (b);
            b.applyGain (chainGain);
            meter.processOutput (b, volMatchOn, bypassed);
            gains.push_back (meter.getGain());
            position += blockSize;
        }
        return gains;
    }
};
} // namespace

TEST (VolMatchMeter, PrepareAndReset)
{
    VolMatchMeter m;
    EXPECT_EQ (m.getSampleRate(), 48000.0);
    EXPECT_EQ (m.getGain(), 1.0f);
    EXPECT_EQ (m.getKWeighting().shelf.b0, 1.0);

    m.prepare (96000.0, 256);
    EXPECT_EQ (m.getSampleRate(), 96000.0);
    EXPECT_GE (m.getGateFlagCapacity(), 512u);
    EXPECT_GT (m.getKWeighting().shelf.b0, 1.0);
    EXPECT_EQ (m.getCorrectionDb(), 0.0f);
    EXPECT_FALSE (m.isGateOpen());

    m.prepare (48000.0, 0);
    EXPECT_GE (m.getGateFlagCapacity(), 2u);
}

// On steady signals the settled gated input loudness is the integrated loudness of the field's
// reference meter; a mono sample counts on both sides (+3.01 dB against one channel).
TEST (VolMatchMeter, InputLoudnessMatchesTheReferenceMeter)
{
    struct Case
    {
        const char* label;
        double fs;
        std::function<Generator (double fs)> signal;
        int channels;
        double offsetDb, toleranceLu;
    };
    const auto sineAt = [] (double hz, float amplitude)
    { return [=] (double fs) { return sineGenerator (fs, hz, amplitude); }; };
    const auto pinkAt = [] (float amplitude) { return [=] (double) { return pinkNoise (amplitude); }; };

    std::vector<Case> cases;
    for (double fs : { 44100.0, 48000.0 })
    {
        cases.push_back ({ "sine 100 Hz -6 dBFS", fs, sineAt (100.0, 0.5f), 2, 0.0, 0.1 });
        cases.push_back ({ "sine 1 kHz -6 dBFS", fs, sineAt (1000.0, 0.5f), 2, 0.0, 0.1 });
        cases.push_back ({ "sine 1 kHz -30 dBFS", fs, sineAt (1000.0, 0.0316f), 2, 0.0, 0.1 });
        cases.push_back ({ "sine 10 kHz -20 dBFS", fs, sineAt (10000.0, 0.1f), 2, 0.0, 0.1 });
        cases.push_back ({ "sine 100 Hz -40 dBFS", fs, sineAt (100.0, 0.01f), 2, 0.0, 0.1 });
        cases.push_back ({ "pink noise loud", fs, pinkAt (1.0f), 2, 0.0, 0.3 });
        cases.push_back ({ "pink noise quiet", fs, pinkAt (0.03f), 2, 0.0, 0.3 });
        cases.push_back ({ "mono sine 1 kHz", fs, sineAt (1000.0, 0.3f), 1, 3.0103, 0.1 });
    }

    for (const auto& c : cases)
    {
        VolMatchMeter meter;
        meter.prepare (c.fs, 1024);
        Ebur128 reference (c.channels, c.fs);
        const auto generator = c.signal (c.fs);

        const int total = (int) c.fs * 12;
        for (int start = 0; start < total; start += 1024)
        {
            auto b = renderGenerator (generator, c.channels, start, std::min (1024, total - start));
            reference.add (b);
            meter.measureInput (b);
            meter.processOutput (b, false, false); // the meter's clock runs on the output side
        }

        EXPECT_NEAR (meter.getInputLoudness(), reference.integrated() + c.offsetDb, c.toleranceLu)
            << c.label << " at " << c.fs;
    }
}

TEST (VolMatchMeter, LouderOutputIsTurnedDownAfterTheGateHasBeenOpenLongEnough)
{
    const float threeDb = juce::Decibels::decibelsToGain (3.0f);
    MatchRun run (48000.0, sineGenerator (48000.0, 1000.0, 0.2f));

    // Nothing passes the gate in the first half second.
    run.runUntil (0.5, threeDb);
    EXPECT_FALSE (run.meter.isGateOpen());
    run.runUntil (0.6, threeDb);
    ASSERT_TRUE (run.meter.isGateOpen());
    EXPECT_NEAR (run.meter.getGateOpenTime(), 0.5, 2.0 / 48000.0);

    // No correction until 3.5 s after the gate opened.
    for (float g : run.runUntil (run.meter.getGateOpenTime() + 3.5, threeDb))
        ASSERT_EQ (g, 1.0f);
    EXPECT_EQ (run.meter.getCorrectionDb(), 0.0f);

    // From then on the output is down by the 3 dB it was louder (after the 50 ms smoothing).
    run.runUntil (run.meter.getGateOpenTime() + 3.5 + 0.3, threeDb);
    EXPECT_NEAR (run.meter.getCorrectionDb(), -3.0f, 0.1f);
    EXPECT_NEAR (juce::Decibels::gainToDecibels (run.meter.getGain()), -3.0f, 0.1f);

    run.runUntil (25.0, threeDb);
    EXPECT_NEAR (run.meter.getCorrectionDb(), -3.0f, 0.1f);
    EXPECT_NEAR (juce::Decibels::gainToDecibels (run.meter.getGain()), -3.0f, 0.1f);

    // Switched off, the gain returns to unity within the 50 ms smoothing while measuring goes on.
    run.runUntil (25.5, threeDb, false);
    EXPECT_NEAR (run.meter.getGain(), 1.0f, 1e-4f);
    EXPECT_NEAR (run.meter.getCorrectionDb(), -3.0f, 0.1f);

    // A bypassed block: unity at once, the block untouched, only the clock moves.
    run.runUntil (26.0, threeDb);
    ASSERT_LT (run.meter.getGain(), 0.9f);
    const double before = run.meter.getElapsedSeconds();
    auto block = renderGenerator (run.input, 2, run.position, 480);
    const juce::AudioBuffer<float> dry (block);
    run.meter.measureInput (block);
    run.meter.processOutput (block, true, true);
    EXPECT_EQ (run.meter.getGain(), 1.0f);
    EXPECT_DOUBLE_EQ (run.meter.getElapsedSeconds(), before + 480.0 / 48000.0);
    for (int i = 0; i < 480; ++i)
        ASSERT_EQ (block.getSample (0, i), dry.getSample (0, i));
}

TEST (VolMatchMeter, NeverTurnsUp)
{
    struct Case
    {
        const char* label;
        float amplitude, chainGain;
    };
    const Case cases[] = {
        { "quieter output", 0.2f, 0.5f },
        { "input below -70", juce::Decibels::decibelsToGain (-76.0f), 2.0f },
    };
    for (const auto& c : cases)
    {
        MatchRun run (48000.0, sineGenerator (48000.0, 1000.0, c.amplitude));
        for (float g : run.runUntil (10.0, c.chainGain))
            ASSERT_EQ (g, 1.0f) << c.label;
        EXPECT_EQ (run.meter.getCorrectionDb(), 0.0f) << c.label;
    }

    MatchRun quiet (48000.0, sineGenerator (48000.0, 1000.0, juce::Decibels::decibelsToGain (-76.0f)));
    quiet.runUntil (5.0, 2.0f);
    EXPECT_FALSE (quiet.meter.isGateOpen());
}

TEST (VolMatchMeter, GateFlagsNeverGrowAndBadSamplesDoNotStick)
{
    VolMatchMeter m;
    m.prepare (48000.0, 0);
    const size_t capacity = m.getGateFlagCapacity();
    EXPECT_GE (capacity, (size_t) VolMatchMeter::minimumGateFlagCapacity);

    // Far past the prepared size: measured, marked as far as the flags reach, nothing grows.
    const auto input = sineGenerator (48000.0, 1000.0, 0.3f);
    auto longBlock = renderGenerator (input, 2, 0, 60000);
    m.measureInput (longBlock);
    EXPECT_EQ (m.getGateFlagCapacity(), capacity);
    EXPECT_EQ (m.getGateFlagCount(), (int) capacity);
    EXPECT_TRUE (m.isGateOpen());
    m.processOutput (longBlock, true, false);
    EXPECT_EQ (m.getGateFlagCapacity(), capacity);

    // Empty blocks change nothing.
    const double elapsed = m.getElapsedSeconds();
    m.measureInput (nullptr, 2, 0);
    m.processOutput (nullptr, 2, 0, true, false);
    EXPECT_EQ (m.getElapsedSeconds(), elapsed);

    // A NaN or infinite sample neither poisons the loudness nor the gain.
    for (float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
    {
        MatchRun run (48000.0, sineGenerator (48000.0, 1000.0, 0.2f));
        run.runUntil (1.0, 1.0f);
        auto b = renderGenerator (run.input, 2, run.position, 480);
        b.setSample (0, 7, bad);
        run.meter.measureInput (b);
        run.meter.processOutput (b, true, false);
        run.position += 480;
        run.runUntil (8.0, 2.0f);
        EXPECT_TRUE (std::isfinite (run.meter.getInputLoudness())) << bad;
        EXPECT_TRUE (std::isfinite (run.meter.getGain())) << bad;
        EXPECT_LT (run.meter.getCorrectionDb(), -4.0f) << bad;
    }
}

// A held input, measured with the output, gives the figures of the input measured at once, bit
// for bit: stereo and mono, blocks from 1 sample to past the copy's size, bypassed blocks, the
// switch moved, and a bad sample in the input or in the output.
TEST (VolMatchMeter, HeldInputGivesTheFiguresOfTheInputMeasuredAtOnce)
{
    struct Block
    {
        int samples, channels;
        float chainGain;
        bool volMatchOn = true, bypassed = false;
        float badInput = 0.0f, badOutput = 0.0f; // written at sample 0 when not 0
    };
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    std::vector<Block> blocks;
    for (int k = 0; k < 1400; ++k) // about 13 s: the gate opens inside a block, a correction follows
        blocks.push_back ({ 1 + (k * 37) % 700, k % 97 == 5 ? 1 : 2, 1.0f + (float) (k % 5) * 0.3f });
    blocks[300].bypassed = blocks[301].bypassed = true;
    blocks[500].badInput = nan;
    blocks[700].badOutput = inf;
    blocks[701].badInput = -inf;
    blocks[701].badOutput = nan;
    blocks[900].samples = 9000; // wider than the copy: measured at once
    for (int k = 1000; k < 1050; ++k)
        blocks[(size_t) k].volMatchOn = false;

    VolMatchMeter atOnce, held;
    atOnce.prepare (48000.0, 512);
    held.prepare (48000.0, 512);
    const auto input = pinkNoise (0.5f);
    int position = 0;
    for (size_t k = 0; k < blocks.size(); ++k)
    {
        const auto& b = blocks[k];
        auto in = renderGenerator (input, b.channels, position, b.samples);
        position += b.samples;
        if (b.badInput != 0.0f)
            in.setSample (0, 0, b.badInput);
        auto out = in;
        out.applyGain (b.chainGain);
        if (b.badOutput != 0.0f)
            out.setSample (0, 0, b.badOutput);
        auto heldOut = out;

        atOnce.measureInput (in);
        atOnce.processOutput (out, b.volMatchOn, b.bypassed);
        held.holdInput (in);
        held.processOutput (heldOut, b.volMatchOn, b.bypassed);

        ASSERT_EQ (held.getGateFlagCount(), atOnce.getGateFlagCount()) << k;
        for (int i = 0; i < atOnce.getGateFlagCount(); ++i)
            ASSERT_EQ (held.getGateFlags()[i], atOnce.getGateFlags()[i]) << k << " " << i;
        for (int c = 0; c < b.channels; ++c)
            for (int i = 0; i < b.samples; ++i)
            {
                const float x = out.getSample (c, i), y = heldOut.getSample (c, i);
                ASSERT_TRUE (std::memcmp (&x, &y, sizeof x) == 0) << k << " " << c << " " << i;
            }
        ASSERT_EQ (held.getInputLoudness(), atOnce.getInputLoudness()) << k;
        ASSERT_EQ (held.getOutputLoudness(), atOnce.getOutputLoudness()) << k;
        ASSERT_EQ (held.getGain(), atOnce.getGain()) << k;
        ASSERT_EQ (held.getCorrectionDb(), atOnce.getCorrectionDb()) << k;
        ASSERT_EQ (held.getGateOpenTime(), atOnce.getGateOpenTime()) << k;
    }
    EXPECT_TRUE (held.isGateOpen());
    EXPECT_LT (held.getCorrectionDb(), -1.0f); // the comparison ran through a correction
    EXPECT_TRUE (std::isfinite (held.getInputLoudness()));
}
