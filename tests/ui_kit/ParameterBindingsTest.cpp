#include "ui_kit/ParameterBindings.h"

#include "core/PlenwickAudioProcessor.h"
#include "support/EditorFixture.h"
#include "support/SandboxHome.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

namespace
{
class ParameterBindingsTest : public ::testing::Test
{
protected:
    std::vector<ParameterBindings::Record> recordedFor (juce::Component& control)
    {
        std::vector<ParameterBindings::Record> found;
        for (const auto& record : ParameterBindings::recorded (processor.apvts))
            if (record.control == &control)
                found.push_back (record);
        return found;
    }

    testing_support::ScopedEnvironment environment{ "HOME", "XDG_CONFIG_HOME", "XDG_DOCUMENTS_DIR" };
    testing_support::SandboxHome home{ "orvel-bindings" };
    PlenwickAudioProcessor processor;
};
} // namespace

// A binding is recorded while it lives, also one whose ID the tree lacks (it moves nothing), so
// that a sweep over the records finds the mistyped ID.
TEST_F (ParameterBindingsTest, RecordsWhatItBindsForAsLongAsItLives)
{
    juce::Slider slider;
    juce::Slider loose;
    {
        auto binding = ParameterBindings::bind (processor.apvts, "glueRatio", slider);
        auto mistyped = ParameterBindings::bind (processor.apvts, "glueRatoi", loose);
        const auto records = recordedFor (slider);
        ASSERT_EQ (records.size(), 1u);
        EXPECT_EQ (records[0].parameterID, "glueRatio");
        EXPECT_EQ (records[0].kind, ParameterBindings::Control::slider);
        ASSERT_EQ (recordedFor (loose).size(), 1u);
        EXPECT_EQ (recordedFor (loose)[0].parameterID, "glueRatoi");

        const float before = processor.apvts.getParameter ("glueRatio")->getValue();
        loose.setValue (loose.getMaximum(), juce::sendNotificationSync);
        EXPECT_EQ (processor.apvts.getParameter ("glueRatio")->getValue(), before);
    }
    EXPECT_TRUE (recordedFor (slider).empty());
    EXPECT_TRUE (recordedFor (loose).empty());
}

// A radio group: each button is recorded with its index; the button turned on calls back with its
// index (the one turned off does not), and showValue selects the button of the parameter's value
// without a click.
TEST_F (ParameterBindingsTest, RadioGroupCallsBackForTheButtonTurnedOnAndShowsTheValue)
{
    std::array<juce::TextButton, 4> buttons;
    for (auto& button : buttons)
    {
        button.setClickingTogglesState (true);
        button.setRadioGroupId (77);
    }
    juce::Component parent; // a radio group works among siblings
    for (auto& button : buttons)
        parent.addAndMakeVisible (button);

    std::vector<int> chosen;
    auto binding = ParameterBindings::bindRadioGroup (
        processor.apvts, "airFrMonGain", { &buttons[0], &buttons[1], &buttons[2], &buttons[3] },
        [&] (int i)
        {
            chosen.push_back (i);
            ParameterBindings::writePlain (processor.apvts, "airFrMonGain", (float) i,
                                           ParameterBindings::Gesture::none);
        });
    for (int i = 0; i < 4; ++i)
    {
        const auto records = recordedFor (buttons[(size_t) i]);
        ASSERT_EQ (records.size(), 1u);
        EXPECT_EQ (records[0].kind, ParameterBindings::Control::radioGroup);
        EXPECT_EQ (records[0].items, 4);
        EXPECT_EQ (records[0].position, i);
        EXPECT_EQ (records[0].binding, binding.get());
    }

    buttons[0].setToggleState (true, juce::dontSendNotification);
    buttons[3].setToggleState (true, juce::sendNotificationSync); // as a click does; button 0 goes off
    EXPECT_EQ (chosen, std::vector<int> ({ 3 }));
    EXPECT_EQ (ParameterBindings::readPlain (processor.apvts, "airFrMonGain"), 3.0f);

    ParameterBindings::writePlain (processor.apvts, "airFrMonGain", 1.0f, ParameterBindings::Gesture::none);
    binding->showValue();
    EXPECT_TRUE (buttons[1].getToggleState());
    EXPECT_FALSE (buttons[3].getToggleState());
    EXPECT_EQ (chosen.size(), 1u) << "showing the value clicks nothing";
}

// The arrows over a choice: each is recorded with its step, steps with wrap-around at both ends
// without a change gesture and then calls back. Arrows over an ID the tree lacks are recorded too,
// and step nothing.
TEST_F (ParameterBindingsTest, StepperRecordsItsArrowsAndWrapsWithoutAGesture)
{
    auto* choice = dynamic_cast<juce::AudioParameterChoice*> (processor.apvts.getParameter ("matchProfile"));
    ASSERT_NE (choice, nullptr);
    const int n = choice->choices.size();
    ASSERT_GE (n, 3);

    juce::TextButton previous, next, loosePrevious, looseNext;
    int stepped = 0;
    auto binding =
        ParameterBindings::bindStepper (processor.apvts, "matchProfile", previous, next, [&stepped] { ++stepped; });
    auto mistyped = ParameterBindings::bindStepper (processor.apvts, "matchProfil", loosePrevious, looseNext, {});
    for (const auto& [arrow, step] : { std::pair{ &previous, -1 }, std::pair{ &next, +1 } })
    {
        const auto records = recordedFor (*arrow);
        ASSERT_EQ (records.size(), 1u);
        EXPECT_EQ (records[0].kind, ParameterBindings::Control::stepper);
        EXPECT_EQ (records[0].position, step);
        EXPECT_EQ (records[0].items, n);
    }
    ASSERT_EQ (recordedFor (looseNext).size(), 1u);
    EXPECT_EQ (recordedFor (looseNext)[0].parameterID, "matchProfil");

    testing_support::HostRecorder host (processor);
    struct Case
    {
        juce::TextButton* arrow;
        int from, to;
    };
    for (const auto& c :
         { Case{ &next, n - 1, 0 }, Case{ &previous, 0, n - 1 }, Case{ &next, 0, 1 }, Case{ &previous, 2, 1 } })
    {
        ParameterBindings::writePlain (processor.apvts, "matchProfile", (float) c.from,
                                       ParameterBindings::Gesture::none);
        c.arrow->onClick();
        EXPECT_EQ (choice->getIndex(), c.to) << "from " << c.from;
    }
    EXPECT_EQ (stepped, 4);
    EXPECT_EQ (host.gestures(), 0);

    looseNext.onClick();
    loosePrevious.onClick();
    EXPECT_EQ (choice->getIndex(), 1);
}

// A direct write is a gesture of its own only when asked to be; without one, or inside the one the
// caller holds open, the host hears the value alone.
TEST_F (ParameterBindingsTest, WritesMeetTheGestureTheyAreGiven)
{
    using Kind = testing_support::HostRecorder::Kind;
    using ParameterBindings::Gesture;
    struct Case
    {
        Gesture gesture;
        std::vector<Kind> heard;
    };
    const Case cases[] = {
        { Gesture::none, { Kind::value } },
        { Gesture::own, { Kind::gestureBegin, Kind::value, Kind::gestureEnd } },
        { Gesture::heldByCaller, { Kind::value } },
    };
    for (const auto& c : cases)
    {
        testing_support::HostRecorder host (processor);
        ParameterBindings::writePlain (processor.apvts, "glueRatio", 2.0f + (float) c.heard.size(), c.gesture);
        std::vector<Kind> heard;
        for (const auto& event : host.events)
        {
            heard.push_back (event.kind);
            EXPECT_EQ (event.id, "glueRatio");
        }
        EXPECT_EQ (heard, c.heard) << (int) c.gesture;

        // Nothing written, nothing opened.
        host.clear();
        ParameterBindings::writePlain (processor.apvts, "noSuchParameter", 1.0f, c.gesture);
        ParameterBindings::writePlain (processor.apvts, "glueRatio", std::nanf (""), c.gesture);
        EXPECT_TRUE (host.events.empty()) << (int) c.gesture;
    }
}

// Plain values: read as the processor reads them, written snapped into the range; an unknown ID
// reads NaN and takes nothing, as does a value that is not a number.
TEST_F (ParameterBindingsTest, PlainValuesAreSnappedAndMissingIdsAreHarmless)
{
    using ParameterBindings::Gesture;
    ParameterBindings::writePlain (processor.apvts, "airFrMonGain", 7.6f, Gesture::none);
    EXPECT_EQ (ParameterBindings::readPlain (processor.apvts, "airFrMonGain"), 3.0f);
    ParameterBindings::writePlain (processor.apvts, "airFrMonGain", std::nanf (""), Gesture::none);
    EXPECT_EQ (ParameterBindings::readPlain (processor.apvts, "airFrMonGain"), 3.0f);
    EXPECT_TRUE (std::isnan (ParameterBindings::readPlain (processor.apvts, "noSuchParameter")));
    ParameterBindings::writePlain (processor.apvts, "noSuchParameter", 1.0f, Gesture::none);
}
