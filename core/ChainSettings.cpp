/*
 * Turns one block's parameter snapshot into the plain settings structs that each module processes,
 * with one maker function per module. Each function only reads BlockParameters, so they can run in
 * any order. Along the way, percentage parameters become 0..1 fractions and bar counts are rounded
 * to whole numbers. Kick detection values are read once by readKickSettings and handed to
 * makeMsBalanceSettings. The shared flanger and phaser parameters feed the M/S reverb, the glue
 * reverb and the sweep alike.
 */
#include "core/ChainSettings.h"

#include <algorithm>

KickSettings readKickSettings (const BlockParameters& p) noexcept
{
    // The braced values must follow KickSettings' field order: threshold, then detection
    // frequency, then low cut.
    return { p.value (BlockParam::kickThreshDb), p.value (BlockParam::kickDetectFreqHz),
             p.value (BlockParam::kickDetectLoCutHz) };
}

GlueSettings makeGlueSettings (const BlockParameters& p) noexcept
{
    GlueSettings s;
    s.enabled = p.on (BlockParam::glueEnabled);
    s.thresholdDb = p.value (BlockParam::glueThreshold);
    s.ratio = p.value (BlockParam::glueRatio);
    s.attackMs = p.value (BlockParam::glueAttack);
    s.releaseMs = p.value (BlockParam::glueRelease);
    s.autoRelease = p.on (BlockParam::glueAutoRelease);
    s.scHpfHz = p.value (BlockParam::glueScHpf);
    s.makeupDb = p.value (BlockParam::glueMakeup);
    // Mix is a percentage, so 50 becomes 0.5.
    s.mix = p.value (BlockParam::glueMix) / 100.0f;
    return s;
}

PunchCompSettings makePunchCompSettings (const BlockParameters& p) noexcept
{
    PunchCompSettings s;
    s.enabled = p.on (BlockParam::punchCompEnabled);
    s.thresholdDb = p.value (BlockParam::alphaThresh);
    s.ratio = p.value (BlockParam::alphaRatio);
    s.attack = p.value (BlockParam::alphaAttack);
    s.release = p.value (BlockParam::alphaRelease);
    return s;
}

MsBalanceSettings makeMsBalanceSettings (const BlockParameters& p, const KickSettings& kick) noexcept
{
    const auto& ms = p.msMbParamPointers;
    MsBalanceSettings s;
    s.enabled = p.on (BlockParam::msEnabled);
    // The loop bound is the struct's crossover array, so the crossover parameter group must hold
    // at least that many values.
    for (size_t k = 0; k < s.crossoverHz.size(); ++k)
        s.crossoverHz[k] = ms.msXover.value (k);

    // msAmount is a percentage that scales how much of the gap between target and learned level is
    // applied.
    const float amount = p.value (BlockParam::msAmount) / 100.0f;
    const float limit = p.value (BlockParam::msMax);
    // The band arrays are walked with a fixed count of five rather than an array size.
    for (size_t b = 0; b < 5; ++b)
    {
        // A negative limit would make the clamp's bounds cross: no correction then.
        const float correction = (ms.msTarget.value (b) - ms.msLearned.value (b)) * amount;
        // Example: target −3, learned −6 and amount 50 % give (−3 − −6) × 0.5 = 1.5, which a limit
        // of 1 clamps to 1. A limit of 0 also yields 0.
        s.correction[b] = limit > 0.0f ? std::clamp (correction, -limit, limit) : 0.0f;
        s.pump[b] = ms.msPump.value (b);
        s.pumpRelease[b] = ms.msPumpRelease.value (b);
        s.solo[b] = ms.msSolo.on (b);
        s.bypass[b] = ms.msBypass.on (b);
        s.verbLevel[b] = ms.msVerb.value (b);
    }

    // Kick values come from the caller's KickSettings rather than being read from the block
    // parameters here.
    s.kickThresholdDb = kick.thresholdDb;
    s.kickDetectHz = kick.detectFreqHz;
    s.kickLowCutHz = kick.loCutHz;
    s.pumpAttack = p.value (BlockParam::msPumpAttack);
    s.widthLimit = p.value (BlockParam::msWidthLimit);
    s.verbTime = p.value (BlockParam::msVerbTime);
    s.verbSpread = p.value (BlockParam::msVerbSpread) / 100.0f;
    s.verbFlangerAmount = p.value (BlockParam::msVerbFlAmount);
    s.verbPhaserAmount = p.value (BlockParam::msVerbPhAmount);
    // rounded gives whole bar counts. The glue reverb and the sweep read these same flanger and
    // phaser parameters, so changing one changes all three modules.
    s.flangerBars = p.rounded (BlockParam::phxFlBars);
    s.phaserBars = p.rounded (BlockParam::phxPhBars);
    s.flangerSweep = p.value (BlockParam::phxFlSweep);
    s.phaserSweep = p.value (BlockParam::phxPhSweep);
    return s;
}

MultiSettings makeMultiSettings (const BlockParameters& p) noexcept
{
    const auto& mb = p.msMbParamPointers;
    MultiSettings s;
    s.enabled = p.on (BlockParam::mbEnabled);
    for (size_t k = 0; k < s.crossoverHz.size(); ++k)
        s.crossoverHz[k] = mb.mbXover.value (k);

    const float release = p.value (BlockParam::mbRelease);
    for (size_t b = 0; b < 5; ++b)
    {
        s.targetDb[b] = mb.mbTarget.value (b);
        s.range[b] = mb.mbRange.value (b);
        s.up[b] = mb.mbUp.value (b);
        // Release is one global value, copied into each of the five bands.
        s.releaseMs[b] = release;
        s.solo[b] = mb.mbSolo.on (b);
        s.bypass[b] = mb.mbBypass.on (b);
    }

    s.margin = p.value (BlockParam::mbMargin);
    s.ratio = p.value (BlockParam::mbRatio);
    s.attackMs = p.value (BlockParam::mbAttack);
    return s;
}

NyCompSettings makeNyCompSettings (const BlockParameters& p) noexcept
{
    NyCompSettings s;
    s.enabled = p.on (BlockParam::nyEnabled);
    s.thresholdDb = p.value (BlockParam::nyThreshold);
    s.ratio = p.value (BlockParam::nyRatio);
    s.attackMs = p.value (BlockParam::nyAttack);
    s.releaseMs = p.value (BlockParam::nyRelease);
    s.targetGrDb = p.value (BlockParam::nyTargetGr);
    s.mixDb = p.value (BlockParam::nyMix);
    s.lowCutHz = p.value (BlockParam::nyLowCut);
    s.airDb = p.value (BlockParam::nyAir);
    return s;
}

GlueReverbSettings makeGlueReverbSettings (const BlockParameters& p) noexcept
{
    GlueReverbSettings s;
    s.enabled = p.on (BlockParam::gvEnabled);
    s.mixDb = p.value (BlockParam::gvMix);
    // Size and width are percentages turned into 0..1 fractions.
    s.size = p.value (BlockParam::gvSize) / 100.0f;
    s.decay = p.value (BlockParam::gvDecay);
    s.dampHz = p.value (BlockParam::gvDamp);
    s.lowCutHz = p.value (BlockParam::gvLowCut);
    s.width = p.value (BlockParam::gvWidth) / 100.0f;
    s.flangerAmount = p.value (BlockParam::gvFlAmount);
    s.phaserAmount = p.value (BlockParam::gvPhAmount);
    s.flangerBars = p.rounded (BlockParam::phxFlBars);
    s.phaserBars = p.rounded (BlockParam::phxPhBars);
    s.flangerSweep = p.value (BlockParam::phxFlSweep);
    s.phaserSweep = p.value (BlockParam::phxPhSweep);
    return s;
}

SweepSettings makeSweepSettings (const BlockParameters& p) noexcept
{
    SweepSettings s;
    s.enabled = p.on (BlockParam::sweepEnabled);
    s.flangerOn = p.on (BlockParam::phxFlOn);
    s.phaserOn = p.on (BlockParam::phxPhOn);
    s.flangerMix = p.value (BlockParam::phxFlMix);
    s.flangerSweep = p.value (BlockParam::phxFlSweep);
    s.flangerBars = p.rounded (BlockParam::phxFlBars);
    s.phaserMix = p.value (BlockParam::phxPhMix);
    s.phaserSweep = p.value (BlockParam::phxPhSweep);
    s.phaserBars = p.rounded (BlockParam::phxPhBars);
    return s;
}

CrushSettings makeCrushSettings (const BlockParameters& p) noexcept
{
    CrushSettings s;
    s.enabled = p.on (BlockParam::crushEnabled);
    s.hiMidOn = p.on (BlockParam::crushHmOn);
    s.highOn = p.on (BlockParam::crushHiOn);
    s.solo = p.on (BlockParam::crushSolo);
    s.hiMidDrive = p.value (BlockParam::crushHmDrive);
    s.hiMidLevel = p.value (BlockParam::crushHmLevel);
    s.highDrive = p.value (BlockParam::crushHiDrive);
    s.highLevel = p.value (BlockParam::crushHiLevel);
    return s;
}

TransSettings makeTransSettings (const BlockParameters& p) noexcept
{
    TransSettings s;
    s.enabled = p.on (BlockParam::tgEnabled);
    s.compressionUp = p.value (BlockParam::scCompUp);
    // Maps the transient parameter to 50 plus half its value: 0 gives 50, 100 gives 100 and −100
    // gives 0.
    s.transient = p.value (BlockParam::scTransient) * 0.5f + 50.0f;
    return s;
}

AirSettings makeAirSettings (const BlockParameters& p) noexcept
{
    using M = AirModuleParam;
    using D = AirDeringerParam;
    using F = AirFramesParam;
    const auto& air = p.airParamPointers;
    // Each helper reads one Air parameter as a double. The Pct variants also divide by 100, so 75
    // becomes 0.75.
    const auto m = [&air] (M id) { return (double) air.module.value (id); };
    const auto mPct = [&air] (M id) { return (double) air.module.value (id) / 100.0; };
    const auto d = [&air] (D id) { return (double) air.deRingerDeExciter.value (id); };
    const auto dPct = [&air] (D id) { return (double) air.deRingerDeExciter.value (id) / 100.0; };

    AirSettings s;
    // The enable state comes from airOn() rather than from a single switch read with on().
    s.enabled = p.airOn();
    s.cutFreq = m (M::airCutFreq);
    s.cutDepth = m (M::airCutDepth);
    s.cutQ = m (M::airCutQ);
    s.cascade = air.module.on (M::airCascade);
    s.adaptDepth = air.module.on (M::airAdaptDepth);
    s.adaptQ = air.module.on (M::airAdaptQ);
    s.bandSolo = air.module.on (M::airBandSolo);
    s.monitor = mPct (M::airMonitor);
    s.fill = mPct (M::airFill);
    s.boost = m (M::airBoost);
    s.safeGap = m (M::airSafeGap);
    s.gloss = mPct (M::airGloss);
    s.transient = mPct (M::airTransient);
    s.width = mPct (M::airWidth);
    s.fillQ = m (M::airFillQ);
    s.exciter = mPct (M::airExciter);
    s.soloFill = air.module.on (M::airSoloFill);
    s.highRepair = air.module.on (M::airHr);
    // The cast truncates toward zero before the value is clamped to presets 0..3: 2.7 gives 2, 5
    // gives 3 and −1 gives 0.
    s.highRepairPreset = std::clamp ((std::int32_t) air.module.value (M::airHrPreset), 0, 3);
    s.highRepairAmount = mPct (M::airHrAmount);
    s.shelfFreq = m (M::airShelfFreq);
    s.shelfDepth = m (M::airShelfDepth);
    s.shimFreq = m (M::airShimFreq);
    s.shimDepth = m (M::airShimDepth);
    s.smoothFreq = m (M::airSmoothFreq);
    s.removedSolo = air.module.on (M::airRemovedSolo);

    auto& dr = s.deringer;
    dr.on = air.deRingerDeExciter.on (D::airDrOn);
    dr.amount = dPct (D::airDrAmount);
    dr.threshold = d (D::airDrThresh);
    dr.low = d (D::airDrLow);
    dr.high = d (D::airDrHigh);
    dr.stationarity = dPct (D::airDrStation);
    dr.maxCut = d (D::airDrMaxCut);
    dr.contour = dPct (D::airDrContour);
    dr.air = dPct (D::airDrAir);
    dr.airWidth = dPct (D::airDrAirWidth);
    dr.denoise = dPct (D::airDrDenoise);
    dr.cymbal = dPct (D::airDrCymbal);
    dr.metal = dPct (D::airDrMetal);
    dr.glue = dPct (D::airDrGlue);
    dr.neutral = dPct (D::airDrNeutral);
    dr.resynth = dPct (D::airDrResynth);
    // Makeup belongs to the de-ringer but is read from the framesHumanize group, not from
    // deRingerDeExciter.
    dr.makeup = (double) air.framesHumanize.value (F::airDrMakeup) / 100.0;
    dr.delta = air.deRingerDeExciter.on (D::airDrDelta);
    dr.ms = air.deRingerDeExciter.on (D::airDrMs);
    dr.hd = air.deRingerDeExciter.on (D::airDrHd);
    dr.hq = air.deRingerDeExciter.on (D::airDrHq);

    s.dxOn = air.deRingerDeExciter.on (D::airDxOn);
    s.dxAmount = dPct (D::airDxAmount);
    s.dxBreath = dPct (D::airDxBreath);
    s.dxDensity = dPct (D::airDxDensity);
    s.dxXover = d (D::airDxXover);
    s.dxMaxCut = d (D::airDxMaxCut);
    s.dxRelease = d (D::airDxRelease);
    s.dxTransient = dPct (D::airDxTransient);
    s.dxSideHf = dPct (D::airDxSideHf);
    s.dxExpand = dPct (D::airDxExpand);
    s.dxDelta = air.deRingerDeExciter.on (D::airDxDelta);
    s.dxMs = air.deRingerDeExciter.on (D::airDxMs);
    s.humanize = (double) air.framesHumanize.value (F::airHumanize) / 100.0;
    // The switch maps to mode 1 when on and mode 0 when off.
    s.humanizeMode = air.framesHumanize.on (F::airHumanizeMode) ? 1 : 0;
    return s;
}

MaximizerSettings makeMaximizerSettings (const BlockParameters& p) noexcept
{
    MaximizerSettings s;
    s.enabled = p.on (BlockParam::maxEnabled);
    s.targetLufs = p.value (BlockParam::maxTarget);
    s.ceilingDbtp = p.value (BlockParam::maxCeiling);
    s.releaseMs = p.value (BlockParam::maxRelease);
    s.driveLimitDb = p.value (BlockParam::maxMaxDrive);
    s.multiband = p.value (BlockParam::maxMultiband) / 100.0f;
    for (size_t b = 0; b < s.bandTrim.size(); ++b)
        s.bandTrim[b] = p.maxBand.value (b) / 100.0f;
    s.loudnessMatch = p.on (BlockParam::maxMatch);
    // Mode values below 0.5 choose punch, so a mode of 1 turns punch off.
    s.punch = p.value (BlockParam::maxMode) < 0.5f;
    const float dirt = p.value (BlockParam::maxDirt);
    // A negative dirt value switches dirt off and leaves the amount at 0. Otherwise the amount is
    // stored negated, so a dirt of 3 becomes −3.
    s.dirtOn = dirt >= 0.0f;
    s.dirt = -std::max (dirt, 0.0f);
    s.multibandPunch = p.on (BlockParam::maxMbMode);
    return s;
}
