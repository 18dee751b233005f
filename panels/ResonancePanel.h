#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class PlenwickAudioProcessor;

// The processors page: the right-hand column of the editor, one page per chain module and the
// maximizer. For now its box and title, and the page it was asked to show.
class ResonancePanel : public juce::Component
{
public:
    // The page index.
    enum Tab
    {
        RES = 0,
        MATCH,
        GLUE,
        CRUSH,
        MULTI,
        TRANS,
        VERB,
        MS,
        NY,
        COMP,
        REVERSE,
        AIR,
        SWEEP,
        MAX
    };
    static constexpr int tabCount = MAX + 1;

    explicit ResonancePanel (PlenwickAudioProcessor&);

    void paint (juce::Graphics&) override;

    // Shows that page; out-of-range indices are clamped to the first or last page.
    void setTab (int index);
    int getTab() const noexcept { return currentTab; }

private:
    [[maybe_unused]] PlenwickAudioProcessor& processor; // for the pages to come
    int currentTab = RES;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ResonancePanel)
};
