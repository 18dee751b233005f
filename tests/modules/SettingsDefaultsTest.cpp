#include "core/ChainSettings.h"
#include "core/PlenwickAudioProcessor.h"
#include "modules/Crusher.h"
#include "modules/GlueComp.h"
#include "modules/GlueReverb.h"
#include "modules/Maximizer.h"
#include "modules/MsBalance.h"
#include "modules/MultiSettings.h"
#include "modules/MultibandComp.h"
#include "modules/NyComp.h"
#include "modules/NyCompSettings.h"
#include "modules/PunchComp.h"
#include "modules/SweepEngine.h"
#include "modules/TransStftEngine.h"

#include <gtest/gtest.h>

// The records' defaults are the parameters' layout defaults and the modules' construction
// values: each field is compared with the record built by value.
namespace
{
void expectSame (const GlueSettings& x, const GlueSettings& y)
{
    EXPECT_EQ (x.enabled, y.enabled);
    EXPECT_EQ (x.thresholdDb, y.thresholdDb);
    EXPECT_EQ (x.ratio, y.ratio);
    EXPECT_EQ (x.attackMs, y.attackMs);
    EXPECT_EQ (x.releaseMs, y.releaseMs);
    EXPECT_EQ (x.autoRelease, y.autoRelease);
    EXPECT_EQ (x.scHpfHz, y.scHpfHz);
    EXPECT_EQ (x.makeupDb, y.makeupDb);
    EXPECT_EQ (x.mix, y.mix);
}

void expectSame (const PunchCompSettings& x, const PunchCompSettings& y)
{
    EXPECT_EQ (x.enabled, y.enabled);
    EXPECT_EQ (x.thresholdDb, y.thresholdDb);
    EXPECT_EQ (x.ratio, y.ratio);
    EXPECT_EQ (x.attack, y.attack);
    EXPECT_EQ (x.release, y.release);
}

void expectSame (const NyCompSettings& x, const NyCompSettings& y)
{
    EXPECT_EQ (x.enabled, y.enabled);
    EXPECT_EQ (x.thresholdDb, y.thresholdDb);
    EXPECT_EQ (x.ratio, y.ratio);
    EXPECT_EQ (x.attackMs, y.attackMs);
    EXPECT_EQ (x.releaseMs, y.releaseMs);
    EXPECT_EQ (x.targetGrDb, y.targetGrDb);
    EXPECT_EQ (x.mixDb, y.mixDb);
    EXPECT_EQ (x.lowCutHz, y.lowCutHz);
    EXPECT_EQ (x.airDb, y.airDb);
}

void expectSame (const TransSettings& x, const TransSettings& y)
{
    EXPECT_EQ (x.enabled, y.enabled);
    EXPECT_EQ (x.compressionUp, y.compressionUp);
    EXPECT_EQ (x.transient, y.transient);
}

void expectSame (const MultiSettings& x, const MultiSettings& y)
{
    EXPECT_EQ (x.enabled, y.enabled);
    EXPECT_EQ (x.crossoverHz, y.crossoverHz);
    EXPECT_EQ (x.targetDb, y.targetDb);
}

void expectSame (const MsBalanceSettings& x, const MsBalanceSettings& y)
{
    EXPECT_EQ (x.enabled, y.enabled);
    EXPECT_EQ (x.crossoverHz, y.crossoverHz);
    for (size_t b = 0; b < 5; ++b)
    {
        EXPECT_EQ (x.correction[b], y.correction[b]);
        EXPECT_EQ (x.pump[b], y.pump[b]);
        EXPECT_EQ (x.pumpRelease[b], y.pumpRelease[b]);
        EXPECT_EQ (x.verbLevel[b], y.verbLevel[b]);
        EXPECT_EQ (x.solo[b], y.solo[b]);
        EXPECT_EQ (x.bypass[b], y.bypass[b]);
    }
    EXPECT_EQ (x.kickThresholdDb, y.kickThresholdDb);
    EXPECT_EQ (x.kickDetectHz, y.kickDetectHz);
    EXPECT_EQ (x.kickLowCutHz, y.kickLowCutHz);
    EXPECT_EQ (x.pumpAttack, y.pumpAttack);
    EXPECT_EQ (x.widthLimit, y.widthLimit);
    EXPECT_EQ (x.verbTime, y.verbTime);
    EXPECT_EQ (x.verbSpread, y.verbSpread);
    EXPECT_EQ (x.verbFlangerAmount, y.verbFlangerAmount);
    EXPECT_EQ (x.verbPhaserAmount, y.verbPhaserAmount);
    EXPECT_EQ (x.flangerBars, y.flangerBars);
    EXPECT_EQ (x.phaserBars, y.phaserBars);
    EXPECT_EQ (x.flangerSweep, y.flangerSweep);
    EXPECT_EQ (x.phaserSweep, y.phaserSweep);
}

void expectSame (const GlueReverbSettings& x, const GlueReverbSettings& y)
{
    EXPECT_EQ (x.enabled, y.enabled);
    EXPECT_EQ (x.mixDb, y.mixDb);
    EXPECT_EQ (x.size, y.size);
    EXPECT_EQ (x.decay, y.decay);
    EXPECT_EQ (x.dampHz, y.dampHz);
    EXPECT_EQ (x.lowCutHz, y.lowCutHz);
    EXPECT_EQ (x.width, y.width);
    EXPECT_EQ (x.flangerAmount, y.flangerAmount);
    EXPECT_EQ (x.phaserAmount, y.phaserAmount);
    EXPECT_EQ (x.flangerBars, y.flangerBars);
    EXPECT_EQ (x.phaserBars, y.phaserBars);
    EXPECT_EQ (x.flangerSweep, y.flangerSweep);
    EXPECT_EQ (x.phaserSweep, y.phaserSweep);
}

void expectSame (const SweepSettings& x, const SweepSettings& y)
{
    EXPECT_EQ (x.enabled, y.enabled);
    EXPECT_EQ (x.flangerOn, y.flangerOn);
    EXPECT_EQ (x.phaserOn, y.phaserOn);
    EXPECT_EQ (x.flangerMix, y.flangerMix);
    EXPECT_EQ (x.flangerSweep, y.flangerSweep);
    EXPECT_EQ (x.flangerBars, y.flangerBars);
    EXPECT_EQ (x.phaserMix, y.phaserMix);
    EXPECT_EQ (x.phaserSweep, y.phaserSweep);
    EXPECT_EQ (x.phaserBars, y.phaserBars);
}

void expectSame (const CrushSettings& x, const CrushSettings& y)
{
    EXPECT_EQ (x.enabled, y.enabled);
    EXPECT_EQ (x.hiMidOn, y.hiMidOn);
    EXPECT_EQ (x.highOn, y.highOn);
    EXPECT_EQ (x.solo, y.solo);
    EXPECT_EQ (x.hiMidDrive, y.hiMidDrive);
    EXPECT_EQ (x.hiMidLevel, y.hiMidLevel);
    EXPECT_EQ (x.highDrive, y.highDrive);
    EXPECT_EQ (x.highLevel, y.highLevel);
}

void expectSame (const MaximizerSettings& x, const MaximizerSettings& y)
{
    EXPECT_EQ (x.enabled, y.enabled);
    EXPECT_EQ (x.targetLufs, y.targetLufs);
    EXPECT_EQ (x.ceilingDbtp, y.ceilingDbtp);
    EXPECT_EQ (x.releaseMs, y.releaseMs);
    EXPECT_EQ (x.driveLimitDb, y.driveLimitDb);
    EXPECT_EQ (x.multiband, y.multiband);
    EXPECT_EQ (x.bandTrim, y.bandTrim);
    EXPECT_EQ (x.loudnessMatch, y.loudnessMatch);
    EXPECT_EQ (x.punch, y.punch);
    EXPECT_EQ (x.dirtOn, y.dirtOn);
    EXPECT_EQ (x.dirt, y.dirt);
    EXPECT_EQ (x.multibandPunch, y.multibandPunch);
}
} // namespace

TEST (SettingsDefaults, RecordsHoldTheLayoutDefaults)
{
    // Every record made from the parameters at their layout defaults equals the record built
    // by value, so the two places that hold a default cannot drift apart.
    PlenwickAudioProcessor processor;
    BlockParameters p;
    p.resolve (processor.apvts);
    ASSERT_TRUE (p.allResolved());

    expectSame (makeGlueSettings (p), GlueSettings());
    expectSame (makePunchCompSettings (p), PunchCompSettings());
    expectSame (makeNyCompSettings (p), NyCompSettings());
    expectSame (makeTransSettings (p), TransSettings());
    expectSame (makeMultiSettings (p), MultiSettings());
    expectSame (makeMsBalanceSettings (p, readKickSettings (p)), MsBalanceSettings());
    expectSame (makeGlueReverbSettings (p), GlueReverbSettings());
    expectSame (makeSweepSettings (p), SweepSettings());
    expectSame (makeCrushSettings (p), CrushSettings());
    expectSame (makeMaximizerSettings (p), MaximizerSettings());
}

TEST (SettingsDefaults, ModulesStartFromTheirConstructionValues)
{
    // What each module holds when built by value, before the chain writes its first block.
    expectSame (GlueComp().getSettings(), GlueSettings());
    expectSame (PunchComp().getSettings(), PunchCompSettings());
    expectSame (NyComp().getSettings(), NyCompSettings());
    expectSame (TransStftEngine().getSettings(), TransSettings());
    expectSame (MultibandComp().getSettings(), MultiSettings());
    expectSame (MsBalance().getSettings(), MsBalanceSettings());
    expectSame (GlueReverb().getSettings(), GlueReverbSettings());
    expectSame (SweepEngine().getSettings(), SweepSettings());
    expectSame (Crusher().getParams(), CrushSettings());

    const Maximizer max;
    expectSame (max.getSettings(), MaximizerSettings());
    EXPECT_EQ (max.getMeterLufs(), -70.0f);
    EXPECT_EQ (max.getMeterPeakDbtp(), -70.0f);
    EXPECT_FALSE (max.hasLearned());
}
