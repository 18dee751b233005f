/*
 * Registers the parameters of the maximizer, sweep, de-esser, resonance-cut and match blocks on a
 * ParameterListBuilder, in the order they are called, which becomes their host order. Repeated
 * groups come from loops over small tables. Each loop builds an ID from a prefix and a suffix and
 * a display name from a label and a word, so editing a table row changes every ID made from it.
 * Display text comes from the ValueFormatters functions. A trailing positive argument to addFloat
 * skews that control's range so that value sits at half travel.
 */
#include "params/LayoutBlocks.h"

#include "params/ParameterNames.h"

using namespace ValueFormatters;

// Each add call appends one parameter, so moving or inserting a line here shifts the position of
// every parameter added after it.
void addMaximizerSweepDeesserParameters (ParameterListBuilder& b)
{
    b.addBool ("maxEnabled", "Max Enable", false);
    b.addBool ("maxMatch", "Max Loudness Match", false);
    b.addBool ("volMatch", "Volume Match", false);
    b.addChoice ("eqModel", "EQ Model", { "CLEAN", "MASTER", "RICH", "PASSIVE" }, 0);
    b.addChoice ("maxMode", "Max Mode", { "PUNCH", "CLEAN" }, 0);
    b.addChoice ("maxMbMode", "Max Multiband Mode", { "SMOOTH", "PUNCH" }, 0);
    b.addFloat ("maxTarget", "Max Target", -16.0f, -5.0f, 0.1f, -9.0f, lufsText);
    b.addFloat ("maxCeiling", "Max Ceiling", -3.0f, 0.0f, 0.1f, -1.0f, dbtpText);
    // Centre and default are both 80 ms, so the default sits at half travel on a 10 … 500 ms
    // range.
    b.addFloat ("maxRelease", "Max Release", 10.0f, 500.0f, 1.0f, 80.0f, msWholeText, 80.0f);
    b.addFloat ("maxMaxDrive", "Max Drive Limit", 0.0f, 18.0f, 0.5f, 12.0f, plusDb1Text);
    b.addFloat ("maxMultiband", "Max Multiband", 0.0f, 100.0f, 1.0f, 0.0f, percentText);
    // The range starts just below zero so the default of -0.5 shows as "OFF" through dirtText; 0
    // shows "0.0 dB" and 3 shows "-3.0 dB".
    b.addFloat ("maxDirt", "Max Dirt", -0.5f, 12.0f, 0.1f, -0.5f, dirtText);

    const char* const bandNames[] = { "Max Low", "Max Lo-Mid", "Max Mid", "Max Hi-Mid", "Max High" };
    // Produces the IDs "maxBand0" … "maxBand4"; the loop bound must match the five entries of
    // bandNames.
    for (int k = 0; k < 5; ++k)
        b.addFloat ("maxBand" + juce::String (k), bandNames[k], 0.0f, 100.0f, 1.0f, 50.0f, percentText);

    // Sweep (SWEEP): two sweep filters, then flanger and phaser.
    b.addBool ("sweepEnabled", "Sweep Enable", false);

    // One row per sweep filter: ID prefix, display label and the defaults for its four controls.
    struct SweepFilter
    {
        const char* prefix;
        const char* name;
        float startHz, endHz, speed, mix;
    };
    // The prefixes yield IDs such as "punchComp2HpSweepStartHz" and "punchComp2LpSweepMix".
    const SweepFilter filters[] = { { "punchComp2HpSweep", "Sweep HPF", 120.0f, 2000.0f, 0.6f, 30.0f },
                                    { "punchComp2LpSweep", "Sweep LPF", 90.0f, 3000.0f, 0.75f, 15.0f } };
    for (const auto& f : filters)
    {
        const juce::String id (f.prefix), name (f.name);
        // Continuous 20 Hz … 20 kHz, skewed so about 632 Hz (audioBandCentreHz) lies at half
        // travel; sweepFrequencyText turns 2000 into "2.00 kHz".
        b.addFloat (id + "StartHz", name + " Start", 20.0f, 20000.0f, 0.0f, f.startHz, sweepFrequencyText,
                    audioBandCentreHz());
        b.addFloat (id + "EndHz", name + " End", 20.0f, 20000.0f, 0.0f, f.endHz, sweepFrequencyText,
                    audioBandCentreHz());
        // Below 0.05 s sweepSpeedText shows "OFF"; the skew puts 2 s at the middle of the 0 … 30 s
        // travel.
        b.addFloat (id + "Speed", name + " Speed", 0.0f, 30.0f, 0.0f, f.speed, sweepSpeedText, 2.0f);
        // Mix runs to 1000 % with 200 % at half travel, so the low end has most of the knob's
        // range.
        b.addFloat (id + "Mix", name + " Mix", 0.0f, 1000.0f, 0.0f, f.mix, percentText, 200.0f);
    }

    // Each pair yields four parameters, e.g. "phxFlOn", "phxFlMix", "phxFlBars", "phxFlSweep",
    // with the flanger's four before the phaser's.
    const std::pair<const char*, const char*> modulations[] = { { "phxFl", "Flanger" }, { "phxPh", "Phaser" } };
    for (const auto& [prefix, label] : modulations)
    {
        const juce::String id (prefix), name (label);
        b.addBool (id + "On", name + " On", true);
        b.addFloat (id + "Mix", name + " Dry/Wet", 0.0f, 100.0f, 0.0f, 10.0f, percentText);
        // The choice list is the eight sync divisions; default index 2 is "1 bar".
        b.addChoice (id + "Bars", name + " Bars", sweepDivisionNames(), 2);
        b.addFloat (id + "Sweep", name + " Sweep", 0.0f, 100.0f, 0.0f, 50.0f, percentText);
    }

    // De-esser.
    b.addBool ("deesserEnabled", "De-Esser Enable", false);
    b.addFloat ("deesserFreqHz", "De-Esser Freq", 2000.0f, 12000.0f, 0.0f, 5000.0f, hzWholeText);
    b.addFloat ("deesserThresholdDb", "De-Esser Threshold", -40.0f, 0.0f, 0.0f, -20.0f, dbWholeText);
}

// matchProfileChoices is expected in the layout from matchProfileChoiceList, so index 0 is "NOISE"
// and the last entry "REFERENCE".
void addResonanceMatchParameters (ParameterListBuilder& b, const juce::StringArray& matchProfileChoices)
{
    b.addBool ("resEnabled", "Resonance Enable", false);
    b.addFloat ("resDepth", "Resonance Depth", 0.0f, 150.0f, 0.0f, 100.0f, percentText);
    b.addBool ("resDynamic", "Resonance Dynamic", false);

    // Seven cuts, an octave apart from 100 Hz by default.
    for (int k = 0; k < 7; ++k)
    {
        const auto index = juce::String (k);
        // IDs use the zero-based k ("resOn0" … "resOn6") while names count from one ("Resonance 1"
        // … "Resonance 7").
        const auto name = "Resonance " + juce::String (k + 1);
        b.addBool ("resOn" + index, name + " On", false);
        // The default doubles per cut: k = 0 gives 100 Hz, k = 3 gives 800 Hz, k = 6 gives 6400
        // Hz.
        b.addFloat ("resFreq" + index, name + " Freq", 20.0f, 20000.0f, 0.0f, 100.0f * static_cast<float> (1 << k),
                    frequencyText, audioBandCentreHz());
        b.addFloat ("resGain" + index, name + " Gain", -18.0f, 6.0f, 0.0f, -4.0f, db1Text);
        // Q spans 0.5 … 30 with 5 at half travel, so the default of 6 sits just past the middle.
        b.addFloat ("resQ" + index, name + " Q", 0.5f, 30.0f, 0.0f, 6.0f, number1Text, 5.0f);
    }

    // MATCH.
    b.addBool ("matchEnabled", "Match Enable", false);
    b.addBool ("matchMs", "Match M/S", false);
    b.addFloat ("matchAmount", "Match Amount", 0.0f, 200.0f, 0.0f, 50.0f, percentText);
    // noiseSlopeText tags the ends: -6 shows "-6.0 dB/oct brown", -3 "-3.0 dB/oct pink", and the
    // default -4 has no tag.
    b.addFloat ("matchTarget", "Match Target", -6.0f, -3.0f, 0.0f, -4.0f, noiseSlopeText);
    b.addFloat ("matchLowHz", "Match Low", 20.0f, 200.0f, 0.0f, 40.0f, hzWholeText, 60.0f);
    // khz1Text shows the default 16000 as "16.0 kHz"; the skew puts 10 kHz at half travel.
    b.addFloat ("matchHighHz", "Match High", 4000.0f, 20000.0f, 0.0f, 16000.0f, khz1Text, 10000.0f);
    b.addFloat ("matchMaxDb", "Match Max", 1.0f, 12.0f, 0.0f, 6.0f, plusMinusDb1Text);
    b.addBool ("matchFine", "Match Fine", false);
    b.addFloat ("matchSmooth", "Match Smooth", 0.25f, 1.0f, 0.0f, 0.5f, oct2Text);
    // Default 0 selects "NOISE" in the list that matchProfileChoiceList builds.
    b.addChoice ("matchProfile", "Match Target Profile", matchProfileChoices, 0);
}
