#pragma once

#include "bproc_ui/BprocUiModel.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace BandProcUi
{
// The row of 21 dots under the spectrum that solo single bands, on the spectrum's column grid
// (18 px margins on each side). Message thread only; the model outlives the row.
class SoloRow
    : public juce::Component
    , public juce::TooltipClient
{
public:
    static constexpr float dotDiameter = 13.0f;

    explicit SoloRow (BprocUi::Model* bandModel);
    ~SoloRow() override;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    juce::String getTooltip() override;

    float pitch() const noexcept;
    juce::Point<float> dotCentre (int band) const noexcept;

    // The first band whose dot lies within 7.5 px of position, else -1.
    int dotAt (juce::Point<float> position) const noexcept;

    const float sideMargin = 18.0f;
    BprocUi::Model* model;
    int hoveredBand = -1;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SoloRow)
};
} // namespace BandProcUi
