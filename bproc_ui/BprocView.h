#pragma once

#include "bproc_ui/BprocSmallControls.h"
#include "bproc_ui/BprocStrip.h"
#include "bproc_ui/BprocUiModel.h"
#include "bproc_ui/HaasBandRow.h"
#include "bproc_ui/SoloRow.h"
#include "bproc_ui/SpectrumView.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace BandProcUi
{
// The whole content of the band-processor window: module and tool pills, the spectrum with its
// rows, the value bubble and the parameter strip of the module shown. It keeps no band values of
// its own: every control is reloaded from the model whenever something may have changed it.
// Message thread only; the model outlives the view.
class BprocView
    : public juce::Component
    , public juce::Timer
{
public:
    BprocView (BprocUi::Model& model, bool showMakerLink, juce::String title, bool hideUnsupportedControls);
    ~BprocView() override;

    // Views alive in this process, on any model: read from any thread.
    static int liveCount() noexcept;

    // 1280 x this: taller in HAAS when the model has per-band delays.
    int getPreferredHeight();

    // Shows another module when the model supports it; an unknown key changes nothing.
    void selectModule (const juce::String& key);

    // Reloads every control from the model.
    void syncFromModel();

    // The spectrum's value bubble: anchor in the spectrum's coordinates.
    void showTipBubble (const juce::String& text, juce::Colour colour, juce::Point<int> anchor);

    // Lays the strip out for the current module (defined in BprocStrip.cpp).
    void rebuildParameterStrip();

    void paint (juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;

    BprocUi::Model& model;
    const bool showMakerLink;
    const juce::String title;
    const bool hideUnsupportedControls;
    int lastRestoreCount = -1;

    SpectrumView spectrum;
    SoloRow soloRow;
    HaasBandRow haasRow;
    TipBubble tip;
    juce::TooltipWindow tooltipWindow;
    juce::HyperlinkButton makerLink;
    float titleX = 18.0f;
    int toolRowShift = 0;

    juce::OwnedArray<PillBtn> modulePills;
    juce::StringArray moduleKeys;
    PillBtn resetPill{ {}, 1 };
    PillBtn bypassPill{ {}, 2 };
    PillBtn soloPill{ "S", 3 };
    PillBtn monoPill{ "M", 4 };
    PillBtn lockPill{ {}, 5 };
    PillBtn flatPill{ "FLAT", 6 };
    PillBtn rangePill{ juce::CharPointer_UTF8 ("\xc2\xb1"
                                               "6"),
                       7 };
    PillBtn colourPill{ {}, 8 };

    MiniSlider detectQSlider{ 0.5f, 12.0f, 0.1f, juce::Colour (0xff00d28c) };
    MiniSlider targetQSlider{ 0.5f, 8.0f, 0.1f, juce::Colour (0xff00d28c) };
    MiniSlider fillReleaseSlider{ 0.1f, 2.8f, 0.1f, juce::Colour (0xffffb428) };
    MiniSlider haasDelayLSlider{ 1.0f, 30.0f, 1.0f, juce::Colour (0xffa78bfa) };
    MiniSlider haasDelayRSlider{ 1.0f, 30.0f, 1.0f, juce::Colour (0xffa78bfa) };
    MiniSlider reverbTimeSlider{ 20.0f, 2000.0f, 20.0f, juce::Colour (0xff34d399) };
    MiniSlider satCrossoverSlider{ 100.0f, 5000.0f, 10.0f, juce::Colour (0xff34d399) };
    MiniCheck fillDriveCheck{ juce::Colour (0xffffb428) };
    MiniCheck randomizeDelaysCheck{ juce::Colour (0xffa78bfa) };

    std::vector<BprocStripLabel> stripLabels;
    float stripX = -1.0f; // the strip's divider; below 0 there is no strip

private:
    void installStripControls();
    void syncStripFromModel();
    std::vector<BprocStripItem> stripItemsFor (const juce::String& module);
    std::vector<juce::Component*> stripControls();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BprocView)
};
} // namespace BandProcUi
