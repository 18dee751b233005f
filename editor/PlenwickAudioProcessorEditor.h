#pragma once

#include "editor/EmbeddedFonts.h"

#include <juce_audio_processors/juce_audio_processors.h>

class PlenwickAudioProcessor;

// The plug-in window. For now a plain window of the base size; its panels come later.
class PlenwickAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    static constexpr int baseWidth = 1320;
    static constexpr int baseHeight = 450;

    explicit PlenwickAudioProcessorEditor (PlenwickAudioProcessor&);
    ~PlenwickAudioProcessorEditor() override = default;

    void paint (juce::Graphics&) override;

private:
    // First, so that every font the window makes resolves to the embedded faces until its last member is gone.
    EmbeddedFonts::DefaultScope embeddedFonts;
    [[maybe_unused]] PlenwickAudioProcessor& processor; // for the panels to come

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PlenwickAudioProcessorEditor)
};
