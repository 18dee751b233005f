#pragma once

#include "core/PlenwickAudioProcessor.h"
#include "support/DrawnText.h"
#include "support/EditorFixture.h"
#include "support/SandboxHome.h"
#include "ui_kit/EmbeddedFonts.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

// A processor in a home folder of its own, for the module panels' tests.
class ModulePanelProcessor : public ::testing::Test
{
protected:
    float plain (const juce::String& id) { return testing_support::plainValue (processor->apvts, id); }

    // As a host's automation writes it: no change gesture.
    void setPlain (const juce::String& id, float value)
    {
        auto* parameter = processor->apvts.getParameter (id);
        ASSERT_NE (parameter, nullptr) << id;
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    testing_support::ScopedEnvironment environment{ "HOME", "XDG_CONFIG_HOME", "XDG_DOCUMENTS_DIR" };
    testing_support::SandboxHome sandbox{ "orvel-module-panel" };
    EmbeddedFonts::DefaultScope fonts;
    std::unique_ptr<PlenwickAudioProcessor> processor = std::make_unique<PlenwickAudioProcessor>();
};

// The same with what a host sees of its parameters recorded (message thread only).
class ModulePanelFixture : public ModulePanelProcessor
{
protected:
    testing_support::HostRecorder host{ *processor };
};

// The sizes every panel's layout is tried at besides its page size: nothing, tiny and cramped.
inline const std::vector<juce::Point<int>>& crampedSizes()
{
    static const std::vector<juce::Point<int>> sizes{ { 0, 0 }, { 6, 6 }, { 16, 16 }, { 83, 27 } };
    return sizes;
}

// Lays the panel out at a size and checks that no child got a negative width or height.
inline void expectNoNegativeSizes (juce::Component& panel, juce::Point<int> size)
{
    panel.setSize (size.x, size.y);
    for (auto* child : panel.getChildren())
        EXPECT_TRUE (child->getWidth() >= 0 && child->getHeight() >= 0)
            << panel.getName() << " at " << size.x << " x " << size.y << ": " << child->getBounds().toString();
}

// The areas a component asks to have repainted, in order: a cached image that the component owns
// from then on, told of every repaint. It draws nothing.
class RepaintRecorder
{
public:
    explicit RepaintRecorder (juce::Component& component)
    {
        component.setCachedComponentImage (new Recording (areas));
        areas->clear(); // installing it repaints once
    }

    const std::vector<juce::Rectangle<int>>& recorded() const { return *areas; }
    void clear() { areas->clear(); }

private:
    struct Recording : juce::CachedComponentImage
    {
        explicit Recording (std::shared_ptr<std::vector<juce::Rectangle<int>>> a)
            : areas (std::move (a))
        {
        }
        void paint (juce::Graphics&) override {}
        bool invalidateAll() override
        {
            areas->push_back ({ 0, 0, -1, -1 }); // the whole component
            return true;
        }
        bool invalidate (const juce::Rectangle<int>& area) override
        {
            areas->push_back (area);
            return true;
        }
        void releaseResources() override {}
        std::shared_ptr<std::vector<juce::Rectangle<int>>> areas;
    };

    std::shared_ptr<std::vector<juce::Rectangle<int>>> areas = std::make_shared<std::vector<juce::Rectangle<int>>>();
};

// The component drawn alone into an image of its size.
inline juce::Image render (juce::Component& component)
{
    juce::Image image (juce::Image::ARGB, juce::jmax (1, component.getWidth()), juce::jmax (1, component.getHeight()),
                       true);
    juce::Graphics g (image);
    g.fillAll (juce::Colours::black);
    component.paintEntireComponent (g, true);
    return image;
}

// The text a component draws in fonts of this height, as the glyph recorder reads it back: blanks
// are never drawn, so "GAIN REDUCTION  0.0 dB" reads "GAINREDUCTION0.0dB".
inline juce::String drawnText (juce::Component& component, float height)
{
    return drawn_text::paint (component)->textAtHeight (height);
}

inline juce::String withoutBlanks (const juce::String& text) { return text.removeCharacters (" "); }
