/*
 * Builds the full list of parameters the processor is expected to declare. Each parameter is one
 * ExpectedParameter row holding its id, display name, kind, start, end, step, centre, default,
 * value-text formatter name and choice names. Section functions append to one shared Table, and
 * expectedParameters calls them in a fixed sequence, so the row order is the call order followed
 * by each function's own line and loop order. Only three rows depend on the LibraryLists argument:
 * the preset, analog EQ preset and match profile choices. Every other row is fixed.
 */
#include "ExpectedParameterTable.h"

#include <cmath>
#include <string>

namespace
{
using Kind = ExpectedParameter::Kind;

// Collects rows through three appenders, one per kind. Each appender builds an ExpectedParameter
// by position, so the argument order inside each braced list must follow that struct's field
// order. If a field moves there, values land in the wrong members without an error, as long as the
// types still convert.
struct Table
{
    std::vector<ExpectedParameter> rows;

    // For a float row the arguments run start, end, step, centre, default, then the formatter
    // name, and the choice names stay empty. Most rows pass a step of 0, while some sections pass
    // a fixed step such as 0.1 or 1.
    void f (std::string id, std::string name, float start, float end, float step, float centre, float def,
            std::string fmt)
    {
        rows.push_back (
            { std::move (id), std::move (name), Kind::floating, start, end, step, centre, def, std::move (fmt), {} });
    }

    void b (std::string id, std::string name, bool on)
    {
        // Boolean rows always span 0 to 1 with no step or centre, and store the default as 1.0 or
        // 0.0. They carry no formatter name and no choices.
        rows.push_back ({ std::move (id), std::move (name), Kind::boolean, 0, 1, 0, 0, on ? 1.0f : 0.0f, {}, {} });
    }

    void c (std::string id, std::string name, std::vector<std::string> choices, int def)
    {
        // Choice rows leave all four range fields at 0 and store the default as an index converted
        // to float, e.g. 2.0 for the third entry.
        rows.push_back (
            { std::move (id), std::move (name), Kind::choice, 0, 0, 0, 0, (float) def, {}, std::move (choices) });
    }
};

// The geometric middle of 20 Hz and 20 kHz: sqrt(20 × 20000) = sqrt(400000) ≈ 632.5. It is used as
// the centre of rows that span that whole range.
const float midAudio = std::sqrt (400000.0f);
const std::string frameworkText; // the framework's own value text
// Passed in the centre position by rows that give no centre.
constexpr float none = 0.0f;

// An empty library list still yields a one-entry choice, so presetIndex and aeqPresetIndex always
// have an entry at their default index 0. A non-empty list is used as given.
std::vector<std::string> orFallback (const std::vector<std::string>& names)
{
    return names.empty() ? std::vector<std::string>{ "(no presets)" } : names;
}

// Global controls, the analog EQ and the output stage: fifteen rows, then 36 rows for the twelve
// EQ bands, then four output rows, 55 in all.
void globalsAndAnalogEq (Table& t, const LibraryLists& libs)
{
    t.f ("vibeAmount", "Orvel Brask Amount", 0, 1, 0, none, 0, "unitPercentText");
    t.c ("presetIndex", "Preset", orFallback (libs.vibePresets), 0);
    t.b ("bypass", "Bypass", false);
    t.f ("bandShiftLow", "Band Shift Low", -1, 1, 0, none, 0, "unitPercentText");
    t.f ("bandShiftHigh", "Band Shift High", -1, 1, 0, none, 0, "unitPercentText");
    t.f ("haasDuckThreshold", "Haas Duck Threshold", -40, 0, 0, none, -18, "db1Text");
    t.f ("haasDuckDepth", "Haas Duck Depth", 0, 1, 0, none, 0, "unitPercentText");
    t.f ("kickThreshDb", "Kick Detector Threshold", -40, -6, 0, none, -18, "dbWholeText");
    t.f ("kickDetectFreqHz", "Kick Detector Freq", 40, 400, 0, none, 100, "hzWholeText");
    t.f ("kickDetectLoCutHz", "Kick Detector Lo-Cut", 20, 200, 0, none, 20, "lowCutHzText");
    t.b ("haasBeatRandom", "Haas Beat Random", false);
    t.b ("haasKnobRandom", "Haas Knob Random", false);
    t.b ("stackedMode", "Stacked Mode", false);
    t.b ("autoMode", "Auto", true);
    t.c ("aeqPresetIndex", "Analog EQ Preset", orFallback (libs.aeqPresets), 0);

    // Band labels feed the display names. For k = 5 this gives aeqKnob5 "EQ 1kHz", aeqShift5 "EQ
    // 1kHz Shift" and aeqQ5 "EQ 1kHz Q".
    const char* labels[] = { "40", "80", "125", "250", "500", "1k", "2k", "4k", "6.5k", "8k", "10k", "14k" };
    // All twelve knob rows come first. The shift and Q rows follow, interleaved per band
    // (aeqShift0, aeqQ0, aeqShift1, ...), so reordering or merging these loops changes the
    // expected order.
    for (int k = 0; k < 12; ++k)
        t.f ("aeqKnob" + std::to_string (k), std::string ("EQ ") + labels[k] + "Hz", -1, 1, 0, none, 0,
             "unitPercentText");
    for (int k = 0; k < 12; ++k)
    {
        t.f ("aeqShift" + std::to_string (k), std::string ("EQ ") + labels[k] + "Hz Shift", -1, 1, 0, none, 0,
             "signedOct2Text");
        t.f ("aeqQ" + std::to_string (k), std::string ("EQ ") + labels[k] + "Hz Q", -1, 1, 0, none, 0, "aeqQText");
    }

    t.f ("postTiltDb", "Tilt", -6, 6, 0, none, 0, "db1Text");
    t.f ("postVolumeDb", "Volume", -6, 6, 0, none, 0, "db1Text");
    t.f ("subAmount", "Sub", 0, 100, 0, none, 0, "percentText");
    t.b ("autoGainEnabled", "Auto Gain", true);
}

// Punch filter, reverse reverb and punch compressor rows, in that order.
void punchReverseComp (Table& t)
{
    t.b ("punchEnabled", "Punch Filter Enable", false);
    t.c ("punchFilterType", "Punch Filter Type", { "Low-Pass", "High-Pass", "Band-Pass", "Notch" }, 0);
    t.b ("punchDirectionUp", "Punch Direction Up", true);
    t.f ("punchBaseFreqHz", "Punch Base Freq", 100, 8000, 0, none, 800, "hzWholeText");
    t.f ("punchSweepOctaves", "Punch Sweep", 0, 4, 0, none, 2, "oct2Text");
    t.f ("punchQ", "Punch Q", 0.3f, 8, 0, none, 1, "number2Text");
    t.f ("punchWetPct", "Punch Wet", 0, 100, 0, none, 40, "percentText");
    t.f ("punchThresholdDb", "Punch Threshold", -40, -6, 0, none, -18, "dbWholeText");
    t.f ("punchRatio", "Punch Gate", 1, 4, 0, none, 1.8f, "gateRatioText");
    t.f ("punchAttackMs", "Punch Attack", 0.5f, 50, 0, none, 5, "ms1Text");
    t.f ("punchReleaseMs", "Punch Release", 5, 500, 0, none, 150, "msWholeText");
    t.f ("punchHoldMs", "Punch Hold", 0, 200, 0, none, 0, "holdMsText");
    t.f ("punchDetectFreqHz", "Punch Detect Freq", 40, 400, 0, none, 150, "hzWholeText");
    t.f ("punchDetectHpHz", "Punch Detect Lo-Cut", 20, 200, 0, none, 20, "lowCutHzText");

    t.b ("revVerbEnabled", "Reverse Verb Enable", false);
    t.f ("revVerbThresholdDb", "Reverse Verb Threshold", -40, -6, 0, none, -13, "dbWholeText");
    t.f ("revVerbDetectFreqHz", "Reverse Verb Detect Freq 1", 40, 400, 0, none, 150, "hzWholeText");
    t.f ("revVerbDetectFreq2Hz", "Reverse Verb Detect Lo-Cut", 20, 200, 0, none, 20, "lowCutHzText");
    t.f ("revVerbBpm", "Reverse Verb Tempo", 40, 240, 0, none, 140, "bpmText");
    t.f ("revVerbLength", "Reverse Verb Length", 0.125f, 4, 0, none, 0.85f, "factor2Text");
    t.f ("revVerbCurve", "Reverse Verb Curve", 0.25f, 4, 0, none, 2, "number2Text");
    t.f ("revVerbDecaySec", "Reverse Verb Decay", 0.2f, 4, 0, none, 2, "seconds2Text");
    t.f ("revVerbLpfHz", "Reverse Verb LPF", 100, 8000, 0, none, 150, "hzWholeText");
    t.f ("revVerbHpfHz", "Reverse Verb HPF", 500, 20000, 0, none, 800, "hzWholeText");
    // The wet amount reaches 200, twice the upper end of punchWetPct.
    t.f ("revVerbWetPct", "Reverse Verb Wet", 0, 200, 0, none, 20, "percentText");
    t.b ("revVerbSolo", "Reverse Verb Solo", false);

    t.b ("punchCompEnabled", "Punch Comp Enable", false);
    // The four alpha compressor rows are the only ones in this section with a nonzero step. Attack
    // and release also give a centre equal to their default (13 and 300).
    t.f ("alphaThresh", "Comp Threshold", -13, 20, 0.1f, none, -6, "signedDb1Text");
    t.f ("alphaAttack", "Comp Attack", 0, 150, 0.01f, 13, 13, "msAdaptiveText");
    t.f ("alphaRelease", "Comp Release", 60, 1800, 1, 300, 300, "msAdaptiveText");
    t.f ("alphaRatio", "Comp Ratio", 1.1f, 2.4f, 0.01f, none, 1.9f, "number2Text");
    t.b ("punchCompSerialParallel", "Punch Comp Serial/Parallel", false);
    t.f ("punchComp1ThresholdDb", "Punch Comp Threshold", -40, -6, 0, none, -14, "dbWholeText");
    t.f ("punchComp1DetectFreqHz", "Punch Comp Detect Freq", 40, 400, 0, none, 100, "hzWholeText");
    t.f ("punchComp1DetectHpHz", "Punch Comp Detect Lo-Cut", 20, 200, 0, none, 20, "lowCutHzText");
    t.f ("punchComp1AttackMs", "Punch Comp 1 Attack", 0.1f, 200, 0, none, 165, "ms1Text");
    t.f ("punchComp1ReleaseMs", "Punch Comp 1 Release", 10, 1000, 0, none, 700, "msWholeText");
    t.f ("punchComp1DepthDb", "Punch Comp 1 Depth", 0, 24, 0, none, 3, "db1Text");
    t.f ("punchComp2AttackMs", "Punch Comp 2 Attack", 0.1f, 200, 0, none, 165, "ms1Text");
    t.f ("punchComp2ReleaseMs", "Punch Comp 2 Release", 10, 1000, 0, none, 700, "msWholeText");
    t.f ("punchComp2DepthDb", "Punch Comp 2 Depth", 0, 24, 0, none, 3, "db1Text");
    // Both filters span the full 20 Hz to 20 kHz range with midAudio as their centre. The HPF
    // defaults to its lower end, 20, and the LPF to 60.
    t.f ("punchComp2HpfHz", "Punch Comp 2 HPF", 20, 20000, 0, midAudio, 20, "lowCutHzText");
    t.f ("punchComp2LpfHz", "Punch Comp 2 LPF", 20, 20000, 0, midAudio, 60, "highCutHzText");
    t.f ("punchComp2Mix", "Punch Comp 2 Mix", 0, 200, 0, none, 100, "percentText");
}

// Every float row in this section passes a nonzero step, e.g. 10 Hz for airCutFreq and 0.5 dB for
// airCutDepth.
void air (Table& t)
{
    t.b ("airEnabled", "Air Enable", false);
    t.f ("airCutFreq", "Air Ring Freq", 7500, 12500, 10, none, 10000, "frequencyText");
    t.f ("airCutDepth", "Air Ring Depth", -30, 0, 0.5f, none, 0, "db1Text");
    t.f ("airCutQ", "Air Ring Q", 1, 30, 0.1f, 8, 8, "number1Text");
    t.b ("airCascade", "Air Cascade", false);
    t.b ("airAdaptDepth", "Air Adaptive Depth", false);
    t.b ("airAdaptQ", "Air Adaptive Q", false);
    t.b ("airBandSolo", "Air Band Solo", false);
    t.f ("airMonitor", "Air Monitor", 0, 120, 1, none, 70, "percentText");
    t.f ("airFill", "Air Fill", 0, 100, 1, none, 0, "percentText");
    // airCutQ and airBoost are the only rows here with a centre. airBoost's centre of 1.5 differs
    // from its default of 1, while airCutQ's centre and default are both 8.
    t.f ("airBoost", "Air Fill Boost", 0.25f, 10, 0.05f, 1.5f, 1, "factor2Text");
    t.f ("airSafeGap", "Air Safe Gap", 80, 1200, 10, none, 350, "hzWholeText");
    t.f ("airGloss", "Air Gloss", 0, 100, 1, none, 35, "percentText");
    t.f ("airTransient", "Air Transient Boost", 0, 100, 1, none, 30, "percentText");
    t.f ("airWidth", "Air Fill Width", 0, 100, 1, none, 35, "percentText");
    t.f ("airFillQ", "Air Fill Q", 1, 18, 0.1f, none, 5, "number1Text");
    t.f ("airExciter", "Air Exciter", 0, 100, 1, none, 10, "percentText");
    t.b ("airSoloFill", "Air Solo Fill", false);
    t.b ("airHr", "Air High Repair", false);
    // Choice defaults are indices, so 0 picks the first entry.
    t.c ("airHrPreset", "Air High Repair Preset", { "Suno Safe", "Suno Strong", "Only Ultrasonic", "Custom" }, 0);
    t.f ("airHrAmount", "Air High Repair Amount", 0, 100, 1, none, 50, "percentText");
    t.f ("airShelfFreq", "Air Shelf Freq", 6000, 14000, 50, none, 8000, "frequencyText");
    t.f ("airShelfDepth", "Air Shelf Depth", -6, 0, 0.1f, none, -1, "db1Text");
    t.f ("airShimFreq", "Air Shimmer Freq", 10000, 19500, 50, none, 16000, "frequencyText");
    t.f ("airShimDepth", "Air Shimmer Depth", -18, 0, 0.5f, none, -2.5f, "db1Text");
    t.f ("airSmoothFreq", "Air Smooth Freq", 16000, 21000, 50, none, 19500, "frequencyText");
    t.b ("airRemovedSolo", "Air Removed Solo", false);
    t.b ("airDrOn", "Air De-ringer", true);
    t.f ("airDrAmount", "Air De-ringer Amount", 0, 150, 1, none, 45, "percentText");
    t.f ("airDrThresh", "Air De-ringer Threshold", 1, 12, 0.5f, none, 5, "db1Text");
    t.f ("airDrLow", "Air De-ringer Low", 2000, 10000, 100, none, 5000, "frequencyText");
    t.f ("airDrHigh", "Air De-ringer High", 10000, 20000, 100, none, 20000, "frequencyText");
    t.f ("airDrStation", "Air De-ringer Stationarity", 0, 100, 1, none, 70, "percentText");
    t.f ("airDrMaxCut", "Air De-ringer Max Cut", -48, 0, 0.5f, none, -6, "db1Text");
    t.f ("airDrContour", "Air Contour", 0, 100, 1, none, 0, "percentText");
    t.f ("airDrAir", "Air Rebuild", 0, 100, 1, none, 0, "percentText");
    t.f ("airDrAirWidth", "Air Rebuild Width", 0, 100, 1, none, 100, "percentText");
    t.f ("airDrDenoise", "Air Denoise", 0, 100, 1, none, 0, "percentText");
    t.f ("airDrCymbal", "Air Cymbal Ringing", 0, 100, 1, none, 100, "percentText");
    t.f ("airDrMakeup", "Air Top Fill", 0, 200, 1, none, 0, "percentText");
    t.f ("airDrMetal", "Air Anti-metal", 0, 100, 1, none, 100, "percentText");
    t.f ("airDrGlue", "Air Glue Noise", 0, 100, 1, none, 100, "percentText");
    t.f ("airDrNeutral", "Air Neutral", 0, 100, 1, none, 0, "percentText");
    t.f ("airDrResynth", "Air Resynth", 0, 100, 1, none, 0, "percentText");
    t.b ("airDrDelta", "Air De-ringer Delta", false);
    t.b ("airDrMs", "Air De-ringer M/S", false);
    t.b ("airDrHd", "Air De-ringer HD", true);
    t.b ("airDrHq", "Air De-ringer HQ", false);
    t.b ("airDxOn", "Air De-exciter", true);
    t.f ("airDxAmount", "Air De-exciter Amount", 0, 100, 1, none, 0, "percentText");
    t.f ("airDxBreath", "Air De-exciter Breath", 0, 100, 1, none, 45, "percentText");
    t.f ("airDxDensity", "Air De-exciter Density", 0, 100, 1, none, 40, "percentText");
    t.f ("airDxXover", "Air De-exciter Crossover", 3000, 10000, 100, none, 5000, "frequencyText");
    t.f ("airDxMaxCut", "Air De-exciter Max Cut", -18, 0, 0.5f, none, -5, "db1Text");
    t.f ("airDxRelease", "Air De-exciter Release", 60, 800, 10, none, 300, "msWholeText");
    t.f ("airDxTransient", "Air De-exciter Transient", 0, 100, 1, none, 0, "percentText");
    t.f ("airDxSideHf", "Air De-exciter Side HF", 0, 100, 1, none, 0, "percentText");
    t.f ("airDxExpand", "Air De-exciter Expand", 0, 100, 1, none, 100, "percentText");
    t.b ("airDxDelta", "Air De-exciter Delta", false);
    t.b ("airDxMs", "Air De-exciter M/S", false);
    t.f ("airHumanize", "Air Humanize", 0, 100, 1, none, 0, "humanizeText");
    t.c ("airHumanizeMode", "Air Humanize Mode", { "Slow (tape)", "Fast (micro)" }, 0);
    t.f ("airFrComb", "Air Frames Comb", 0, 100, 1, none, 0, "percentText");
    t.f ("airFrBuzz", "Air Frames Buzz", 0, 100, 1, none, 0, "percentText");
    t.b ("airFrMonitor", "Air Frames Monitor", false);
    // Default index 2 is the third entry, "+20 dB".
    t.c ("airFrMonGain", "Air Frames Monitor Gain", { "+0 dB", "+10 dB", "+20 dB", "+30 dB" }, 2);
}

// Maximizer, filter sweep with its flanger and phaser, and de-esser rows.
void maximizerSweepDeesser (Table& t)
{
    t.b ("maxEnabled", "Max Enable", false);
    t.b ("maxMatch", "Max Loudness Match", false);
    t.b ("volMatch", "Volume Match", false);
    t.c ("eqModel", "EQ Model", { "CLEAN", "MASTER", "RICH", "PASSIVE" }, 0);
    t.c ("maxMode", "Max Mode", { "PUNCH", "CLEAN" }, 0);
    t.c ("maxMbMode", "Max Multiband Mode", { "SMOOTH", "PUNCH" }, 0);
    t.f ("maxTarget", "Max Target", -16, -5, 0.1f, none, -9, "lufsText");
    t.f ("maxCeiling", "Max Ceiling", -3, 0, 0.1f, none, -1, "dbtpText");
    t.f ("maxRelease", "Max Release", 10, 500, 1, 80, 80, "msWholeText");
    t.f ("maxMaxDrive", "Max Drive Limit", 0, 18, 0.5f, none, 12, "plusDb1Text");
    t.f ("maxMultiband", "Max Multiband", 0, 100, 1, none, 0, "percentText");
    t.f ("maxDirt", "Max Dirt", -0.5f, 12, 0.1f, none, -0.5f, "dirtText");
    t.f ("maxBand0", "Max Low", 0, 100, 1, none, 50, "percentText");
    t.f ("maxBand1", "Max Lo-Mid", 0, 100, 1, none, 50, "percentText");
    t.f ("maxBand2", "Max Mid", 0, 100, 1, none, 50, "percentText");
    t.f ("maxBand3", "Max Hi-Mid", 0, 100, 1, none, 50, "percentText");
    t.f ("maxBand4", "Max High", 0, 100, 1, none, 50, "percentText");

    // One list of note lengths serves both the flanger and phaser choices. Their default index 2
    // selects "1 bar".
    const std::vector<std::string> bars{ "4 bars", "2 bars", "1 bar", "1/2 T", "1/2", "1/4 D", "1/4", "1/4 T" };
    t.b ("sweepEnabled", "Sweep Enable", false);
    // The sweep rows keep the punchComp2 prefix in their ids while their names begin with Sweep.
    // The frequency ends are centred at midAudio, the speeds at 2 and the mixes at 200.
    t.f ("punchComp2HpSweepStartHz", "Sweep HPF Start", 20, 20000, 0, midAudio, 120, "sweepFrequencyText");
    t.f ("punchComp2HpSweepEndHz", "Sweep HPF End", 20, 20000, 0, midAudio, 2000, "sweepFrequencyText");
    t.f ("punchComp2HpSweepSpeed", "Sweep HPF Speed", 0, 30, 0, 2, 0.6f, "sweepSpeedText");
    t.f ("punchComp2HpSweepMix", "Sweep HPF Mix", 0, 1000, 0, 200, 30, "percentText");
    t.f ("punchComp2LpSweepStartHz", "Sweep LPF Start", 20, 20000, 0, midAudio, 90, "sweepFrequencyText");
    t.f ("punchComp2LpSweepEndHz", "Sweep LPF End", 20, 20000, 0, midAudio, 3000, "sweepFrequencyText");
    t.f ("punchComp2LpSweepSpeed", "Sweep LPF Speed", 0, 30, 0, 2, 0.75f, "sweepSpeedText");
    t.f ("punchComp2LpSweepMix", "Sweep LPF Mix", 0, 1000, 0, 200, 15, "percentText");
    t.b ("phxFlOn", "Flanger On", true);
    t.f ("phxFlMix", "Flanger Dry/Wet", 0, 100, 0, none, 10, "percentText");
    t.c ("phxFlBars", "Flanger Bars", bars, 2);
    t.f ("phxFlSweep", "Flanger Sweep", 0, 100, 0, none, 50, "percentText");
    t.b ("phxPhOn", "Phaser On", true);
    t.f ("phxPhMix", "Phaser Dry/Wet", 0, 100, 0, none, 10, "percentText");
    t.c ("phxPhBars", "Phaser Bars", bars, 2);
    t.f ("phxPhSweep", "Phaser Sweep", 0, 100, 0, none, 50, "percentText");

    t.b ("deesserEnabled", "De-Esser Enable", false);
    t.f ("deesserFreqHz", "De-Esser Freq", 2000, 12000, 0, none, 5000, "hzWholeText");
    t.f ("deesserThresholdDb", "De-Esser Threshold", -40, 0, 0, none, -20, "dbWholeText");
}

// Resonance rows, then the match settings, with the match profile choice last.
void resonanceMatch (Table& t, const LibraryLists& libs)
{
    t.b ("resEnabled", "Resonance Enable", false);
    t.f ("resDepth", "Resonance Depth", 0, 150, 0, none, 100, "percentText");
    t.b ("resDynamic", "Resonance Dynamic", false);

    // Default frequencies double from point to point, from 100 Hz at index 0 to 6400 Hz at index
    // 6.
    const float cutDefaults[] = { 100, 200, 400, 800, 1600, 3200, 6400 };
    for (int k = 0; k < 7; ++k)
    {
        // Ids use the zero-based index and names the one-based number, so k = 4 gives resOn4 named
        // "Resonance 5 On", the point the RES page test calls point five.
        const auto n = std::to_string (k), shown = "Resonance " + std::to_string (k + 1);
        // Each point adds four rows in the order On, Freq, Gain, Q, so seven points give 28 rows.
        t.b ("resOn" + n, shown + " On", false);
        t.f ("resFreq" + n, shown + " Freq", 20, 20000, 0, midAudio, cutDefaults[k], "frequencyText");
        t.f ("resGain" + n, shown + " Gain", -18, 6, 0, none, -4, "db1Text");
        t.f ("resQ" + n, shown + " Q", 0.5f, 30, 0, 5, 6, "number1Text");
    }

    t.b ("matchEnabled", "Match Enable", false);
    t.b ("matchMs", "Match M/S", false);
    t.f ("matchAmount", "Match Amount", 0, 200, 0, none, 50, "percentText");
    t.f ("matchTarget", "Match Target", -6, -3, 0, none, -4, "noiseSlopeText");
    // matchLowHz is centred at 60 but defaults to 40, and matchHighHz is centred at 10000 but
    // defaults to 16000.
    t.f ("matchLowHz", "Match Low", 20, 200, 0, 60, 40, "hzWholeText");
    t.f ("matchHighHz", "Match High", 4000, 20000, 0, 10000, 16000, "khz1Text");
    t.f ("matchMaxDb", "Match Max", 1, 12, 0, none, 6, "plusMinusDb1Text");
    t.b ("matchFine", "Match Fine", false);
    t.f ("matchSmooth", "Match Smooth", 0.25f, 1, 0, none, 0.5f, "oct2Text");

    // The profile list is NOISE, then each library profile, then REFERENCE. With two library
    // profiles that makes four entries, with REFERENCE at index 3, the last. The default 0 is
    // NOISE.
    std::vector<std::string> profiles{ "NOISE" };
    profiles.insert (profiles.end(), libs.matchProfiles.begin(), libs.matchProfiles.end());
    profiles.push_back ("REFERENCE");
    t.c ("matchProfile", "Match Target Profile", profiles, 0);
}

// Band names shared by the multiband and M/S sections, with index 0 the lowest band.
const char* const fiveBands[] = { "LOW", "LO-MID", "MID", "HI-MID", "HIGH" };

// Glue compressor rows, then the tape switch, the crush and tape settings, and the five-band
// multiband compressor.
void glueCrushMulti (Table& t)
{
    t.b ("glueEnabled", "Glue Enable", false);
    t.f ("glueThreshold", "Glue Threshold", -50, 0, 0, none, -18, "db1Text");
    t.f ("glueRatio", "Glue Ratio", 1.2f, 10, 0, 3, 2, "ratio1Text");
    t.f ("glueAttack", "Glue Attack", 0.1f, 30, 0, 3, 10, "msAdaptiveText");
    t.f ("glueRelease", "Glue Release", 50, 1200, 0, 300, 300, "msAdaptiveText");
    t.b ("glueAutoRelease", "Glue Auto Release", true);
    t.f ("glueScHpf", "Glue SC HPF", 20, 250, 0, 80, 60, "lowCutHzText");
    t.f ("glueMakeup", "Glue Makeup", -6, 12, 0, none, 0, "db1Text");
    t.f ("glueMix", "Glue Mix", 0, 100, 0, none, 100, "percentText");
    t.f ("glueTargetGr", "Glue Target GR", 0.5f, 6, 0, none, 2, "db1Text");

    t.b ("tapeEnabled", "Tape Enable", false);
    t.b ("crushEnabled", "Crush Enable", false);
    t.b ("crushHmOn", "Crush HiMid On", true);
    t.b ("crushHiOn", "Crush High On", true);
    t.b ("crushSolo", "Crush Solo", false);
    t.f ("crushHmDrive", "Crush HmDrive", 0, 100, 0, none, 75, "percentText");
    t.f ("crushHmLevel", "Crush HmLevel", 0, 100, 0, none, 15, "percentText");
    t.f ("crushHiDrive", "Crush HiDrive", 0, 100, 0, none, 75, "percentText");
    t.f ("crushHiLevel", "Crush HiLevel", 0, 100, 0, none, 25, "percentText");
    t.f ("tapeDrive", "Tape Drive", 0, 18, 0, none, 6, "plusDb1Text");
    t.f ("tapeBias", "Tape Bias", 0, 100, 0, none, 30, "percentText");
    t.b ("tapeSpeed30", "Tape Speed 30 ips", false);
    t.f ("tapeBump", "Tape Head Bump", 0, 4, 0, none, 1.5f, "plusDb1Text");
    t.f ("tapeFlutter", "Tape Flutter", 0, 100, 0, none, 0, "percentText");
    t.f ("tapeOutput", "Tape Output", -6, 6, 0, none, 0, "db1Text");

    t.b ("mbEnabled", "Multi Enable", false);
    const float targets[] = { -5, -6, -8, -10, -14 };
    // The per-band targets come first, from -5 for LOW down to -14 for HIGH. The range, up, solo
    // and bypass rows follow later, interleaved per band.
    for (int k = 0; k < 5; ++k)
        t.f ("mbTarget" + std::to_string (k), std::string ("Multi Target ") + fiveBands[k], -40, 0, 0, none, targets[k],
             "db1Text");
    t.f ("mbMargin", "Multi Margin", 0, 6, 0, none, 1.5f, "plusDb1Text");
    t.f ("mbRatio", "Multi Ratio", 1.5f, 10, 0, 3, 3, "ratio1Text");
    t.f ("mbAttack", "Multi Attack", 1, 100, 0, 20, 20, "msWholeText");
    for (int k = 0; k < 5; ++k)
    {
        const auto n = std::to_string (k);
        const std::string band = fiveBands[k];
        t.f ("mbRange" + n, "Multi Range " + band, 1, 12, 0, none, 4, "minusDb1Text");
        t.f ("mbUp" + n, "Multi Up " + band, 0, 6, 0, none, 0, "boostOrOffText");
        t.b ("mbSolo" + n, "Multi Solo " + band, false);
        t.b ("mbBypass" + n, "Multi Bypass " + band, false);
    }
    t.f ("mbRelease", "Multi Release", 30, 1000, 0, 200, 200, "msWholeText");
    // The four crossovers share a centre of 700 and default to the ascending points 120, 500, 2000
    // and 8000 Hz.
    t.f ("mbXover0", "Multi Crossover 1", 30, 16000, 0, 700, 120, "frequencyText");
    t.f ("mbXover1", "Multi Crossover 2", 30, 16000, 0, 700, 500, "frequencyText");
    t.f ("mbXover2", "Multi Crossover 3", 30, 16000, 0, 700, 2000, "frequencyText");
    t.f ("mbXover3", "Multi Crossover 4", 30, 16000, 0, 700, 8000, "frequencyText");
}

// Transient, glue reverb, M/S balance and NY compressor rows.
void transVerbMsNy (Table& t)
{
    t.b ("tgEnabled", "Trans Enable", false);
    t.f ("scCompUp", "Trans Comp Up", 1, 64, 0.01f, 8, 2, "ratioAdaptiveText");
    t.f ("scTransient", "Trans Transient", 0, 100, 0, none, 100, "percentText");
    t.b ("scLimit", "Trans Limit", false);
    t.f ("scCeiling", "Trans Ceiling", -12, 0, 0.1f, none, -1, "db1Text");

    t.b ("gvEnabled", "Glue Reverb Enable", false);
    t.f ("gvMix", "Glue Reverb Mix", -40, -10, 0, none, -26, "db1Text");
    t.f ("gvSize", "Glue Reverb Size", 50, 200, 0, none, 100, "percentText");
    // gvDecay is centred at its default, 0.4 s, within 0.1 to 1.5.
    t.f ("gvDecay", "Glue Reverb Decay", 0.1f, 1.5f, 0, 0.4f, 0.4f, "seconds2Text");
    t.f ("gvDamp", "Glue Reverb Damp", 2000, 16000, 0, 7000, 7000, "khz1Text");
    t.f ("gvLowCut", "Glue Reverb Low Cut", 50, 800, 0, 250, 250, "hzWholeText");
    t.f ("gvWidth", "Glue Reverb Width", 0, 150, 0, none, 100, "percentText");
    t.f ("gvFlAmount", "Glue Reverb Flanger Amount", 0, 100, 0, none, 0, "percentOrOffText");
    t.f ("gvPhAmount", "Glue Reverb Phaser Amount", 0, 100, 0, none, 0, "percentOrOffText");

    t.b ("msEnabled", "M/S Balance Enable", false);
    t.f ("msAmount", "M/S Balance Amount", 0, 100, 0, none, 100, "percentText");
    t.f ("msMax", "M/S Balance Max", 1, 9, 0, none, 4, "plusMinusDb1Text");
    // msTarget and msLearned start from the same defaults, but the learned row allows -60 to 10
    // dB, against -40 to 0 for the target.
    const float msDefaults[] = { -18, -10, -8, -7, -9 };
    for (int k = 0; k < 5; ++k)
    {
        // Target and learned rows alternate per band: msTarget0, msLearned0, msTarget1, and so on.
        t.f ("msTarget" + std::to_string (k), std::string ("M/S Target ") + fiveBands[k], -40, 0, 0, none,
             msDefaults[k], "db1Text");
        t.f ("msLearned" + std::to_string (k), std::string ("M/S Learned ") + fiveBands[k], -60, 10, 0, none,
             msDefaults[k], "db1Text");
    }
    const float xovers[] = { 120, 500, 2000, 8000 };
    for (int k = 0; k < 4; ++k)
        t.f ("msXover" + std::to_string (k), "M/S Crossover " + std::to_string (k + 1), 30, 16000, 0, 700, xovers[k],
             "frequencyText");
    for (int k = 0; k < 5; ++k)
        t.f ("msPump" + std::to_string (k), std::string ("M/S Pump ") + fiveBands[k], -6, 6, 0, none, 0,
             "signedDbOrOffText");
    for (int k = 0; k < 5; ++k)
        t.f ("msVerb" + std::to_string (k), std::string ("M/S Reverb ") + fiveBands[k], -40, -6, 0, none, -40,
             "sendDbText");
    t.f ("msWidthLimit", "M/S Width Limit", -20, 1, 0, none, 1, "widthLimitText");
    t.f ("msVerbTime", "M/S Reverb Time", 0.3f, 6, 0, 1.6f, 1.6f, "seconds1Text");
    t.f ("msVerbSpread", "M/S Reverb Spread", 0, 150, 0, none, 100, "percentText");
    t.f ("msVerbFlAmount", "M/S Reverb Flanger Amount", 0, 100, 0, none, 0, "percentOrOffText");
    t.f ("msVerbPhAmount", "M/S Reverb Phaser Amount", 0, 100, 0, none, 0, "percentOrOffText");
    t.f ("msPumpThresh", "M/S Pump Threshold", -60, 0, 0, none, -24, "db1Text");
    t.f ("msPumpFreq", "M/S Pump Detect Freq", 30, 200, 0, none, 60, "hzWholeText");
    t.f ("msPumpAttack", "M/S Pump Attack", 1, 50, 0, 8, 5, "msAdaptiveText");
    // Each band adds a release, a solo and a bypass row, in that order, after the shared pump
    // settings.
    for (int k = 0; k < 5; ++k)
    {
        const auto n = std::to_string (k);
        const std::string band = fiveBands[k];
        t.f ("msPumpRelease" + n, "M/S Pump Release " + band, 30, 600, 0, 150, 150, "msWholeText");
        t.b ("msSolo" + n, "M/S Solo " + band, false);
        t.b ("msBypass" + n, "M/S Bypass " + band, false);
    }

    t.b ("nyEnabled", "NY Comp Enable", false);
    t.f ("nyThreshold", "NY Comp Threshold", -60, 0, 0, none, -30, "db1Text");
    t.f ("nyRatio", "NY Comp Ratio", 2, 20, 0, 8, 8, "ratio1Text");
    t.f ("nyAttack", "NY Comp Attack", 0.1f, 30, 0, 3, 2, "msAdaptiveText");
    t.f ("nyRelease", "NY Comp Release", 30, 600, 0, 120, 120, "msAdaptiveText");
    t.f ("nyTargetGr", "NY Comp Target GR", 3, 20, 0, none, 10, "db1Text");
    // The NY mix is a dB level from -30 to 0, not a percentage.
    t.f ("nyMix", "NY Comp Mix", -30, 0, 0, none, -12, "db1Text");
    t.f ("nyLowCut", "NY Comp Low Cut", 20, 300, 0, 80, 60, "lowCutHzText");
    t.f ("nyAir", "NY Comp Air", 0, 6, 0, none, 2, "plusDb1Text");
}

// Twenty-one bands with seventeen rows each, in a fixed interleaving (directEq0 through
// directScTgt0, then band 1), make 357 rows. Six BPROC rows follow them.
void bandProcessor (Table& t)
{
    // Labels follow the band index, so band 11 gives "Direct EQ 1.1kHz".
    const char* labels[] = { "20Hz",   "29Hz",   "41Hz",   "60Hz",   "86Hz",   "123Hz",  "177Hz",
                             "255Hz",  "367Hz",  "527Hz",  "759Hz",  "1.1kHz", "1.6kHz", "2.3kHz",
                             "3.2kHz", "4.7kHz", "6.7kHz", "8.1kHz", "9.7kHz", "14kHz",  "20kHz" };
    for (int band = 0; band < 21; ++band)
    {
        const auto n = std::to_string (band);
        const std::string l = labels[band];
        t.f ("directEq" + n, "Direct EQ " + l, -18, 18, 0, none, 0, "db1Text");
        t.f ("directEqMid" + n, "Direct EQ Mid " + l, -18, 18, 0, none, 0, "db1Text");
        t.f ("directEqSide" + n, "Direct EQ Side " + l, -18, 18, 0, none, 0, "db1Text");
        t.f ("directComp" + n, "Direct Comp " + l, -18, 18, 0, none, 0, "db1Text");
        t.f ("directWide" + n, "Direct Wide " + l, -1, 2, 0, none, 0, "number2Text");
        t.f ("directHaas" + n, "Direct Haas " + l, -1, 1, 0, none, 0, "unitPercentText");
        t.f ("directHaasL" + n, "Direct Haas Delay L " + l, 1, 30, 0.1f, none, 10, "ms1Text");
        t.f ("directHaasR" + n, "Direct Haas Delay R " + l, 1, 30, 0.1f, none, 20, "ms1Text");
        t.b ("directHaasPump" + n, "Direct Haas Pump " + l, false);
        // directHaasPumpRel is the only per-band row with both a step and a centre: step 1, centre
        // 200, default 150.
        t.f ("directHaasPumpRel" + n, "Direct Haas Pump Release " + l, 10, 2000, 1, 200, 150, "msWholeText");
        t.f ("directRev" + n, "Direct Rev " + l, 0, 1, 0, none, 0, "unitPercentText");
        t.f ("directTran" + n, "Direct Tran " + l, -1, 1, 0, none, 0, "unitPercentText");
        t.f ("directSat" + n, "Direct Sat " + l, 0, 1, 0, none, 0, "unitPercentText");
        t.f ("directFill" + n, "Direct Fill " + l, -1, 1, 0, none, 0, "unitPercentText");
        t.f ("directQ" + n, "Direct Q " + l, 0.3f, 8, 0, none, 1.2f, "number2Text");
        t.f ("directFreqShift" + n, "Direct Freq Shift " + l, -1, 1, 0, none, 0, "unitPercentText");
        t.f ("directScTgt" + n, "Direct SC Target " + l, 0, 20000, 0, none, 0, "sidechainTargetText");
    }

    // Five of these six rows name frameworkText instead of a formatter of their own. The sixth,
    // bprocFillDrive, is a boolean.
    t.f ("bprocScDetQ", "BPROC Comp Detect Q", 0.5f, 12, 0, none, 4, frameworkText);
    t.f ("bprocScTgtQ", "BPROC Comp Target Q", 0.5f, 8, 0, none, 2, frameworkText);
    t.f ("bprocFillRelease", "BPROC Fill Release", 0.1f, 2.8f, 0, none, 0.5f, frameworkText);
    t.b ("bprocFillDrive", "BPROC Fill Drive", false);
    t.f ("bprocRevTime", "BPROC Rev Time", 0.02f, 2, 0, none, 1, frameworkText);
    t.f ("bprocSatXover", "BPROC Sat Crossover", 100, 5000, 0, none, 700, frameworkText);
}
} // namespace

// Calls the sections in the order their rows are expected. Each section appends to the same Table,
// so swapping two calls moves their whole blocks.
std::vector<ExpectedParameter> expectedParameters (const LibraryLists& libraries)
{
    Table t;
    globalsAndAnalogEq (t, libraries);
    punchReverseComp (t);
    air (t);
    maximizerSweepDeesser (t);
    resonanceMatch (t, libraries);
    glueCrushMulti (t);
    transVerbMsNy (t);
    bandProcessor (t);
    return t.rows;
}
