/*
 * Checks that every chain module and the maximizer come through hard input without crashing or
 * getting stuck. The hard cases are empty and channel-less blocks, sub-blocks down to one sample,
 * more channels than prepared, NaN and infinite samples, processing before prepare, and blocks
 * longer than prepared. ModuleRig holds one of each module and runs a buffer through all of them
 * in a fixed order; most tests call prepare before enableAll, and one skips prepare on purpose.
 * The last two tests compare sizes and coefficients that prepare derives from rate, block size and
 * channels against formulas or fixed numbers.
 */
#include "ModuleTestUtils.h"
#include "modules/dormant/DeEsser.h"
#include "modules/dormant/PunchCompPair.h"
#include "modules/dormant/PunchFilter.h"
#include "modules/dormant/TapeStage.h"
#include "modules/dynamics/Crusher.h"
#include "modules/dynamics/GlueComp.h"
#include "modules/dynamics/MsBalance.h"
#include "modules/dynamics/MultibandComp.h"
#include "modules/dynamics/NyComp.h"
#include "modules/dynamics/PunchComp.h"
#include "modules/dynamics/ResonanceCutter.h"
#include "modules/match/MatchEq.h"
#include "modules/maximizer/Maximizer.h"
#include "modules/reverb/GlueReverb.h"
#include "modules/reverb/ReverseVerb.h"
#include "modules/sweep/SweepEngine.h"
#include "modules/trans/TransStftEngine.h"
#include "support/Signals.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <limits>

using namespace moduletest;

namespace
{
// Every chain module and the maximizer, enabled, behind one call so a sweep can hit them all.
struct ModuleRig
{
    MatchEq match;
    ResonanceCutter reso;
    MultibandComp multi;
    TransStftEngine trans;
    GlueReverb verb;
    NyComp ny;
    GlueComp glue;
    Crusher crush;
    MsBalance ms;
    PunchComp comp;
    ReverseVerb reverse;
    SweepEngine sweep;
    Maximizer max;

    // Each module gets a default-constructed settings struct with only enabled set, so every other
    // parameter stays at that type's default.
    void enableAll()
    {
        match.setEnabled (true);
        reso.setEnabled (true);
        MultiSettings m;
        m.enabled = true;
        multi.setSettings (m);
        TransSettings t;
        t.enabled = true;
        trans.setSettings (t);
        GlueReverbSettings v;
        v.enabled = true;
        verb.setSettings (v);
        NyCompSettings n;
        n.enabled = true;
        ny.setSettings (n);
        GlueSettings g;
        g.enabled = true;
        glue.setSettings (g);
        CrushSettings c;
        c.enabled = true;
        crush.setParams (c);
        MsBalanceSettings s;
        s.enabled = true;
        ms.setSettings (s);
        PunchCompSettings p;
        p.enabled = true;
        comp.setSettings (p);
        reverse.setEnabled (true);
        SweepSettings w;
        w.enabled = true;
        sweep.setSettings (w);
        MaximizerSettings x;
        x.enabled = true;
        max.setSettings (x);
    }

    // One spec is translated into each module's own prepare signature: trans, crush and sweep take
    // rate and channels, while max takes rate and block size but no channel count.
    void prepare (double rate, int blockSize, int channels)
    {
        const juce::dsp::ProcessSpec spec{ rate, (juce::uint32) blockSize, (juce::uint32) channels };
        match.prepare (spec);
        reso.prepare (spec);
        multi.prepare (spec);
        trans.prepare (rate, channels);
        verb.prepare (spec);
        ny.prepare (spec);
        glue.prepare (spec);
        crush.prepare (rate, channels);
        ms.prepare (spec);
        comp.prepare (spec);
        reverse.prepare (spec);
        sweep.prepare (rate, channels);
        max.prepare (rate, blockSize);
    }

    // The call order is the chain order. The learning flag reaches only multi, ny, glue and ms;
    // the other modules take the buffer alone.
    void process (juce::AudioBuffer<float>& b, bool learning)
    {
        match.process (b);
        reso.process (b);
        multi.process (b, learning);
        trans.process (b);
        verb.process (b);
        ny.process (b, learning);
        glue.process (b, learning);
        crush.process (b);
        ms.process (b, learning);
        comp.process (b);
        reverse.process (b);
        sweep.process (b);
        max.process (b);
    }
};

// Draws from the caller's Random, so successive blocks differ but a fixed seed repeats the same
// sequence of blocks.
juce::AudioBuffer<float> noiseBlock (int channels, int samples, juce::Random& random)
{
    juce::AudioBuffer<float> block (channels, samples);
    signals::fillUniformNoise (block, 0.25f, random);
    return block;
}

// NaN, infinities and huge values, different in each channel.
juce::AudioBuffer<float> hostileBlock (int channels, int samples)
{
    juce::AudioBuffer<float> block (channels, samples);
    const float values[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity(), 1.0e30f, -1.0e30f };
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            block.setSample (c, i, values[(size_t) (i + c) % std::size (values)]);
    return block;
}

// Returns at the first non-finite sample. A buffer with no channels or no samples counts as
// finite.
bool allFinite (const juce::AudioBuffer<float>& block)
{
    for (int c = 0; c < block.getNumChannels(); ++c)
        for (int i = 0; i < block.getNumSamples(); ++i)
            if (!std::isfinite (block.getSample (c, i)))
                return false;
    return true;
}
} // namespace

TEST (ModuleRobustness, EmptyBlocksAndOddShapesDoNotCrash)
{
    for (int channels : { 1, 2 })
    {
        ModuleRig rig;
        rig.prepare (48000.0, 512, channels);
        rig.enableAll();

        for (bool learning : { false, true })
        {
            // A zero-length block and a zero-channel block are each tried with learning both off
            // and on.
            juce::AudioBuffer<float> empty (channels, 0);
            rig.process (empty, learning);

            juce::AudioBuffer<float> noChannels (0, 64);
            rig.process (noChannels, learning);
        }

        // Sub-blocks down to one sample, and more channels than prepared.
        juce::AudioBuffer<float> wide (channels + 3, 300);
        // Cleared so the input is silence; any non-finite output then comes from the modules
        // alone.
        wide.clear();
        // A block size of 1 gives 300 one-sample calls; the next line's 299 gives one block of 299
        // and a trailing block of 1. Both pass channels + 3 channels, more than prepared.
        processInBlocks (wide, 1, [&] (auto& b) { rig.process (b, false); });
        processInBlocks (wide, 299, [&] (auto& b) { rig.process (b, true); });
        EXPECT_TRUE (allFinite (wide));
    }
}

TEST (ModuleRobustness, NonFiniteInputDoesNotStick)
{
    // Each module alone, switched on, is hit by one block of NaN, infinities and huge values
    // and then plays noise: within a second its output must be finite again. (The block loop
    // cleans the input before any stage; this guards each module on its own.)
    using Process = std::function<void (ModuleRig&, juce::AudioBuffer<float>&)>;
    // Each entry calls a single module's process, with learning off for the four modules that take
    // the flag, so a failure points at one module.
    const std::pair<const char*, Process> modules[] = {
        { "MATCH", [] (ModuleRig& r, auto& b) { r.match.process (b); } },
        { "RESO", [] (ModuleRig& r, auto& b) { r.reso.process (b); } },
        { "MULTI", [] (ModuleRig& r, auto& b) { r.multi.process (b, false); } },
        { "TRANS", [] (ModuleRig& r, auto& b) { r.trans.process (b); } },
        { "VERB", [] (ModuleRig& r, auto& b) { r.verb.process (b); } },
        { "NY", [] (ModuleRig& r, auto& b) { r.ny.process (b, false); } },
        { "GLUE", [] (ModuleRig& r, auto& b) { r.glue.process (b, false); } },
        { "CRUSH", [] (ModuleRig& r, auto& b) { r.crush.process (b); } },
        { "M/S", [] (ModuleRig& r, auto& b) { r.ms.process (b, false); } },
        { "COMP", [] (ModuleRig& r, auto& b) { r.comp.process (b); } },
        { "REVERSE", [] (ModuleRig& r, auto& b) { r.reverse.process (b); } },
        { "SWEEP", [] (ModuleRig& r, auto& b) { r.sweep.process (b); } },
        { "MAX", [] (ModuleRig& r, auto& b) { r.max.process (b); } },
    };

    // 94 blocks × 512 samples = 48128 samples, just over one second at 48000 Hz.
    constexpr int block = 512, recoveryBlocks = 94; // about one second at 48 kHz
    for (int channels : { 1, 2 })
    {
        for (const auto& [name, process] : modules)
        {
            SCOPED_TRACE (std::string (name) + (channels == 1 ? ", mono" : ", stereo"));
            // A fresh rig for each module, so no state from an earlier module's hostile block
            // carries over.
            ModuleRig rig;
            rig.prepare (48000.0, block, channels);
            rig.enableAll();
            // Seed 5 gives every module and channel count the same noise.
            juce::Random random (5);

            auto before = noiseBlock (channels, block, random);
            process (rig, before);
            auto hostile = hostileBlock (channels, block);
            process (rig, hostile);

            bool finiteAtEnd = false;
            for (int b = 0; b < recoveryBlocks; ++b)
            {
                auto after = noiseBlock (channels, block, random);
                process (rig, after);
                // Only the last recovery block decides the result; earlier blocks may still be
                // non-finite while the module settles.
                finiteAtEnd = allFinite (after);
            }
            EXPECT_TRUE (finiteAtEnd) << "still non-finite a second after the hostile block";
        }
    }
}

TEST (ModuleRobustness, UnpreparedModulesPassAudio)
{
    // No prepare is called here: every module is enabled but unprepared, and the impulse buffer
    // must come out bit-identical after the whole chain with learning on.
    ModuleRig rig;
    rig.enableAll();
    auto buffer = impulseBuffer (2, 600, 3);
    const auto reference = impulseBuffer (2, 600, 3);
    rig.process (buffer, true);
    EXPECT_TRUE (buffersEqual (buffer, reference));
}

TEST (ModuleRobustness, BlocksLongerThanPreparedPassUntouched)
{
    ModuleRig rig;
    rig.prepare (44100.0, 64, 2);
    rig.enableAll();

    // Modules with block-sized buffers skip a block longer than the prepared size.
    auto buffer = impulseBuffer (2, 65, 10);
    const auto reference = impulseBuffer (2, 65, 10);
    rig.multi.process (buffer, true);
    rig.ny.process (buffer, true);
    rig.ms.process (buffer, true);
    EXPECT_TRUE (buffersEqual (buffer, reference));
}

TEST (ModuleRobustness, DormantStagesPrepareAndResetAtAnyRate)
{
    for (double rate : { 22050.0, 44100.0, 192000.0 })
    {
        for (int channels : { 1, 2 })
        {
            // The block size is fixed at 512 while the rate and channel count vary.
            const juce::dsp::ProcessSpec spec{ rate, 512, (juce::uint32) channels };

            PunchFilter filter;
            filter.prepare (spec);
            filter.reset();
            EXPECT_EQ (filter.getNumChannels(), channels);
            // The expected coefficient is a one-pole with a 1 ms time constant: at 44100 Hz,
            // exp(-1 / 44.1) ≈ 0.9776.
            EXPECT_NEAR (filter.getEnvelopeCoefficient (0), std::exp (-1.0 / (0.001 * rate)), 1e-6);

            PunchCompPair pair;
            pair.prepare (spec);
            pair.reset();
            // reset is called a second time to show that repeating it keeps the work buffers
            // checked below.
            pair.reset();
            // 40 ms at the rate, rounded: 0.04 × 44100 = 1764 samples.
            EXPECT_EQ (pair.getStage (1).getWindowSamples(), (int) std::lround (0.04 * rate));
            EXPECT_EQ (pair.getWorkCapacity(), 512) << "reset keeps the work buffers";
            EXPECT_EQ (pair.getWorkChannels(), channels);
            EXPECT_TRUE (pair.getHighPassBank().isHighPass());
            EXPECT_FALSE (pair.getLowPassBank().isHighPass());
            EXPECT_EQ (pair.getHighPassBank().getNumChannels(), channels);

            TapeStage tape;
            tape.prepare (spec);
            tape.reset();
            EXPECT_TRUE (tape.hasOversampler());
            // Half a millisecond rounded up, plus 4: at 22050 Hz ceil(11.025) + 4 = 16.
            EXPECT_EQ (tape.getDelayLineLength(), (int) std::ceil (0.5 * rate / 1000.0) + 4);
            EXPECT_EQ (tape.getLastApplied().driveDb, TapeStage::driveSentinel);

            DeEsser deEsser;
            deEsser.prepare (spec);
            deEsser.reset();
            // 0.49 × 22050 ≈ 10804 Hz is already above 6000 Hz, so every rate tried here expects
            // 6000 Hz.
            EXPECT_EQ (deEsser.getDetectionHz(), std::min (6000.0f, (float) (0.49 * rate)));
            // 15 ms, rounded and at least 1: 0.015 × 44100 = 661.5, which lround takes to 662.
            EXPECT_EQ (deEsser.getWindowSamples(), std::max (1, (int) std::lround (0.015 * rate)));
            EXPECT_EQ (deEsser.getNumShapingFilters(), channels);
        }
    }

    // The sweep range of the filter banks has its geometric middle at the centre.
    const PunchCompPair::FilterBank bank;
    // sqrt(20 × 20000) ≈ 632.5 Hz; the bank is default-constructed, not prepared.
    EXPECT_NEAR (bank.getSweepRange().convertFrom0to1 (0.5f), std::sqrt (20.0f * 20000.0f), 0.5f);
}

TEST (ModuleRobustness, PreparedSizesFollowRateAndBlockSize)
{
    const juce::dsp::ProcessSpec spec{ 48000.0, 480, 2 };

    GlueReverb verb;
    verb.prepare (spec);
    // Fixed reverb line lengths expected at 48000 Hz.
    EXPECT_EQ (verb.getReflectionLineLength(), 6728);
    const int combs[] = { 2859, 3300, 3761, 4222 };
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (verb.getCombLineLength (i), combs[i]) << "comb " << i;
    EXPECT_GE (verb.getWetCapacity(), 480) << "wet buffers are sized before the audio thread needs them";

    GlueComp glue;
    glue.prepare (spec);
    // floor(48000 × 35 / 32) + 16 = 52500 + 16 = 52516 entries.
    EXPECT_EQ (glue.getLearnHistoryCapacity(), (int) std::floor (48000.0 * 35.0 / 32.0) + 16);
    // A 3 ms one-pole: 1 − exp(−1/144) ≈ 0.00692 at 48000 Hz, while an unprepared GlueComp reads
    // 0.01.
    EXPECT_NEAR (glue.getDetectorCoeff(), 1.0 - std::exp (-1.0 / (0.003 * 48000.0)), 1e-7);
    EXPECT_EQ (GlueComp().getDetectorCoeff(), 0.01f);

    MsBalance ms;
    // Before prepare the hold is 1920 samples and after preparing at 44100 Hz it is 1764; both
    // equal 40 ms at 48000 and 44100 Hz respectively.
    EXPECT_EQ (ms.getHoldSamples(), 1920);
    ms.prepare ({ 44100.0, 480, 2 });
    EXPECT_EQ (ms.getHoldSamples(), 1764);
    EXPECT_EQ (ms.getWetCapacity(), 480);

    MultibandComp multi;
    // Twelve channels are requested to hit the upper clamp.
    multi.prepare ({ 48000.0, 480, 12 });
    EXPECT_EQ (multi.getNumChannels(), 8) << "channels are clamped to 1..8";
    EXPECT_EQ (multi.getBandLevelDb (2), -60.0f);

    ReverseVerb reverse;
    // An unprepared ReverseVerb reports a swell phase of 2.0, the same value the setters test
    // reads after a block with no trigger.
    EXPECT_EQ (reverse.getSwellPhase(), 2.0f);
    reverse.prepare ({ 96000.0, 480, 1 });
    EXPECT_EQ (reverse.getNumChannels(), 1);
    EXPECT_EQ (reverse.getWorkCapacity(), 480);
}
