/*
 * Checks three real-time properties of the five dynamics modules: output does not depend on how
 * audio is cut into blocks, block processing and setting changes make no heap allocations, and a
 * learn history read from another thread only shows entries that were already written. Each render
 * builds a fresh Dynamics, which prepares all five modules for 48 kHz stereo with 512-sample
 * blocks and switches them on, so no state carries over from one render to the next. The
 * allocation test first proves that the probe can see allocations, so that a count of zero means
 * something.
 */
#include "DynamicsTestUtils.h"
#include "modules/ModuleTestUtils.h"
#include "modules/dormant/PunchCompPair.h"
#include "modules/dynamics/Crusher.h"
#include "modules/dynamics/GlueComp.h"
#include "modules/dynamics/MultibandComp.h"
#include "modules/dynamics/NyComp.h"
#include "modules/dynamics/PunchComp.h"
#include "support/AllocationProbe.h"

#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

using namespace dyntest;

namespace
{
constexpr double realTimeRate = 48000.0;
// The block size given to prepare; the tests also feed blocks of 1, 64 and three times this size.
constexpr int preparedBlock = 512;

// The five dynamics modules, switched on with settings that exercise most of their paths.
struct Dynamics
{
    GlueComp glue;
    NyComp ny;
    MultibandComp multi;
    Crusher crush;
    PunchComp comp;

    // Every module gets the same spec, except Crusher, which takes the rate and channel count
    // directly.
    Dynamics()
    {
        const juce::dsp::ProcessSpec spec{ realTimeRate, (juce::uint32) preparedBlock, 2 };
        glue.prepare (spec);
        ny.prepare (spec);
        multi.prepare (spec);
        crush.prepare (realTimeRate, 2);
        comp.prepare (spec);

        GlueSettings g;
        g.enabled = true;
        g.mix = 0.8f;
        glue.setSettings (g);
        NyCompSettings n;
        n.enabled = true;
        ny.setSettings (n);
        MultiSettings m;
        m.enabled = true;
        // Every entry of up is set to 4 and band 3 is bypassed, so an active band and a bypassed
        // band both run.
        m.up.fill (4.0f);
        m.bypass[3] = true;
        multi.setSettings (m);
        CrushSettings c;
        c.enabled = true;
        crush.setParams (c);
        PunchCompSettings p;
        p.enabled = true;
        comp.setSettings (p);
    }
};

using Render = std::function<void (Dynamics&, juce::AudioBuffer<float>&)>;
} // namespace

TEST (DynamicsRealTime, OutputDoesNotDependOnTheBlockSize)
{
    struct Row
    {
        const char* label;
        Render process;
        bool passesLongBlocks; // holds block-sized buffers: the audio path splits longer blocks
    };
    const Row rows[] = {
        { "GLUE", [] (Dynamics& d, auto& b) { d.glue.process (b, true); }, false },
        { "NY", [] (Dynamics& d, auto& b) { d.ny.process (b, true); }, true },
        { "MULTI", [] (Dynamics& d, auto& b) { d.multi.process (b, true); }, true },
        { "CRUSH", [] (Dynamics& d, auto& b) { d.crush.process (b); }, false },
        { "COMP", [] (Dynamics& d, auto& b) { d.comp.process (b); }, false },
    };

    // 30720 samples divide evenly into blocks of 1, 64, 512 and 1536 (480, 60 and 20 blocks of the
    // larger sizes), so each render ends on a whole block.
    const auto in = movingNoise (2, 3 * preparedBlock * 20, realTimeRate);
    for (const auto& r : rows)
    {
        const auto render = [&] (int blockSize)
        {
            // Each block size starts from a newly prepared set of modules, so every difference
            // comes from how the audio was split.
            auto d = std::make_unique<Dynamics>();
            auto b = in;
            moduletest::processInBlocks (b, blockSize, [&] (auto& block) { r.process (*d, block); });
            return b;
        };
        const auto reference = render (preparedBlock);
        // Guards the equality checks: a module that left the audio unchanged would match at every
        // block size.
        EXPECT_FALSE (moduletest::buffersEqual (reference, in)) << r.label << " does something";
        for (int blockSize : { 1, 64 })
            EXPECT_LT (maxDifference (render (blockSize), reference), 1.0e-6f)
                << r.label << ", blocks of " << blockSize;

        // Blocks longer than the prepared size are either passed through untouched (NY, MULTI) or
        // split inside the module, and must then match the 512-sample render.
        const auto longBlocks = render (3 * preparedBlock);
        if (r.passesLongBlocks)
            EXPECT_TRUE (moduletest::buffersEqual (longBlocks, in)) << r.label;
        else
            EXPECT_LT (maxDifference (longBlocks, reference), 1.0e-6f) << r.label << ", blocks of 3 × prepared";
    }
}

TEST (DynamicsRealTime, BlockPathsDoNotAllocate)
{
    // Under a sanitizer the probe cannot count, so the test is skipped rather than passing on a
    // zero it never measured.
    if (!allocationprobe::available())
        GTEST_SKIP() << "a sanitizer owns the allocator";

    {
        // Self-check: a vector of 16 ints is exactly one operator new, and the AudioBuffer adds
        // one more.
        allocationprobe::ScopedCount probe;
        std::vector<int> v (16);
        ASSERT_EQ (probe.count(), 1) << "the probe sees operator new";
        juce::AudioBuffer<float> b (2, 16);
        ASSERT_EQ (probe.count(), 2) << "the probe sees JUCE's heap blocks";
        juce::ignoreUnused (v, b);
    }

    // Built and prepared before the probe starts, so only the allocations made inside the loop are
    // counted.
    auto d = std::make_unique<Dynamics>();
    PunchCompPair pair;
    pair.prepare ({ realTimeRate, (juce::uint32) preparedBlock, 2 });
    auto music = movingNoise (2, preparedBlock * 8, realTimeRate);
    juce::AudioBuffer<float> mono (1, preparedBlock);
    mono.clear();

    allocationprobe::ScopedCount probe;
    // Over four passes each toggled setting takes both of its values: hiMidOn is on in passes 0
    // and 2, multi solo[2] in passes 1 and 3, and crush solo only in pass 3.
    for (int pass = 0; pass < 4; ++pass)
    {
        // Every setting change that redesigns a filter.
        GlueSettings g = d->glue.getSettings();
        g.scHpfHz = 60.0f + 40.0f * (float) pass;
        d->glue.setSettings (g);
        NyCompSettings n = d->ny.getSettings();
        n.lowCutHz = 40.0f + 30.0f * (float) pass;
        n.airDb = (float) pass;
        d->ny.setSettings (n);
        MultiSettings m = d->multi.getSettings();
        m.crossoverHz[1] = 400.0f + 100.0f * (float) pass;
        m.solo[2] = pass % 2 == 1;
        d->multi.setSettings (m);
        CrushSettings c = d->crush.getParams();
        c.hiMidOn = pass % 2 == 0;
        c.solo = pass == 3;
        d->crush.setParams (c);

        // Learning in the first two passes and not in the last two, so both paths are counted.
        const bool learning = pass < 2;
        moduletest::processInBlocks (music, preparedBlock,
                                     [&] (auto& block)
                                     {
                                         d->multi.process (block, learning);
                                         d->ny.process (block, learning);
                                         d->glue.process (block, learning);
                                         d->crush.process (block);
                                         d->comp.process (block);
                                     });
        // A one-channel block runs the mono paths of glue and comp.
        d->glue.process (mono, true);
        d->comp.process (mono);
        // The reset calls are held to the same no-allocation rule as processing.
        pair.reset();
        d->comp.reset();
    }
    EXPECT_EQ (probe.count(), 0);
}

TEST (DynamicsRealTime, LearnHistoriesAreHandedOverWhole)
{
    // The audio thread records while another thread reads: every entry the published length
    // counts has been written (the stores are zero-filled, and no real entry is exactly 0).
    GlueComp glue;
    MultibandComp multi;
    const juce::dsp::ProcessSpec spec{ realTimeRate, (juce::uint32) preparedBlock, 2 };
    glue.prepare (spec);
    multi.prepare (spec);
    const auto music = movingNoise (2, preparedBlock * 16, realTimeRate);

    std::atomic<bool> done{ false };
    // The audio thread runs 40 rounds of 16 blocks of 512 samples while this thread keeps polling.
    std::thread audio (
        [&]
        {
            auto block = music;
            for (int round = 0; round < 40; ++round)
                moduletest::processInBlocks (block, preparedBlock,
                                             [&] (auto& b)
                                             {
                                                 glue.process (b, true);
                                                 multi.process (b, true);
                                             });
            done.store (true);
        });

    bool allWritten = true;
    int reads = 0;
    while (!done.load())
    {
        // Only the newest entry the published length counts is checked: it is the one most likely
        // to be read before it was written.
        if (const int n = glue.getLearnHistoryLength(); n > 0)
            allWritten = allWritten && glue.getLearnHistoryEntry (n - 1) != 0.0f;
        if (const int n = multi.getLearnHistoryLength(); n > 0)
            for (float rel : multi.getLearnHistoryEntry (n - 1))
                allWritten = allWritten && rel != 0.0f;
        ++reads;
    }
    audio.join();

    EXPECT_TRUE (allWritten);
    // Proves that at least one read ran while the audio thread was working.
    EXPECT_GT (reads, 0);
    // GLUE records one level every 32 samples while learning: 40 × 512 × 16 / 32 = 10240 entries.
    EXPECT_EQ (glue.getLearnHistoryLength(), 40 * preparedBlock * 16 / 32);
    EXPECT_GT (multi.getLearnHistoryLength(), 0) << "quiet stretches below -50 dB are not recorded";
}

// ctest-labels: threaded
