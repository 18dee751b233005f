/*
 * Value-to-text functions for parameter displays, each built on fixed or whole so rounding and the
 * decimal point are the same everywhere. Every formatter has the (float, int) shape the parameters
 * expect and ignores the int. Many return "OFF" or a word beyond a threshold set half a display
 * step from a range end, so the end value itself gets the word.
 */
#include "params/ValueFormatters.h"

#include <charconv>
#include <cmath>

namespace ValueFormatters
{
juce::String fixed (float x, int decimals)
{
    // Negative zero is zero: a sign-prefixed rule must never print "+-0.0".
    const double value = x == 0.0f ? 0.0 : static_cast<double> (x);

    // std::to_chars with a precision is correctly rounded (ties to even on the exact binary
    // value) and ignores the locale, which printf-style and juce::String conversions do not promise.
    char buffer[400];
    const auto result = std::to_chars (buffer, buffer + sizeof (buffer), value, std::chars_format::fixed, decimals);
    // A conversion failure yields an empty string rather than partial text.
    if (result.ec != std::errc())
        return {};

    return juce::String (buffer, static_cast<size_t> (result.ptr - buffer));
}

juce::String whole (float x)
{
    auto text = fixed (x, 0);
    // Small negatives such as -0.3 round to "-0", which is shown as "0".
    return text == "-0" ? juce::String ("0") : text;
}

namespace
{
const juce::String plusMinus (juce::CharPointer_UTF8 ("\xc2\xb1"));
}

// Takes a 0 … 1 value: 0.25 → "25 %".
juce::String unitPercentText (float v, int) { return whole (v * 100.0f) + " %"; }
juce::String percentText (float v, int) { return whole (v) + " %"; }
juce::String db1Text (float v, int) { return fixed (v, 1) + " dB"; }
juce::String dbWholeText (float v, int) { return whole (v) + " dB"; }
juce::String plusDb1Text (float v, int) { return "+" + fixed (v, 1) + " dB"; }
juce::String minusDb1Text (float v, int) { return "-" + fixed (v, 1) + " dB"; }
juce::String plusMinusDb1Text (float v, int) { return plusMinus + fixed (v, 1) + " dB"; }
juce::String hzWholeText (float v, int) { return whole (v) + " Hz"; }
// Input is in Hz: 16000 → "16.0 kHz".
juce::String khz1Text (float v, int) { return fixed (v / 1000.0f, 1) + " kHz"; }
juce::String ms1Text (float v, int) { return fixed (v, 1) + " ms"; }
juce::String msWholeText (float v, int) { return whole (v) + " ms"; }
juce::String seconds1Text (float v, int) { return fixed (v, 1) + " s"; }
juce::String seconds2Text (float v, int) { return fixed (v, 2) + " s"; }
juce::String oct2Text (float v, int) { return fixed (v, 2) + " oct"; }
juce::String number1Text (float v, int) { return fixed (v, 1); }
juce::String number2Text (float v, int) { return fixed (v, 2); }
juce::String ratio1Text (float v, int) { return fixed (v, 1) + ":1"; }
juce::String factor2Text (float v, int) { return fixed (v, 2) + "x"; }
juce::String gateRatioText (float v, int) { return "x" + fixed (v, 2); }
juce::String bpmText (float v, int) { return whole (v) + " BPM"; }
juce::String lufsText (float v, int) { return fixed (v, 1) + " LUFS"; }
juce::String dbtpText (float v, int) { return fixed (v, 1) + " dBTP"; }

juce::String aeqQText (float v, int)
{
    // The knob's -1..1 maps to Q 0.3..4.8 around the neutral 1.2.
    const float q = (std::pow (2.0f, 2.0f * v) - 1.0f) * 1.2f + 1.2f;
    return "Q " + fixed (q, 2);
}

// Zero gets no sign here ("0.0 dB"), while signedOct2Text gives zero a "+" ("+0.00 oct").
juce::String signedDb1Text (float v, int) { return (v > 0.0f ? "+" : "") + fixed (v, 1) + " dB"; }

juce::String signedOct2Text (float v, int) { return (v >= 0.0f ? "+" : "") + fixed (v, 2) + " oct"; }

// The switch is on the raw value, so 9.96 prints "10.0 ms" while 10 prints "10 ms".
juce::String msAdaptiveText (float v, int) { return (v < 10.0f ? fixed (v, 1) : whole (v)) + " ms"; }

juce::String ratioAdaptiveText (float v, int) { return (v < 10.0f ? fixed (v, 1) : whole (v)) + ":1"; }

juce::String frequencyText (float v, int)
{
    if (v >= 1000.0f)
        return fixed (v / 1000.0f, 2) + " kHz";

    return whole (v) + " Hz";
}

// Two decimals below 10 kHz, one above: 2000 → "2.00 kHz", 12000 → "12.0 kHz".
juce::String sweepFrequencyText (float v, int)
{
    if (v >= 1000.0f)
        return fixed (v / 1000.0f, v < 10000.0f ? 2 : 1) + " kHz";

    return whole (v) + " Hz";
}

juce::String sweepSpeedText (float v, int)
{
    if (v < 0.05f)
        return "OFF";

    // 0.6 → "0.60 s", 12 → "12.0 s".
    return fixed (v, v < 10.0f ? 2 : 1) + " s";
}

// The 20.5 cutoff makes the 20 Hz range floor read "OFF".
juce::String lowCutHzText (float v, int) { return v <= 20.5f ? juce::String ("OFF") : whole (v) + " Hz"; }

juce::String highCutHzText (float v, int) { return v >= 19999.5f ? juce::String ("OFF") : whole (v) + " Hz"; }

juce::String holdMsText (float v, int) { return v < 1.0f ? juce::String ("OFF") : whole (v) + " ms"; }

juce::String percentOrOffText (float v, int) { return v < 0.5f ? juce::String ("OFF") : whole (v) + " %"; }

juce::String boostOrOffText (float v, int) { return v < 0.05f ? juce::String ("OFF") : "+" + fixed (v, 1) + " dB"; }

juce::String signedDbOrOffText (float v, int)
{
    if (std::abs (v) < 0.05f)
        return "OFF";

    return (v > 0.0f ? "+" : "") + fixed (v, 1) + " dB";
}

// At or below -39.95 dB, so a -40 dB floor reads "OFF".
juce::String sendDbText (float v, int) { return v <= -39.95f ? juce::String ("OFF") : fixed (v, 1) + " dB"; }

juce::String widthLimitText (float v, int) { return v >= 0.5f ? juce::String ("OFF") : fixed (v, 1) + " dB"; }

// Negative values read "OFF", 0 up to 0.05 reads "0.0 dB", and positive amounts are shown as a
// cut, e.g. 3 → "-3.0 dB".
juce::String dirtText (float v, int)
{
    if (v < 0.0f)
        return "OFF";

    if (v < 0.05f)
        return "0.0 dB";

    return "-" + fixed (v, 1) + " dB";
}

juce::String humanizeText (float v, int)
{
    if (v < 0.5f)
        return "OFF";

    const float cents = v * 8.0f / 100.0f;
    return fixed (cents, 1) + " c";
}

juce::String noiseSlopeText (float v, int)
{
    auto text = fixed (v, 1) + " dB/oct";
    // The half-tenth margins make exactly -6 and -3 get the "brown" and "pink" tags.
    if (v <= -5.95f)
        return text + " brown";

    if (v >= -3.05f)
        return text + " pink";

    return text;
}

// Below 1 the text is "OWN"; otherwise whole Hz, e.g. 120 → "120 Hz".
juce::String sidechainTargetText (float v, int) { return v < 1.0f ? juce::String ("OWN") : whole (v) + " Hz"; }
} // namespace ValueFormatters
