#pragma once

#include "core/PlenwickAudioProcessor.h"
#include "editor/PlenwickAudioProcessorEditor.h"
#include "support/SandboxHome.h"
#include "ui_kit/UiClock.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace testing_support
{
// Sets and unsets environment variables, and puts back at its end what each one was before.
class ScopedEnvironment
{
public:
    ScopedEnvironment() = default;

    // Puts these back at the end too, whoever changes them meanwhile.
    explicit ScopedEnvironment (std::initializer_list<const char*> preserved)
    {
        for (const char* name : preserved)
            remember (name);
    }

    ~ScopedEnvironment()
    {
        for (const auto& [name, value] : saved)
            if (value.has_value())
                setenv (name.c_str(), value->c_str(), 1);
            else
                unsetenv (name.c_str());
    }

    void set (const std::string& name, const std::string& value)
    {
        remember (name);
        setenv (name.c_str(), value.c_str(), 1);
    }

    void unset (const std::string& name)
    {
        remember (name);
        unsetenv (name.c_str());
    }

    ScopedEnvironment (const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator= (const ScopedEnvironment&) = delete;

private:
    void remember (const std::string& name)
    {
        if (saved.count (name) != 0)
            return;
        const char* value = std::getenv (name.c_str());
        saved[name] = value != nullptr ? std::optional<std::string> (value) : std::nullopt;
    }

    std::map<std::string, std::optional<std::string>> saved;
};

// What a host sees of the processor's parameters: every value it is told of and every change
// gesture, in order, by parameter ID.
class HostRecorder : public juce::AudioProcessorListener
{
public:
    enum class Kind
    {
        value,
        gestureBegin,
        gestureEnd
    };

    struct Event
    {
        Kind kind;
        juce::String id;
        float value;
    };

    explicit HostRecorder (juce::AudioProcessor& p)
        : processor (p)
    {
        processor.addListener (this);
    }
    ~HostRecorder() override { processor.removeListener (this); }

    int count (Kind kind, const juce::String& id = {}) const
    {
        int n = 0;
        for (const auto& e : events)
            n += e.kind == kind && (id.isEmpty() || e.id == id) ? 1 : 0;
        return n;
    }

    int gestures (const juce::String& id = {}) const { return count (Kind::gestureBegin, id); }

    void clear() { events.clear(); }

    std::vector<Event> events;

private:
    juce::String idOf (int index) const
    {
        auto* parameter = dynamic_cast<juce::AudioProcessorParameterWithID*> (processor.getParameters()[index]);
        return parameter != nullptr ? parameter->paramID : juce::String ("#" + juce::String (index));
    }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        events.push_back ({ Kind::value, idOf (index), value });
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        events.push_back ({ Kind::gestureBegin, idOf (index), 0.0f });
    }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
    {
        events.push_back ({ Kind::gestureEnd, idOf (index), 0.0f });
    }

    juce::AudioProcessor& processor;
};

// A mouse event of the main mouse source at a position in the component, as the framework would
// deliver it.
inline juce::MouseEvent mouseEventAt (juce::Component& component, juce::Point<float> position,
                                      juce::ModifierKeys modifiers, int clicks = 1, bool dragged = false)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, modifiers,
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &component, &component, now, position, now, clicks,
                             dragged);
}

// A left click on a button: press and release over its centre.
inline void click (juce::Button& button)
{
    const auto centre = button.getLocalBounds().getCentre().toFloat();
    juce::Component& target = button; // the button's own handlers are protected; the component's are not
    target.mouseDown (mouseEventAt (button, centre, juce::ModifierKeys::leftButtonModifier));
    target.mouseUp (mouseEventAt (button, centre, juce::ModifierKeys::leftButtonModifier));
}

// A double click on a slider, as the framework delivers its second click.
inline void doubleClick (juce::Slider& slider)
{
    const auto centre = slider.getLocalBounds().getCentre().toFloat();
    slider.mouseDoubleClick (mouseEventAt (slider, centre, juce::ModifierKeys::leftButtonModifier, 2));
}

// The current plain value of a parameter.
inline float plainValue (juce::AudioProcessorValueTreeState& apvts, const juce::String& id)
{
    auto* value = apvts.getRawParameterValue (id);
    return value != nullptr ? value->load() : std::nanf ("");
}

// A decaying 60 Hz burst of 0.1 s followed by silence: one rising edge for the kick detector.
inline void playOneKick (juce::AudioProcessor& processor)
{
    constexpr int blockSize = 512;
    constexpr double sampleRate = 48000.0;
    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    for (int start = 0; start < 24576; start += blockSize)
    {
        for (int i = 0; i < blockSize; ++i)
        {
            const int at = start + i;
            const float v = at < 4800
                                ? 0.9f * std::exp (-(float) at / 1200.0f)
                                      * (float) std::sin (juce::MathConstants<double>::twoPi * 60.0 * at / sampleRate)
                                : 0.0f;
            block.setSample (0, i, v);
            block.setSample (1, i, v);
        }
        processor.processBlock (block, midi);
    }
}
} // namespace testing_support

// One processor and, when opened, its editor, in a home folder of its own with the environment put
// back afterwards. The editor's delayed calls go to a manual clock; its timers never run by
// themselves, the tests tick them. The accessors reach the editor's members, also those that are
// never shown.
class EditorFixture : public ::testing::Test
{
protected:
    using Editor = PlenwickAudioProcessorEditor;

    void TearDown() override { closeEditor(); }

    Editor& openEditor()
    {
        editor = std::make_unique<Editor> (*processor);
        return *editor;
    }

    void closeEditor() { editor.reset(); }

    void prepareProcessor() { processor->prepareToPlay (48000.0, 512); }

    // The editor's own 33 ms timer, run by hand.
    void tick (int times = 1)
    {
        for (int i = 0; i < times; ++i)
            editor->timerCallback();
    }

    juce::AudioProcessorValueTreeState& apvts() { return processor->apvts; }
    float plain (const juce::String& id) { return testing_support::plainValue (processor->apvts, id); }

    void setPlain (const juce::String& id, float value)
    {
        auto* parameter = processor->apvts.getParameter (id);
        ASSERT_NE (parameter, nullptr) << id;
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    // A shown child of the editor (at any depth) of this type, by text or by component ID.
    template <typename Type>
    Type* findShown (const juce::String& textOrId)
    {
        return findIn<Type> (*editor, textOrId);
    }

    juce::Button& button (const juce::String& text)
    {
        auto* found = findShown<juce::Button> (text);
        if (found == nullptr)
            throw std::runtime_error (("no button " + text).toStdString());
        return *found;
    }

    juce::Image snapshot (float scale = 1.0f)
    {
        return editor->createComponentSnapshot (editor->getLocalBounds(), true, scale);
    }

    // Members, named as the editor names them.
    std::vector<std::pair<juce::String, juce::Component*>> members()
    {
        auto& e = *editor;
        return {
            { "vibeCurve", &e.vibeCurve },
            { "vibeKnob", &e.vibeKnob },
            { "prevPresetButton", &e.prevPresetButton },
            { "nextPresetButton", &e.nextPresetButton },
            { "presetDisplayLabel", &e.presetDisplayLabel },
            { "resetButton", &e.resetButton },
            { "bypassButton", &e.bypassButton },
            { "stackButton", &e.stackButton },
            { "recipeLabel", &e.recipeLabel },
            { "aeqCaptureLabel", &e.aeqCaptureLabel },
            { "matchProfileLabel", &e.matchProfileLabel },
            { "savePresetLabel", &e.savePresetLabel },
            { "bprocButton", &e.bprocButton },
            { "zoomButton", &e.zoomButton },
            { "stereoButton", &e.monitorButtons[0] },
            { "midButton", &e.monitorButtons[1] },
            { "sideButton", &e.monitorButtons[2] },
            { "swapButton", &e.monitorButtons[3] },
            { "autoButton", &e.autoButton },
            { "bandShiftLowKnob", &e.bandShiftLowKnob },
            { "bandShiftLowLabel", &e.bandShiftLowLabel },
            { "bandShiftHighKnob", &e.bandShiftHighKnob },
            { "bandShiftHighLabel", &e.bandShiftHighLabel },
            { "kickThresholdKnob", &e.kickThresholdKnob },
            { "kickThresholdLabel", &e.kickThresholdLabel },
            { "kickFreqKnob", &e.kickFreqKnob },
            { "kickFreqLabel", &e.kickFreqLabel },
            { "kickLoCutKnob", &e.kickLoCutKnob },
            { "kickLoCutLabel", &e.kickLoCutLabel },
            { "autoGainButton", &e.autoGainButton },
            { "volMatchButton", &e.volMatchButton },
            { "analogEqPanel", &e.analogEqPanel },
            { "tiltLabel", &e.tiltLabel },
            { "tiltSlider", &e.tiltSlider },
            { "volumeLabel", &e.volumeLabel },
            { "volumeSlider", &e.volumeSlider },
            { "subLabel", &e.subLabel },
            { "subSlider", &e.subSlider },
            { "punchFilterPanel", &e.punchFilterPanel },
            { "resonancePanel", &e.resonancePanel },
        };
    }

    juce::Component& member (const juce::String& name)
    {
        for (const auto& [n, c] : members())
            if (n == name)
                return *c;
        throw std::runtime_error (("no member " + name).toStdString());
    }

    // Built, never added to the window.
    std::vector<juce::Component*> neverShown()
    {
        auto& e = *editor;
        return { &e.stackButton,       &e.autoButton,      &e.recipeLabel,     &e.aeqCaptureLabel,
                 &e.matchProfileLabel, &e.savePresetLabel, &e.punchFilterPanel };
    }

    Editor::VibeKnobSlider& vibeKnob() { return editor->vibeKnob; }
    VibeCurveComponent& vibeCurve() { return editor->vibeCurve; }
    ResonancePanel& resonancePanel() { return editor->resonancePanel; }
    juce::TextButton& monitorButton (int index) { return editor->monitorButtons[(size_t) index]; }
    float kickLedLevel() const { return editor->kickLedLevel; }
    juce::Rectangle<int> kickLedBounds() const { return editor->kickLedBounds; }
    juce::Rectangle<int> kickLedRepaintArea() const { return editor->kickLedRepaintArea(); }
    void setKickLedLevel (float level) { editor->kickLedLevel = level; }

    EditorFixture()
    {
        for (const char* name : debugVariables)
            environment.unset (name);
    }

    // Every variable the editor reads when it opens; none leaks in from outside.
    static constexpr const char* debugVariables[] = {
        "ORVEL_DEBUG_FORCE_SURPRISE",   "ORVEL_DEBUG_EXPORT_RECIPE",     "ORVEL_UI_SNAPSHOT",
        "ORVEL_UI_SNAPSHOT_PRESET",     "ORVEL_UI_SNAPSHOT_VIBE",        "ORVEL_UI_SNAPSHOT_FAKEDYN",
        "ORVEL_UI_SNAPSHOT_SHIFTLOW",   "ORVEL_UI_SNAPSHOT_SHIFTHIGH",   "ORVEL_UI_SNAPSHOT_PAGE",
        "ORVEL_UI_SNAPSHOT_LABMATCH",   "ORVEL_UI_SNAPSHOT_LABGLUE",     "ORVEL_UI_SNAPSHOT_LABTAPE",
        "ORVEL_UI_SNAPSHOT_LABMULTI",   "ORVEL_UI_SNAPSHOT_LABTRANS",    "ORVEL_UI_SNAPSHOT_LABVERB",
        "ORVEL_UI_SNAPSHOT_LABMS",      "ORVEL_UI_SNAPSHOT_LABNY",       "ORVEL_UI_SNAPSHOT_AEQCAPTURE",
        "ORVEL_UI_SNAPSHOT_BPROC",      "ORVEL_UI_SNAPSHOT_HAASBANDS",   "ORVEL_UI_SNAPSHOT_BPROCUIMODE",
        "ORVEL_UI_SNAPSHOT_BPROCHOVER", "ORVEL_UI_SNAPSHOT_BPROCVALUES",
    };

    // Declared first, so that it puts the home folder and every variable back after the sandbox has gone.
    testing_support::ScopedEnvironment environment{ "HOME", "XDG_CONFIG_HOME", "XDG_DOCUMENTS_DIR" };
    testing_support::SandboxHome sandbox{ "orvel-editor" };
    ui::ManualClock clock;
    ui::ScopedClock installedClock{ clock };
    std::unique_ptr<PlenwickAudioProcessor> processor = std::make_unique<PlenwickAudioProcessor>();
    std::unique_ptr<Editor> editor;

protected:
    // What a control shows as its text: a button's or a label's.
    static juce::String textOf (juce::Component& c)
    {
        if (auto* b = dynamic_cast<juce::Button*> (&c))
            return b->getButtonText();
        if (auto* l = dynamic_cast<juce::Label*> (&c))
            return l->getText();
        return {};
    }

private:
    template <typename Type>
    static Type* findIn (juce::Component& parent, const juce::String& textOrId)
    {
        for (auto* child : parent.getChildren())
        {
            if (!child->isVisible())
                continue;
            if (auto* typed = dynamic_cast<Type*> (child))
                if (child->getComponentID() == textOrId || textOf (*child) == textOrId)
                    return typed;
            if (auto* found = findIn<Type> (*child, textOrId))
                return found;
        }
        return nullptr;
    }
};
