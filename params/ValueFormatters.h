#pragma once

#include <juce_core/juce_core.h>

// Value-to-text rules of the float parameters. Each is a stateless function of the value
// in the parameter's own units; the maximum length is ignored, texts are never shortened.
using ValueFormatter = juce::String (*) (float value, int maximumStringLength);

namespace ValueFormatters
{
// x rounded to the nearest integer, halfway cases to the even neighbour; zero is never signed.
juce::String whole (float x);

// x widened to double and written with exactly `decimals` decimals, correctly rounded
// (exact ties to the even digit), "." as the decimal point whatever the locale. A negative
// value keeps its "-" even when every digit rounds to zero ("-0.0"); negative zero is zero.
juce::String fixed (float x, int decimals);

juce::String unitPercentText (float v, int maximumStringLength);
juce::String percentText (float v, int maximumStringLength);
juce::String db1Text (float v, int maximumStringLength);
juce::String dbWholeText (float v, int maximumStringLength);
juce::String plusDb1Text (float v, int maximumStringLength);
juce::String minusDb1Text (float v, int maximumStringLength);
juce::String plusMinusDb1Text (float v, int maximumStringLength);
juce::String hzWholeText (float v, int maximumStringLength);
juce::String khz1Text (float v, int maximumStringLength);
juce::String ms1Text (float v, int maximumStringLength);
juce::String msWholeText (float v, int maximumStringLength);
juce::String seconds1Text (float v, int maximumStringLength);
juce::String seconds2Text (float v, int maximumStringLength);
juce::String oct2Text (float v, int maximumStringLength);
juce::String number1Text (float v, int maximumStringLength);
juce::String number2Text (float v, int maximumStringLength);
juce::String ratio1Text (float v, int maximumStringLength);
juce::String factor2Text (float v, int maximumStringLength);
juce::String gateRatioText (float v, int maximumStringLength);
juce::String aeqQText (float v, int maximumStringLength);
juce::String bpmText (float v, int maximumStringLength);
juce::String lufsText (float v, int maximumStringLength);
juce::String dbtpText (float v, int maximumStringLength);

juce::String signedDb1Text (float v, int maximumStringLength);
juce::String signedOct2Text (float v, int maximumStringLength);
juce::String msAdaptiveText (float v, int maximumStringLength);
juce::String ratioAdaptiveText (float v, int maximumStringLength);
juce::String frequencyText (float v, int maximumStringLength);
juce::String sweepFrequencyText (float v, int maximumStringLength);
juce::String sweepSpeedText (float v, int maximumStringLength);
juce::String lowCutHzText (float v, int maximumStringLength);
juce::String highCutHzText (float v, int maximumStringLength);
juce::String holdMsText (float v, int maximumStringLength);
juce::String percentOrOffText (float v, int maximumStringLength);
juce::String boostOrOffText (float v, int maximumStringLength);
juce::String signedDbOrOffText (float v, int maximumStringLength);
juce::String sendDbText (float v, int maximumStringLength);
juce::String widthLimitText (float v, int maximumStringLength);
juce::String dirtText (float v, int maximumStringLength);
juce::String humanizeText (float v, int maximumStringLength);
juce::String noiseSlopeText (float v, int maximumStringLength);
juce::String sidechainTargetText (float v, int maximumStringLength);
} // namespace ValueFormatters
