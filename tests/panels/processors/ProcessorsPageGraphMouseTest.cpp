/*
 * Tests mouse editing on the processors page graph through GraphFixture: the RES points, and the
 * crossovers, band targets, bypass dots and sends of MULTI and M/S. Each test shows a tab, places
 * parameters, and sends the graph the event sequences the framework would, with click counts and
 * drag flags. It then checks the plain values and, through a HostRecorder, that each grab opens
 * and closes one gesture per parameter. Further tests destroy the page mid-drag and drive graphs
 * too small to map.
 */
#include "panels/processors/GraphFixture.h"

// Editing on the graph with the mouse, as the framework delivers the events, seen by a host.

namespace
{
using Kind = testing_support::HostRecorder::Kind;

// The centre of band b between the crossovers (20 Hz and 20 kHz outside them).
float bandCentreX (const std::array<float, 4>& xover, int band, float w)
{
    // Band 0 runs from 20 Hz to the first crossover and band 4 from the last to 20 kHz. The centre
    // is the midpoint in pixels, not in hertz.
    const float lo = band == 0 ? 20.0f : xover[(size_t) band - 1];
    const float hi = band == 4 ? 20000.0f : xover[(size_t) band];
    return (ResonancePanel::freqToX (lo, w) + ResonancePanel::freqToX (hi, w)) / 2.0f;
}

// 2^(1/3), about 1.26: a third of an octave as a frequency ratio.
const float third = std::pow (2.0f, 1.0f / 3.0f);
} // namespace

class GraphInteraction : public GraphFixture
{
protected:
    // One point at a place, the others parked far from it at the top left.
    void placePoints (std::initializer_list<int> points, float frequency, float gainDb, bool on)
    {
        for (int i = 0; i < ResonancePanel::pointCount; ++i)
        {
            const juce::String digit (i);
            const bool placed = std::find (points.begin(), points.end(), i) != points.end();
            setPlain ("resFreq" + digit, placed ? frequency : 20.0f);
            setPlain ("resGain" + digit, placed ? gainDb : 6.0f);
            // A point is on only if it is placed and on was asked for.
            setPlain ("resOn" + digit, placed && on ? 1.0f : 0.0f);
        }
    }

    void drag (juce::Point<float> from, juce::Point<float> to)
    {
        graph().mouseDown (at (from.x, from.y));
        graph().mouseDrag (at (to.x, to.y, 1, true));
        graph().mouseUp (at (to.x, to.y, 1, true));
    }

    void wheel (juce::Point<float> where, float deltaY)
    {
        juce::MouseWheelDetails details{};
        details.deltaY = deltaY;
        graph().mouseWheelMove (at (where.x, where.y), details);
    }

    void expectEveryParameterFiniteAndEveryGestureEnded()
    {
        for (auto* parameter : processor->getParameters())
            EXPECT_TRUE (std::isfinite (parameter->getValue())) << parameter->getName (64).toStdString();
        // Every gesture begun during the test must have been ended.
        EXPECT_EQ (host.count (Kind::gestureBegin), host.count (Kind::gestureEnd));
    }

    testing_support::HostRecorder host{ *processor };
};

TEST_F (GraphInteraction, PressOnAnOffPointSwitchesItOnAndItsDragMovesFrequencyAndGainInOneGestureEach)
{
    show (ResonancePanel::RES);
    placePoints ({ 1 }, 1000.0f, 0.0f, false);
    const auto start = pointPosition (1);

    // A press on an off point switches it on and selects it with a plain write, before any drag.
    graph().mouseDown (at (start.x, start.y));
    EXPECT_EQ (plain ("resOn1"), 1.0f);
    EXPECT_EQ (page->getSelectedPoint(), 1);
    EXPECT_EQ (host.gestures ("resOn1"), 0); // a plain write

    const float w = 544.0f;
    // The y axis puts 0 dB at 110 px with 104 px per 18 dB, so -6 dB is at 110 + 34.67 = 144.67
    // px. The release at (0, 0) must not move the point.
    graph().mouseDrag (at (ResonancePanel::freqToX (2000.0f, w), 110.0f - 104.0f * -6.0f / 18.0f, 1, true));
    graph().mouseUp (at (0.0f, 0.0f, 1, true));
    EXPECT_NEAR (plain ("resFreq1"), 2000.0f, 20.0f);
    EXPECT_NEAR (plain ("resGain1"), -6.0f, 0.05f);
    for (const auto* id : { "resFreq1", "resGain1" })
    {
        EXPECT_EQ (host.count (Kind::gestureBegin, id), 1) << id;
        EXPECT_EQ (host.count (Kind::gestureEnd, id), 1) << id;
    }

    // Press and release without a move: the values stay, inside one gesture pair each.
    host.clear();
    const auto moved = pointPosition (1);
    graph().mouseDown (at (moved.x, moved.y));
    graph().mouseUp (at (moved.x, moved.y));
    EXPECT_NEAR (plain ("resFreq1"), 2000.0f, 20.0f);
    EXPECT_EQ (host.gestures ("resFreq1"), 1);
    EXPECT_EQ (host.count (Kind::value), 0);

    // A press on nothing grabs nothing, and its drag writes nothing.
    host.clear();
    // The only point on sits at 2 kHz and -6 dB; the others are off at the top left, so nothing is
    // under this press.
    drag ({ 500.0f, 200.0f }, { 100.0f, 50.0f });
    EXPECT_TRUE (host.events.empty());
}

TEST_F (GraphInteraction, TwoPointsAtOnePlaceGiveTheLowerIndex)
{
    show (ResonancePanel::RES);
    // Points 4 and 2 sit at one place; a press 3 px off still grabs one, and the lower index wins
    // whatever order they were listed in.
    placePoints ({ 4, 2 }, 1000.0f, 0.0f, true);
    const auto place = pointPosition (2);
    graph().mouseDown (at (place.x + 3.0f, place.y));
    EXPECT_EQ (graph().getDraggedPoint(), 2);
    EXPECT_EQ (page->getSelectedPoint(), 2);
    graph().mouseUp (at (place.x, place.y));
    EXPECT_EQ (graph().getDraggedPoint(), -1);
}

TEST_F (GraphInteraction, WheelScalesTheQOfThePointUnderItOrOfTheSelectedOne)
{
    show (ResonancePanel::RES);
    placePoints ({ 0 }, 1000.0f, 0.0f, true);
    struct Case
    {
        float q, delta, expected;
    };
    // One wheel step scales Q by 2√2 ≈ 2.83: 1 to 2.83, and 4 to 1.41. The results clamp to
    // 0.5–30, so 20 goes to 30 (not 56.6) and 1 goes down to 0.5 (not 0.35).
    for (const auto& c : { Case{ 1.0f, 1.0f, 2.8284271f }, Case{ 4.0f, -1.0f, 1.4142135f }, Case{ 20.0f, 1.0f, 30.0f },
                           Case{ 1.0f, -1.0f, 0.5f } })
    {
        setPlain ("resQ0", c.q);
        wheel (pointPosition (0), c.delta);
        EXPECT_NEAR (plain ("resQ0"), c.expected, 0.01f) << c.q << " by " << c.delta;
    }

    // The wheel over empty space acts on the selected point 3, leaves point 0 alone, and writes
    // without gestures.
    page->selectPoint (3);
    setPlain ("resQ3", 2.0f);
    setPlain ("resQ0", 2.0f);
    wheel ({ 500.0f, 200.0f }, 1.0f);
    EXPECT_NEAR (plain ("resQ3"), 2.0f * 2.8284271f, 0.01f);
    EXPECT_NEAR (plain ("resQ0"), 2.0f, 1.0e-4f);
    EXPECT_EQ (host.gestures(), 0);
}

TEST_F (GraphInteraction, DoubleClickAsTheFrameworkDeliversItLeavesThePointOff)
{
    show (ResonancePanel::RES);
    // The first press switches an off point on, so the double click then switches it off again.
    for (const bool startsOn : { false, true })
    {
        placePoints ({ 0 }, 1000.0f, 0.0f, startsOn);
        const auto p = pointPosition (0);
        // The framework's sequence: press and release with one click, press and release with two,
        // then the double-click call.
        graph().mouseDown (at (p.x, p.y, 1));
        graph().mouseUp (at (p.x, p.y, 1));
        graph().mouseDown (at (p.x, p.y, 2));
        graph().mouseUp (at (p.x, p.y, 2));
        graph().mouseDoubleClick (at (p.x, p.y, 2));
        EXPECT_EQ (plain ("resOn0"), 0.0f) << "starts on: " << startsOn;
    }
    expectEveryParameterFiniteAndEveryGestureEnded();
}

TEST_F (GraphInteraction, CrossoversStopAThirdOfAnOctaveFromTheirNeighboursAndAtTheEnds)
{
    show (ResonancePanel::MULTI);
    const float w = 544.0f;
    struct Case
    {
        int crossover;
        float toX;
    };
    // Order 0, 3, 1, 2: once crossover 0 is at 30 Hz, crossover 1 can go no lower than 30 × 1.26 ≈
    // 37.8 Hz. The limits come from the current neighbours, or from 30 Hz and 16 kHz at the ends.
    for (const auto& c : { Case{ 0, 0.0f }, Case{ 3, w }, Case{ 1, 0.0f }, Case{ 2, w } })
    {
        const auto before = processor->getMultiCrossovers();
        const float lowest = c.crossover == 0 ? 30.0f : before[(size_t) c.crossover - 1] * third;
        const float highest = c.crossover == 3 ? 16000.0f : before[(size_t) c.crossover + 1] / third;
        const auto id = "mbXover" + juce::String (c.crossover);
        host.clear();
        drag ({ ResonancePanel::freqToX (before[(size_t) c.crossover], w), 110.0f }, { c.toX, 110.0f });
        // The tolerance is 0.2% of the upper limit.
        EXPECT_NEAR (plain (id), c.toX == 0.0f ? lowest : highest, highest * 0.002f) << id;
        EXPECT_EQ (host.count (Kind::gestureBegin, id), 1);
        EXPECT_EQ (host.count (Kind::gestureEnd, id), 1);
    }
}

TEST_F (GraphInteraction, PressInABandSetsItsTargetAtOnceWithinItsRange)
{
    const float w = 544.0f;
    struct Case
    {
        float y, expected;
    };
    for (const auto* prefix : { "mb", "ms" })
    {
        show (juce::String (prefix) == "mb" ? ResonancePanel::MULTI : ResonancePanel::MS);
        const auto xover =
            juce::String (prefix) == "mb" ? processor->getMultiCrossovers() : processor->getMsCrossovers();
        const auto id = juce::String (prefix) + "Target2";
        // y 16 px maps to +6 dB, and each 190 px down takes 46 dB: y 60 gives -4.65 dB and y 200
        // gives -38.55 dB. y 0 would map above 6 dB but clamps to 0, and a drag to y 400 clamps to
        // -40.
        for (const auto& c : { Case{ 60.0f, 6.0f - 44.0f * 46.0f / 190.0f }, Case{ 0.0f, 0.0f },
                               Case{ 200.0f, 6.0f - 184.0f * 46.0f / 190.0f } })
        {
            host.clear();
            // The press writes the target at once; its gesture stays open through the drag and
            // closes on release.
            graph().mouseDown (at (bandCentreX (xover, 2, w), c.y));
            EXPECT_NEAR (plain (id), c.expected, 0.06f) << id << " at y " << c.y;
            graph().mouseDrag (at (bandCentreX (xover, 2, w), 400.0f, 1, true));
            EXPECT_EQ (plain (id), -40.0f);
            graph().mouseUp (at (bandCentreX (xover, 2, w), 400.0f, 1, true));
            EXPECT_EQ (host.count (Kind::gestureBegin, id), 1);
            EXPECT_EQ (host.count (Kind::gestureEnd, id), 1);
        }
    }
}

TEST_F (GraphInteraction, BypassDotTogglesOnPressInItsOwnGesture)
{
    show (ResonancePanel::MULTI);
    const auto xover = processor->getMultiCrossovers();
    // The dot sits 13 px right of crossover 0's line, near the top of the graph.
    const float dotX = ResonancePanel::freqToX (xover[0], 544.0f) + 5.0f + 8.0f;
    const float target = plain ("mbTarget1");

    for (const float expected : { 1.0f, 0.0f })
    {
        host.clear();
        // The press toggles the bypass inside a gesture of its own, begun and ended at once; the
        // following drag writes neither the bypass nor the target.
        graph().mouseDown (at (dotX, 20.0f));
        EXPECT_EQ (plain ("mbBypass1"), expected);
        EXPECT_EQ (host.count (Kind::gestureBegin, "mbBypass1"), 1);
        EXPECT_EQ (host.count (Kind::gestureEnd, "mbBypass1"), 1);

        graph().mouseDrag (at (dotX, 150.0f, 1, true));
        graph().mouseUp (at (dotX, 150.0f, 1, true));
        EXPECT_EQ (plain ("mbBypass1"), expected);
        EXPECT_EQ (plain ("mbTarget1"), target);
        EXPECT_EQ (host.count (Kind::gestureBegin), 1);
    }
}

TEST_F (GraphInteraction, SendDragStaysWithinItsRange)
{
    show (ResonancePanel::MS);
    setPlain ("msVerb2", -20.0f);
    const float h = 220.0f;
    const float x = bandCentreX (processor->getMsCrossovers(), 2, 544.0f);
    // The send scale rises from h - 3 over 0.35·h for -40 to -6 dB, 34 dB in all; -20 dB is 20/34
    // of it, about 171.7 px for h = 220.
    const float y = h - 3.0f - h * (20.0f / 34.0f) * 0.35f;

    graph().mouseDown (at (x, y));
    struct Case
    {
        float y, expected;
    };
    // y 0 is above the scale and clamps to -6; halfway gives -23; y = h is below it and clamps to
    // -40.
    for (const auto& c : { Case{ 0.0f, -6.0f }, Case{ h - 3.0f - h * 0.35f * 0.5f, -23.0f }, Case{ h, -40.0f } })
    {
        graph().mouseDrag (at (x, c.y, 1, true));
        EXPECT_NEAR (plain ("msVerb2"), c.expected, 0.05f) << c.y;
    }
    graph().mouseUp (at (x, h, 1, true));
    EXPECT_EQ (host.count (Kind::gestureBegin, "msVerb2"), 1);
    EXPECT_EQ (host.count (Kind::gestureEnd, "msVerb2"), 1);
    // The whole drag opens one gesture in total, on the send alone.
    EXPECT_EQ (host.gestures(), 1);
}

TEST_F (GraphInteraction, HoverMarksWhatADragWouldTake)
{
    show (ResonancePanel::MS);
    const auto xover = processor->getMsCrossovers();
    graph().mouseMove (at (ResonancePanel::freqToX (xover[1], 544.0f), 110.0f));
    EXPECT_EQ (graph().getHoveredCrossover(), 1);

    // A point 3 px below band 3's target line hovers that target and no crossover.
    const float targetY = graph().targetDbToY (plain ("msTarget3"));
    graph().mouseMove (at (bandCentreX (xover, 3, 544.0f), targetY + 3.0f));
    EXPECT_EQ (graph().getHoveredCrossover(), -1);
    EXPECT_EQ (graph().getHoveredTarget(), 3);

    // Leaving the graph clears the hover.
    graph().mouseExit (at (0.0f, 0.0f));
    EXPECT_EQ (graph().getHoveredTarget(), -1);
}

// The graph goes away with its page while a drag holds a gesture open.
TEST_F (GraphInteraction, GraphDestroyedMidPointDragEndsItsGestures)
{
    show (ResonancePanel::RES);
    placePoints ({ 1 }, 1000.0f, 0.0f, true);
    const auto from = pointPosition (1);
    graph().mouseDown (at (from.x, from.y));
    graph().mouseDrag (at (from.x + 30.0f, from.y + 10.0f, 1, true));
    ASSERT_EQ (host.count (Kind::gestureBegin), 2);

    // The page and its graph are destroyed while both point gestures are open; destruction must
    // end each of them.
    page.reset();
    EXPECT_EQ (host.count (Kind::gestureEnd, "resFreq1"), 1);
    EXPECT_EQ (host.count (Kind::gestureEnd, "resGain1"), 1);
    EXPECT_EQ (host.count (Kind::gestureBegin), host.count (Kind::gestureEnd));
}

TEST_F (GraphInteraction, GraphDestroyedMidCrossoverDragEndsItsGesture)
{
    show (ResonancePanel::MULTI);
    const float x = ResonancePanel::freqToX (processor->getMultiCrossovers()[2], 544.0f);
    graph().mouseDown (at (x, 110.0f));
    graph().mouseDrag (at (x + 30.0f, 110.0f, 1, true));
    ASSERT_EQ (host.count (Kind::gestureBegin, "mbXover2"), 1);

    // Destroyed mid-drag, the crossover's open gesture must be ended as well.
    page.reset();
    EXPECT_EQ (host.count (Kind::gestureEnd, "mbXover2"), 1);
    EXPECT_EQ (host.count (Kind::gestureBegin), host.count (Kind::gestureEnd));
}

TEST_F (GraphInteraction, DragsOnTinyGraphsWriteOnlyFiniteValuesAndNothingTheSizeCannotMap)
{
    // Sizes 0, 1, 12 and 30 on each editable tab. Presses at the corners and the centre, drags to
    // the corners and outside the graph, a wheel step, a double click and a hover each run for
    // every pair.
    for (const int size : { 0, 1, 12, 30 })
        for (const int tab : { ResonancePanel::RES, ResonancePanel::MULTI, ResonancePanel::MS })
        {
            SCOPED_TRACE ("tab " + std::to_string (tab) + " at " + std::to_string (size));
            show (tab, size, size);
            const float s = (float) size;
            // Values from before the events; at 30 px and above, the gain may legitimately change,
            // so only targets are always checked.
            const float before[] = { plain ("mbTarget0"), plain ("msTarget0"), plain ("resGain0") };
            for (const auto& from : { juce::Point<float> (0, 0), { s / 2, s / 2 }, { s, s } })
                for (const auto& to : { juce::Point<float> (0, 0), { s, s }, { -50, 400 } })
                {
                    drag (from, to);
                    wheel (from, 1.0f);
                    graph().mouseDoubleClick (at (from.x, from.y, 2));
                    graph().mouseMove (at (to.x, to.y));
                }
            // Below 31 px the target axis has no span, below 13 px the gain axis none.
            EXPECT_EQ (plain ("mbTarget0"), before[0]);
            EXPECT_EQ (plain ("msTarget0"), before[1]);
            if (size <= 12)
            {
                EXPECT_EQ (plain ("resGain0"), before[2]);
            }
            expectEveryParameterFiniteAndEveryGestureEnded();
        }
}
