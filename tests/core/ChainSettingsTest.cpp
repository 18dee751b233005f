/*
 * Checks that the block's parameter bindings resolve against the processor's parameter tree and
 * that each make or read settings function turns parameter values in their own units into record
 * fields. Each check builds a fresh processor, resolves BlockParameters once in the fixture
 * constructor, then sets parameters; the records built afterwards reflect those later values.
 * Parameters a case does not set stay at the processor's defaults.
 */
#include "core/ChainSettings.h"
#include "support/ProcessorFixture.h"

#include <gtest/gtest.h>

using namespace testing_support;

namespace
{
struct Fixture
{
    PlenwickAudioProcessor processor;
    BlockParameters params;

    // Resolution happens before any set call, so every case depends on the records reading current
    // values through these bindings.
    Fixture() { params.resolve (processor.apvts); }
    void set (const char* id, float value) { setParam (processor.apvts, id, value); }
};
} // namespace

TEST (ChainSettings, EveryParameterTheBlockReadsExists)
{
    Fixture f;
    // Fails if any parameter id the block reads is missing from the processor's parameter tree.
    EXPECT_TRUE (f.params.allResolved());
}

// Parameter values in their own units become the records' fields with the documented
// scaling, rounding and clamping.
TEST (ChainSettings, RecordsFollowTheirParameters)
{
    struct Case
    {
        const char* label;
        std::vector<std::pair<const char*, float>> params;
        std::function<float (const BlockParameters&)> field;
        float expected;
    };
    // Worked mappings from the table: percent parameters divide by 100 (maxMultiband 40 gives
    // 0.4); DIRT 3 is on with threshold -3, while -0.5 is off with threshold 0; TRANS transient 0
    // gives 50 and 100 gives 100. M/S correction is target minus learned times amount, clamped to
    // plus or minus msMax: (-4 - -7) × 0.5 = 1.5 within 6, while 30 and -40 clamp to 3 and -3.
    const Case cases[] = {
        { "TRANS transient at 0",
          { { "scTransient", 0.0f } },
          [] (auto& p) { return makeTransSettings (p).transient; },
          50.0f },
        { "TRANS transient at 100",
          { { "scTransient", 100.0f } },
          [] (auto& p) { return makeTransSettings (p).transient; },
          100.0f },
        { "DIRT -0.5 is off",
          { { "maxDirt", -0.5f } },
          [] (auto& p) { return (float) makeMaximizerSettings (p).dirtOn; },
          0.0f },
        { "DIRT -0.5 threshold",
          { { "maxDirt", -0.5f } },
          [] (auto& p) { return makeMaximizerSettings (p).dirt; },
          0.0f },
        { "DIRT 3 is on",
          { { "maxDirt", 3.0f } },
          [] (auto& p) { return (float) makeMaximizerSettings (p).dirtOn; },
          1.0f },
        { "DIRT 3 threshold", { { "maxDirt", 3.0f } }, [] (auto& p) { return makeMaximizerSettings (p).dirt; }, -3.0f },
        { "maximizer CLEAN",
          { { "maxMode", 1.0f } },
          [] (auto& p) { return (float) makeMaximizerSettings (p).punch; },
          0.0f },
        { "maximizer multiband",
          { { "maxMultiband", 40.0f } },
          [] (auto& p) { return makeMaximizerSettings (p).multiband; },
          0.4f },
        { "maximizer band 3 trim",
          { { "maxBand3", 20.0f } },
          [] (auto& p) { return makeMaximizerSettings (p).bandTrim[3]; },
          0.2f },
        { "GLUE mix 50", { { "glueMix", 50.0f } }, [] (auto& p) { return makeGlueSettings (p).mix; }, 0.5f },
        { "VERB size", { { "gvSize", 60.0f } }, [] (auto& p) { return makeGlueReverbSettings (p).size; }, 0.6f },
        { "flanger bars rounds",
          { { "phxFlBars", 3.0f } },
          [] (auto& p) { return (float) makeSweepSettings (p).flangerBars; },
          3.0f },
        { "MULTI release on all bands",
          { { "mbRelease", 450.0f } },
          [] (auto& p) { return makeMultiSettings (p).releaseMs[4]; },
          450.0f },
        { "M/S correction scaled",
          { { "msTarget2", -4.0f }, { "msLearned2", -7.0f }, { "msAmount", 50.0f }, { "msMax", 6.0f } },
          [] (auto& p) { return makeMsBalanceSettings (p, {}).correction[2]; },
          1.5f },
        { "M/S correction clamped up",
          { { "msTarget0", 0.0f }, { "msLearned0", -30.0f }, { "msAmount", 100.0f }, { "msMax", 3.0f } },
          [] (auto& p) { return makeMsBalanceSettings (p, {}).correction[0]; },
          3.0f },
        { "M/S correction clamped down",
          { { "msTarget4", -40.0f }, { "msLearned4", 0.0f }, { "msAmount", 100.0f }, { "msMax", 3.0f } },
          [] (auto& p) { return makeMsBalanceSettings (p, {}).correction[4]; },
          -3.0f },
        { "M/S spread",
          { { "msVerbSpread", 25.0f } },
          [] (auto& p) { return makeMsBalanceSettings (p, {}).verbSpread; },
          0.25f },
        { "AIR fill percent",
          { { "airFill", 40.0f } },
          [] (auto& p) { return (float) makeAirSettings (p).fill; },
          0.4f },
        { "AIR preset truncates",
          { { "airHrPreset", 2.0f } },
          [] (auto& p) { return (float) makeAirSettings (p).highRepairPreset; },
          2.0f },
        { "AIR HD", { { "airDrHd", 1.0f } }, [] (auto& p) { return (float) makeAirSettings (p).deringer.hd; }, 1.0f },
        { "AIR makeup percent",
          { { "airDrMakeup", 150.0f } },
          [] (auto& p) { return (float) makeAirSettings (p).deringer.makeup; },
          1.5f },
        { "AIR humanize mode",
          { { "airHumanizeMode", 1.0f } },
          [] (auto& p) { return (float) makeAirSettings (p).humanizeMode; },
          1.0f },
        { "CRUSH high level",
          { { "crushHiLevel", 40.0f } },
          [] (auto& p) { return makeCrushSettings (p).highLevel; },
          40.0f },
        { "COMP ratio", { { "alphaRatio", 2.0f } }, [] (auto& p) { return makePunchCompSettings (p).ratio; }, 2.0f },
        { "NY mix", { { "nyMix", -6.0f } }, [] (auto& p) { return makeNyCompSettings (p).mixDb; }, -6.0f },
    };

    for (const auto& c : cases)
    {
        // A fresh fixture per case keeps one case's parameter changes from carrying into the next.
        Fixture f;
        for (const auto& [id, value] : c.params)
            f.set (id, value);
        // The tolerance scales with the expected value, 1e-5 times the larger of 1 and its
        // magnitude, so 450 allows 0.0045 and 0.4 allows 1e-5.
        EXPECT_NEAR (c.field (f.params), c.expected, 1.0e-5f * std::max (1.0f, std::abs (c.expected))) << c.label;
    }
}

TEST (ChainSettings, KickSettingsComeFromTheThreeKickParameters)
{
    Fixture f;
    f.set ("kickThreshDb", -24.0f);
    f.set ("kickDetectFreqHz", 80.0f);
    f.set ("kickDetectLoCutHz", 30.0f);
    const auto kick = readKickSettings (f.params);
    EXPECT_FLOAT_EQ (kick.thresholdDb, -24.0f);
    EXPECT_FLOAT_EQ (kick.detectFreqHz, 80.0f);
    EXPECT_FLOAT_EQ (kick.loCutHz, 30.0f);

    // The M/S record copies the kick threshold and low cut from the kick settings passed in; the
    // table cases pass empty kick settings instead.
    const auto ms = makeMsBalanceSettings (f.params, kick);
    EXPECT_FLOAT_EQ (ms.kickThresholdDb, -24.0f);
    EXPECT_FLOAT_EQ (ms.kickLowCutHz, 30.0f);
}
