/*
 * Builds the table the stage flip check uses to isolate each stage of the plug-in through its
 * parameters. Two helpers let a per-band family be written once instead of 21 times: one generates
 * numbered parameter IDs and the other concatenates ID lists. pluginStageIsolation fills a
 * StageIsolation with three parts: a neutral map laid over the defaults, one entry per stage, and
 * the parameter changes the check leaves out. Each stage entry gives the values that switch the
 * stage on and the IDs drawn at random for it. Nothing is cached, so each call builds a fresh
 * table.
 */
#include "tools/host/ValidationStages.h"

namespace OrvelHost
{
namespace
{
// Sizes of the numbered families. A family of 21 runs directEq0 to directEq20. The crossover
// families use one fewer than multibandBands, so 5 bands give mbXover0 to mbXover3.
constexpr int gridBands = 21, multibandBands = 5, resonanceCuts = 7, analogEqKnobs = 12;

// The IDs of a numbered family: prefix0 .. prefix(count - 1).
juce::StringArray numbered (std::initializer_list<const char*> prefixes, int count)
{
    juce::StringArray ids;
    // Prefix-major order: numbered ({ "a", "b" }, 2) gives a0, a1, b0, b1. A count of zero or less
    // gives an empty array.
    for (const auto* prefix : prefixes)
        for (int i = 0; i < count; ++i)
            ids.add (juce::String (prefix) + juce::String (i));
    return ids;
}

// Concatenates the lists in the order given. addArray keeps duplicates, so an ID present in two
// lists would appear twice.
juce::StringArray joined (std::initializer_list<juce::StringArray> lists)
{
    juce::StringArray all;
    for (const auto& list : lists)
        all.addArray (list);
    return all;
}

// The kick detector's parameters are shared by band Haas, M/S and REVERSE, so each of those three
// stages draws them at random as well.
const juce::StringArray kick{ "kickThreshDb", "kickDetectFreqHz", "kickDetectLoCutHz" };
} // namespace

StageIsolation pluginStageIsolation()
{
    // Each stage entry reads { name, on, parameters }. An empty on map means the stage's own drawn
    // values alone switch it on. Band EQ, for example, draws 3 × 21 + 1 = 64 IDs. The paged stages
    // hold their enable flag at 1 in on, and also list it among the drawn IDs. The three AIR
    // sub-banks hold airEnabled on without drawing it, so AIR stays on whatever they draw. The
    // auto gain stage draws autoGainEnabled, which the neutral map otherwise sets to 0.
    StageIsolation isolation;
    // Auto gain is on by default; every other stage is off or neutral at its defaults.
    isolation.neutral = { { "autoGainEnabled", 0.0f } };

    // The band processor's banks run whenever a band has a value: each is on through its own
    // per-band parameters alone.
    isolation.stages = {
        { "band EQ",
          {},
          joined ({ numbered ({ "directEq", "directQ", "directFreqShift" }, gridBands), { "eqModel" } }) },
        { "band Analog EQ", {}, numbered ({ "aeqKnob", "aeqShift", "aeqQ" }, analogEqKnobs) },
        { "band Mid/Side EQ", {}, numbered ({ "directEqMid", "directEqSide" }, gridBands) },
        { "band compressor",
          {},
          joined ({ numbered ({ "directComp", "directScTgt" }, gridBands), { "bprocScDetQ", "bprocScTgtQ" } }) },
        { "band width", {}, numbered ({ "directWide" }, gridBands) },
        { "band transient", {}, numbered ({ "directTran" }, gridBands) },
        { "band saturation", {}, joined ({ numbered ({ "directSat" }, gridBands), { "bprocSatXover" } }) },
        { "band Haas",
          {},
          joined ({ numbered ({ "directHaas", "directHaasL", "directHaasR", "directHaasPump", "directHaasPumpRel" },
                              gridBands),
                    { "haasDuckThreshold", "haasDuckDepth" },
                    kick }) },
        { "band reverb send", {}, joined ({ numbered ({ "directRev" }, gridBands), { "bprocRevTime" } }) },
        { "band fill",
          {},
          joined ({ numbered ({ "directFill" }, gridBands), { "bprocFillRelease", "bprocFillDrive" } }) },
        { "VIBE spectral", {}, { "vibeAmount" } },
        { "MATCH",
          { { "matchEnabled", 1.0f } },
          { "matchEnabled", "matchMs", "matchAmount", "matchTarget", "matchLowHz", "matchHighHz", "matchMaxDb",
            "matchFine", "matchSmooth", "matchProfile" } },
        { "RESO",
          { { "resEnabled", 1.0f } },
          joined ({ { "resEnabled", "resDepth", "resDynamic" },
                    numbered ({ "resOn", "resFreq", "resGain", "resQ" }, resonanceCuts) }) },
        { "MULTI",
          { { "mbEnabled", 1.0f } },
          joined ({ { "mbEnabled", "mbMargin", "mbRatio", "mbAttack", "mbRelease" },
                    numbered ({ "mbTarget", "mbRange", "mbUp", "mbSolo", "mbBypass" }, multibandBands),
                    numbered ({ "mbXover" }, multibandBands - 1) }) },
        { "TRANS", { { "tgEnabled", 1.0f } }, { "tgEnabled", "scCompUp", "scTransient", "scLimit", "scCeiling" } },
        { "VERB",
          { { "gvEnabled", 1.0f } },
          { "gvEnabled", "gvMix", "gvSize", "gvDecay", "gvDamp", "gvLowCut", "gvWidth", "gvFlAmount", "gvPhAmount" } },
        { "NY",
          { { "nyEnabled", 1.0f } },
          { "nyEnabled", "nyThreshold", "nyRatio", "nyAttack", "nyRelease", "nyTargetGr", "nyMix", "nyLowCut",
            "nyAir" } },
        { "GLUE",
          { { "glueEnabled", 1.0f } },
          { "glueEnabled", "glueThreshold", "glueRatio", "glueAttack", "glueRelease", "glueAutoRelease", "glueScHpf",
            "glueMakeup", "glueMix", "glueTargetGr" } },
        { "CRUSH",
          { { "crushEnabled", 1.0f } },
          { "crushEnabled", "crushHmOn", "crushHiOn", "crushSolo", "crushHmDrive", "crushHmLevel", "crushHiDrive",
            "crushHiLevel" } },
        { "M/S",
          { { "msEnabled", 1.0f } },
          joined ({ { "msEnabled", "msAmount", "msMax", "msWidthLimit", "msVerbTime", "msVerbSpread", "msVerbFlAmount",
                      "msVerbPhAmount", "msPumpThresh", "msPumpFreq", "msPumpAttack" },
                    numbered ({ "msTarget", "msLearned", "msPump", "msVerb", "msPumpRelease", "msSolo", "msBypass" },
                              multibandBands),
                    numbered ({ "msXover" }, multibandBands - 1),
                    kick }) },
        { "COMP",
          { { "punchCompEnabled", 1.0f } },
          { "punchCompEnabled", "alphaThresh", "alphaAttack", "alphaRelease", "alphaRatio" } },
        { "REVERSE",
          { { "revVerbEnabled", 1.0f } },
          joined ({ { "revVerbEnabled", "revVerbThresholdDb", "revVerbDetectFreqHz", "revVerbDetectFreq2Hz",
                      "revVerbBpm", "revVerbLength", "revVerbCurve", "revVerbDecaySec", "revVerbLpfHz", "revVerbHpfHz",
                      "revVerbWetPct", "revVerbSolo" },
                    kick }) },
        { "AIR",
          { { "airEnabled", 1.0f } },
          { "airEnabled",   "airCutFreq",    "airCutDepth",    "airCutQ",      "airCascade",     "airAdaptDepth",
            "airAdaptQ",    "airBandSolo",   "airMonitor",     "airFill",      "airBoost",       "airSafeGap",
            "airGloss",     "airTransient",  "airWidth",       "airFillQ",     "airExciter",     "airSoloFill",
            "airHr",        "airHrPreset",   "airHrAmount",    "airShelfFreq", "airShelfDepth",  "airShimFreq",
            "airShimDepth", "airSmoothFreq", "airRemovedSolo", "airHumanize",  "airHumanizeMode" } },
        { "AIR de-ringer",
          { { "airEnabled", 1.0f } },
          { "airDrOn",     "airDrAmount",  "airDrThresh", "airDrLow",      "airDrHigh",    "airDrStation",
            "airDrMaxCut", "airDrContour", "airDrAir",    "airDrAirWidth", "airDrDenoise", "airDrCymbal",
            "airDrMakeup", "airDrMetal",   "airDrGlue",   "airDrNeutral",  "airDrResynth", "airDrDelta",
            "airDrMs",     "airDrHd",      "airDrHq" } },
        { "AIR de-exciter",
          { { "airEnabled", 1.0f } },
          { "airDxOn", "airDxAmount", "airDxBreath", "airDxDensity", "airDxXover", "airDxMaxCut", "airDxRelease",
            "airDxTransient", "airDxSideHf", "airDxExpand", "airDxDelta", "airDxMs" } },
        { "AIR frames", { { "airEnabled", 1.0f } }, { "airFrComb", "airFrBuzz", "airFrMonitor", "airFrMonGain" } },
        { "SWEEP",
          { { "sweepEnabled", 1.0f } },
          { "sweepEnabled", "punchComp2HpSweepStartHz", "punchComp2HpSweepEndHz", "punchComp2HpSweepSpeed",
            "punchComp2HpSweepMix", "punchComp2LpSweepStartHz", "punchComp2LpSweepEndHz", "punchComp2LpSweepSpeed",
            "punchComp2LpSweepMix", "phxFlOn", "phxFlMix", "phxFlBars", "phxFlSweep", "phxPhOn", "phxPhMix",
            "phxPhBars", "phxPhSweep" } },
        { "auto gain", {}, { "autoGainEnabled" } },
        { "tilt, volume and sub", {}, { "postTiltDb", "postVolumeDb", "subAmount" } },
        { "MAX",
          { { "maxEnabled", 1.0f } },
          joined ({ { "maxEnabled", "maxMatch", "maxMode", "maxMbMode", "maxTarget", "maxCeiling", "maxRelease",
                      "maxMaxDrive", "maxMultiband", "maxDirt" },
                    numbered ({ "maxBand" }, multibandBands) }) },
        { "volume match", {}, { "volMatch" } },
    };

    // Each exception names a stage by the same string as its entry above, and a parameter from
    // that stage's drawn list.
    isolation.exceptions = {
        { "GLUE", "glueEnabled",
          "switched on, its detector starts from silence: the first peak passes before the attack, at the make-up "
          "gain" },
        { "NY", "nyEnabled",
          "switched on, its compressor (GLUE's) starts from silence alike: the first peak passes before the attack" },
    };
    // Returned by value. ValidationSettings calls this in its member initialiser, so each settings
    // object carries its own copy of the table.
    return isolation;
}

} // namespace OrvelHost
