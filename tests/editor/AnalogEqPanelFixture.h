#pragma once

#include "bproc/AeqPresetLibrary.h"
#include "editor/AnalogEqPanel.h"
#include "support/EditorFixture.h"
#include "support/RecordingUiDialogs.h"

#include <stdexcept>

// The editor's Analog EQ panel, reached the way a user reaches it: its controls found by their
// texts and tooltips, pressed and dragged with the simulated mouse. Dialogs and notices go to a
// recorder, delayed calls to the fixture's manual clock.
class AnalogEqPanelFixture : public EditorFixture
{
protected:
    AnalogEqPanel& openPanel()
    {
        openEditor();
        return panel();
    }

    AnalogEqPanel& panel() { return dynamic_cast<AnalogEqPanel&> (member ("analogEqPanel")); }

    // A direct child of the panel with this text, shown or hidden.
    template <typename Type>
    Type& child (const juce::String& text)
    {
        for (auto* c : panel().getChildren())
            if (auto* typed = dynamic_cast<Type*> (c))
                if (textOf (*c) == text)
                    return *typed;
        throw std::runtime_error (("no panel child " + text).toStdString());
    }

    juce::Button& button (const juce::String& text) { return child<juce::Button> (text); }

    // The n-th slider (in the order the panel made them) whose tooltip starts with this text.
    juce::Slider& sliderByTip (const juce::String& tipStart, int index = 0)
    {
        for (auto* c : panel().getChildren())
            if (auto* slider = dynamic_cast<juce::Slider*> (c))
                if (slider->getTooltip().startsWith (tipStart) && index-- == 0)
                    return *slider;
        throw std::runtime_error (("no knob " + tipStart).toStdString());
    }

    juce::Slider& bandKnob (int band) { return sliderByTip ("Analog EQ " + AnalogEqPanel::bandLabels()[band] + "Hz"); }
    juce::Slider& shiftKnob (int band) { return sliderByTip ("Shifts everything", band); }
    juce::Slider& qKnob (int band) { return sliderByTip ("Q of this knob", band); }

    juce::ComboBox& knobBox()
    {
        for (auto* c : panel().getChildren())
            if (auto* box = dynamic_cast<juce::ComboBox*> (c))
                return *box;
        throw std::runtime_error ("no knob box");
    }

    // Press, move up by `up` pixels and release, with the left button.
    static void drag (juce::Slider& slider, float up)
    {
        using testing_support::mouseEventAt;
        const auto mods = juce::ModifierKeys::leftButtonModifier;
        const auto centre = slider.getLocalBounds().getCentre().toFloat();
        const auto end = centre.translated (0.0f, -up);
        slider.mouseDown (mouseEventAt (slider, centre, mods));
        slider.mouseDrag (mouseEventAt (slider, end, mods, 1, true));
        slider.mouseUp (mouseEventAt (slider, end, mods, 1, true));
    }

    juce::AudioParameterChoice& presetChoice()
    {
        return dynamic_cast<juce::AudioParameterChoice&> (*apvts().getParameter ("aeqPresetIndex"));
    }

    // Puts an empty user preset file in the sandbox and starts a new processor, which lists it.
    // Its index in the preset parameter's list.
    int startWithUserPreset (const juce::String& name)
    {
        closeEditor();
        const auto file = getAeqPresetFolder().getChildFile (name + ".json");
        if (!file.replaceWithText ("{\"bands\": {}}"))
            throw std::runtime_error ("cannot write a user preset");
        processor = std::make_unique<PlenwickAudioProcessor>();
        const int index = presetChoice().choices.indexOf (name);
        if (index < 0)
            throw std::runtime_error ("the user preset is not listed");
        return index;
    }

    // A few blocks of quiet noise, so that the processor's band snapshot follows its settings.
    void playBlocks (int blocks = 4)
    {
        juce::AudioBuffer<float> block (2, 512);
        juce::MidiBuffer midi;
        juce::Random random (7);
        for (int b = 0; b < blocks; ++b)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < block.getNumSamples(); ++i)
                    block.setSample (ch, i, 0.1f * (random.nextFloat() - 0.5f));
            processor->processBlock (block, midi);
        }
    }

    testing_support::RecordingUiDialogs dialogs;
};
