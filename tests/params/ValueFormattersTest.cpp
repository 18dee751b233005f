/*
 * Pins the exact text of the ValueFormatters functions and of the ParameterNames labels, so any
 * change in rounding, units or thresholds shows up as a named mismatch. The rounding test drives
 * fixed() and whole() directly. The format table then runs each formatter through FormatCase rows
 * with second arguments 0, 1 and 2, and expects the same text each time. Failure messages carry
 * the row's name and its input value.
 */
#include "params/ValueFormatters.h"
#include "params/ParameterNames.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace ValueFormatters;

namespace
{
// Built with CharPointer_UTF8 so the two bytes decode to a single character.
// PlusMinusIsOneUtf8Character checks that the formatter's prefix is that same one character.
const juce::String plusMinus (juce::CharPointer_UTF8 ("\xc2\xb1"));

// One row of the format table: the formatter under test, a label for failure messages, the input,
// and the exact text expected back.
struct FormatCase
{
    ValueFormatter formatter;
    const char* name;
    float value;
    juce::String text;
};
} // namespace

TEST (ValueFormatters, NumberFormsRoundCorrectlyWithTiesToEven)
{
    struct Case
    {
        float value;
        int decimals;
        const char* text;
    };
    // A negative value that rounds to zero keeps its minus sign, so -0.04 gives -0.0, but -0.0f
    // itself prints 0.0. 9.96 carries into a new digit as 10.0, and 1.0e10 prints in full with no
    // exponent.
    const Case fixedCases[] = {
        { 0.125f, 2, "0.12" },   { 0.375f, 2, "0.38" },
        { 0.25f, 1, "0.2" },     { 0.75f, 1, "0.8" },
        { -0.125f, 2, "-0.12" }, { 1.05f, 1, "1.0" },
        { 0.15f, 1, "0.2" },     { 0.35f, 1, "0.3" },
        { 2.675f, 2, "2.67" },   { -0.04f, 1, "-0.0" },
        { -0.004f, 2, "-0.00" }, { -0.0f, 1, "0.0" },
        { 0.0f, 2, "0.00" },     { 1.0e10f, 1, "10000000000.0" },
        { -18.0f, 1, "-18.0" },  { 9.96f, 1, "10.0" },
    };
    for (const auto& c : fixedCases)
        EXPECT_EQ (fixed (c.value, c.decimals), juce::String (c.text)) << c.value << " to " << c.decimals;

    // whole() also rounds halves to even: 2.5 gives 2, 3.5 gives 4, 50.5 gives 50. Unlike fixed(),
    // it drops the sign of a result that rounds to zero, so -0.4 and -0.5 both give 0. 16777216,
    // which is 2 to the 24th, must print exactly.
    const std::pair<float, const char*> wholeCases[] = {
        { 2.5f, "2" },
        { 3.5f, "4" },
        { -2.5f, "-2" },
        { 0.5f, "0" },
        { 1.5f, "2" },
        { -0.4f, "0" },
        { -0.5f, "0" },
        { -0.0f, "0" },
        { 49.5f, "50" },
        { 50.5f, "50" },
        { -17.5f, "-18" },
        { 999.6f, "1000" },
        { 16777216.0f, "16777216" },
    };
    for (const auto& [value, text] : wholeCases)
        EXPECT_EQ (whole (value), juce::String (text)) << value;
}

// fixed() and whole() spell infinity as inf with its sign; for NaN the formatters only have to
// return some non-empty text.
TEST (ValueFormatters, NonFiniteValuesGiveTextNotACrash)
{
    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_EQ (fixed (inf, 1), "inf");
    EXPECT_EQ (whole (-inf), "-inf");
    EXPECT_FALSE (db1Text (std::nanf (""), 0).isEmpty());
    EXPECT_FALSE (percentText (std::nanf (""), 0).isEmpty());
}

TEST (ValueFormatters, TextsOfEachFormat)
{
    const FormatCase cases[] = {
        { unitPercentText, "unitPercent", 0.5f, "50 %" },
        { unitPercentText, "unitPercent", -1.0f, "-100 %" },
        { unitPercentText, "unitPercent", -0.004f, "0 %" },
        { percentText, "percent", 49.5f, "50 %" },
        { percentText, "percent", 50.5f, "50 %" },
        { dbWholeText, "dbWhole", -17.5f, "-18 dB" },
        { db1Text, "db1", 0.0f, "0.0 dB" },
        { db1Text, "db1", -0.04f, "-0.0 dB" },
        { db1Text, "db1", -18.0f, "-18.0 dB" },
        { signedDb1Text, "signedDb1", 0.0f, "0.0 dB" },
        { signedDb1Text, "signedDb1", 0.04f, "+0.0 dB" },
        { signedDb1Text, "signedDb1", 20.0f, "+20.0 dB" },
        { signedDb1Text, "signedDb1", -6.0f, "-6.0 dB" },
        { signedOct2Text, "signedOct2", 0.0f, "+0.00 oct" },
        { signedOct2Text, "signedOct2", -0.004f, "-0.00 oct" },
        { signedOct2Text, "signedOct2", -1.0f, "-1.00 oct" },
        { signedOct2Text, "signedOct2", -0.0f, "+0.00 oct" },
        { plusDb1Text, "plusDb1", 0.0f, "+0.0 dB" },
        { minusDb1Text, "minusDb1", 4.0f, "-4.0 dB" },
        { plusMinusDb1Text, "plusMinusDb1", 6.0f, plusMinus + "6.0 dB" },
        { frequencyText, "frequency", 999.4f, "999 Hz" },
        { frequencyText, "frequency", 999.6f, "1000 Hz" },
        { frequencyText, "frequency", 1000.0f, "1.00 kHz" },
        { frequencyText, "frequency", 12500.0f, "12.50 kHz" },
        { sweepFrequencyText, "sweepFrequency", 1500.0f, "1.50 kHz" },
        { sweepFrequencyText, "sweepFrequency", 9999.99f, "10.00 kHz" },
        { sweepFrequencyText, "sweepFrequency", 10000.0f, "10.0 kHz" },
        { sweepFrequencyText, "sweepFrequency", 20.0f, "20 Hz" },
        { msAdaptiveText, "msAdaptive", 9.94f, "9.9 ms" },
        { msAdaptiveText, "msAdaptive", 9.96f, "10.0 ms" },
        { msAdaptiveText, "msAdaptive", 10.0f, "10 ms" },
        { msAdaptiveText, "msAdaptive", 300.4f, "300 ms" },
        { ratioAdaptiveText, "ratioAdaptive", 2.0f, "2.0:1" },
        { ratioAdaptiveText, "ratioAdaptive", 10.0f, "10:1" },
        { ratioAdaptiveText, "ratioAdaptive", 12.6f, "13:1" },
        { ratioAdaptiveText, "ratioAdaptive", 64.0f, "64:1" },
        { sweepSpeedText, "sweepSpeed", 0.04f, "OFF" },
        { sweepSpeedText, "sweepSpeed", 0.05f, "0.05 s" },
        { sweepSpeedText, "sweepSpeed", 9.999f, "10.00 s" },
        { sweepSpeedText, "sweepSpeed", 10.0f, "10.0 s" },
        { lowCutHzText, "lowCutHz", 20.0f, "OFF" },
        { lowCutHzText, "lowCutHz", 20.5f, "OFF" },
        { lowCutHzText, "lowCutHz", 20.6f, "21 Hz" },
        { highCutHzText, "highCutHz", 19999.5f, "OFF" },
        { highCutHzText, "highCutHz", 20000.0f, "OFF" },
        { highCutHzText, "highCutHz", 19999.4f, "19999 Hz" },
        { holdMsText, "holdMs", 0.99f, "OFF" },
        { holdMsText, "holdMs", 1.0f, "1 ms" },
        { percentOrOffText, "percentOrOff", 0.49f, "OFF" },
        { percentOrOffText, "percentOrOff", 0.5f, "0 %" },
        { percentOrOffText, "percentOrOff", 0.6f, "1 %" },
        { boostOrOffText, "boostOrOff", 0.04f, "OFF" },
        { boostOrOffText, "boostOrOff", 0.05f, "+0.1 dB" },
        { signedDbOrOffText, "signedDbOrOff", 0.0f, "OFF" },
        { signedDbOrOffText, "signedDbOrOff", -0.04f, "OFF" },
        { signedDbOrOffText, "signedDbOrOff", -0.05f, "-0.1 dB" },
        { signedDbOrOffText, "signedDbOrOff", 2.5f, "+2.5 dB" },
        { sendDbText, "sendDb", -40.0f, "OFF" },
        { sendDbText, "sendDb", -39.95f, "OFF" },
        { sendDbText, "sendDb", -39.9f, "-39.9 dB" },
        { widthLimitText, "widthLimit", 1.0f, "OFF" },
        { widthLimitText, "widthLimit", 0.5f, "OFF" },
        { widthLimitText, "widthLimit", 0.49f, "0.5 dB" },
        { widthLimitText, "widthLimit", -20.0f, "-20.0 dB" },
        { dirtText, "dirt", -0.5f, "OFF" },
        { dirtText, "dirt", -0.01f, "OFF" },
        { dirtText, "dirt", 0.0f, "0.0 dB" },
        { dirtText, "dirt", 0.04f, "0.0 dB" },
        { dirtText, "dirt", 0.05f, "-0.1 dB" },
        { dirtText, "dirt", 12.0f, "-12.0 dB" },
        { humanizeText, "humanize", 0.4f, "OFF" },
        { humanizeText, "humanize", 0.5f, "0.0 c" },
        { humanizeText, "humanize", 50.0f, "4.0 c" },
        { humanizeText, "humanize", 100.0f, "8.0 c" },
        { noiseSlopeText, "noiseSlope", -6.0f, "-6.0 dB/oct brown" },
        { noiseSlopeText, "noiseSlope", -5.95f, "-5.9 dB/oct brown" },
        { noiseSlopeText, "noiseSlope", -5.9f, "-5.9 dB/oct" },
        { noiseSlopeText, "noiseSlope", -4.5f, "-4.5 dB/oct" },
        { noiseSlopeText, "noiseSlope", -3.05f, "-3.0 dB/oct pink" },
        { noiseSlopeText, "noiseSlope", -3.0f, "-3.0 dB/oct pink" },
        { sidechainTargetText, "sidechainTarget", 0.0f, "OWN" },
        { sidechainTargetText, "sidechainTarget", 0.99f, "OWN" },
        { sidechainTargetText, "sidechainTarget", 1.0f, "1 Hz" },
        { aeqQText, "aeqQ", -1.0f, "Q 0.30" },
        { aeqQText, "aeqQ", 0.0f, "Q 1.20" },
        { aeqQText, "aeqQ", 0.5f, "Q 2.40" },
        { aeqQText, "aeqQ", 1.0f, "Q 4.80" },
        { gateRatioText, "gateRatio", 1.8f, "x1.80" },
        { factor2Text, "factor2", 0.85f, "0.85x" },
        { hzWholeText, "hzWhole", 100.0f, "100 Hz" },
        { khz1Text, "khz1", 16000.0f, "16.0 kHz" },
        { khz1Text, "khz1", 7050.0f, "7.1 kHz" },
        { ms1Text, "ms1", 165.0f, "165.0 ms" },
        { msWholeText, "msWhole", 150.5f, "150 ms" },
        { seconds1Text, "seconds1", 1.6f, "1.6 s" },
        { seconds2Text, "seconds2", 0.4f, "0.40 s" },
        { oct2Text, "oct2", 0.5f, "0.50 oct" },
        { number1Text, "number1", 8.0f, "8.0" },
        { number2Text, "number2", 1.2f, "1.20" },
        { ratio1Text, "ratio1", 3.0f, "3.0:1" },
        { bpmText, "bpm", 140.0f, "140 BPM" },
        { lufsText, "lufs", -9.0f, "-9.0 LUFS" },
        { dbtpText, "dbtp", -1.0f, "-1.0 dBTP" },
    };
    // Other rows to note: dirt shows a positive input as negative dB and anything below zero as
    // OFF. signedDb1 leaves exact zero unsigned but gives 0.04 a plus, while signedOct2 puts a
    // plus on both zero and -0.0. noiseSlope's brown label follows the raw value, so -5.95 prints
    // -5.9 with the label and -5.9 prints without it.
    for (const auto& c : cases)
    {
        EXPECT_EQ (c.formatter (c.value, 0), c.text) << c.name << " at " << c.value;
        // The maximum length never shortens a text.
        EXPECT_EQ (c.formatter (c.value, 1), c.text) << c.name << " at " << c.value << ", length 1";
        EXPECT_EQ (c.formatter (c.value, 2), c.text) << c.name << " at " << c.value << ", length 2";
    }
}

// Seven characters: the prefix counts as one and "6.0 dB" as six. The raw UTF-8 bytes must then be
// the two-byte prefix followed by the ASCII text.
TEST (ValueFormatters, PlusMinusIsOneUtf8Character)
{
    const auto text = plusMinusDb1Text (6.0f, 0);
    EXPECT_EQ (text.length(), 7);
    EXPECT_EQ (text[0], (juce::juce_wchar) 0x00B1);
    EXPECT_EQ (std::string (text.toRawUTF8()), std::string ("\xc2\xb1"
                                                            "6.0 dB"));
}

// Below 1000 Hz the label is whole Hz, judged on the raw value, so 999.6 gives 1000. From 1000 up
// it is kilohertz with one decimal; 9960 still keeps the decimal as 10.0k, while 13904 and 20000
// drop it.
TEST (ParameterNames, BandFrequencyLabels)
{
    const std::pair<float, const char*> cases[] = {
        { 759.0f, "759" },   { 999.6f, "1000" },  { 1000.0f, "1.0k" }, { 9960.0f, "10.0k" }, { 13904.0f, "14k" },
        { 20000.0f, "20k" }, { 8100.0f, "8.1k" }, { 1091.0f, "1.1k" }, { 20.0f, "20" },
    };
    for (const auto& [hz, label] : cases)
        EXPECT_EQ (bandFrequencyLabel (hz), juce::String (label)) << hz;
}

// Band indices below 0 or above 4 take the end names. Sweep division indices outside 0..7 take the
// first or last of the eight names.
TEST (ParameterNames, BandAndDivisionNamesClampTheirIndex)
{
    EXPECT_EQ (multibandBandName (0), "LOW");
    EXPECT_EQ (multibandBandName (3), "HI-MID");
    EXPECT_EQ (multibandBandName (4), "HIGH");
    EXPECT_EQ (multibandBandName (-2), "LOW");
    EXPECT_EQ (multibandBandName (9), "HIGH");

    EXPECT_EQ (sweepDivisionNames(),
               juce::StringArray ("4 bars", "2 bars", "1 bar", "1/2 T", "1/2", "1/4 D", "1/4", "1/4 T"));
    EXPECT_EQ (sweepDivisionName (-1), "4 bars");
    EXPECT_EQ (sweepDivisionName (8), "1/4 T");

    EXPECT_EQ (analogEqKnobLabel (8), "6.5k");
    EXPECT_EQ (analogEqKnobLabel (11), "14k");
}
