#pragma once

#include "core/PlenwickAudioProcessor.h"
#include "panels/processors/ResonancePanel.h"
#include "support/EditorFixture.h"
#include "support/RecordingUiDialogs.h"
#include "support/SandboxHome.h"
#include "ui_kit/EmbeddedFonts.h"
#include "ui_kit/UiClock.h"

#include <gtest/gtest.h>

#include <memory>

// The processors page's members, for its tests.
struct ResonancePanelAccess
{
    ResonancePanel& page;

    auto& res() { return page.res; }
    auto& match() { return page.match; }
    auto& glue() { return page.glue; }
    auto& crush() { return page.crush; }
    auto& multi() { return page.multi; }
    auto& trans() { return page.trans; }
    auto& verb() { return page.verb; }
    auto& ms() { return page.ms; }
    auto& ny() { return page.ny; }

    juce::TextButton& learnButton() { return page.res.learnButton; }
    juce::Label& learnStatus() { return page.res.learnStatusLabel; }
    ResonancePanel::Graph& graph() { return page.graph; }
    ChainStrip& strip() { return page.chainStrip; }
    juce::Rectangle<int> pageTitleArea() const { return page.pageTitleArea; }
    float learnPulse() const { return page.res.learnPulse; }

    // The module panel of tabs 9 to 13.
    juce::Component& modulePanel (int tab)
    {
        switch (tab)
        {
            case ResonancePanel::COMP: return page.compPanel;
            case ResonancePanel::REVERSE: return page.reversePanel;
            case ResonancePanel::AIR: return page.airPanel;
            case ResonancePanel::SWEEP: return page.sweepPanel;
            default: return page.maxPanel;
        }
    }
    DeEsserPanel& deEsser() { return page.deEsserPanel; }
    ReverseVerbPanel& reversePanel() { return page.reversePanel; }
};

// Counts the repaints a component asks for: a cached image that the component owns from then
// on, and that the framework tells of every repaint of the component. It draws nothing.
class RepaintCounter
{
public:
    explicit RepaintCounter (juce::Component& component)
    {
        component.setCachedComponentImage (new CountingImage (counter));
        reset(); // installing it repaints once
    }

    int count() const { return *counter; }
    void reset() { *counter = 0; }

private:
    struct CountingImage : juce::CachedComponentImage
    {
        explicit CountingImage (std::shared_ptr<int> c)
            : counter (std::move (c))
        {
        }
        void paint (juce::Graphics&) override {}
        bool invalidateAll() override { return note(); }
        bool invalidate (const juce::Rectangle<int>&) override { return note(); }
        void releaseResources() override {}
        bool note()
        {
            ++*counter;
            return true;
        }
        std::shared_ptr<int> counter;
    };

    std::shared_ptr<int> counter = std::make_shared<int> (0);
};

// A processor and its processors page at the editor's size for it, in a home folder of its own,
// with the dialogs recorded and the page's clock moved by hand. The page's timer is ticked by
// the tests.
class PageFixture : public ::testing::Test
{
protected:
    PageFixture() { page->setSize (560, 450); }

    void tick (int times = 1)
    {
        for (int i = 0; i < times; ++i)
            page->timerCallback();
    }

    float plain (const juce::String& id) { return testing_support::plainValue (processor->apvts, id); }

    void setPlain (const juce::String& id, float value)
    {
        auto* parameter = processor->apvts.getParameter (id);
        ASSERT_NE (parameter, nullptr) << id;
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    // A block of audio through the processor, prepared on first use.
    void play (const juce::AudioBuffer<float>& block)
    {
        if (!prepared)
            processor->prepareToPlay (48000.0, 4096);
        prepared = true;
        auto copy = block;
        juce::MidiBuffer midi;
        processor->processBlock (copy, midi);
    }

    testing_support::ScopedEnvironment environment{ "HOME", "XDG_CONFIG_HOME", "XDG_DOCUMENTS_DIR" };
    testing_support::SandboxHome sandbox{ "orvel-page" };
    EmbeddedFonts::DefaultScope fonts;
    testing_support::RecordingUiDialogs dialogs;
    ui::ManualClock clock;
    ui::ScopedClock installedClock{ clock };
    std::unique_ptr<PlenwickAudioProcessor> processor = std::make_unique<PlenwickAudioProcessor>();
    std::unique_ptr<ResonancePanel> page = std::make_unique<ResonancePanel> (*processor);
    ResonancePanelAccess access{ *page };
    bool prepared = false;
};
