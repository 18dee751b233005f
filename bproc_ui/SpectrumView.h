#pragma once

#include "bproc_ui/BprocUiModel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace BandProcUi
{
// The 21-band display of the band-processor window: what the window content sets on it and the
// callbacks it installs. Its analyzer, bars and pointer editing are drawn and handled elsewhere
// once built; until then it is an empty place of the window.
class SpectrumView : public juce::Component
{
public:
    explicit SpectrumView (BprocUi::Model* bandModel)
        : model (bandModel)
    {
    }

    juce::String moduleKey{ "EQ" };
    float adjustRangeDb = 6.0f;
    bool flatView = false;
    bool lockFrequencies = false;
    int analyzerColour = 0;
    int overlayTicks = 0; // countdown of the colour-name overlay

    std::function<void (const juce::String&, juce::Colour, juce::Point<int>)> onValueBubble;
    std::function<void()> onHoverEnd;
    std::function<void()> onBandMoved;

    BprocUi::Model* model;
};
} // namespace BandProcUi
