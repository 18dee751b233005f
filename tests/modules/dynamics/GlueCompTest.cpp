#include "modules/dynamics/GlueComp.h"
#include "DynamicsTestUtils.h"
#include "modules/ModuleTestUtils.h"

#include <gtest/gtest.h>

using namespace dyntest;

namespace
{
constexpr double glueRate = 48000.0;

GlueSettings glueOn()
{
    GlueSettings s;
    s.enabled = true;
    return s;
}

void prepareGlue (GlueComp& glue, const GlueSettings& s, int channels = 2)
{
    glue.prepare ({ glueRate, 512, (juce::uint32) channels });
    glue.setSettings (s);
}

void run (GlueComp& glue, juce::AudioBuffer<float>& b, bool learning = false, int blockSize = 512)
{
    moduletest::processInBlocks (b, blockSize, [&] (auto& block) { glue.process (block, learning); });
}

// Side-chain filter off, so a DC level reaches the detector.
GlueSettings unfiltered()
{
    GlueSettings s;
    s.scHpfHz = 0.0f;
    return s;
}

juce::AudioBuffer<float> dc (int numSamples, float value)
{
    juce::AudioBuffer<float> b (1, numSamples);
    juce::FloatVectorOperations::fill (b.getWritePointer (0), value, numSamples);
    return b;
}
} // namespace

TEST (GlueComp, SineSettlesOnTheKneeLaw)
{
    // Threshold -18, ratio 2: a sine of peak 0.5 reads -9.03 dB, 8.97 dB over, so the static
    // law asks for -4.485 dB; a mono block is measured by its own channel count.
    for (int channels : { 2, 1 })
    {
        GlueComp glue;
        prepareGlue (glue, glueOn());
        auto b = sine (channels, 3 * 48000, glueRate, 1000.0, 0.5);
        const auto in = b;
        run (glue, b);

        const int from = b.getNumSamples() - 24000, to = b.getNumSamples();
        for (int c = 0; c < channels; ++c)
            EXPECT_NEAR (peakDb (b, c, from, to) - peakDb (in, c, from, to), -4.5f, 0.1f) << channels << " channels";
        EXPECT_NEAR (glue.getGainReductionDb(), 4.5f, 0.15f) << channels << " channels";
    }
}

TEST (GlueComp, CasesThatCannotReduce)
{
    struct Row
    {
        const char* label;
        float scHpfHz, ratio, hz;
        bool reduces;
    };
    const Row rows[] = {
        { "40 Hz under a 250 Hz side-chain high-pass", 250.0f, 2.0f, 40.0f, false },
        { "40 Hz with the side-chain filter off", 20.5f, 2.0f, 40.0f, true },
        { "ratio 1", 60.0f, 1.0f, 1000.0f, false },
        { "ratio below 1", 60.0f, 0.5f, 1000.0f, false },
    };
    for (const auto& r : rows)
    {
        auto s = glueOn();
        s.scHpfHz = r.scHpfHz;
        s.ratio = r.ratio;
        GlueComp glue;
        prepareGlue (glue, s);
        auto b = sine (2, 48000, glueRate, r.hz, 0.5);
        const auto in = b;
        run (glue, b);

        if (r.reduces)
        {
            EXPECT_GT (glue.getGainReductionDb(), 3.0f) << r.label;
        }
        else
        {
            EXPECT_TRUE (moduletest::buffersEqual (b, in)) << r.label;
            EXPECT_EQ (glue.getGainReductionDb(), 0.0f) << r.label;
        }
    }
}

TEST (GlueComp, MakeupAndMix)
{
    const auto in = movingNoise (2, 48000, glueRate);
    const auto render = [&] (float makeupDb, float mix, float* meter = nullptr)
    {
        auto s = glueOn();
        s.makeupDb = makeupDb;
        s.mix = mix;
        GlueComp glue;
        prepareGlue (glue, s);
        auto b = in;
        run (glue, b);
        if (meter != nullptr)
            *meter = glue.getGainReductionDb();
        return b;
    };

    // Makeup at -100 dB silences the wet path: (1 - mix) times the input.
    auto dryOnly = render (-100.0f, 0.3f);
    auto scaled = in;
    scaled.applyGain (0.7f);
    EXPECT_LT (maxDifference (dryOnly, scaled), 1.0e-6f);

    // Mix 0 leaves the signal alone while the meter still shows the reduction.
    float meter = 0.0f;
    EXPECT_TRUE (moduletest::buffersEqual (render (0.0f, 0.0f, &meter), in));
    EXPECT_GT (meter, 0.3f);

    // Mix outside 0..1 is clamped; makeup lifts the compressed signal.
    EXPECT_TRUE (moduletest::buffersEqual (render (0.0f, 2.0f), render (0.0f, 1.0f)));
    EXPECT_TRUE (moduletest::buffersEqual (render (0.0f, -1.0f), in));
    auto lifted = render (6.0f, 1.0f);
    auto plain = render (0.0f, 1.0f);
    EXPECT_NEAR (lifted.getRMSLevel (0, 0, 48000) / plain.getRMSLevel (0, 0, 48000), std::pow (10.0f, 0.3f), 1.0e-4f);
}

TEST (GlueComp, SettingsOutsideTheirRangeActAsTheNearestValidOne)
{
    struct Row
    {
        const char* label;
        GlueSettings a, b;
    };
    auto attack0 = glueOn(), attackFloor = glueOn(), release0 = glueOn(), releaseFloor = glueOn();
    attack0.attackMs = 0.0f;
    attackFloor.attackMs = 0.05f;
    release0.releaseMs = 0.0f;
    release0.autoRelease = releaseFloor.autoRelease = false;
    releaseFloor.releaseMs = 0.05f;
    auto high = glueOn(), highEdge = glueOn();
    high.scHpfHz = 5000.0f;
    highEdge.scHpfHz = 1000.0f;
    const Row rows[] = { { "attack 0 as 0.05 ms", attack0, attackFloor },
                         { "release 0 as 0.05 ms", release0, releaseFloor },
                         { "side-chain above 1000 Hz as 1000 Hz", high, highEdge } };

    const auto in = movingNoise (2, 24000, glueRate);
    for (const auto& r : rows)
    {
        GlueComp first, second;
        prepareGlue (first, r.a);
        prepareGlue (second, r.b);
        auto x = in, y = in;
        run (first, x);
        run (second, y);
        EXPECT_TRUE (moduletest::buffersEqual (x, y)) << r.label;
    }

    // Below 20.5 Hz the filter is not run at all; its design is still clamped to 10 Hz.
    EXPECT_EQ (glueHighPassCoefficients (glueRate, 2.0f), glueHighPassCoefficients (glueRate, 10.0f));
}

TEST (GlueComp, AutoReleaseLetsPeaksGoFastAndHoldsSustainedReduction)
{
    // 20 ms and 2 s of a loud sine, then silence: 200 ms later a short peak has let go (60 ms
    // release) while sustained compression still holds (1200 ms release).
    struct Row
    {
        const char* label;
        int loudSamples;
        float lo, hi;
    };
    const Row rows[] = { { "short peak", 960, 0.0f, 0.5f }, { "sustained", 96000, 5.0f, 7.5f } };
    for (const auto& r : rows)
    {
        GlueComp glue;
        prepareGlue (glue, glueOn());
        auto b = sine (2, r.loudSamples + 9600 + 48, glueRate, 1000.0, 1.0);
        b.clear (r.loudSamples, b.getNumSamples() - r.loudSamples);
        juce::AudioBuffer<float> head (b.getArrayOfWritePointers(), 2, 0, b.getNumSamples() - 48);
        juce::AudioBuffer<float> last (b.getArrayOfWritePointers(), 2, b.getNumSamples() - 48, 48);
        run (glue, head);
        glue.process (last, false);
        EXPECT_GE (glue.getGainReductionDb(), r.lo) << r.label;
        EXPECT_LE (glue.getGainReductionDb(), r.hi) << r.label;
    }
}

TEST (GlueComp, LearningRecordsOneLevelPer32SamplesAndLeavesTheAudio)
{
    GlueComp glue;
    prepareGlue (glue, unfiltered(), 1);
    auto b = dc (32 * 300 + 5, 0.5f);
    const auto in = b;
    run (glue, b, true, 7); // blocks that do not divide 32

    EXPECT_TRUE (moduletest::buffersEqual (b, in)) << "GLUE is off: learning only listens";
    EXPECT_EQ (glue.getGainReductionDb(), 0.0f);
    ASSERT_EQ (glue.getLearnHistoryLength(), 300);
    EXPECT_NEAR (glue.getLearnHistoryEntry (299), -6.02f, 0.01f) << "mean-square level of a DC of 0.5";
    EXPECT_LT (glue.getLearnHistoryEntry (0), glue.getLearnHistoryEntry (1)) << "the 3 ms detector rises";

    // A full history keeps its first 35 s and drops the rest.
    const int capacity = glue.getLearnHistoryCapacity();
    auto longer = dc (32 * capacity, 0.1f);
    run (glue, longer, true);
    EXPECT_EQ (glue.getLearnHistoryLength(), capacity);
    EXPECT_NEAR (glue.getLearnHistoryEntry (299), -6.02f, 0.01f);

    // Not learning records nothing; the LEARN start empties it.
    glue.clearLearnHistory();
    auto more = dc (3200, 0.5f);
    run (glue, more, false);
    EXPECT_EQ (glue.getLearnHistoryLength(), 0);
}

TEST (GlueComp, LearnThresholdNeedsTwoHundredLoudLevels)
{
    GlueComp glue;
    prepareGlue (glue, unfiltered(), 1);
    const GlueSettings simulation;

    // 199 quiet and 199 loud entries: not enough music.
    auto quiet = dc (32 * 199, 0.0f);
    run (glue, quiet, true);
    auto loud = dc (32 * 199, 0.3f);
    run (glue, loud, true);
    float threshold = 123.0f;
    EXPECT_FALSE (glue.learnThreshold (3.0f, simulation, threshold));
    EXPECT_EQ (threshold, 123.0f);

    auto one = dc (32, 0.3f);
    run (glue, one, true);
    EXPECT_TRUE (glue.learnThreshold (3.0f, simulation, threshold));
    EXPECT_LT (threshold, 0.0f);
    EXPECT_FALSE (glue.learnThreshold (std::nanf (""), simulation, threshold));
}

TEST (GlueComp, LearnThresholdFindsTheTargetReduction)
{
    struct Row
    {
        const char* label;
        bool noise;
        bool autoRelease;
        float targetDb;
    };
    const Row rows[] = { { "steady level, auto release", false, true, 4.0f },
                         { "moving music, auto release", true, true, 3.0f },
                         { "moving music, fixed release", true, false, 6.0f } };
    for (const auto& r : rows)
    {
        GlueComp glue;
        prepareGlue (glue, unfiltered());
        // A steady level 10 dB below full scale, or noise whose level keeps moving.
        auto b = r.noise ? movingNoise (2, 10 * 48000, glueRate) : dc (10 * 48000, std::pow (10.0f, -0.5f));
        run (glue, b, true);

        GlueSettings simulation;
        simulation.autoRelease = r.autoRelease;
        float threshold = 0.0f;
        ASSERT_TRUE (glue.learnThreshold (r.targetDb, simulation, threshold)) << r.label;
        EXPECT_NEAR (glue.simulatedGainReductionDb (threshold, simulation), r.targetDb, 0.01f) << r.label;
        if (!r.noise)
        {
            EXPECT_NEAR (threshold, -18.0f, 0.2f) << "static law: 8 dB over at ratio 2 gives 4 dB";
        }

        // The bounds: a target the 0 dB threshold already reaches, and one beyond -60 dB.
        EXPECT_TRUE (glue.learnThreshold (0.0f, simulation, threshold));
        EXPECT_EQ (threshold, 0.0f) << r.label;
        EXPECT_TRUE (glue.learnThreshold (40.0f, simulation, threshold));
        EXPECT_EQ (threshold, -60.0f) << r.label;
    }
}

// The side-chain high-pass runs both channels of a stereo block together. It gives what the
// channel-by-channel filter gives: a stereo block with the same signal twice gives, in each
// channel, exactly the mono output; and a stereo signal in blocks of several lengths gives
// exactly what it gives in one block, so the filter carries each channel's state over.
TEST (GlueComp, StereoSidechainMatchesTheChannelByChannelFilter)
{
    auto settings = glueOn();
    settings.thresholdDb = -30.0f;
    settings.scHpfHz = 120.0f;
    const auto noise = movingNoise (2, 40000, glueRate, 0.7f);
    const int length = noise.getNumSamples();

    const auto render = [&] (juce::AudioBuffer<float> audio, std::initializer_list<int> blocks)
    {
        GlueComp glue;
        prepareGlue (glue, settings, audio.getNumChannels());
        int start = 0;
        while (start < length)
            for (const int block : blocks)
            {
                const int count = std::min (block, length - start);
                juce::AudioBuffer<float> piece (audio.getArrayOfWritePointers(), audio.getNumChannels(), start, count);
                glue.process (piece, false);
                start += count;
            }
        return audio;
    };

    juce::AudioBuffer<float> mono (1, length), twin (2, length);
    mono.copyFrom (0, 0, noise, 0, 0, length);
    for (int ch = 0; ch < 2; ++ch)
        twin.copyFrom (ch, 0, noise, 0, 0, length);

    const std::initializer_list<int> pieces = { 512, 1, 333, 4096, 77 };
    const auto monoOut = render (mono, pieces), twinOut = render (twin, pieces), stereoOut = render (noise, pieces),
               wholeOut = render (noise, { length });
    float deepest = 1.0f;
    for (int i = 0; i < length; ++i)
    {
        ASSERT_EQ (twinOut.getSample (0, i), monoOut.getSample (0, i)) << i;
        ASSERT_EQ (twinOut.getSample (1, i), monoOut.getSample (0, i)) << i;
        ASSERT_EQ (stereoOut.getSample (0, i), wholeOut.getSample (0, i)) << i;
        ASSERT_EQ (stereoOut.getSample (1, i), wholeOut.getSample (1, i)) << i;
        if (std::abs (noise.getSample (0, i)) > 0.1f)
            deepest = std::min (deepest, stereoOut.getSample (0, i) / noise.getSample (0, i));
    }
    EXPECT_LT (deepest, 0.9f); // it compressed
}
