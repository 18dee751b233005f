/*
 * Checks the plugin editor window through the EditorFixture: its base size, where each named
 * member sits, its stacking order, its parameter bindings, and its behaviour under clicks,
 * double-clicks, drags and timer ticks. Each test calls openEditor first. member(name) then looks
 * up controls by name, and setPlain and plain read and write parameters in plain units. A
 * HostRecorder attached to the processor counts the value and gesture events the host would see.
 * tick drives the editor's timer by hand, so any refresh that depends on the timer shows only
 * after a call to tick. snapshot renders the whole window into an image for the pixel checks.
 */
#include "support/EditorFixture.h"
#include "support/Renders.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

using testing_support::click;
using testing_support::doubleClick;
using testing_support::HostRecorder;
using testing_support::mouseEventAt;

namespace
{
// Compares rectangles as text, so a failed EXPECT_EQ prints readable bounds instead of opaque
// objects.
std::string boundsText (juce::Rectangle<int> r) { return r.toString().toStdString(); }
} // namespace

using EditorWindow = EditorFixture;

TEST_F (EditorWindow, OpensAtTheBaseSizeOnItsProcessor)
{
    // The editor is made straight from the processor rather than through openEditor, and the
    // unique_ptr owns and deletes it at the end of the test.
    std::unique_ptr<juce::AudioProcessorEditor> made (processor->createEditor());
    ASSERT_NE (dynamic_cast<PlenwickAudioProcessorEditor*> (made.get()), nullptr);
    // 1320 is the sum of the three panel widths checked in the next test: 420 for the vibe curve,
    // 340 for the analog EQ and 560 for the resonance panel.
    EXPECT_EQ (made->getWidth(), 1320);
    EXPECT_EQ (made->getHeight(), 450);
    EXPECT_EQ (made->getAudioProcessor(), processor.get());
}

TEST_F (EditorWindow, LaysEveryMemberOutAtTheBaseSize)
{
    openEditor();
    // All bounds are in editor coordinates at scale 1. The kick labels step 79 px apart (104, 183,
    // 262), and each 34 px knob is centred under its 54 px label: 104 + (54 - 34) / 2 = 114.
    const std::vector<std::pair<const char*, juce::Rectangle<int>>> expected{
        { "vibeCurve", { 0, 0, 420, 450 } },
        { "analogEqPanel", { 420, 0, 340, 450 } },
        { "resonancePanel", { 760, 0, 560, 450 } },
        { "bypassButton", { 10, 10, 66, 22 } },
        { "resetButton", { 344, 10, 66, 22 } },
        { "bprocButton", { 344, 36, 66, 22 } },
        { "recipeLabel", { 10, 59, 16, 12 } },
        { "aeqCaptureLabel", { 26, 59, 16, 12 } },
        { "matchProfileLabel", { 42, 59, 16, 12 } },
        { "savePresetLabel", { 58, 59, 16, 12 } },
        { "prevPresetButton", { 85, 47, 30, 30 } },
        { "presetDisplayLabel", { 120, 42, 180, 40 } },
        { "nextPresetButton", { 305, 47, 30, 30 } },
        { "autoGainButton", { 165, 85, 90, 18 } },
        { "volMatchButton", { 165, 108, 90, 18 } },
        { "bandShiftLowLabel", { 10, 144, 66, 24 } },
        { "bandShiftLowKnob", { 13, 236, 60, 60 } },
        { "bandShiftHighLabel", { 344, 144, 66, 24 } },
        { "bandShiftHighKnob", { 347, 236, 60, 60 } },
        { "vibeKnob", { 136, 180, 148, 148 } },
        { "kickThresholdLabel", { 104, 330, 54, 12 } },
        { "kickThresholdKnob", { 114, 342, 34, 34 } },
        { "kickLoCutLabel", { 183, 330, 54, 12 } },
        { "kickLoCutKnob", { 193, 342, 34, 34 } },
        { "kickFreqLabel", { 262, 330, 54, 12 } },
        { "kickFreqKnob", { 272, 342, 34, 34 } },
        { "tiltLabel", { 10, 370, 120, 14 } },
        { "tiltSlider", { 10, 384, 120, 26 } },
        { "volumeLabel", { 150, 370, 120, 14 } },
        { "volumeSlider", { 150, 384, 120, 26 } },
        { "subLabel", { 290, 370, 120, 14 } },
        { "subSlider", { 290, 384, 120, 26 } },
        { "zoomButton", { 0, 426, 44, 14 } },
        { "stereoButton", { 120, 426, 50, 14 } },
        { "midButton", { 174, 426, 38, 14 } },
        { "sideButton", { 216, 426, 38, 14 } },
        { "swapButton", { 258, 426, 42, 14 } },
    };
    // Streaming the name into each expectation tells a failure which member moved.
    for (const auto& [name, bounds] : expected)
        EXPECT_EQ (boundsText (member (name).getBounds()), boundsText (bounds)) << name;

    // The LED has no named member, so its bounds come from a separate fixture accessor.
    EXPECT_EQ (boundsText (kickLedBounds()), boundsText ({ 344, 61, 66, 12 }));
    // The curve draws into these float areas rather than its own bounds. knobArea matches vibeKnob
    // exactly. The 160 px read-out strip shares the knob's centre x: 130 + 80 = 136 + 74 = 210.
    EXPECT_EQ (vibeCurve().readoutArea, juce::Rectangle<float> (130.0f, 128.0f, 160.0f, 16.0f));
    EXPECT_EQ (vibeCurve().knobArea, juce::Rectangle<float> (136.0f, 180.0f, 148.0f, 148.0f));
}

// Stacking from the bottom: the vibe curve under every control of the column, the kick knobs above
// the post labels they reach into, and the tooltip window above all.
TEST_F (EditorWindow, ShowsItsChildrenInStackingOrderAndNeverTheHiddenOnes)
{
    openEditor();
    const std::vector<juce::String> order{
        "vibeCurve",         "vibeKnob",           "prevPresetButton",  "nextPresetButton",   "presetDisplayLabel",
        "resetButton",       "bypassButton",       "bprocButton",       "zoomButton",         "stereoButton",
        "midButton",         "sideButton",         "swapButton",        "bandShiftLowKnob",   "bandShiftLowLabel",
        "bandShiftHighKnob", "bandShiftHighLabel", "kickThresholdKnob", "kickThresholdLabel", "kickFreqKnob",
        "kickFreqLabel",     "kickLoCutKnob",      "kickLoCutLabel",    "autoGainButton",     "volMatchButton",
        "analogEqPanel",     "tiltSlider",         "tiltLabel",         "volumeSlider",       "volumeLabel",
        "subSlider",         "subLabel",           "resonancePanel",
    };

    const auto& children = editor->getChildren();
    // The one extra child is the tooltip window, which must come last so that it sits on top.
    ASSERT_EQ (children.size(), (int) order.size() + 1);
    for (size_t i = 0; i < order.size(); ++i)
    {
        // Children are compared by pointer, and an index in getChildren is a stacking position,
        // with index 0 at the bottom.
        EXPECT_EQ (children[(int) i], &member (order[i])) << "position " << i << ": " << order[i];
        EXPECT_TRUE (children[(int) i]->isVisible()) << order[i];
    }
    EXPECT_NE (dynamic_cast<juce::TooltipWindow*> (children.getLast()), nullptr);

    // Built and bound, but at no scale a part of the window.
    for (const float scale : { 1.0f, 1.25f, 1.5f })
    {
        // The check is repeated at each scale so that a relayout on a scale change cannot attach a
        // member that must stay hidden.
        editor->setUiScale (scale, false);
        for (auto* hidden : neverShown())
        {
            EXPECT_EQ (hidden->getParentComponent(), nullptr);
            EXPECT_FALSE (hidden->isShowing());
            EXPECT_FALSE (editor->isParentOf (hidden));
        }
    }
    // findShown looks only among showing components, so a null result means no visible control
    // carries that text.
    EXPECT_EQ (findShown<juce::Button> ("STACK"), nullptr);
    EXPECT_EQ (findShown<juce::Button> ("AUTO"), nullptr);
    for (const char* letter : { "R", "C", "P", "V" })
        EXPECT_EQ (findShown<juce::Label> (letter), nullptr) << letter;
}

// Everything the window binds, on every page, against the parameter layout: each ID exists, the
// control fits its parameter, no control moves two parameters, each attachment and radio button
// carries values both ways, and each arrow steps its choice with wrap-around. A control bound to a
// mistyped ID fails here.
TEST_F (EditorWindow, EveryBindingFitsAParameterOfTheLayout)
{
    using Control = ParameterBindings::Control;
    openEditor();
    // Every tab is visited first so that the recorded bindings cover the controls of every page,
    // not just the first.
    for (int tab = 0; tab < ResonancePanel::tabCount; ++tab)
        resonancePanel().setTab (tab);

    // emplace keeps the first ID for a control. Binding the same control again to the same ID
    // passes, but binding it to a different ID fails and names both.
    std::map<juce::Component*, juce::String> boundTo;
    std::set<Control> kindsSeen;
    for (const auto& record : ParameterBindings::recorded (apvts()))
    {
        const auto& id = record.parameterID;
        // The trace adds the parameter ID to every failure raised in this loop pass.
        SCOPED_TRACE (id.toStdString());
        kindsSeen.insert (record.kind);
        const auto [bound, first] = boundTo.emplace (record.control, id);
        EXPECT_TRUE (first || bound->second == id) << "also bound to " << bound->second;

        auto* parameter = apvts().getParameter (id);
        // An ASSERT here ends the whole test at the first unknown ID, since nothing further about
        // the record can be checked.
        ASSERT_NE (parameter, nullptr) << "no parameter " << id;
        // This is null for any parameter that is not a choice. The toggle, combo-box, radio and
        // stepper cases depend on it.
        auto* choice = dynamic_cast<juce::AudioParameterChoice*> (parameter);
        switch (record.kind)
        {
            case Control::slider:
            {
                auto* slider = dynamic_cast<juce::Slider*> (record.control);
                ASSERT_NE (slider, nullptr);
                // A range to turn through: a float, an int or a choice stepped by the knob, never a switch.
                ASSERT_EQ (dynamic_cast<juce::AudioParameterBool*> (parameter), nullptr);
                // The slider must span the parameter's full plain range, with both ends matching
                // exactly.
                const auto& range = parameter->getNormalisableRange();
                EXPECT_EQ (slider->getMinimum(), range.start);
                EXPECT_EQ (slider->getMaximum(), range.end);

                // Two different normalised points are used, 0.3 from the host and 0.8 from the
                // control. A binding that carries values only one way therefore fails on the
                // other.
                const float fromHost = parameter->convertFrom0to1 (0.3f);
                setPlain (id, fromHost);
                EXPECT_NEAR (slider->getValue(), fromHost, 1.0e-4);
                const float fromControl = parameter->convertFrom0to1 (0.8f);
                slider->setValue (fromControl, juce::sendNotificationSync);
                EXPECT_NEAR (plain (id), fromControl, 1.0e-4);
                break;
            }
            case Control::toggle:
            {
                auto* button = dynamic_cast<juce::Button*> (record.control);
                ASSERT_NE (button, nullptr);
                ASSERT_TRUE (dynamic_cast<juce::AudioParameterBool*> (parameter) != nullptr || choice != nullptr);
                // Both states are tried in turn. The host sets a value, the button must show it,
                // then flipping the button must write the opposite value back. The 0.5 threshold
                // reads both a bool and a two-item choice index.
                for (const bool on : { true, false })
                {
                    setPlain (id, on ? 1.0f : 0.0f);
                    EXPECT_EQ (button->getToggleState(), on);
                    button->setToggleState (!on, juce::sendNotificationSync);
                    EXPECT_EQ (plain (id) > 0.5f, !on);
                }
                break;
            }
            case Control::comboBox:
            {
                auto* box = dynamic_cast<juce::ComboBox*> (record.control);
                ASSERT_NE (box, nullptr);
                ASSERT_NE (choice, nullptr);
                // The recorded item count, the box's item count and the parameter's choice count
                // must all agree. Selecting the last item checks the top end of the mapping.
                EXPECT_EQ (record.items, choice->choices.size());
                EXPECT_EQ (box->getNumItems(), choice->choices.size());
                box->setSelectedItemIndex (box->getNumItems() - 1, juce::sendNotificationSync);
                EXPECT_EQ (choice->getIndex(), choice->choices.size() - 1);
                break;
            }
            case Control::radioGroup:
            {
                auto* button = dynamic_cast<juce::Button*> (record.control);
                ASSERT_NE (button, nullptr);
                ASSERT_NE (choice, nullptr);
                ASSERT_NE (record.binding, nullptr);
                EXPECT_EQ (record.items, choice->choices.size());
                // other is the next index, wrapping round. For example, position 2 of 4 items
                // gives 3, and position 3 gives (3 + 1) % 4 = 0.
                const auto own = (float) record.position;
                const auto other = (float) ((record.position + 1) % record.items);
                // From the host: the button lights exactly while the value is its own.
                for (const float value : { other, own })
                {
                    setPlain (id, value);
                    // showValue is called directly after each host change, so the button state is
                    // checked without waiting on any listener or timer.
                    record.binding->showValue();
                    EXPECT_EQ (button->getToggleState(), value == own) << "value " << value;
                }
                // From the control: turned on as a click turns it, it writes its index.
                setPlain (id, other);
                record.binding->showValue();
                button->setToggleState (true, juce::sendNotificationSync);
                EXPECT_EQ (plain (id), own);
                break;
            }
            case Control::stepper:
            {
                auto* button = dynamic_cast<juce::Button*> (record.control);
                ASSERT_NE (button, nullptr);
                ASSERT_NE (choice, nullptr);
                EXPECT_EQ (record.items, choice->choices.size());
                // position holds the arrow's direction, +1 for forward and -1 for back.
                ASSERT_TRUE (record.position == -1 || record.position == +1) << record.position;
                ASSERT_TRUE (button->onClick != nullptr);
                const int last = choice->choices.size() - 1;
                ASSERT_GE (last, 1);
                // Onto its own end, then past it round to the other end.
                const int end = record.position > 0 ? last : 0;
                const int otherEnd = record.position > 0 ? 0 : last;
                for (const auto& [from, to] : { std::pair{ end - record.position, end }, std::pair{ end, otherEnd } })
                {
                    setPlain (id, (float) from);
                    // onClick is invoked directly, with no mouse event involved.
                    button->onClick();
                    EXPECT_EQ (choice->getIndex(), to) << "from " << from;
                }
                break;
            }
        }
    }
    // All five kinds must appear, so a kind of control bound some other way, outside
    // ParameterBindings, would leave a gap here.
    EXPECT_EQ (kindsSeen, (std::set<Control>{ Control::slider, Control::toggle, Control::comboBox, Control::radioGroup,
                                              Control::stepper }))
        << "the window binds each kind of control through the one door";
}

TEST_F (EditorWindow, PresetArrowsWrapWithoutAGestureAndTheReadOutCounts)
{
    auto* choice = dynamic_cast<juce::AudioParameterChoice*> (apvts().getParameter ("presetIndex"));
    ASSERT_NE (choice, nullptr);
    // The counter strings in the cases below assume exactly 9 presets.
    ASSERT_EQ (choice->choices.size(), 9);
    openEditor();
    HostRecorder host (*processor);

    struct Case
    {
        int from;
        const char* arrow;
        int to;
        const char* counter;
    };
    // Two cases wrap, 8 to 0 and 0 to 8, and two step from the middle. The counter shows the
    // 1-based index out of 9, so index 4 reads "5 / 9".
    for (const auto& c : { Case{ 8, "next", 0, "1 / 9" }, Case{ 0, "prev", 8, "9 / 9" }, Case{ 3, "next", 4, "5 / 9" },
                           Case{ 3, "prev", 2, "3 / 9" } })
    {
        SCOPED_TRACE (juce::String (c.from) + " " + c.arrow);
        setPlain ("presetIndex", (float) c.from);
        host.clear();
        // The member name is built from the arrow, as "nextPresetButton" or "prevPresetButton".
        click (dynamic_cast<juce::Button&> (member (juce::String (c.arrow) + "PresetButton")));

        EXPECT_EQ (choice->getIndex(), c.to);
        // Stepping must reach the host as at least one value change, with no begin or end gesture
        // around it.
        EXPECT_EQ (host.gestures(), 0);
        EXPECT_GE (host.count (HostRecorder::Kind::value, "presetIndex"), 1);
        auto& display = dynamic_cast<juce::Label&> (member ("presetDisplayLabel"));
        EXPECT_EQ (display.getText(), choice->choices[c.to]);
        // The counter is kept in the label's properties, separate from its text, which holds only
        // the preset name.
        EXPECT_EQ (display.getProperties()["counter"].toString(), juce::String (c.counter));
    }

    // A change by the host shows at the next tick.
    setPlain ("presetIndex", 6.0f);
    // A value set by the host shows only after the timer runs once.
    tick();
    auto* display = findShown<juce::Label> ("presetDisplay");
    ASSERT_NE (display, nullptr);
    EXPECT_EQ (display->getText(), choice->choices[6]);
    EXPECT_EQ (display->getProperties()["counter"].toString(), "7 / 9");
}

TEST_F (EditorWindow, DoubleClicksReturnKnobsToTheirDefaults)
{
    openEditor();
    HostRecorder host (*processor);
    struct Case
    {
        const char* member;
        const char* parameter;
        float moved;
        float expected;
    };
    // Each moved value is chosen away from its parameter's default, so a reset that leaves the
    // value where it was still fails.
    for (const auto& c :
         { Case{ "kickFreqKnob", "kickDetectFreqHz", 250.0f, 100.0f },
           Case{ "kickThresholdKnob", "kickThreshDb", -30.0f, -18.0f },
           Case{ "kickLoCutKnob", "kickDetectLoCutHz", 150.0f, 20.0f },
           Case{ "bandShiftLowKnob", "bandShiftLow", -0.6f, 0.0f },
           Case{ "bandShiftHighKnob", "bandShiftHigh", 0.7f, 0.0f }, Case{ "vibeKnob", "vibeAmount", 0.65f, 0.0f },
           Case{ "tiltSlider", "postTiltDb", 3.0f, 0.0f }, Case{ "volumeSlider", "postVolumeDb", -4.0f, 0.0f },
           Case{ "subSlider", "subAmount", 60.0f, 0.0f } })
    {
        SCOPED_TRACE (c.member);
        setPlain (c.parameter, c.moved);
        // The set value is checked more loosely than the reset; it only guards that the move took
        // effect before the double-click.
        ASSERT_NEAR (plain (c.parameter), c.moved, 0.01f);
        host.clear();
        doubleClick (dynamic_cast<juce::Slider&> (member (c.member)));
        EXPECT_NEAR (plain (c.parameter), c.expected, 1.0e-4f);
        // Each reset must be wrapped in exactly one gesture on that parameter.
        EXPECT_EQ (host.gestures (c.parameter), 1);
    }
}

TEST_F (EditorWindow, KickLedLightsOnANewKickAndFadesToRest)
{
    // The processor is prepared before the kicks are played into it.
    prepareProcessor();
    openEditor();
    tick();
    // At rest, after a first tick, the LED reads exactly 0.
    EXPECT_EQ (kickLedLevel(), 0.0f);

    const int before = processor->getKickCount();
    testing_support::playOneKick (*processor);
    testing_support::playOneKick (*processor);
    ASSERT_EQ (processor->getKickCount(), before + 2);

    // Two kicks between ticks light it once.
    const float expected[] = { 1.0f, 0.88f, 0.76f, 0.64f, 0.52f, 0.40f, 0.28f, 0.16f, 0.04f, 0.0f, 0.0f };
    for (size_t t = 0; t < std::size (expected); ++t)
    {
        tick();
        EXPECT_NEAR (kickLedLevel(), expected[t], 1.0e-5f) << "tick " << t;
    }

    testing_support::playOneKick (*processor);
    tick();
    // A new kick after a full fade lights the LED to exactly 1 again.
    EXPECT_EQ (kickLedLevel(), 1.0f);
}

// The timer repaints only the LED's area; that area must hold everything the LED draws, glow included.
TEST_F (EditorWindow, KickLedDrawsRedAndOnlyInsideTheAreaTheTimerRepaints)
{
    openEditor();
    // The probe point sits 12 px in from the LED's left edge and halfway down its 12 px height,
    // left of the KICK text, which the paint test finds from x 366.
    const auto centre = kickLedBounds().getPosition() + juce::Point<int> (12, 6);

    // Only the LED level differs between the two renders, so every pixel that changes belongs to
    // the LED's drawing.
    const auto rest = snapshot();
    setKickLedLevel (1.0f);
    const auto lit = snapshot();

    const auto restDot = rest.getPixelAt (centre.x, centre.y);
    const auto litDot = lit.getPixelAt (centre.x, centre.y);
    EXPECT_GT ((int) restDot.getRed(), (int) restDot.getGreen() + 20) << "a dim red dot at rest";
    EXPECT_GT ((int) litDot.getRed(), 0xE0);
    EXPECT_LT ((int) litDot.getGreen(), 0x70);
    EXPECT_GT ((int) litDot.getRed(), (int) restDot.getRed() + 60);

    // changed grows into the bounding box of every pixel that differs between the two images.
    juce::Rectangle<int> changed;
    for (int y = 0; y < lit.getHeight(); ++y)
        for (int x = 0; x < lit.getWidth(); ++x)
            if (lit.getPixelAt (x, y) != rest.getPixelAt (x, y))
                changed = changed.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : changed.getUnion ({ x, y, 1, 1 });
    ASSERT_FALSE (changed.isEmpty());
    // The whole box, glow included, must fit inside the area the timer repaints, or parts of the
    // glow would be left stale on screen.
    EXPECT_TRUE (kickLedRepaintArea().contains (changed))
        << "changed " << boundsText (changed) << ", repainted " << boundsText (kickLedRepaintArea());
}

TEST_F (EditorWindow, MonitorButtonsStoreTheModeAndANewEditorShowsIt)
{
    openEditor();
    HostRecorder host (*processor);
    // The first button, mode 0, starts selected.
    ASSERT_TRUE (monitorButton (0).getToggleState());

    struct Case
    {
        const char* text;
        int mode;
    };
    // Buttons 0 to 3 carry modes 0 to 3. SIDE is clicked twice in a row to check that clicking the
    // selected button keeps it on.
    for (const auto& c : { Case{ "MID", 1 }, Case{ "SIDE", 2 }, Case{ "SIDE", 2 }, Case{ "SWAP", 3 },
                           Case{ "STEREO", 0 }, Case{ "SIDE", 2 } })
    {
        SCOPED_TRACE (c.text);
        click (button (c.text));
        // The mode lives in an atomic on the processor, not in a parameter.
        EXPECT_EQ (processor->monitorMode.load(), c.mode);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ (monitorButton (i).getToggleState(), i == c.mode) << i;
    }
    // The host must see no events at all, neither values nor gestures.
    EXPECT_TRUE (host.events.empty()) << "the monitor is no parameter";

    closeEditor();
    // A fresh editor must read the last mode clicked, SIDE (2), back from the processor.
    openEditor();
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (monitorButton (i).getToggleState(), i == 2) << i;

    // The common text follows each button's own sentence after a space.
    EXPECT_EQ (monitorButton (1).getTooltip(), "Monitor: Mid only (L+R) on both speakers. Affects the output (and a "
                                               "render) while on; not saved with the project.");
}

TEST_F (EditorWindow, RightPressOnTheVibeKnobDoesNothing)
{
    openEditor();
    HostRecorder host (*processor);
    auto& knob = vibeKnob();
    const auto centre = knob.getLocalBounds().getCentre().toFloat();

    // down, drag and up are delivered straight to the knob, 60 px upward from its centre.
    const auto drag = [&] (juce::ModifierKeys mods)
    {
        knob.mouseDown (mouseEventAt (knob, centre, mods));
        knob.mouseDrag (mouseEventAt (knob, centre.translated (0.0f, -60.0f), mods, 1, true));
        knob.mouseUp (mouseEventAt (knob, centre.translated (0.0f, -60.0f), mods, 1, true));
    };

    drag (juce::ModifierKeys::rightButtonModifier);
    EXPECT_EQ (plain ("vibeAmount"), 0.0f);
    EXPECT_EQ (host.gestures(), 0);
    // The right-button drag must also open no modal component, such as a popup.
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);

    // The same movement with the left button turns it, in one gesture.
    drag (juce::ModifierKeys::leftButtonModifier);
    // The same drag with the left button must raise the value above 0.1 and produce exactly one
    // gesture.
    EXPECT_GT (plain ("vibeAmount"), 0.1f);
    EXPECT_EQ (host.gestures ("vibeAmount"), 1);
}

TEST_F (EditorWindow, PaintsTheColumnFrameTitleAndControls)
{
    openEditor();
    const auto image = snapshot();
    ASSERT_EQ (image.getWidth(), 1320);
    ASSERT_EQ (image.getHeight(), 450);

    // Each region is a clipped view of the one snapshot, and brightPixels counts the light pixels
    // inside it.
    const auto region = [&] (juce::Rectangle<int> r) { return image.getClippedImage (r); };
    EXPECT_GT (renders::brightPixels (region ({ 0, 0, 420, 22 })), 60) << "the title";
    EXPECT_GT (renders::brightPixels (region ({ 0, 22, 420, 20 })), 0) << "the subtitle";
    EXPECT_GT (renders::brightPixels (region ({ 420, 0, 340, 26 })), 40) << "ANALOG EQ";
    EXPECT_GT (renders::brightPixels (region ({ 760, 0, 560, 26 })), 40) << "PROCESSORS";
    int kickText = 0;
    // The band of rows 61 to 72 matches the LED's bounds, and x from 366 to 409 covers their right
    // part, where the word KICK is drawn.
    for (int y = 61; y < 73; ++y)
        for (int x = 366; x < 410; ++x)
            kickText += image.getPixelAt (x, y).getBrightness() > 0.25f ? 1 : 0;
    EXPECT_GT (kickText, 10) << "KICK";
    EXPECT_GT (renders::brightPixels (region ({ 120, 42, 180, 40 })), 20) << "the preset name";

    // Every value box is the editor's own, made with its look-and-feel.
    for (const char* name : { "tiltSlider", "volumeSlider", "subSlider", "bandShiftLowKnob", "bandShiftHighKnob" })
    {
        juce::Label* box = nullptr;
        // The last Label child of each slider is taken as its value box.
        for (auto* child : member (name).getChildren())
            if (auto* label = dynamic_cast<juce::Label*> (child))
                box = label;
        ASSERT_NE (box, nullptr) << name;
        EXPECT_FLOAT_EQ (box->getFont().getHeight(), 10.5f) << name;
    }

    // The frame is dark; the knob's body and arcs stand out from it.
    const auto frame = image.getPixelAt (30, 120);
    EXPECT_EQ (frame.getAlpha(), 0xFF);
    EXPECT_LT (frame.getBrightness(), 0.1f);
    int distinct = 0;
    // Sampling every other pixel from x 140 to 278 along y 254, which crosses the vibe knob, gives
    // 70 samples, and more than 40 of them must differ from the frame colour.
    for (int x = 140; x < 280; x += 2)
        distinct += image.getPixelAt (x, 254) != frame ? 1 : 0;
    EXPECT_GT (distinct, 40) << "the vibe knob";
}
