/*
 * Checks the Analog EQ panel's layout and controls through AnalogEqPanelFixture. Layout tests
 * compare children's bounds with fixed rectangles at the editor's size and at odd sizes; control
 * tests press buttons and drag knobs, then read parameter values, toggle states and the gestures a
 * HostRecorder collects. Changes made on the host's side reach the panel only at timerCallback,
 * which the tests call by hand.
 */
#include "editor/AnalogEqPanelFixture.h"
#include "ui_kit/UiSymbols.h"

#include <gtest/gtest.h>

using testing_support::click;
using testing_support::doubleClick;
using testing_support::HostRecorder;

namespace
{
// Rectangles are compared as strings so a failure prints both readably.
std::string describe (juce::Rectangle<int> r) { return r.toString().toStdString(); }

// Ordered by eqModel value: clicking MASTER writes 1, and eqModel 2 lights RICH.
const char* const modelNames[] = { "CLEAN", "MASTER", "RICH", "PASSIVE" };
// Buttons are found by their exact text, so "TO BPROC" keeps its space here.
const char* const captureTools[] = { "NEW", "+6", "CAPTURE", "DEL", "TO BPROC" };
} // namespace

using AnalogEqPanelLayout = AnalogEqPanelFixture;
using AnalogEqPanelControls = AnalogEqPanelFixture;

TEST_F (AnalogEqPanelLayout, PlacesEveryRowAtTheEditorsSize)
{
    auto& p = openPanel();
    // At the editor's size the panel spans x 420 to 760.
    ASSERT_EQ (p.getBounds(), juce::Rectangle<int> (420, 0, 340, 450));
    p.setCaptureMode (true);

    // Hidden buttons keep bounds, so the model row and the tool row both sit at y 27. Cells step
    // 82 across and 118 down: band 11, column 3 and row 2, has its caption at (6 + 3 × 82, 88 + 2
    // × 118) = (252, 324); band 6's knob is at (174, 222).
    const std::vector<std::pair<juce::Component*, juce::Rectangle<int>>> expected{
        { &button ("CLEAN"), { 10, 27, 77, 18 } },
        { &button ("MASTER"), { 90, 27, 77, 18 } },
        { &button ("RICH"), { 170, 27, 77, 18 } },
        { &button ("PASSIVE"), { 250, 27, 77, 18 } },
        { &button (UiSymbols::leftTriangle()), { 10, 50, 30, 28 } },
        { &button (UiSymbols::rightTriangle()), { 300, 50, 30, 28 } },
        { &button ("NEW"), { 20, 27, 36, 18 } },
        { &knobBox(), { 59, 27, 58, 18 } },
        { &button ("+6"), { 120, 27, 30, 18 } },
        { &button ("CAPTURE"), { 153, 27, 62, 18 } },
        { &button ("DEL"), { 218, 27, 34, 18 } },
        { &button ("TO BPROC"), { 255, 27, 64, 18 } },
        // Cells of 82 x 118 from y 82: band 0 at the top left, band 11 at the bottom right.
        { &child<juce::Label> ("40"), { 6, 88, 82, 14 } },
        { &bandKnob (0), { 10, 104, 74, 69 } },
        { &shiftKnob (0), { 20, 175, 22, 22 } },
        { &qKnob (0), { 52, 175, 22, 22 } },
        { &child<juce::Label> ("14k"), { 252, 324, 82, 14 } },
        { &bandKnob (11), { 256, 340, 74, 69 } },
        { &shiftKnob (11), { 266, 411, 22, 22 } },
        { &qKnob (11), { 298, 411, 22, 22 } },
        { &bandKnob (6), { 174, 222, 74, 69 } },
    };
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ (describe (expected[i].first->getBounds()), describe (expected[i].second)) << "row " << i;

    // The read-out fills the row between the arrows.
    const auto* readOut = p.findChildWithID ("presetDisplay");
    ASSERT_NE (readOut, nullptr);
    EXPECT_EQ (describe (readOut->getBounds()), describe ({ 40, 50, 260, 28 }));

    // Knob, caption and the SHIFT-Q pair of a band share one centre line.
    for (int band : { 0, 5, 11 })
    {
        const int centre = bandKnob (band).getBounds().getCentreX();
        EXPECT_EQ (child<juce::Label> (AnalogEqPanel::bandLabels()[band]).getBounds().getCentreX(), centre);
        // The pair's midpoint is the knob's centre: band 0 gives (20 + 74) / 2 = 47, and 10 + 74 /
        // 2 = 47.
        EXPECT_EQ ((shiftKnob (band).getX() + qKnob (band).getRight()) / 2, centre);
    }
}

TEST_F (AnalogEqPanelLayout, TinyPanelsGetNoNegativeSizesAndTheCaptureRowStaysCentred)
{
    auto& p = openPanel();
    // Sizes run from nothing to more than twice the editor's, in both modes.
    for (const bool capture : { false, true })
        for (const auto size :
             { juce::Point<int> (0, 0), { 20, 20 }, { 25, 30 }, { 28, 60 }, { 100, 40 }, { 340, 450 }, { 700, 900 } })
        {
            SCOPED_TRACE (size.toString().toStdString() + (capture ? " capture" : ""));
            p.setCaptureMode (capture);
            p.setSize (size.x, size.y);
            for (auto* c : p.getChildren())
            {
                EXPECT_GE (c->getWidth(), 0) << describe (c->getBounds());
                EXPECT_GE (c->getHeight(), 0) << describe (c->getBounds());
            }

            // Fixed widths with 3-px gaps, 299 px in all, centred whatever the panel's width.
            const int left = button ("NEW").getX();
            // The tools are 36, 58, 30, 62, 34 and 64 px wide with five 3-px gaps, 299 in all; at
            // width 340 the row starts at 20, as in the layout test, and narrower panels give a
            // negative start.
            EXPECT_EQ (left, (size.x - 299) / 2);
            EXPECT_EQ (button ("TO BPROC").getRight() - left, 299);
            EXPECT_EQ (knobBox().getWidth(), 58);
            EXPECT_EQ (button ("CAPTURE").getWidth(), 62);
        }

    // At width 20 the model buttons shrink to zero width rather than below it.
    p.setSize (20, 20);
    for (const char* name : modelNames)
        EXPECT_EQ (button (name).getWidth(), 0) << name;
}

TEST_F (AnalogEqPanelControls, CaptureModeSwapsTheModelRowForTheTools)
{
    auto& p = openPanel();
    const auto shown = [&] (const char* text) { return button (text).isVisible(); };

    // Turning capture off again must restore the model row.
    for (const bool capture : { false, true, false })
    {
        p.setCaptureMode (capture);
        EXPECT_EQ (p.isCaptureMode(), capture);
        for (const char* name : modelNames)
            EXPECT_EQ (shown (name), !capture) << name;
        for (const char* tool : captureTools)
            EXPECT_EQ (shown (tool), capture) << tool;
        EXPECT_EQ (knobBox().isVisible(), capture);
    }
}

TEST_F (AnalogEqPanelControls, PresetArrowsWrapAtBothEndsAndShowTheCounter)
{
    auto& p = openPanel();
    auto& choice = presetChoice();
    const int n = choice.choices.size();
    ASSERT_GE (n, 2);
    auto* readOut = dynamic_cast<juce::Label*> (p.findChildWithID ("presetDisplay"));
    ASSERT_NE (readOut, nullptr);
    const auto counter = [&] { return readOut->getProperties()["counter"].toString(); };

    // Starts at index 0; left from 0 wraps to n - 1 and right from n - 1 wraps to 0.
    EXPECT_EQ (readOut->getText(), choice.choices[0]);
    EXPECT_EQ (counter(), "1 / " + juce::String (n));

    click (button (UiSymbols::leftTriangle()));
    EXPECT_EQ (choice.getIndex(), n - 1);
    EXPECT_EQ (readOut->getText(), choice.choices[n - 1]);
    EXPECT_EQ (counter(), juce::String (n) + " / " + juce::String (n));

    click (button (UiSymbols::rightTriangle()));
    EXPECT_EQ (choice.getIndex(), 0);
    EXPECT_EQ (counter(), "1 / " + juce::String (n));

    click (button (UiSymbols::rightTriangle()));
    EXPECT_EQ (readOut->getText(), choice.choices[1]);

    // A change from the host shows at the next tick.
    setPlain ("aeqPresetIndex", (float) (n - 1));
    // The counter follows a host change only at the tick.
    p.timerCallback();
    EXPECT_EQ (counter(), juce::String (n) + " / " + juce::String (n));
}

TEST_F (AnalogEqPanelControls, ModelFromTheHostLightsItsButtonAtTheNextTick)
{
    auto& p = openPanel();
    const auto lit = [&]
    {
        juce::StringArray on;
        for (const char* name : modelNames)
            if (button (name).getToggleState())
                on.add (name);
        return on.joinIntoString (",");
    };
    EXPECT_EQ (lit(), "CLEAN");

    setPlain ("eqModel", 2.0f);
    // Before the tick the button still shows the old model.
    EXPECT_EQ (lit(), "CLEAN");
    p.timerCallback();
    EXPECT_EQ (lit(), "RICH");

    // Clicking a lit button keeps it lit: the buttons never toggle themselves.
    click (button ("RICH"));
    EXPECT_EQ (lit(), "RICH");
}

TEST_F (AnalogEqPanelControls, ModelClickWritesInsideOneGesture)
{
    openPanel();
    HostRecorder host (*processor);

    click (button ("MASTER"));

    EXPECT_EQ (plain ("eqModel"), 1.0f);
    EXPECT_TRUE (button ("MASTER").getToggleState());
    EXPECT_FALSE (button ("CLEAN").getToggleState());
    // A click is exactly begin, value and end, all on eqModel.
    ASSERT_EQ (host.events.size(), 3u);
    EXPECT_EQ (host.events[0].kind, HostRecorder::Kind::gestureBegin);
    EXPECT_EQ (host.events[1].kind, HostRecorder::Kind::value);
    EXPECT_EQ (host.events[2].kind, HostRecorder::Kind::gestureEnd);
    for (const auto& e : host.events)
        EXPECT_EQ (e.id, "eqModel");
}

TEST_F (AnalogEqPanelControls, KnobDragIsOneGestureAndDoubleClickCentresEveryKnob)
{
    openPanel();
    struct Case
    {
        const char* id;
        juce::Slider* knob;
    };
    const Case cases[] = {
        { "aeqKnob3", &bandKnob (3) },
        { "aeqShift7", &shiftKnob (7) },
        { "aeqQ11", &qKnob (11) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        HostRecorder host (*processor);
        // 40 px up moves each kind of knob above 0.1 in one gesture, and a double-click returns it
        // to 0.
        drag (*c.knob, 40.0f);
        EXPECT_GT (plain (c.id), 0.1f);
        EXPECT_EQ (host.gestures(), 1);
        EXPECT_EQ (host.gestures (c.id), 1);
        ASSERT_GE (host.events.size(), 3u);
        EXPECT_EQ (host.events.front().kind, HostRecorder::Kind::gestureBegin);
        EXPECT_EQ (host.events.back().kind, HostRecorder::Kind::gestureEnd);

        doubleClick (*c.knob);
        EXPECT_EQ (plain (c.id), 0.0f);
    }
}

TEST_F (AnalogEqPanelControls, BandKnobsAreLabelledAndEveryPressTurnsThem)
{
    openPanel();
    EXPECT_EQ (bandKnob (5).getTooltip(), "Analog EQ 1kHz - drag up to boost, down to cut.");
    for (int band = 0; band < AnalogEqPanel::numBands; ++band)
    {
        auto& knob = dynamic_cast<AnalogEqPanel::SurpriseAwareSlider&> (bandKnob (band));
        // The check exists and refuses a plain event, so the band knobs never divert a press.
        ASSERT_TRUE (knob.surpriseModeCheck);
        EXPECT_FALSE (knob.surpriseModeCheck (testing_support::mouseEventAt (knob, {}, {})));
        EXPECT_EQ (knob.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
        EXPECT_EQ (knob.getRange(), juce::Range<double> (-1.0, 1.0));
    }

    // No press ever starts a sweep: surprise mode stays off and no knob sweeps.
    drag (bandKnob (5), 30.0f);
    const auto sweeps = processor->getAeqKnobSweeps();
    for (bool sweeping : sweeps.sweeping)
        EXPECT_FALSE (sweeping);
}

TEST_F (AnalogEqPanelControls, SurpriseAwareSliderDivertsOnlyWhenItsCheckSaysSo)
{
    // A bare slider, outside any panel, so the check and callbacks are the test's own.
    AnalogEqPanel::SurpriseAwareSlider knob;
    knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    knob.setRange (-1.0, 1.0);
    knob.setBounds (0, 0, 60, 60);
    int diverted = 0;
    bool divert = true;
    knob.surpriseModeCheck = [&] (const juce::MouseEvent&) { return divert; };
    knob.onSurpriseClick = [&] { ++diverted; };
    int dragStarts = 0;
    knob.onDragStart = [&] { ++dragStarts; };

    // Diverted, the press fires onSurpriseClick once, starts no drag and leaves the value at 0.
    drag (knob, 30.0f);
    EXPECT_EQ (diverted, 1);
    EXPECT_EQ (dragStarts, 0);
    EXPECT_EQ (knob.getValue(), 0.0);

    divert = false;
    drag (knob, 30.0f);
    EXPECT_EQ (diverted, 1);
    EXPECT_EQ (dragStarts, 1);
    EXPECT_GT (knob.getValue(), 0.1);
}

TEST_F (AnalogEqPanelControls, KnobDragChoosesTheCaptureKnobOnlyInCaptureMode)
{
    auto& p = openPanel();
    // The knob box starts on the first band, "40"; outside capture mode a drag does not change it.
    EXPECT_EQ (knobBox().getText(), "40");

    drag (bandKnob (8), 20.0f);
    EXPECT_EQ (knobBox().getText(), "40");

    p.setCaptureMode (true);
    drag (bandKnob (8), 20.0f);
    EXPECT_EQ (knobBox().getText(), "6.5k");
    // The box's item ids are band index plus one: band 8 is id 9.
    EXPECT_EQ (knobBox().getSelectedId(), 9);

    // The small knobs never choose.
    drag (shiftKnob (2), 20.0f);
    EXPECT_EQ (knobBox().getText(), "6.5k");
}

TEST_F (AnalogEqPanelControls, StepButtonAlternatesBetweenPlusAndMinus)
{
    openPanel().setCaptureMode (true);
    auto& step = button ("+6");
    // Each press flips the text, "+6" to "-6" and back.
    click (step);
    EXPECT_EQ (step.getButtonText(), "-6");
    click (step);
    EXPECT_EQ (step.getButtonText(), "+6");
}
