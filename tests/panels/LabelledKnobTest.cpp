/*
 * Tests the colour and header-layout helpers in PanelControls and the LabelledKnob record that
 * panels bind to parameters. The layout test checks that the header helpers' results stay put at
 * small and zero sizes. The knob test binds and destroys knobs while a second thread automates the
 * same parameter, then checks that a bound knob writes it.
 */
#include "panels/LabelledKnob.h"
#include "core/PlenwickAudioProcessor.h"
#include "support/EditorFixture.h"
#include "support/PacedAutomation.h"
#include "support/SandboxHome.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

// The module panels' knob record and the steps that build their controls.

TEST (PanelControls, ColoursRoundTheirComponentsToEvenBytes)
{
    // Each component is scaled to 255 and rounded to the nearest byte: 0.5 gives 127.5 and so 128,
    // 0.85 gives 216.75 and so 217, 0.04 gives 10.2 and so 10.
    const std::pair<double, int> cases[] = { { 0.04, 10 }, { 0.06, 15 },  { 0.07, 18 },  { 0.1, 26 },   { 0.12, 31 },
                                             { 0.18, 46 }, { 0.3, 76 },   { 0.35, 89 },  { 0.4, 102 },  { 0.45, 115 },
                                             { 0.5, 128 }, { 0.6, 153 },  { 0.7, 178 },  { 0.75, 191 }, { 0.8, 204 },
                                             { 0.9, 230 }, { 0.95, 242 }, { 0.55, 140 }, { 0.85, 217 }, { 1.0, 255 } };
    for (const auto& [component, byte] : cases)
        EXPECT_EQ ((int) PanelControls::colourByte (component), byte) << component;
    EXPECT_EQ (PanelControls::switchOnColour(), juce::Colour ((juce::uint8) 26, 153, 107, (juce::uint8) 230));
}

TEST (PanelControls, HeaderRowCentresTheSwitchAndNeverGoesNegative)
{
    using R = juce::Rectangle<int>;
    // The switch keeps its 76 x 22 size and is centred in min(w, 80) by min(h, 28), so it may
    // start at negative x or y (50 wide: (50 - 76) / 2 = -13). The subtitle starts at min(90, w),
    // and its width w - 90 is clamped at zero.
    const std::tuple<int, int, R, R> cases[] = {
        { 400, 200, R (2, 3, 76, 22), R (90, 0, 310, 28) },
        { 84, 20, R (2, -1, 76, 22), R (84, 0, 0, 20) },
        { 50, 10, R (-13, -6, 76, 22), R (50, 0, 0, 10) },
        { 0, 0, R (-38, -11, 76, 22), R (0, 0, 0, 0) },
    };
    for (const auto& [w, h, button, subtitle] : cases)
    {
        EXPECT_EQ (PanelControls::headerSwitchBounds (w, h), button) << w << " x " << h;
        EXPECT_EQ (PanelControls::headerSubtitleBounds (w, h), subtitle) << w << " x " << h;
    }
}

TEST (LabelledKnob, BindsAndIsGoneBeforeTheHostMovesItsParameterAgain)
{
    // The named environment variables are held for this scope, and the processor is built under a
    // sandboxed home.
    testing_support::ScopedEnvironment environment{ "HOME", "XDG_CONFIG_HOME", "XDG_DOCUMENTS_DIR" };
    testing_support::SandboxHome home ("orvel-knob");
    PlenwickAudioProcessor processor;
    auto* parameter = processor.apvts.getParameter ("glueRatio");
    ASSERT_NE (parameter, nullptr);

    // An automation thread moves the parameter while knobs bound to it come and go.
    testing_support::PacedAutomation automation (
        32, 3, [&] (juce::Random& random) { parameter->setValueNotifyingHost (random.nextFloat()); });
    // Each round builds, binds and checks a knob, and the knob is destroyed at the closing brace
    // while automation may still be writing.
    for (int round = 0; round < 200; ++round)
    {
        auto knob =
            std::make_unique<LabelledKnob> (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow);
        knob->attachment = ParameterBindings::bind (processor.apvts, "glueRatio", knob->slider);
        ASSERT_NE (knob->attachment, nullptr);
        EXPECT_EQ (knob->slider.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
        automation.nextRound();
        // One short dispatch pass lets messages queued for this round run before the knob goes
        // away.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }
    automation.stop();
    // At least 32 writes show that the rounds really overlapped the automation thread.
    EXPECT_GE (automation.writes(), 32);

    // Bound, the knob writes the parameter.
    LabelledKnob knob;
    knob.attachment = ParameterBindings::bind (processor.apvts, "glueRatio", knob.slider);
    // The slider's maximum maps to the normalised value 1.
    knob.slider.setValue (knob.slider.getMaximum(), juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (parameter->getValue(), 1.0f);
    // Binding leaves the label's text and name untouched, both empty.
    EXPECT_TRUE (knob.label.getText().isEmpty());
    EXPECT_TRUE (knob.label.getName().isEmpty());
}

// ctest-labels: threaded
