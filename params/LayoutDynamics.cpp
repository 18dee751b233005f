/*
 * Registers the dynamics and space parameters in two blocks: GLUE, the tape switch, CRUSH, the
 * rest of TAPE and MULTI in one, then TRANS, VERB, M/S and NY in the other. Each call appends one
 * parameter, so the call order is the host order, and the loops interleave per-band parameters
 * band by band. MULTI and NY take their defaults from default-constructed MultiSettings and
 * NyCompSettings, while M/S keeps its defaults in local tables. Five bands are indexed 0..4 and
 * named by multibandBandName, with four crossovers between them.
 */
#include "params/LayoutBlocks.h"

#include "modules/dynamics/MultiSettings.h"
#include "modules/dynamics/NyCompSettings.h"
#include "params/ParameterNames.h"

using namespace ValueFormatters;

void addGlueCrushMultiParameters (ParameterListBuilder& b)
{
    // GLUE.
    b.addBool ("glueEnabled", "Glue Enable", false);
    // The threshold spans -50..0 dB and starts at -18 dB.
    b.addFloat ("glueThreshold", "Glue Threshold", -50.0f, 0.0f, 0.0f, -18.0f, db1Text);
    b.addFloat ("glueRatio", "Glue Ratio", 1.2f, 10.0f, 0.0f, 2.0f, ratio1Text, 3.0f);
    b.addFloat ("glueAttack", "Glue Attack", 0.1f, 30.0f, 0.0f, 10.0f, msAdaptiveText, 3.0f);
    b.addFloat ("glueRelease", "Glue Release", 50.0f, 1200.0f, 0.0f, 300.0f, msAdaptiveText, 300.0f);
    b.addBool ("glueAutoRelease", "Glue Auto Release", true);
    b.addFloat ("glueScHpf", "Glue SC HPF", 20.0f, 250.0f, 0.0f, 60.0f, lowCutHzText, 80.0f);
    b.addFloat ("glueMakeup", "Glue Makeup", -6.0f, 12.0f, 0.0f, 0.0f, db1Text);
    b.addFloat ("glueMix", "Glue Mix", 0.0f, 100.0f, 0.0f, 100.0f, percentText);
    b.addFloat ("glueTargetGr", "Glue Target GR", 0.5f, 6.0f, 0.0f, 2.0f, db1Text);

    // Tape's switch, CRUSH, then the rest of tape.
    b.addBool ("tapeEnabled", "Tape Enable", false);
    // Because the crush switches are placed here, moving them renumbers every later tape parameter
    // in the host's list.
    b.addBool ("crushEnabled", "Crush Enable", false);
    b.addBool ("crushHmOn", "Crush HiMid On", true);
    b.addBool ("crushHiOn", "Crush High On", true);
    b.addBool ("crushSolo", "Crush Solo", false);

    // Each stage pairs an ID with its default percent: both drives start at 75, the levels at 15
    // and 25.
    const std::pair<const char*, float> crushStages[] = { { "crushHmDrive", 75.0f },
                                                          { "crushHmLevel", 15.0f },
                                                          { "crushHiDrive", 75.0f },
                                                          { "crushHiLevel", 25.0f } };
    for (const auto& [id, defaultValue] : crushStages)
        b.addFloat (id, juce::String (id).replace ("crush", "Crush "), 0.0f, 100.0f, 0.0f, defaultValue, percentText);

    b.addFloat ("tapeDrive", "Tape Drive", 0.0f, 18.0f, 0.0f, 6.0f, plusDb1Text);
    b.addFloat ("tapeBias", "Tape Bias", 0.0f, 100.0f, 0.0f, 30.0f, percentText);
    b.addBool ("tapeSpeed30", "Tape Speed 30 ips", false);
    b.addFloat ("tapeBump", "Tape Head Bump", 0.0f, 4.0f, 0.0f, 1.5f, plusDb1Text);
    b.addFloat ("tapeFlutter", "Tape Flutter", 0.0f, 100.0f, 0.0f, 0.0f, percentText);
    b.addFloat ("tapeOutput", "Tape Output", -6.0f, 6.0f, 0.0f, 0.0f, db1Text);

    // MULTI: targets and crossovers default to the module's own settings.
    const MultiSettings multi;
    b.addBool ("mbEnabled", "Multi Enable", false);
    for (int k = 0; k < 5; ++k)
        b.addFloat ("mbTarget" + juce::String (k), "Multi Target " + multibandBandName (k), -40.0f, 0.0f, 0.0f,
                    multi.targetDb[static_cast<size_t> (k)], db1Text);

    b.addFloat ("mbMargin", "Multi Margin", 0.0f, 6.0f, 0.0f, 1.5f, plusDb1Text);
    b.addFloat ("mbRatio", "Multi Ratio", 1.5f, 10.0f, 0.0f, 3.0f, ratio1Text, 3.0f);
    b.addFloat ("mbAttack", "Multi Attack", 1.0f, 100.0f, 0.0f, 20.0f, msWholeText, 20.0f);

    for (int k = 0; k < 5; ++k)
    {
        const auto index = juce::String (k);
        const auto band = " " + multibandBandName (k);
        // Each band's four parameters are added together, giving mbRange0, mbUp0, mbSolo0,
        // mbBypass0, mbRange1 and so on.
        b.addFloat ("mbRange" + index, "Multi Range" + band, 1.0f, 12.0f, 0.0f, 4.0f, minusDb1Text);
        b.addFloat ("mbUp" + index, "Multi Up" + band, 0.0f, 6.0f, 0.0f, 0.0f, boostOrOffText);
        b.addBool ("mbSolo" + index, "Multi Solo" + band, false);
        b.addBool ("mbBypass" + index, "Multi Bypass" + band, false);
    }

    b.addFloat ("mbRelease", "Multi Release", 30.0f, 1000.0f, 0.0f, 200.0f, msWholeText, 200.0f);
    // Four crossovers split the five bands; k = 0 is named "Multi Crossover 1".
    for (int k = 0; k < 4; ++k)
        b.addFloat ("mbXover" + juce::String (k), "Multi Crossover " + juce::String (k + 1), 30.0f, 16000.0f, 0.0f,
                    multi.crossoverHz[static_cast<size_t> (k)], frequencyText, 700.0f);
}

void addTransVerbMsNyParameters (ParameterListBuilder& b)
{
    // TRANS.
    b.addBool ("tgEnabled", "Trans Enable", false);
    // The range 1..64 matches the TRANS page tooltip, where 1:1 is off; the default is 2.0 with a
    // step of 0.01.
    b.addFloat ("scCompUp", "Trans Comp Up", 1.0f, 64.0f, 0.01f, 2.0f, ratioAdaptiveText, 8.0f);
    b.addFloat ("scTransient", "Trans Transient", 0.0f, 100.0f, 0.0f, 100.0f, percentText);
    // scLimit is the bool that the TRANS page polls to enable its CEILING knob.
    b.addBool ("scLimit", "Trans Limit", false);
    // CEILING spans -12..0 dB and starts 1 dB under full scale.
    b.addFloat ("scCeiling", "Trans Ceiling", -12.0f, 0.0f, 0.1f, -1.0f, db1Text);

    // VERB.
    b.addBool ("gvEnabled", "Glue Reverb Enable", false);
    // Mix spans -40..-10 dB; the -26 dB default lies inside the -30..-22 dB range the VERB tooltip
    // recommends.
    b.addFloat ("gvMix", "Glue Reverb Mix", -40.0f, -10.0f, 0.0f, -26.0f, db1Text);
    b.addFloat ("gvSize", "Glue Reverb Size", 50.0f, 200.0f, 0.0f, 100.0f, percentText);
    b.addFloat ("gvDecay", "Glue Reverb Decay", 0.1f, 1.5f, 0.0f, 0.4f, seconds2Text, 0.4f);
    b.addFloat ("gvDamp", "Glue Reverb Damp", 2000.0f, 16000.0f, 0.0f, 7000.0f, khz1Text, 7000.0f);
    b.addFloat ("gvLowCut", "Glue Reverb Low Cut", 50.0f, 800.0f, 0.0f, 250.0f, hzWholeText, 250.0f);
    b.addFloat ("gvWidth", "Glue Reverb Width", 0.0f, 150.0f, 0.0f, 100.0f, percentText);
    // Both amounts start at 0, which the VERB page tooltip describes as OFF.
    b.addFloat ("gvFlAmount", "Glue Reverb Flanger Amount", 0.0f, 100.0f, 0.0f, 0.0f, percentOrOffText);
    b.addFloat ("gvPhAmount", "Glue Reverb Phaser Amount", 0.0f, 100.0f, 0.0f, 0.0f, percentOrOffText);

    // M/S.
    b.addBool ("msEnabled", "M/S Balance Enable", false);
    b.addFloat ("msAmount", "M/S Balance Amount", 0.0f, 100.0f, 0.0f, 100.0f, percentText);
    b.addFloat ("msMax", "M/S Balance Max", 1.0f, 9.0f, 0.0f, 4.0f, plusMinusDb1Text);

    // There is one default per band, used for both the target and the learned value of that band.
    const float msTargetDefaults[] = { -18.0f, -10.0f, -8.0f, -7.0f, -9.0f };
    for (int k = 0; k < 5; ++k)
    {
        const auto index = juce::String (k);
        const auto band = multibandBandName (k);
        const float defaultDb = msTargetDefaults[k];
        b.addFloat ("msTarget" + index, "M/S Target " + band, -40.0f, 0.0f, 0.0f, defaultDb, db1Text);
        // Learned values span -60..10 dB, wider than the -40..0 dB targets, yet they start equal
        // to them.
        b.addFloat ("msLearned" + index, "M/S Learned " + band, -60.0f, 10.0f, 0.0f, defaultDb, db1Text);
    }

    // The defaults ascend, so the four crossovers start in order at 120 Hz, 500 Hz, 2 kHz and 8
    // kHz.
    const float msCrossoverDefaults[] = { 120.0f, 500.0f, 2000.0f, 8000.0f };
    for (int k = 0; k < 4; ++k)
        b.addFloat ("msXover" + juce::String (k), "M/S Crossover " + juce::String (k + 1), 30.0f, 16000.0f, 0.0f,
                    msCrossoverDefaults[k], frequencyText, 700.0f);

    for (int k = 0; k < 5; ++k)
        b.addFloat ("msPump" + juce::String (k), "M/S Pump " + multibandBandName (k), -6.0f, 6.0f, 0.0f, 0.0f,
                    signedDbOrOffText);

    for (int k = 0; k < 5; ++k)
        b.addFloat ("msVerb" + juce::String (k), "M/S Reverb " + multibandBandName (k), -40.0f, -6.0f, 0.0f, -40.0f,
                    sendDbText);

    // The width limit spans -20..1 and starts at its top value, 1.
    b.addFloat ("msWidthLimit", "M/S Width Limit", -20.0f, 1.0f, 0.0f, 1.0f, widthLimitText);
    b.addFloat ("msVerbTime", "M/S Reverb Time", 0.3f, 6.0f, 0.0f, 1.6f, seconds1Text, 1.6f);
    b.addFloat ("msVerbSpread", "M/S Reverb Spread", 0.0f, 150.0f, 0.0f, 100.0f, percentText);
    b.addFloat ("msVerbFlAmount", "M/S Reverb Flanger Amount", 0.0f, 100.0f, 0.0f, 0.0f, percentOrOffText);
    b.addFloat ("msVerbPhAmount", "M/S Reverb Phaser Amount", 0.0f, 100.0f, 0.0f, 0.0f, percentOrOffText);
    b.addFloat ("msPumpThresh", "M/S Pump Threshold", -60.0f, 0.0f, 0.0f, -24.0f, db1Text);
    b.addFloat ("msPumpFreq", "M/S Pump Detect Freq", 30.0f, 200.0f, 0.0f, 60.0f, hzWholeText);
    b.addFloat ("msPumpAttack", "M/S Pump Attack", 1.0f, 50.0f, 0.0f, 5.0f, msAdaptiveText, 8.0f);

    for (int k = 0; k < 5; ++k)
    {
        const auto index = juce::String (k);
        const auto band = multibandBandName (k);
        // Release, solo and bypass interleave per band as in MULTI: msPumpRelease0, msSolo0,
        // msBypass0, msPumpRelease1 and so on.
        b.addFloat ("msPumpRelease" + index, "M/S Pump Release " + band, 30.0f, 600.0f, 0.0f, 150.0f, msWholeText,
                    150.0f);
        b.addBool ("msSolo" + index, "M/S Solo " + band, false);
        b.addBool ("msBypass" + index, "M/S Bypass " + band, false);
    }

    // NY: the defaults are the module's own.
    const NyCompSettings ny;
    b.addBool ("nyEnabled", "NY Comp Enable", false);
    b.addFloat ("nyThreshold", "NY Comp Threshold", -60.0f, 0.0f, 0.0f, ny.thresholdDb, db1Text);
    b.addFloat ("nyRatio", "NY Comp Ratio", 2.0f, 20.0f, 0.0f, ny.ratio, ratio1Text, 8.0f);
    b.addFloat ("nyAttack", "NY Comp Attack", 0.1f, 30.0f, 0.0f, ny.attackMs, msAdaptiveText, 3.0f);
    b.addFloat ("nyRelease", "NY Comp Release", 30.0f, 600.0f, 0.0f, ny.releaseMs, msAdaptiveText, 120.0f);
    b.addFloat ("nyTargetGr", "NY Comp Target GR", 3.0f, 20.0f, 0.0f, ny.targetGrDb, db1Text);
    b.addFloat ("nyMix", "NY Comp Mix", -30.0f, 0.0f, 0.0f, ny.mixDb, db1Text);
    b.addFloat ("nyLowCut", "NY Comp Low Cut", 20.0f, 300.0f, 0.0f, ny.lowCutHz, lowCutHzText, 80.0f);
    b.addFloat ("nyAir", "NY Comp Air", 0.0f, 6.0f, 0.0f, ny.airDb, plusDb1Text);
}
