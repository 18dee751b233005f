#include "modules/dynamics/Crusher.h"
#include "modules/dynamics/GlueComp.h"
#include "modules/dynamics/MsBalance.h"
#include "modules/dynamics/MultiSettings.h"
#include "modules/dynamics/MultibandComp.h"
#include "modules/dynamics/NyComp.h"
#include "modules/dynamics/NyCompSettings.h"
#include "modules/dynamics/PunchComp.h"
#include "modules/maximizer/Maximizer.h"
#include "modules/reverb/GlueReverb.h"
#include "modules/sweep/SweepEngine.h"
#include "modules/trans/TransStftEngine.h"

#include <gtest/gtest.h>

// The records' defaults are the parameters' defaults and the modules' construction values:
// both are checked against the same numbers.
namespace
{
void expectDefaults (const GlueSettings& glue)
{
    EXPECT_FALSE (glue.enabled);
    EXPECT_EQ (glue.thresholdDb, -18.0f);
    EXPECT_EQ (glue.ratio, 2.0f);
    EXPECT_EQ (glue.attackMs, 10.0f);
    EXPECT_EQ (glue.releaseMs, 300.0f);
    EXPECT_TRUE (glue.autoRelease);
    EXPECT_EQ (glue.scHpfHz, 60.0f);
    EXPECT_EQ (glue.makeupDb, 0.0f);
    EXPECT_EQ (glue.mix, 1.0f);
}

void expectDefaults (const PunchCompSettings& comp)
{
    EXPECT_FALSE (comp.enabled);
    EXPECT_EQ (comp.thresholdDb, -6.0f);
    EXPECT_EQ (comp.ratio, 1.9f);
    EXPECT_EQ (comp.attack, 13.0f);
    EXPECT_EQ (comp.release, 300.0f);
}

void expectDefaults (const NyCompSettings& ny)
{
    EXPECT_FALSE (ny.enabled);
    EXPECT_EQ (ny.thresholdDb, -30.0f);
    EXPECT_EQ (ny.ratio, 8.0f);
    EXPECT_EQ (ny.attackMs, 2.0f);
    EXPECT_EQ (ny.releaseMs, 120.0f);
    EXPECT_EQ (ny.targetGrDb, 10.0f);
    EXPECT_EQ (ny.mixDb, -12.0f);
    EXPECT_EQ (ny.lowCutHz, 60.0f);
    EXPECT_EQ (ny.airDb, 2.0f);
}

void expectDefaults (const TransSettings& trans)
{
    EXPECT_FALSE (trans.enabled);
    EXPECT_EQ (trans.compressionUp, 2.0f);
    EXPECT_EQ (trans.transient, 75.0f);
}

void expectDefaults (const MultiSettings& multi)
{
    EXPECT_FALSE (multi.enabled);
    EXPECT_EQ (multi.crossoverHz, (std::array<float, 4>{ 120.0f, 500.0f, 2000.0f, 8000.0f }));
    EXPECT_EQ (multi.targetDb, (std::array<float, 5>{ -5.0f, -6.0f, -8.0f, -10.0f, -14.0f }));
}

void expectDefaults (const MsBalanceSettings& ms)
{
    EXPECT_FALSE (ms.enabled);
    EXPECT_EQ (ms.crossoverHz, (std::array<float, 4>{ 120.0f, 500.0f, 2000.0f, 8000.0f }));
    for (size_t b = 0; b < 5; ++b)
    {
        EXPECT_EQ (ms.correction[b], 0.0f);
        EXPECT_EQ (ms.pump[b], 0.0f);
        EXPECT_EQ (ms.pumpRelease[b], 150.0f);
        EXPECT_EQ (ms.verbLevel[b], -40.0f);
        EXPECT_FALSE (ms.solo[b]);
        EXPECT_FALSE (ms.bypass[b]);
    }
    EXPECT_EQ (ms.kickThresholdDb, -18.0f);
    EXPECT_EQ (ms.kickDetectHz, 100.0f);
    EXPECT_EQ (ms.kickLowCutHz, 20.0f);
    EXPECT_EQ (ms.pumpAttack, 5.0f);
    EXPECT_EQ (ms.widthLimit, 1.0f);
    EXPECT_EQ (ms.verbTime, 1.6f);
    EXPECT_EQ (ms.verbSpread, 1.0f);
    EXPECT_EQ (ms.verbFlangerAmount, 0.0f);
    EXPECT_EQ (ms.verbPhaserAmount, 0.0f);
    EXPECT_EQ (ms.flangerBars, 2);
    EXPECT_EQ (ms.phaserBars, 2);
    EXPECT_EQ (ms.flangerSweep, 50.0f);
    EXPECT_EQ (ms.phaserSweep, 50.0f);
}

void expectDefaults (const GlueReverbSettings& verb)
{
    EXPECT_FALSE (verb.enabled);
    EXPECT_EQ (verb.mixDb, -26.0f);
    EXPECT_EQ (verb.size, 1.0f);
    EXPECT_EQ (verb.decay, 0.4f);
    EXPECT_EQ (verb.dampHz, 7000.0f);
    EXPECT_EQ (verb.lowCutHz, 250.0f);
    EXPECT_EQ (verb.width, 1.0f);
    EXPECT_EQ (verb.flangerAmount, 0.0f);
    EXPECT_EQ (verb.phaserAmount, 0.0f);
    EXPECT_EQ (verb.flangerBars, 2);
    EXPECT_EQ (verb.phaserBars, 2);
    EXPECT_EQ (verb.flangerSweep, 50.0f);
    EXPECT_EQ (verb.phaserSweep, 50.0f);
}

void expectDefaults (const SweepSettings& sweep)
{
    EXPECT_FALSE (sweep.enabled);
    EXPECT_TRUE (sweep.flangerOn);
    EXPECT_TRUE (sweep.phaserOn);
    EXPECT_EQ (sweep.flangerMix, 50.0f);
    EXPECT_EQ (sweep.flangerSweep, 50.0f);
    EXPECT_EQ (sweep.flangerBars, 2);
    EXPECT_EQ (sweep.phaserMix, 50.0f);
    EXPECT_EQ (sweep.phaserSweep, 50.0f);
    EXPECT_EQ (sweep.phaserBars, 2);
}

void expectDefaults (const CrushSettings& crush)
{
    EXPECT_FALSE (crush.enabled);
    EXPECT_TRUE (crush.hiMidOn);
    EXPECT_TRUE (crush.highOn);
    EXPECT_FALSE (crush.solo);
    EXPECT_EQ (crush.hiMidDrive, 75.0f);
    EXPECT_EQ (crush.hiMidLevel, 15.0f);
    EXPECT_EQ (crush.highDrive, 75.0f);
    EXPECT_EQ (crush.highLevel, 25.0f);
}

void expectDefaults (const MaximizerSettings& max)
{
    EXPECT_FALSE (max.enabled);
    EXPECT_EQ (max.targetLufs, -9.0f);
    EXPECT_EQ (max.ceilingDbtp, -1.0f);
    EXPECT_EQ (max.releaseMs, 80.0f);
    EXPECT_EQ (max.driveLimitDb, 12.0f);
    EXPECT_EQ (max.multiband, 0.5f);
    EXPECT_EQ (max.bandTrim, (std::array<float, 5>{ 0.5f, 0.5f, 0.5f, 0.5f, 0.5f }));
    EXPECT_FALSE (max.loudnessMatch);
    EXPECT_TRUE (max.punch);
    EXPECT_FALSE (max.dirtOn);
    EXPECT_EQ (max.dirt, -6.0f);
    EXPECT_FALSE (max.multibandPunch);
}
} // namespace

TEST (SettingsDefaults, RecordsHoldTheParameterDefaults)
{
    expectDefaults (GlueSettings());
    expectDefaults (PunchCompSettings());
    expectDefaults (NyCompSettings());
    expectDefaults (TransSettings());
    expectDefaults (MultiSettings());
    expectDefaults (MsBalanceSettings());
    expectDefaults (GlueReverbSettings());
    expectDefaults (SweepSettings());
    expectDefaults (CrushSettings());
    expectDefaults (MaximizerSettings());
}

TEST (SettingsDefaults, ModulesStartFromTheirConstructionValues)
{
    // What each module holds when built by value, before the chain writes its first block.
    expectDefaults (GlueComp().getSettings());
    expectDefaults (PunchComp().getSettings());
    expectDefaults (NyComp().getSettings());
    expectDefaults (TransStftEngine().getSettings());
    expectDefaults (MultibandComp().getSettings());
    expectDefaults (MsBalance().getSettings());
    expectDefaults (GlueReverb().getSettings());
    expectDefaults (SweepEngine().getSettings());
    expectDefaults (Crusher().getParams());

    const Maximizer max;
    expectDefaults (max.getSettings());
    EXPECT_EQ (max.getMeterLufs(), -70.0f);
    EXPECT_EQ (max.getMeterPeakDbtp(), -70.0f);
    EXPECT_FALSE (max.hasLearned());
}
