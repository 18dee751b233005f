/*
 * Registers the parameters of the punch filter, reverse reverb, punch compressor and the AIR block
 * on a ParameterListBuilder, each function adding its sections in a fixed order that becomes their
 * host order. Most controls are continuous floats (interval 0) or stepped floats whose text comes
 * from ValueFormatters. Several low-cut, hold and threshold defaults are chosen so that the
 * formatter shows "OFF". The two-stage compressor's timing controls come from one loop over the
 * stage numbers, so both stages share identical ranges and defaults.
 */
#include "params/LayoutBlocks.h"

using namespace ValueFormatters;

// Sections are added in order: punch filter, reverse reverb, punch compressor, then the two-stage
// compressor.
void addPunchParameters (ParameterListBuilder& b)
{
    // Punch filter.
    b.addBool ("punchEnabled", "Punch Filter Enable", false);
    // Default index 0 is "Low-Pass"; the index order of these four names is what the stored value
    // refers to.
    b.addChoice ("punchFilterType", "Punch Filter Type", { "Low-Pass", "High-Pass", "Band-Pass", "Notch" }, 0);
    b.addBool ("punchDirectionUp", "Punch Direction Up", true);
    b.addFloat ("punchBaseFreqHz", "Punch Base Freq", 100.0f, 8000.0f, 0.0f, 800.0f, hzWholeText);
    // The sweep depth is in octaves; oct2Text shows the default as "2.00 oct".
    b.addFloat ("punchSweepOctaves", "Punch Sweep", 0.0f, 4.0f, 0.0f, 2.0f, oct2Text);
    b.addFloat ("punchQ", "Punch Q", 0.3f, 8.0f, 0.0f, 1.0f, number2Text);
    b.addFloat ("punchWetPct", "Punch Wet", 0.0f, 100.0f, 0.0f, 40.0f, percentText);
    b.addFloat ("punchThresholdDb", "Punch Threshold", -40.0f, -6.0f, 0.0f, -18.0f, dbWholeText);
    // Although the ID says ratio, this is labelled a gate and shown by gateRatioText as a
    // multiplier, e.g. 1.8 → "x1.80".
    b.addFloat ("punchRatio", "Punch Gate", 1.0f, 4.0f, 0.0f, 1.8f, gateRatioText);
    b.addFloat ("punchAttackMs", "Punch Attack", 0.5f, 50.0f, 0.0f, 5.0f, ms1Text);
    b.addFloat ("punchReleaseMs", "Punch Release", 5.0f, 500.0f, 0.0f, 150.0f, msWholeText);
    // holdMsText shows "OFF" below 1 ms, so the default of 0 reads "OFF".
    b.addFloat ("punchHoldMs", "Punch Hold", 0.0f, 200.0f, 0.0f, 0.0f, holdMsText);
    b.addFloat ("punchDetectFreqHz", "Punch Detect Freq", 40.0f, 400.0f, 0.0f, 150.0f, hzWholeText);
    // lowCutHzText shows "OFF" at 20.5 Hz and below, so the range floor and default of 20 read
    // "OFF".
    b.addFloat ("punchDetectHpHz", "Punch Detect Lo-Cut", 20.0f, 200.0f, 0.0f, 20.0f, lowCutHzText);

    // Reverse reverb (REVERSE).
    b.addBool ("revVerbEnabled", "Reverse Verb Enable", false);
    b.addFloat ("revVerbThresholdDb", "Reverse Verb Threshold", -40.0f, -6.0f, 0.0f, -13.0f, dbWholeText);
    b.addFloat ("revVerbDetectFreqHz", "Reverse Verb Detect Freq 1", 40.0f, 400.0f, 0.0f, 150.0f, hzWholeText);
    // Despite the "Freq2" in its ID, this is a lo-cut shown through lowCutHzText, with the same 20
    // Hz "OFF" default as the punch detector.
    b.addFloat ("revVerbDetectFreq2Hz", "Reverse Verb Detect Lo-Cut", 20.0f, 200.0f, 0.0f, 20.0f, lowCutHzText);
    b.addFloat ("revVerbBpm", "Reverse Verb Tempo", 40.0f, 240.0f, 0.0f, 140.0f, bpmText);
    // A multiplier from 0.125 to 4; factor2Text shows the default as "0.85x".
    b.addFloat ("revVerbLength", "Reverse Verb Length", 0.125f, 4.0f, 0.0f, 0.85f, factor2Text);
    b.addFloat ("revVerbCurve", "Reverse Verb Curve", 0.25f, 4.0f, 0.0f, 2.0f, number2Text);
    b.addFloat ("revVerbDecaySec", "Reverse Verb Decay", 0.2f, 4.0f, 0.0f, 2.0f, seconds2Text);
    b.addFloat ("revVerbLpfHz", "Reverse Verb LPF", 100.0f, 8000.0f, 0.0f, 150.0f, hzWholeText);
    b.addFloat ("revVerbHpfHz", "Reverse Verb HPF", 500.0f, 20000.0f, 0.0f, 800.0f, hzWholeText);
    // Wet can reach 200 %, twice the punch filter's 100 % limit.
    b.addFloat ("revVerbWetPct", "Reverse Verb Wet", 0.0f, 200.0f, 0.0f, 20.0f, percentText);
    b.addBool ("revVerbSolo", "Reverse Verb Solo", false);

    // Punch compressor (COMP), then the two-stage punch compressor.
    b.addBool ("punchCompEnabled", "Punch Comp Enable", false);
    // signedDb1Text adds "+" only above zero: 20 → "+20.0 dB", 0 → "0.0 dB", -6 → "-6.0 dB".
    b.addFloat ("alphaThresh", "Comp Threshold", -13.0f, 20.0f, 0.1f, -6.0f, signedDb1Text);
    // msAdaptiveText prints one decimal below 10 ms and whole numbers above, e.g. 9.5 → "9.5 ms",
    // 13 → "13 ms"; the skew centre equals the default, so 13 ms sits at half travel.
    b.addFloat ("alphaAttack", "Comp Attack", 0.0f, 150.0f, 0.01f, 13.0f, msAdaptiveText, 13.0f);
    // Skewed around the 300 ms default on a 60 … 1800 ms range.
    b.addFloat ("alphaRelease", "Comp Release", 60.0f, 1800.0f, 1.0f, 300.0f, msAdaptiveText, 300.0f);
    b.addFloat ("alphaRatio", "Comp Ratio", 1.1f, 2.4f, 0.01f, 1.9f, number2Text);
    b.addBool ("punchCompSerialParallel", "Punch Comp Serial/Parallel", false);
    // Stage 1's threshold and detector controls are added before the loop, so they precede the
    // stage timing controls in host order.
    b.addFloat ("punchComp1ThresholdDb", "Punch Comp Threshold", -40.0f, -6.0f, 0.0f, -14.0f, dbWholeText);
    b.addFloat ("punchComp1DetectFreqHz", "Punch Comp Detect Freq", 40.0f, 400.0f, 0.0f, 100.0f, hzWholeText);
    b.addFloat ("punchComp1DetectHpHz", "Punch Comp Detect Lo-Cut", 20.0f, 200.0f, 0.0f, 20.0f, lowCutHzText);

    // Yields "punchComp1AttackMs", "punchComp1ReleaseMs", "punchComp1DepthDb", then the same three
    // for stage 2, with identical ranges and defaults.
    for (const char* stage : { "1", "2" })
    {
        const auto id = juce::String ("punchComp") + stage;
        const auto name = juce::String ("Punch Comp ") + stage;
        b.addFloat (id + "AttackMs", name + " Attack", 0.1f, 200.0f, 0.0f, 165.0f, ms1Text);
        b.addFloat (id + "ReleaseMs", name + " Release", 10.0f, 1000.0f, 0.0f, 700.0f, msWholeText);
        b.addFloat (id + "DepthDb", name + " Depth", 0.0f, 24.0f, 0.0f, 3.0f, db1Text);
    }

    // Full-band and skewed around about 632 Hz; the default of 20 Hz shows "OFF" through
    // lowCutHzText.
    b.addFloat ("punchComp2HpfHz", "Punch Comp 2 HPF", 20.0f, 20000.0f, 0.0f, 20.0f, lowCutHzText, audioBandCentreHz());
    // highCutHzText shows "OFF" only at 19999.5 Hz and above, so this 60 Hz default is shown as
    // "60 Hz" rather than "OFF".
    b.addFloat ("punchComp2LpfHz", "Punch Comp 2 LPF", 20.0f, 20000.0f, 0.0f, 60.0f, highCutHzText,
                audioBandCentreHz());
    // Mix runs to 200 %, with 100 % as the default.
    b.addFloat ("punchComp2Mix", "Punch Comp 2 Mix", 0.0f, 200.0f, 0.0f, 100.0f, percentText);
}

// Adds the main AIR controls, then the de-ringer, de-exciter, humanize and frames-correction
// groups, in that order.
void addAirParameters (ParameterListBuilder& b)
{
    b.addBool ("airEnabled", "Air Enable", false);
    // Stepped by 10 Hz; frequencyText shows the default as "10.00 kHz".
    b.addFloat ("airCutFreq", "Air Ring Freq", 7500.0f, 12500.0f, 10.0f, 10000.0f, frequencyText);
    b.addFloat ("airCutDepth", "Air Ring Depth", -30.0f, 0.0f, 0.5f, 0.0f, db1Text);
    // The skew centre equals the default, so Q 8 sits at half travel on 1 … 30.
    b.addFloat ("airCutQ", "Air Ring Q", 1.0f, 30.0f, 0.1f, 8.0f, number1Text, 8.0f);
    b.addBool ("airCascade", "Air Cascade", false);
    b.addBool ("airAdaptDepth", "Air Adaptive Depth", false);
    b.addBool ("airAdaptQ", "Air Adaptive Q", false);
    b.addBool ("airBandSolo", "Air Band Solo", false);
    // The monitor level can go past 100 %, up to 120 %.
    b.addFloat ("airMonitor", "Air Monitor", 0.0f, 120.0f, 1.0f, 70.0f, percentText);
    b.addFloat ("airFill", "Air Fill", 0.0f, 100.0f, 1.0f, 0.0f, percentText);
    // factor2Text shows the default as "1.00x"; the skew places 1.5x at half travel on 0.25 … 10.
    b.addFloat ("airBoost", "Air Fill Boost", 0.25f, 10.0f, 0.05f, 1.0f, factor2Text, 1.5f);
    b.addFloat ("airSafeGap", "Air Safe Gap", 80.0f, 1200.0f, 10.0f, 350.0f, hzWholeText);
    b.addFloat ("airGloss", "Air Gloss", 0.0f, 100.0f, 1.0f, 35.0f, percentText);
    b.addFloat ("airTransient", "Air Transient Boost", 0.0f, 100.0f, 1.0f, 30.0f, percentText);
    b.addFloat ("airWidth", "Air Fill Width", 0.0f, 100.0f, 1.0f, 35.0f, percentText);
    b.addFloat ("airFillQ", "Air Fill Q", 1.0f, 18.0f, 0.1f, 5.0f, number1Text);
    b.addFloat ("airExciter", "Air Exciter", 0.0f, 100.0f, 1.0f, 10.0f, percentText);
    b.addBool ("airSoloFill", "Air Solo Fill", false);
    b.addBool ("airHr", "Air High Repair", false);
    // The default is index 0 of the four-entry list; the stored value is an index, so reordering
    // the entries changes what saved values select.
    b.addChoice ("airHrPreset", "Air High Repair Preset", { "Suno Safe", "Suno Strong", "Only Ultrasonic", "Custom" },
                 0);
    b.addFloat ("airHrAmount", "Air High Repair Amount", 0.0f, 100.0f, 1.0f, 50.0f, percentText);
    b.addFloat ("airShelfFreq", "Air Shelf Freq", 6000.0f, 14000.0f, 50.0f, 8000.0f, frequencyText);
    b.addFloat ("airShelfDepth", "Air Shelf Depth", -6.0f, 0.0f, 0.1f, -1.0f, db1Text);
    b.addFloat ("airShimFreq", "Air Shimmer Freq", 10000.0f, 19500.0f, 50.0f, 16000.0f, frequencyText);
    b.addFloat ("airShimDepth", "Air Shimmer Depth", -18.0f, 0.0f, 0.5f, -2.5f, db1Text);
    // The range reaches 21 kHz; frequencyText shows the default as "19.50 kHz".
    b.addFloat ("airSmoothFreq", "Air Smooth Freq", 16000.0f, 21000.0f, 50.0f, 19500.0f, frequencyText);
    b.addBool ("airRemovedSolo", "Air Removed Solo", false);

    // De-ringer.
    b.addBool ("airDrOn", "Air De-ringer", true);
    b.addFloat ("airDrAmount", "Air De-ringer Amount", 0.0f, 150.0f, 1.0f, 45.0f, percentText);
    b.addFloat ("airDrThresh", "Air De-ringer Threshold", 1.0f, 12.0f, 0.5f, 5.0f, db1Text);
    b.addFloat ("airDrLow", "Air De-ringer Low", 2000.0f, 10000.0f, 100.0f, 5000.0f, frequencyText);
    // The default is the top of the range, 20000 Hz, shown as "20.00 kHz".
    b.addFloat ("airDrHigh", "Air De-ringer High", 10000.0f, 20000.0f, 100.0f, 20000.0f, frequencyText);
    b.addFloat ("airDrStation", "Air De-ringer Stationarity", 0.0f, 100.0f, 1.0f, 70.0f, percentText);
    // Stepped by 0.5 dB; the cut can reach -48 dB.
    b.addFloat ("airDrMaxCut", "Air De-ringer Max Cut", -48.0f, 0.0f, 0.5f, -6.0f, db1Text);
    b.addFloat ("airDrContour", "Air Contour", 0.0f, 100.0f, 1.0f, 0.0f, percentText);
    b.addFloat ("airDrAir", "Air Rebuild", 0.0f, 100.0f, 1.0f, 0.0f, percentText);
    b.addFloat ("airDrAirWidth", "Air Rebuild Width", 0.0f, 100.0f, 1.0f, 100.0f, percentText);
    b.addFloat ("airDrDenoise", "Air Denoise", 0.0f, 100.0f, 1.0f, 0.0f, percentText);
    b.addFloat ("airDrCymbal", "Air Cymbal Ringing", 0.0f, 100.0f, 1.0f, 100.0f, percentText);
    // Top Fill can reach 200 %, while the neighbouring controls stop at 100 %.
    b.addFloat ("airDrMakeup", "Air Top Fill", 0.0f, 200.0f, 1.0f, 0.0f, percentText);
    b.addFloat ("airDrMetal", "Air Anti-metal", 0.0f, 100.0f, 1.0f, 100.0f, percentText);
    b.addFloat ("airDrGlue", "Air Glue Noise", 0.0f, 100.0f, 1.0f, 100.0f, percentText);
    b.addFloat ("airDrNeutral", "Air Neutral", 0.0f, 100.0f, 1.0f, 0.0f, percentText);
    b.addFloat ("airDrResynth", "Air Resynth", 0.0f, 100.0f, 1.0f, 0.0f, percentText);
    b.addBool ("airDrDelta", "Air De-ringer Delta", false);
    b.addBool ("airDrMs", "Air De-ringer M/S", false);
    // HD defaults to on and HQ to off.
    b.addBool ("airDrHd", "Air De-ringer HD", true);
    b.addBool ("airDrHq", "Air De-ringer HQ", false);

    // De-exciter.
    b.addBool ("airDxOn", "Air De-exciter", true);
    b.addFloat ("airDxAmount", "Air De-exciter Amount", 0.0f, 100.0f, 1.0f, 0.0f, percentText);
    b.addFloat ("airDxBreath", "Air De-exciter Breath", 0.0f, 100.0f, 1.0f, 45.0f, percentText);
    b.addFloat ("airDxDensity", "Air De-exciter Density", 0.0f, 100.0f, 1.0f, 40.0f, percentText);
    b.addFloat ("airDxXover", "Air De-exciter Crossover", 3000.0f, 10000.0f, 100.0f, 5000.0f, frequencyText);
    b.addFloat ("airDxMaxCut", "Air De-exciter Max Cut", -18.0f, 0.0f, 0.5f, -5.0f, db1Text);
    b.addFloat ("airDxRelease", "Air De-exciter Release", 60.0f, 800.0f, 10.0f, 300.0f, msWholeText);
    b.addFloat ("airDxTransient", "Air De-exciter Transient", 0.0f, 100.0f, 1.0f, 0.0f, percentText);
    b.addFloat ("airDxSideHf", "Air De-exciter Side HF", 0.0f, 100.0f, 1.0f, 0.0f, percentText);
    b.addFloat ("airDxExpand", "Air De-exciter Expand", 0.0f, 100.0f, 1.0f, 100.0f, percentText);
    b.addBool ("airDxDelta", "Air De-exciter Delta", false);
    b.addBool ("airDxMs", "Air De-exciter M/S", false);

    // humanizeText shows "OFF" below 0.5 and otherwise v × 8 / 100 cents: 50 → "4.0 c", 100 → "8.0
    // c".
    b.addFloat ("airHumanize", "Air Humanize", 0.0f, 100.0f, 1.0f, 0.0f, humanizeText);
    b.addChoice ("airHumanizeMode", "Air Humanize Mode", { "Slow (tape)", "Fast (micro)" }, 0);

    // AIR frames correction.
    b.addFloat ("airFrComb", "Air Frames Comb", 0.0f, 100.0f, 1.0f, 0.0f, percentText);
    b.addFloat ("airFrBuzz", "Air Frames Buzz", 0.0f, 100.0f, 1.0f, 0.0f, percentText);
    b.addBool ("airFrMonitor", "Air Frames Monitor", false);
    // Default index 2 selects "+20 dB".
    b.addChoice ("airFrMonGain", "Air Frames Monitor Gain", { "+0 dB", "+10 dB", "+20 dB", "+30 dB" }, 2);
}
