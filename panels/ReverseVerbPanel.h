#pragma once

#include "panels/DeEsserPanel.h"
#include "panels/LabelledKnob.h"

#include <array>
#include <functional>
#include <memory>
#include <vector>

class PlenwickAudioProcessor;

// The REVERSE page: the swell reverb's switch, a LED lit by every accepted hit, seven knobs and a
// live picture of the swell with its playhead. The processors page runs it embedded; on its own
// it has a framed standalone layout with a de-esser below the knobs and a collapse button that
// shrinks it to a strip with a vertical title.
class ReverseVerbPanel
    : public juce::Component
    , public juce::Timer
{
public:
    explicit ReverseVerbPanel (PlenwickAudioProcessor&);
    ~ReverseVerbPanel() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;

    // On the processors page: no collapse button, no de-esser, the diagram instead.
    void setEmbedded (bool shouldBeEmbedded);
    bool isEmbedded() const noexcept { return embedded; }
    bool isCollapsed() const noexcept { return collapsed; }

    // The collapsed strip's vertical title, one character a line from the top; a space takes its
    // line and draws nothing.
    struct TitleLine
    {
        juce::juce_wchar character;
        juce::Rectangle<int> bounds;
    };
    static std::vector<TitleLine> verticalTitle (juce::Rectangle<int> titleArea);

    std::function<void()> onCollapsedChanged; // the owner lays the panel out again

private:
    friend struct ReverseVerbPanelAccess; // the panel's tests set its meters and reach its controls

    void toggleCollapsed();
    void layoutCollapsed (int W, int H);
    void layoutEmbedded (int W, int H);
    void layoutStandalone (int W, int H);
    void showKnobs (bool shouldShow);
    float rawValue (const char* parameterID) const;

    juce::Rectangle<float> diagramArea; // embedded mode only
    float swellPhase = 2.0f;
    PlenwickAudioProcessor* processor;
    bool collapsed = false, embedded = false;
    juce::TextButton collapseButton{ "-" };
    bool triggerLit = false;
    juce::Rectangle<float> ledArea;
    juce::Rectangle<int> titleArea; // collapsed mode only
    juce::TextButton enableButton;
    ParameterBinding enableAttachment;
    std::array<LabelledKnob, 7> knobs = LabelledKnobs::rotary<7>();
    DeEsserPanel deEsser;

    // The module's trigger hold and swell position after its last block.
    std::function<bool()> readTrigger;
    std::function<float()> readSwellPhase;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ReverseVerbPanel)
};
