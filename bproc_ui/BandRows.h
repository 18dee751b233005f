#pragma once

#include "bproc_ui/BprocUiModel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace BandProcUi
{
// The per-band solo row under the spectrum: what the window content places, shows and enables.
class SoloRow : public juce::Component
{
public:
    explicit SoloRow (BprocUi::Model* bandModel)
        : model (bandModel)
    {
        setMouseCursor (juce::MouseCursor::PointingHandCursor);
    }

    BprocUi::Model* model;
};

// The HAAS module's row of active-band keys and pump controls: what the window content places
// and shows, and the callback it installs for key clicks.
class HaasBandRow : public juce::Component
{
public:
    explicit HaasBandRow (BprocUi::Model* bandModel)
        : model (bandModel)
    {
        setMouseCursor (juce::MouseCursor::PointingHandCursor);
    }

    std::function<void()> onActiveBandsChanged; // a key click changed the model's activeBandMask
    BprocUi::Model* model;
};
} // namespace BandProcUi
