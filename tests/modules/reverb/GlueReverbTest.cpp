/*
 * Checks GlueReverb's behaviour at 48 kHz: a disabled or near-silent reverb leaves blocks
 * bit-identical, comb delays and loop gains follow size and decay, and the measured 500 Hz
 * reverberation time tracks 1.3 × decay. It also checks that width scales only the wet side, that
 * tiny sweep amounts change nothing, and that only low cut and damping redesign filters. Splitting
 * a block differently must not change a sample or allocate, and non-finite input must not persist.
 * Most checks isolate the wet signal with wetOf, and octaveRt60 turns an impulse's wet part into a
 * decay time.
 */
#include "modules/reverb/GlueReverb.h"
#include "modules/ModuleTestUtils.h"
#include "support/AllocationProbe.h"
#include "support/StreamRender.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace moduletest;
using testing_support::makeNoise;

namespace
{
// The expected comb delays and loop gains below are worked out at this rate, so changing it breaks
// those tables.
constexpr double glueReverbRate = 48000.0;

// Defaults with only the switch on, so each test changes just the setting it measures.
GlueReverbSettings enabledVerb()
{
    GlueReverbSettings s;
    s.enabled = true;
    return s;
}

// The wet part alone: the output minus the untouched dry input.
juce::AudioBuffer<float> wetOf (const GlueReverbSettings& s, const juce::AudioBuffer<float>& input, int blockSize = 512)
{
    // A fresh reverb per call keeps state from leaking between renders that are compared.
    GlueReverb verb;
    verb.prepare ({ glueReverbRate, (juce::uint32) blockSize, (juce::uint32) input.getNumChannels() });
    verb.setSettings (s);
    auto out = input;
    processInBlocks (out, blockSize, [&] (auto& b) { verb.process (b); });
    // Adding the input back at gain -1 leaves only what the reverb added; this is exact only
    // because the dry path passes unchanged, as the first test checks.
    for (int c = 0; c < out.getNumChannels(); ++c)
        out.addFrom (c, 0, input, c, 0, input.getNumSamples(), -1.0f);
    return out;
}

// Reverberation time of the 500 Hz octave: Schroeder integration of the band-passed impulse
// response, the slope between -5 and -25 dB extended to 60 dB.
double octaveRt60 (const float* response, int length)
{
    // The corners 354 and 707 Hz are 500 Hz divided and multiplied by √2, the edges of the 500 Hz
    // octave.
    juce::dsp::IIR::Filter<float> low, high;
    low.coefficients = juce::dsp::IIR::Coefficients<float>::makeLowPass (glueReverbRate, 707.0f);
    high.coefficients = juce::dsp::IIR::Coefficients<float>::makeHighPass (glueReverbRate, 354.0f);
    // Each filter runs twice in series for a steeper band; the twins share the first filters'
    // coefficients.
    juce::dsp::IIR::Filter<float> low2 (low.coefficients), high2 (high.coefficients);
    std::vector<double> energy ((size_t) length);
    for (int i = 0; i < length; ++i)
    {
        const double v =
            low2.processSample (low.processSample (high2.processSample (high.processSample (response[i]))));
        energy[(size_t) i] = v * v;
    }
    // Summing from the end makes energy[i] the energy still to come from sample i, so the curve
    // only falls and energy[0] is the total.
    for (int i = length - 2; i >= 0; --i)
        energy[(size_t) i] += energy[(size_t) i + 1];

    const double total = energy[0];
    // Returns the first time the remaining energy is db below the total, or the full length in
    // seconds if it never gets there.
    const auto timeAt = [&] (double db)
    {
        for (int i = 0; i < length; ++i)
            if (10.0 * std::log10 (energy[(size_t) i] / total) <= db)
                return i / glueReverbRate;
        return length / glueReverbRate;
    };
    // The 20 dB span times 3 gives 60 dB: with -5 dB at 0.10 s and -25 dB at 0.273 s the result is
    // 0.52 s, the target for decay 0.4.
    return 3.0 * (timeAt (-25.0) - timeAt (-5.0));
}
} // namespace

TEST (GlueReverb, DisabledLeavesTheBlockAndTheSweepAlone)
{
    GlueReverb verb;
    verb.prepare ({ glueReverbRate, 512, 2 });
    auto s = enabledVerb();
    s.enabled = false;
    // A sweep amount is set while disabled so the song-position check proves the sweep does not
    // advance.
    s.flangerAmount = 50.0f;
    verb.setSettings (s);

    auto buffer = makeNoise (2, 2048, 0.5f);
    const auto reference = buffer;
    processInBlocks (buffer, 512, [&] (auto& b) { verb.process (b); });
    EXPECT_TRUE (buffersEqual (buffer, reference));
    EXPECT_EQ (verb.getSweep().getSongPosition(), 0.0) << "the sweep ran";

    // A wet level at -100 dB or below adds nothing: the dry path is never touched.
    s.enabled = true;
    // Exactly -100 dB is the edge case: the check requires it to count as silent.
    s.mixDb = -100.0f;
    verb.setSettings (s);
    processInBlocks (buffer, 512, [&] (auto& b) { verb.process (b); });
    EXPECT_TRUE (buffersEqual (buffer, reference));
}

TEST (GlueReverb, CombDelaysFollowSizeAndLoopGainsTheDecay)
{
    struct Row
    {
        float size;
        int firstComb;
    };
    // Sizes outside 0.5..2 are clamped.
    const Row rows[] = { { 0.3f, 712 }, { 0.5f, 712 }, { 1.0f, 1425 }, { 2.0f, 2851 }, { 3.0f, 2851 } };
    for (const auto& row : rows)
    {
        GlueReverb verb;
        verb.prepare ({ glueReverbRate, 64, 2 });
        auto s = enabledVerb();
        s.size = row.size;
        s.decay = 0.4f;
        verb.setSettings (s);
        juce::AudioBuffer<float> block (2, 64);
        block.clear();
        verb.process (block);

        EXPECT_EQ (verb.getCombDelay (0), row.firstComb) << "size " << row.size;
        // The loop falls by 60 dB in 1.3 × decay seconds.
        EXPECT_NEAR (verb.getCombGain (0), std::pow (10.0, -3.0 * row.firstComb / glueReverbRate / (1.3 * 0.4)), 1e-6);
        if (row.size == 1.0f)
        {
            EXPECT_NEAR (verb.getCombGain (0), 0.674f, 0.0005f);
        }
    }
}

TEST (GlueReverb, OctaveReverbTimeIs1Point3TimesTheDecayWhateverTheSize)
{
    // 2.4 s holds the whole tail for decay 1.0, whose target RT60 is 1.3 s.
    const int length = (int) (2.4 * glueReverbRate);
    auto impulse = impulseBuffer (1, length, 0);
    for (float decay : { 0.4f, 1.0f })
        for (float size : { 0.5f, 1.0f, 2.0f })
        {
            auto s = enabledVerb();
            s.decay = decay;
            s.size = size;
            const auto wet = wetOf (s, impulse);
            // The tolerance is 10 % of the target time.
            EXPECT_NEAR (octaveRt60 (wet.getReadPointer (0), length), 1.3 * decay, 0.13 * decay)
                << "decay " << decay << ", size " << size;
        }
}

TEST (GlueReverb, WidthScalesTheWetSideAndMonoAddsTheMid)
{
    const auto input = makeNoise (2, 4096, 0.4f);
    const auto wetAtWidth = [&] (float width)
    {
        auto s = enabledVerb();
        s.width = width;
        return wetOf (s, input);
    };
    // Side is half the channel difference and mid half the sum; width 0 must leave only the mid of
    // width 1, and width 1.5 must scale the side by 1.5.
    const auto normal = wetAtWidth (1.0f), none = wetAtWidth (0.0f), wide = wetAtWidth (1.5f);
    float loudestSide = 0.0f;
    for (int i = 0; i < input.getNumSamples(); ++i)
    {
        const float side = 0.5f * (normal.getSample (0, i) - normal.getSample (1, i));
        const float mid = 0.5f * (normal.getSample (0, i) + normal.getSample (1, i));
        loudestSide = std::max (loudestSide, std::abs (side));
        ASSERT_NEAR (none.getSample (0, i), none.getSample (1, i), 1e-6f) << "width 0 is mono, sample " << i;
        ASSERT_NEAR (none.getSample (0, i), mid, 1e-6f);
        ASSERT_NEAR (0.5f * (wide.getSample (0, i) - wide.getSample (1, i)), 1.5f * side, 1e-6f) << "sample " << i;
    }
    // Without this, the width checks would pass trivially on a wet with no side.
    EXPECT_GT (loudestSide, 1e-3f) << "the stereo wet has a side at all";

    // A mono block feeds both sides from its one channel and adds the mid of the wet.
    juce::AudioBuffer<float> monoInput (1, 4096), twinInput (2, 4096);
    monoInput.copyFrom (0, 0, input, 0, 0, 4096);
    twinInput.copyFrom (0, 0, input, 0, 0, 4096);
    twinInput.copyFrom (1, 0, input, 0, 0, 4096);
    // Feeding one channel into both sides makes the mono wet equal to the mean of the wet from two
    // identical channels.
    const auto mono = wetOf (enabledVerb(), monoInput);
    const auto twin = wetOf (enabledVerb(), twinInput);
    for (int i = 0; i < 4096; ++i)
        ASSERT_NEAR (mono.getSample (0, i), 0.5f * (twin.getSample (0, i) + twin.getSample (1, i)), 1e-6f) << i;
}

TEST (GlueReverb, SmallSweepAmountsKeepTheSweepOff)
{
    const auto input = makeNoise (2, 8192, 0.4f);
    const auto withAmounts = [&] (float flanger, float phaser)
    {
        auto s = enabledVerb();
        s.flangerAmount = flanger;
        s.phaserAmount = phaser;
        return wetOf (s, input);
    };
    const auto plain = withAmounts (0.0f, 0.0f);
    // 0.05 is still off; the threshold is exclusive.
    EXPECT_TRUE (buffersEqual (withAmounts (0.05f, 0.05f), plain));
    EXPECT_FALSE (buffersEqual (withAmounts (0.06f, 0.0f), plain)) << "flanger above 0.05";
    EXPECT_FALSE (buffersEqual (withAmounts (0.0f, 0.06f), plain)) << "phaser above 0.05";
}

TEST (GlueReverb, OnlyLowCutAndDampingRedesignTheFilters)
{
    GlueReverb verb;
    verb.prepare ({ glueReverbRate, 64, 2 });
    juce::AudioBuffer<float> block (2, 64);
    block.clear();
    auto s = enabledVerb();

    struct Step
    {
        const char* change;
        std::function<void (GlueReverbSettings&)> apply;
        // The running total of filter designs after the step, not the count for that step alone.
        int designs;
    };
    const Step steps[] = {
        { "first block", [] (auto&) {}, 1 },
        { "mix", [] (auto& v) { v.mixDb = -12.0f; }, 1 },
        { "size", [] (auto& v) { v.size = 1.7f; }, 1 },
        { "decay", [] (auto& v) { v.decay = 1.2f; }, 1 },
        { "width", [] (auto& v) { v.width = 0.3f; }, 1 },
        { "sweep", [] (auto& v) { v.flangerAmount = 40.0f; }, 1 },
        { "low cut", [] (auto& v) { v.lowCutHz = 400.0f; }, 2 },
        { "damping", [] (auto& v) { v.dampHz = 9000.0f; }, 3 },
        { "nothing", [] (auto&) {}, 3 },
    };
    for (const auto& step : steps)
    {
        step.apply (s);
        verb.setSettings (s);
        verb.process (block);
        EXPECT_EQ (verb.getFilterDesignCount(), step.designs) << step.change;
    }
}

TEST (GlueReverb, LongBlocksRunInPiecesWithoutAllocating)
{
    auto s = enabledVerb();
    s.flangerAmount = 30.0f;
    const auto input = makeNoise (2, 1600, 0.4f);

    GlueReverb verb;
    verb.prepare ({ glueReverbRate, 64, 2 });
    verb.setSettings (s);
    auto whole = input;
    {
        // Counts allocations only inside this scope; 1600 samples is far past the prepared 64, so
        // the reverb must cut the block internally without allocating.
        allocationprobe::ScopedCount allocations;
        verb.process (whole);
        EXPECT_EQ (allocations.count(), 0);
    }
    // The single call must match a second instance fed the same input in 64-sample pieces.
    EXPECT_TRUE (buffersEqual (whole,
                               [&]
                               {
                                   auto pieces = input;
                                   GlueReverb other;
                                   other.prepare ({ glueReverbRate, 64, 2 });
                                   other.setSettings (s);
                                   processInBlocks (pieces, 64, [&] (auto& b) { other.process (b); });
                                   return pieces;
                               }()));
}

TEST (GlueReverb, NonFiniteInputDoesNotStick)
{
    GlueReverb verb;
    verb.prepare ({ glueReverbRate, 512, 2 });
    verb.setSettings (enabledVerb());
    auto hostile = makeNoise (2, 512, 0.5f);
    hostile.setSample (0, 10, std::numeric_limits<float>::quiet_NaN());
    // A huge but finite value that would overflow if it kept circulating in the feedback loop.
    hostile.setSample (1, 20, 1.0e30f);
    verb.process (hostile);

    auto later = makeNoise (2, 512, 0.5f, 9);
    // later is processed in place three times, so the last pass reverbs already reverbed audio
    // before finiteness is checked.
    for (int block = 0; block < 3; ++block)
        verb.process (later);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 512; ++i)
            ASSERT_TRUE (std::isfinite (later.getSample (c, i)));
}

// The loop's lines run side by side and the input filters both channels at once, with state
// carried from block to block: half a second of noise (the loop fed back many times) comes out
// the same to the last bit in blocks of mixed lengths as in one call, stereo and mono.
TEST (GlueReverb, BlockLengthsDoNotChangeASample)
{
    auto s = enabledVerb();
    s.decay = 2.0f;
    for (const int channels : { 2, 1 })
    {
        const auto input = makeNoise (channels, 24000, 0.4f);
        // Cycles through the listed block lengths until the input is used up, cutting the last
        // piece to what remains.
        const auto render = [&] (std::initializer_list<int> blocks)
        {
            GlueReverb verb;
            verb.prepare ({ glueReverbRate, 512, (juce::uint32) channels });
            verb.setSettings (s);
            auto out = input;
            int start = 0;
            while (start < out.getNumSamples())
                for (const int block : blocks)
                {
                    const int count = std::min (block, out.getNumSamples() - start);
                    // The piece points into out at offset start, so processing writes back in
                    // place without a copy.
                    juce::AudioBuffer<float> piece (out.getArrayOfWritePointers(), channels, start, count);
                    verb.process (piece);
                    start += count;
                }
            return out;
        };
        const auto whole = render ({ input.getNumSamples() });
        // The mix covers a single sample, odd lengths and the prepared maximum, while the
        // whole-buffer call far exceeds that maximum.
        EXPECT_TRUE (buffersEqual (render ({ 1, 17, 64, 333, 512 }), whole)) << channels;
        // Guards against equality holding only because nothing was added.
        EXPECT_FALSE (buffersEqual (whole, input)) << channels; // it did add a reverb
    }
}
