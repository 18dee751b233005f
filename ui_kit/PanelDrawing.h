#pragma once

#include <juce_graphics/juce_graphics.h>

// The background box every panel paints over its area: dark, lifted faintly towards the lower edge,
// with a light top edge and, when leftDivider is set, a dark-and-light line down its left side.
void drawPanelBox (juce::Graphics&, juce::Rectangle<float> area, bool leftDivider);

// A panel's title: bold, slightly spaced, centred in one line, squeezed when it does not fit.
void drawPanelTitle (juce::Graphics&, const juce::String& title, juce::Rectangle<int> area, float fontHeight);
