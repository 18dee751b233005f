#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The parameter strip at the end of the band-processor window's top row: one item while the strip
// is laid out, and the captions and value texts the window draws.
namespace BandProcUi
{
struct BprocStripItem
{
    juce::Component* control = nullptr; // none for a text
    int width = 0;
    juce::String text;
    bool isValue = false; // a value text, else a caption
    float gap = 0.0f;     // space before the item
};

struct BprocStripLabel
{
    juce::String text;
    juce::Rectangle<float> bounds;
    bool isValue = false;
};

// The strip's value texts.
juce::String formatQ (float q);                     // "4.0"
juce::String formatSeconds (float seconds);         // "0.5s"
juce::String formatDelay (float ms, bool logScale); // "7.5ms", "12ms"
juce::String formatReverbTime (float ms);           // "980ms", "1.0s"
juce::String formatCrossover (float hz);            // "700Hz", "2.5k"
} // namespace BandProcUi
