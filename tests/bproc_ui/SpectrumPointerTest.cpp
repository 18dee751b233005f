/*
 * Drives SpectrumView's pointer handlers with synthetic mouse events and checks the edit calls
 * that RecordingBprocModel::take returns, in order, along with what the view reports through
 * onValueBubble, onHoverEnd and onBandMoved. A move over a band previews a value derived from the
 * height, a left release commits it, and moving to another band or leaving the view discards it.
 * Edge zones of a column nudge band frequencies when the model offers that feature. Right drags
 * set the sidechain target or the Q, a double click resets a band, and a click with no band
 * hovered steps the analyzer colour.
 */
#include "bproc_ui/SpectrumView.h"

#include "bproc_ui/RecordingBprocModel.h"
#include "support/EditorFixture.h"

#include <gtest/gtest.h>

#include <cmath>

using BandProcUi::SpectrumView;
using testing_support::mouseEventAt;

namespace
{
// UTF-8 pieces of the expected bubble texts; sigma joins the preview value to the applied one.
const juce::String sigma (juce::CharPointer_UTF8 ("   \xce\xa3 "));
const juce::String minus (juce::CharPointer_UTF8 ("\xe2\x88\x92"));

// The spectrum at the window's size (pitch 53.52, value area from y 18 to 320, centre line at
// 169) on a recording model, with what its callbacks tell the owner.
class SpectrumPointer : public ::testing::Test
{
protected:
    // The callbacks only record, so each test reads what the view told its owner after every
    // handler call.
    SpectrumPointer()
    {
        view.stopTimer();
        view.setSize (1244, 320);
        view.onValueBubble = [this] (const juce::String& text, juce::Colour colour, juce::Point<int> anchor) {
            bubbles.push_back ({ text, colour, anchor });
        };
        view.onHoverEnd = [this] { ++hoverEnds; };
        view.onBandMoved = [this] { ++bandMoves; };
    }

    // yAt (-0.5) is 169 - 0.5 * 302 / 2 = 93.5, which previews +3 dB on EQ at the default range 6.
    float middle (int band) const { return view.columnX (band) + view.pitch() / 2.0f; }

    // The height at which the value area's t (-1 top, 0 centre, +1 bottom) lies.
    float yAt (float t) const { return view.centreLineY() + t * view.valueAreaHeight() / 2.0f; }

    void move (float x, float y) { view.mouseMove (mouseEventAt (view, { x, y }, {})); }
    // The button modifiers let the view tell left from right; move carries none.
    void leftUp (float x, float y)
    {
        view.mouseUp (mouseEventAt (view, { x, y }, juce::ModifierKeys::leftButtonModifier));
    }
    void rightDown (float x, float y)
    {
        view.mouseDown (mouseEventAt (view, { x, y }, juce::ModifierKeys::rightButtonModifier));
    }
    void rightDrag (float x, float y)
    {
        view.mouseDrag (mouseEventAt (view, { x, y }, juce::ModifierKeys::rightButtonModifier));
    }
    void rightUp (float x, float y)
    {
        view.mouseUp (mouseEventAt (view, { x, y }, juce::ModifierKeys::rightButtonModifier));
    }

    // Moves over the middle of band at height t in module and returns the bubble's text.
    juce::String bubbleAt (const juce::String& module, int band, float t)
    {
        // The module decides which kind a move edits and how the bubble reads; "(none)" marks a
        // move that raised no bubble.
        view.moduleKey = module;
        bubbles.clear();
        move (middle (band), yAt (t));
        return bubbles.empty() ? juce::String ("(none)") : bubbles.back().text;
    }

    struct Bubble
    {
        juce::String text;
        juce::Colour colour;
        juce::Point<int> anchor;
    };

    RecordingBprocModel model;
    // Held through a unique_ptr so a test can destroy the view and see what its destructor sends
    // to the model.
    std::unique_ptr<SpectrumView> owned = std::make_unique<SpectrumView> (&model);
    SpectrumView& view = *owned;
    std::vector<Bubble> bubbles;
    int hoverEnds = 0, bandMoves = 0;
};
} // namespace

TEST_F (SpectrumPointer, MovingToAnotherBandDiscardsThePreviousPreviewFirst)
{
    // yAt (-1) is y 18, the top: +6 dB on kind 0, with the bubble anchored at the column middle
    // and that top.
    move (middle (3), yAt (-1.0f));
    EXPECT_EQ (model.take(), juce::StringArray ({ "set 0 3 6.00" }));
    ASSERT_EQ (bubbles.size(), 1u);
    EXPECT_EQ (bubbles[0].anchor, juce::Point<int> ((int) middle (3), 18));

    // Band 3's preview is discarded before band 4 gets -3 dB from t 0.5.
    move (middle (4), yAt (0.5f));
    EXPECT_EQ (model.take(), juce::StringArray ({ "discard 3", "set 0 4 -3.00" }));

    // Within the band: no discard, the value follows.
    move (middle (4) + 5.0f, yAt (-0.25f));
    EXPECT_EQ (model.take(), juce::StringArray ({ "set 0 4 1.50" }));

    // Release: commit; the hover stays, and the next move previews again.
    leftUp (middle (4), yAt (-0.25f));
    // The recorder drops the calls the base commit makes, so a release shows a single line.
    EXPECT_EQ (model.take(), juce::StringArray ({ "commit 4" }));
    move (middle (4), yAt (-0.5f));
    EXPECT_EQ (model.take(), juce::StringArray ({ "set 0 4 3.00" }));

    // Leaving the view discards and hides the bubble.
    view.mouseExit (mouseEventAt (view, { -3.0f, 100.0f }, {}));
    EXPECT_EQ (model.take(), juce::StringArray ({ "discard 4" }));
    // -1 means no band is hovered; onHoverEnd fires once.
    EXPECT_EQ (view.hoveredBand, -1);
    EXPECT_EQ (hoverEnds, 1);
}

TEST_F (SpectrumPointer, ValueByKindAndHeight)
{
    struct Row
    {
        const char* module;
        float range;
        float y;
        const char* expected;
    };
    const float top = 18.0f, bottom = 320.0f;
    // EQ-like kinds span plus or minus the range in dB, WIDE runs 0 to 2 with 1 at the centre,
    // HAAS, FILL and TRAN run -1 to 1, and REV is 0 at and below the centre; y 3 lies above the
    // value area and clamps to the top value.
    const Row rows[] = {
        { "EQ", 6.0f, top, "set 0 6 6.00" },
        { "EQ", 6.0f, 3.0f, "set 0 6 6.00" },
        { "EQ", 6.0f, bottom, "set 0 6 -6.00" },
        { "EQ_SIDE", 20.0f, top, "set 2 6 20.00" },
        { "COMP_MID", 20.0f, bottom, "set 4 6 -20.00" },
        { "WIDE", 6.0f, bottom, "set 6 6 0.00" },
        { "WIDE", 6.0f, top, "set 6 6 2.00" },
        { "WIDE", 6.0f, 169.0f, "set 6 6 1.00" },
        { "HAAS", 6.0f, top, "set 7 6 1.00" },
        { "FILL", 6.0f, bottom, "set 8 6 -1.00" },
        { "TRAN", 6.0f, 3.0f, "set 9 6 1.00" },
        { "REV", 6.0f, 250.0f, "set 10 6 0.00" },
        { "REV", 6.0f, bottom, "set 10 6 0.00" },
        { "SAT", 6.0f, 3.0f, "set 11 6 1.10" },
        { "LOUD", 6.0f, top, "set 11 6 1.00" },
    };
    for (const auto& row : rows)
    {
        view.moduleKey = row.module;
        view.adjustRangeDb = row.range;
        // Clears earlier calls so only this row's calls are compared.
        model.take();
        move (middle (6), row.y);
        EXPECT_EQ (model.take().joinIntoString ("|"), row.expected) << row.module << " at y " << row.y;
    }
}

TEST_F (SpectrumPointer, EdgeZonesDiscardOnlyWhileFrequenciesAreUnlocked)
{
    // 5 px inside the left side is an edge zone; previewing band 4 first lets leaving it show as a
    // discard.
    const float x = view.columnX (4) + 5.0f;
    move (middle (4), yAt (-0.5f));
    model.take();
    bubbles.clear();

    move (x, yAt (-0.5f));
    EXPECT_EQ (model.take(), juce::StringArray ({ "discard 4" }));
    EXPECT_TRUE (bubbles.empty());
    EXPECT_EQ (hoverEnds, 1);
    EXPECT_NE (view.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::UpDownResizeCursor)) << "edge cursor";
    EXPECT_NE (view.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));

    move (view.columnX (4) + view.pitch() - 4.0f, yAt (-0.5f));
    EXPECT_EQ (model.take(), juce::StringArray ({ "discard 4" })) << "right zone";

    // Locked frequencies make the edge zone act like the rest of the column: the same point
    // previews +3 dB with the up-down cursor.
    view.lockFrequencies = true;
    move (x, yAt (-0.5f));
    EXPECT_EQ (model.take(), juce::StringArray ({ "set 0 4 3.00" }));
    EXPECT_EQ (bubbles.size(), 1u);
    EXPECT_EQ (view.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::UpDownResizeCursor));
}

TEST_F (SpectrumPointer, EdgeClicksNudgeTheBandWithinItsNeighbours)
{
    model.features.insert (BprocFeature::BandEdgeEditing);
    auto frequency = [this] (int band) { return model.stored[(size_t) BprocKind::BandFrequency][(size_t) band]; };

    // Band 0 at 20 Hz cannot go lower.
    move (view.columnX (0) + 3.0f, 100.0f);
    model.take();
    leftUp (view.columnX (0) + 3.0f, 100.0f);
    EXPECT_EQ (model.take(), juce::StringArray ({ "set 13 0 20.00", "discard 0" }));
    EXPECT_EQ (bandMoves, 1);

    // Band 10 steps up by 5 % until it meets the geometric middle to band 11.
    const float f10 = frequency (10), f11 = frequency (11);
    const float right = view.columnX (10) + view.pitch() - 3.0f;
    move (right, 100.0f);
    leftUp (right, 100.0f);
    EXPECT_FLOAT_EQ (frequency (10), 1.05f * f10);
    // Forty more 5 % steps would go far past band 11, so the end value shows the neighbour clamp;
    // with the band 0 click and the first step that makes 42 onBandMoved calls.
    for (int i = 0; i < 40; ++i)
        leftUp (right, 100.0f);
    EXPECT_LE (frequency (10), f11) << "never past its neighbour";
    EXPECT_GT (frequency (10), 0.999f * f11) << "approaching it";
    EXPECT_EQ (bandMoves, 42);

    const float left = view.columnX (10) + 3.0f;
    const float before = frequency (10);
    move (left, 100.0f);
    leftUp (left, 100.0f);
    EXPECT_FLOAT_EQ (frequency (10), 0.95f * before);

    // Locked, or without the feature, the same click commits.
    view.lockFrequencies = true;
    model.take();
    leftUp (left, 100.0f);
    // Locked, the edge click is a plain release committing hovered band 10.
    EXPECT_EQ (model.take(), juce::StringArray ({ "commit 10" }));
    view.lockFrequencies = false;
    model.features.clear();
    leftUp (left, 100.0f);
    EXPECT_EQ (model.take(), juce::StringArray ({ "commit 10" }));
}

TEST_F (SpectrumPointer, RightDragsSetTheSidechainTargetOrTheQ)
{
    view.moduleKey = "COMP_MID";
    rightDown (middle (5), 200.0f);
    // Without SidechainTargetDrag a right press starts no drag.
    EXPECT_FALSE (view.scDragActive) << "the model offers no sidechain drag";

    model.features.insert (BprocFeature::SidechainTargetDrag);
    rightDown (middle (5), 200.0f);
    EXPECT_TRUE (view.scDragActive);
    rightDrag (middle (12), 200.0f);
    EXPECT_FLOAT_EQ (view.scDragX, middle (12));
    model.take();
    rightUp (middle (12), 200.0f);
    // On release band 5's sidechain target (kind 14) takes band 12's frequency, the column it was
    // dropped on, and the drag state clears.
    const auto target = "set 14 5 " + juce::String (model.getValue ((int) BprocKind::BandFrequency, 12), 2);
    EXPECT_EQ (model.take(), juce::StringArray (target));
    EXPECT_FALSE (view.scDragActive);
    EXPECT_EQ (view.scDragBand, -1);

    view.moduleKey = "EQ";
    // A right press at the top sets Q (kind 12) to 8; the bottom gives 0.3 and the centre their
    // geometric mean, sqrt (8 * 0.3), about 1.549.
    rightDown (middle (7), 18.0f);
    EXPECT_EQ (model.take(), juce::StringArray ({ "set 12 7 8.00" }));
    rightDrag (middle (7), 320.0f);
    EXPECT_TRUE (model.take().contains ("set 12 7 0.30"));
    rightDrag (middle (7), 169.0f);
    model.take();
    EXPECT_NEAR (model.getValue ((int) BprocKind::Q, 7), std::sqrt (8.0f * 0.3f), 1e-4f) << "geometric";
    rightUp (middle (7), 169.0f);
    EXPECT_FALSE (view.qDragActive);
    EXPECT_EQ (model.take(), juce::StringArray()) << "the Q was stored while dragging";

    // Leaving the view ends a drag.
    rightDown (middle (7), 100.0f);
    // x 2000 is outside the 1244 px view.
    view.mouseExit (mouseEventAt (view, { 2000.0f, 100.0f }, {}));
    EXPECT_FALSE (view.qDragActive);
    EXPECT_EQ (view.qDragBand, -1);
}

TEST_F (SpectrumPointer, DoubleClickResetsWithMidSideForMidSideModules)
{
    // Module keys ending _SIDE or _MID pass includeMidSide 1 to resetBand; plain EQ passes 0.
    for (const auto& [module, flag] : { std::pair{ "EQ_SIDE", 1 }, std::pair{ "EQ", 0 }, std::pair{ "COMP_MID", 1 } })
    {
        view.moduleKey = module;
        move (middle (9), 100.0f);
        model.take();
        view.mouseDoubleClick (mouseEventAt (view, { middle (9), 100.0f }, juce::ModifierKeys::leftButtonModifier, 2));
        EXPECT_EQ (model.take(), juce::StringArray ("reset 9 " + juce::String (flag))) << module;
    }
}

TEST_F (SpectrumPointer, AClickWithNoBandHoveredStepsTheAnalyzerColour)
{
    // 5 wraps to 0; each step also reaches the model and starts a 55-tick overlay without
    // recording an edit call.
    view.analyzerColour = 4;
    leftUp (100.0f, 100.0f);
    EXPECT_EQ (view.analyzerColour, 5);
    EXPECT_EQ (model.analyzerColour, 5);
    EXPECT_EQ (view.overlayTicks, 55);
    leftUp (100.0f, 100.0f);
    EXPECT_EQ (view.analyzerColour, 0);
    EXPECT_TRUE (model.take().isEmpty());
}

TEST_F (SpectrumPointer, BubbleTextsAndColours)
{
    // Haas delays are given in seconds and shown times 1000; applied values for kinds 0 and 11 on
    // band 5 fill the text after sigma.
    model.satCrossoverGetter = [] { return 2500.0f; };
    model.haasDelayLGetter = [] { return 0.010f; };
    model.haasDelayRGetter = [] { return 0.020f; };
    model.reverbTimeGetter = [] { return 1.5f; };
    model.applied[{ 0, 5 }] = 4.0f;
    model.applied[{ 11, 5 }] = 0.0f;

    struct Row
    {
        const char* module;
        float t;
        juce::String text;
        juce::uint32 colour;
    };
    // EQ at t -3.46 / 6 previews +3.46 dB, shown with one decimal; HAAS swaps L and R with the
    // value's sign, t 0.5 giving a negative value.
    const Row rows[] = {
        { "EQ", -3.46f / 6.0f, "+3.5 dB" + sigma + "+4.0 dB", 0xff00d28c },
        { "SAT", -0.2f, "TUBE  20%" + sigma + "off", 0xffffaa3c },
        { "HAAS", 0.5f, "L20 R10  50%", 0xffc850ff },
        { "HAAS", -0.5f, "L10 R20  50%", 0xff00c8ff },
        { "TRAN", 0.5f, minus + "ATK  50%", 0xff60aaff },
        { "FILL", -0.25f, "STEREO  25%", 0xffffb428 },
        { "REV", -0.5f, "50%  1.5s", 0xff34d399 },
        { "REV", 0.5f, "off", 0xff888888 },
        { "COMP", -0.5f, "+3.0 dB", 0xffff9940 },
        { "WIDE", -0.5f, juce::String (juce::CharPointer_UTF8 ("1.50\xc3\x97")), 0xff4a9eff },
    };
    for (const auto& row : rows)
    {
        EXPECT_EQ (bubbleAt (row.module, 5, row.t), row.text) << row.module << " " << row.t;
        ASSERT_FALSE (bubbles.empty());
        EXPECT_EQ (bubbles.back().colour, juce::Colour (row.colour)) << row.module << " " << row.t;
    }

    // A crossover of 100 instead of 2500 changes both the SAT label and its colour.
    model.satCrossoverGetter = [] { return 100.0f; };
    EXPECT_EQ (bubbleAt ("SAT", 5, -0.2f), "EXCITER  20%" + sigma + "off");
    EXPECT_EQ (bubbles.back().colour, juce::Colour (0xffff4646));
}

TEST_F (SpectrumPointer, HaasTextSwapsSharedDelaysForNegativeValuesOnly)
{
    model.haasDelayLGetter = [] { return 0.010f; };
    model.haasDelayRGetter = [] { return 0.020f; };
    EXPECT_EQ (view.haasDelaysText (3, -0.5f), "L20 R10");
    EXPECT_EQ (view.haasDelaysText (3, 0.5f), "L10 R20");

    // Per-band delays are the band's own whatever the sign.
    model.delayL[3] = 0.004f;
    model.delayR[3] = 0.012f;
    model.randomizeDelaysGetter = [] { return true; };
    EXPECT_EQ (view.haasDelaysText (3, -0.5f), "L4 R12");
    model.features.insert (BprocFeature::PerBandHaasDelays);
    EXPECT_EQ (view.haasDelaysText (3, -0.5f), "L4.0 R12");
}

TEST_F (SpectrumPointer, DestroyingTheViewDiscardsTheHoveredPreview)
{
    move (middle (8), yAt (-0.5f));
    model.take();
    owned.reset();
    EXPECT_EQ (model.take(), juce::StringArray ({ "discard 8" }));
    // The destructor must leave the model's first preview mask at zero.
    EXPECT_EQ (model.previewMask[0], 0u);
}

TEST_F (SpectrumPointer, ViewsTooSmallForTheValueAreaIgnoreThePointer)
{
    // At 100 px wide, at 18 px high (no room below the value area's top) and at 0 by 0, no handler
    // may edit the model or raise a bubble, and paint must still run.
    for (const auto& size : { juce::Point<int> (100, 320), juce::Point<int> (1244, 18), juce::Point<int> (0, 0) })
    {
        view.setSize (size.x, size.y);
        move (10.0f, 10.0f);
        rightDown (10.0f, 10.0f);
        leftUp (10.0f, 10.0f);
        EXPECT_TRUE (model.take().isEmpty()) << size.x << "x" << size.y;
        EXPECT_TRUE (bubbles.empty());
        // And it still paints.
        juce::Image image (juce::Image::ARGB, 8, 8, true);
        juce::Graphics g (image);
        view.paint (g);
    }
}
