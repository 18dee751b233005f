/*
 * Small shared helpers for the band-processor painters: fonts mapped to embedded faces with pixel
 * tracking, float-alpha colours, and text formats for signed values and delays.
 */
#include "bproc_ui/BprocDrawing.h"

#include "ui_kit/EmbeddedFonts.h"

namespace BandProcUi
{
juce::Font makeFont (const juce::String& typeface, float height, int styleFlags, float trackingPx)
{
    juce::Font named (typeface, 10.0f, styleFlags);
    named.setHeight (height);
    if (trackingPx != 0.0f && height > 0.0f)
        named.setExtraKerningFactor (trackingPx / named.getHeight());
    return EmbeddedFonts::embedded (named);
}

juce::Colour rgba (juce::uint8 red, juce::uint8 green, juce::uint8 blue, float alpha)
{
    // Alpha is clamped to 0..1 before scaling, so 0.2 becomes byte 51.
    const auto alphaByte = alpha <= 0.0f ? 0 : alpha >= 1.0f ? 255 : juce::roundToInt (alpha * 255.0f);
    return juce::Colour (red, green, blue, (juce::uint8) alphaByte);
}

juce::String formatSigned (float value, const juce::String& suffix)
{
    // A negative value brings its own minus sign.
    return (value >= 0.0f ? "+" : "") + juce::String (value, 1) + suffix;
}

juce::String formatDelayMs (float ms)
{
    // From 9.95 up, one decimal would already round to "10.0", so whole numbers take over: 9.94
    // gives "9.9", 12.6 gives "13".
    return ms < 9.95f ? juce::String (ms, 1) : juce::String (juce::roundToInt (ms));
}

juce::String utf8 (const char* text) { return juce::String (juce::CharPointer_UTF8 (text)); }
} // namespace BandProcUi
