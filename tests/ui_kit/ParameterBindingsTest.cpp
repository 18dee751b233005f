#include "ui_kit/ParameterBindings.h"

#include "core/PlenwickAudioProcessor.h"
#include "support/EditorFixture.h"
#include "support/SandboxHome.h"

#include <gtest/gtest.h>

#include <cmath>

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

// A radio group: the button turned on calls back with its index (the one turned off does not), and
// showValue selects the button of the parameter's value without a click.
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
            ParameterBindings::writePlain (processor.apvts, "airFrMonGain", (float) i);
        });
    for (auto& button : buttons)
    {
        const auto records = recordedFor (button);
        ASSERT_EQ (records.size(), 1u);
        EXPECT_EQ (records[0].kind, ParameterBindings::Control::radioGroup);
        EXPECT_EQ (records[0].items, 4);
    }

    buttons[0].setToggleState (true, juce::dontSendNotification);
    buttons[3].setToggleState (true, juce::sendNotificationSync); // as a click does; button 0 goes off
    EXPECT_EQ (chosen, std::vector<int> ({ 3 }));
    EXPECT_EQ (ParameterBindings::readPlain (processor.apvts, "airFrMonGain"), 3.0f);

    ParameterBindings::writePlain (processor.apvts, "airFrMonGain", 1.0f);
    binding->showValue();
    EXPECT_TRUE (buttons[1].getToggleState());
    EXPECT_FALSE (buttons[3].getToggleState());
    EXPECT_EQ (chosen.size(), 1u) << "showing the value clicks nothing";
}

// Plain values: read as the processor reads them, written snapped into the range; an unknown ID
// reads NaN and takes nothing, as does a value that is not a number.
TEST_F (ParameterBindingsTest, PlainValuesAreSnappedAndMissingIdsAreHarmless)
{
    ParameterBindings::writePlain (processor.apvts, "airFrMonGain", 7.6f);
    EXPECT_EQ (ParameterBindings::readPlain (processor.apvts, "airFrMonGain"), 3.0f);
    ParameterBindings::writePlain (processor.apvts, "airFrMonGain", std::nanf (""));
    EXPECT_EQ (ParameterBindings::readPlain (processor.apvts, "airFrMonGain"), 3.0f);
    EXPECT_TRUE (std::isnan (ParameterBindings::readPlain (processor.apvts, "noSuchParameter")));
    ParameterBindings::writePlain (processor.apvts, "noSuchParameter", 1.0f);
}
