#pragma once

#include "bproc_ui/BprocUiModel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>
#include <functional>

namespace BandProcUi
{
// The part of a Haas row column under the pointer.
enum class HaasRowPart : int
{
    none,
    key,
    pumpButton,
    releaseDial
};

// The HAAS module's row under the spectrum, one column per band: a key choosing which bands the
// delay sliders edit (it shows the band's delays), a pump button and a release dial. Its 33 ms
// timer runs only while the row is visible. Message thread only; the model outlives the row.
class HaasBandRow
    : public juce::Component
    , public juce::TooltipClient
    , public juce::Timer
{
public:
    struct Hit
    {
        int band = -1;
        HaasRowPart part = HaasRowPart::none;
    };

    explicit HaasBandRow (BprocUi::Model* bandModel);
    ~HaasBandRow() override;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void visibilityChanged() override;
    void paint (juce::Graphics&) override;
    juce::String getTooltip() override;
    void timerCallback() override;

    float pitch() const noexcept;
    float columnX (int band) const noexcept;
    Hit hitTest (juce::Point<float> position) const noexcept;

    // Where a release in ms sits on the dial, 0..1 (logarithmic between the model's bounds).
    float releaseToPosition (float ms) const;

    std::function<void()> onActiveBandsChanged; // a key click changed the model's activeBandMask
    const float sideMargin = 18.0f;
    BprocUi::Model* model;
    int hoveredBand = -1;
    HaasRowPart hoveredPart = HaasRowPart::none;
    int dragBand = -1;
    float dragStartPosition = 0.0f;
    std::array<float, BprocUi::Model::numBands> pumpLevels{};

private:
    void paintColumn (juce::Graphics&, int band, std::uint32_t mask);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HaasBandRow)
};
} // namespace BandProcUi
