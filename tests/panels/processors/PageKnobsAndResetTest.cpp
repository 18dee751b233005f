/*
 * Runs on PageFixture: each test gets a fresh processor and page, clicks buttons and drags knobs
 * with built mouse events, ticks the page timer by hand, and moves the manual clock to time RESET
 * presses. Results are read back as plain parameter values. A HostRecorder counts the gestures and
 * writes a host would see from a RESET.
 */
#include "panels/processors/PageFixture.h"

#include <gtest/gtest.h>

#include <limits>

// The pages under the graph with a button row and knobs: the knobs that depend on a switch, and
// RESET of MULTI and M/S with its double press on the page's clock.

using testing_support::click;
using testing_support::HostRecorder;
using testing_support::mouseEventAt;

namespace
{
// A vertical drag over a knob towards the middle of its range, as the mouse would make it.
void dragTowardsMiddle (juce::Slider& slider)
{
    // Dragging towards the middle of the range means the value can always move, whichever end it
    // starts at.
    const float distance = slider.getValue() > (slider.getMinimum() + slider.getMaximum()) / 2.0 ? 60.0f : -60.0f;
    const auto centre = slider.getLocalBounds().getCentre().toFloat();
    // The events go to the slider through its Component interface, as the framework delivers them.
    juce::Component& target = slider;
    const auto left = juce::ModifierKeys::leftButtonModifier;
    target.mouseDown (mouseEventAt (slider, centre, left));
    target.mouseDrag (mouseEventAt (slider, centre.translated (0.0f, distance), left, 1, true));
    target.mouseUp (mouseEventAt (slider, centre.translated (0.0f, distance), left));
}

juce::StringArray idsWithPrefix (PlenwickAudioProcessor& p, const juce::String& prefix)
{
    // The module's parameters other than its Enabled switch: the reset test expects exactly one
    // gesture and one write for each of these.
    juce::StringArray ids;
    for (auto* parameter : p.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            if (ranged->getParameterID().startsWith (prefix) && ranged->getParameterID() != prefix + "Enabled")
                ids.add (ranged->getParameterID());
    return ids;
}
} // namespace

using ModulePages = PageFixture;

// Each case clicks the switch into a state, ticks once, then checks that the knob is enabled only
// when usable and that a drag changes its parameter only then. The order on, off, on covers both
// transitions.
TEST_F (ModulePages, KnobsThatASwitchMakesUnusedFollowItWithinOneTick)
{
    struct Case
    {
        const char* name;
        int tab;
        juce::Button& button;
        juce::Slider& knob;
        const char* knobParameter;
        bool knobUsableWhenOn;
    };
    const std::vector<Case> cases{
        { "AUTO RELEASE / RELEASE", ResonancePanel::GLUE, access.glue().autoReleaseButton,
          access.glue().knobs.sliders[3], "glueRelease", false },
        { "LIMIT / CEILING", ResonancePanel::TRANS, access.trans().limitButton, access.trans().knobs.sliders[2],
          "scCeiling", true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        page->setTab (c.tab);
        for (bool on : { true, false, true })
        {
            // Clicking only when the state differs keeps a toggle from being flipped the wrong
            // way.
            if (c.button.getToggleState() != on)
                click (c.button);
            ASSERT_EQ (c.button.getToggleState(), on);
            tick();
            // For example, with AUTO RELEASE on and knobUsableWhenOn false, the RELEASE knob must
            // be greyed.
            const bool usable = on == c.knobUsableWhenOn;
            EXPECT_EQ (c.knob.isEnabled(), usable);

            const float before = plain (c.knobParameter);
            dragTowardsMiddle (c.knob);
            if (usable)
                EXPECT_NE (plain (c.knobParameter), before);
            else
                EXPECT_EQ (plain (c.knobParameter), before) << "a greyed knob ignores the mouse";
        }
    }
}

TEST_F (ModulePages, VerbStripShowsOnlyOnTheVerbPage)
{
    // setTab must hide the modulation knobs again when leaving the VERB tab, not only show them on
    // it.
    for (int tab = 0; tab < ResonancePanel::tabCount; ++tab)
    {
        page->setTab (tab);
        for (auto& knob : access.verb().modulationKnobs)
            EXPECT_EQ (knob.isVisible(), tab == ResonancePanel::VERB) << tab;
    }
}

TEST_F (ModulePages, ResetGoesToTheLearnSnapshotAndOnASecondQuickPressToTheDefaults)
{
    const auto mbIds = idsWithPrefix (*processor, "mb");
    ASSERT_FALSE (mbIds.isEmpty());
    const auto range = processor->apvts.getParameterRange ("mbRange2");
    // Default, snapshot (0.25 of the range) and moved value (0.75) must be three values; the
    // assert makes sure a first press and a double press can be told apart.
    const float defaultRange = range.convertFrom0to1 (processor->apvts.getParameter ("mbRange2")->getDefaultValue());
    const float movedRange = range.convertFrom0to1 (0.75f);
    setPlain ("mbRange2", range.convertFrom0to1 (0.25f));
    const float snapshotRange = plain ("mbRange2");
    ASSERT_NE (snapshotRange, defaultRange);
    // Each module gets its own snapshot: MULTI with the range at 0.25, then M/S with pump 3.
    processor->takeLearnSnapshot ("mb");
    setPlain ("msPump1", 3.0f);
    processor->takeLearnSnapshot ("ms");
    const float snapshotPump = plain ("msPump1");

    // Changes a MULTI value and an M/S value, and flips mbEnabled, which RESET must leave alone.
    const auto moveAway = [&]
    {
        setPlain ("mbRange2", movedRange);
        setPlain ("msPump1", -3.0f);
        setPlain ("mbEnabled", 1.0f - plain ("mbEnabled"));
    };

    page->setTab (ResonancePanel::MULTI);
    auto& reset = access.multi().resetButton;
    moveAway();
    const float enabled = plain ("mbEnabled");
    // Attached after the moves, so it records only what the RESET writes.
    HostRecorder host (*processor);
    click (reset);
    EXPECT_NEAR (plain ("mbRange2"), snapshotRange, 1.0e-4f) << "one press: the snapshot";
    EXPECT_EQ (plain ("mbEnabled"), enabled) << "ENABLE stays";
    // One gesture around each write.
    EXPECT_EQ (host.gestures(), mbIds.size());
    EXPECT_EQ (host.count (HostRecorder::Kind::value), mbIds.size());
    EXPECT_EQ (host.count (HostRecorder::Kind::gestureEnd), mbIds.size());

    // 200 ms is inside the 450 ms window, so this is the second press.
    clock.advance (200);
    click (reset);
    EXPECT_NEAR (plain ("mbRange2"), defaultRange, 1.0e-4f) << "a second press within 450 ms: the defaults";

    // 500 ms is outside the window, so this counts as a first press again.
    clock.advance (500);
    click (reset);
    EXPECT_NEAR (plain ("mbRange2"), snapshotRange, 1.0e-4f) << "500 ms later: a first press again";

    // A third quick press after a double press is a first press.
    clock.advance (100);
    // This press at +100 ms is a double press; the next one, another 100 ms later, must still give
    // the snapshot.
    click (reset);
    clock.advance (100);
    moveAway();
    click (reset);
    EXPECT_NEAR (plain ("mbRange2"), snapshotRange, 1.0e-4f);

    // MULTI then M/S within 450 ms: two first presses.
    clock.advance (1000);
    moveAway();
    click (reset);
    // Each module's button keeps its own press time: an M/S press 100 ms after a MULTI press is
    // not a second press.
    page->setTab (ResonancePanel::MS);
    clock.advance (100);
    click (access.ms().resetButton);
    EXPECT_NEAR (plain ("mbRange2"), snapshotRange, 1.0e-4f);
    EXPECT_NEAR (plain ("msPump1"), snapshotPump, 1.0e-4f);
}

TEST_F (ModulePages, ResetWithoutASnapshotGivesTheDefaultsAtOnce)
{
    auto* parameter = processor->apvts.getParameter ("msPump3");
    setPlain ("msPump3", parameter->convertFrom0to1 (0.9f));
    page->setTab (ResonancePanel::MS);
    // With no M/S snapshot taken here, one press gives the defaults; 5000 ms keeps any earlier
    // timing out of it.
    clock.advance (5000);
    click (access.ms().resetButton);
    EXPECT_FLOAT_EQ (parameter->getValue(), parameter->getDefaultValue());
}

TEST_F (ModulePages, ResetSurvivesTheClockWrapping)
{
    setPlain ("mbRange2", processor->apvts.getParameterRange ("mbRange2").convertFrom0to1 (0.25f));
    processor->takeLearnSnapshot ("mb");
    const float snapshot = plain ("mbRange2");
    page->setTab (ResonancePanel::MULTI);

    // Just before the 32-bit counter wraps, then a press 600 ms later, past the wrap.
    clock.advance (std::numeric_limits<int>::max());
    clock.advance (std::numeric_limits<int>::max());
    click (access.multi().resetButton);
    clock.advance (600);
    setPlain ("mbRange2", processor->apvts.getParameterRange ("mbRange2").convertFrom0to1 (0.75f));
    click (access.multi().resetButton);
    // The gap across the wrap must come out as 600 ms, over the 450 ms window, so this press gives
    // the snapshot and not the defaults.
    EXPECT_NEAR (plain ("mbRange2"), snapshot, 1.0e-4f) << "a slow second press is a first press";
}
