/*
 * Checks the AIR page's geometry and its formatted texts. It covers the exact bounds of the header
 * rows and the content area at 900×300, the RING layout after a round trip through FILL,
 * layoutKnobGrid cells and degenerate sizes, and the static readout and FRAMES line builders. It
 * also checks what paint draws on each sub-tab and how long a status message lasts. Drawn text is
 * read back through drawnText at a given font height and is matched without spaces.
 */
#include "panels/air/AirPanelFixture.h"

#include "air/AirFrames.h"

using Rect = juce::Rectangle<int>;

TEST_F (AirPanelTest, TheTwoRowsAndTheContentAreaAt900By300)
{
    panel->setSize (900, 300);
    EXPECT_EQ (access().enable().getBounds(), Rect (0, 2, 76, 22));
    // Three 54-px slots, then four 72-px slots, each starting where the previous one ends (84 + 54
    // = 138, 246 + 72 = 318). Each button is inset by 1 px on both sides, so the first is at x 85
    // with width 52.
    const int subTabX[] = { 84, 138, 192, 246, 318, 390, 462 };
    const int subTabW[] = { 54, 54, 54, 72, 72, 72, 72 };
    for (int i = 0; i < AirPanel::subTabCount; ++i)
        EXPECT_EQ (access().subTab (i).getBounds(), Rect (subTabX[i] + 1, 2, subTabW[i] - 2, 22)) << i;

    EXPECT_EQ (access().previous().getBounds(), Rect (1, 31, 20, 20));
    EXPECT_EQ (access().presetLabel().getBounds(), Rect (23, 31, 170, 20));
    EXPECT_EQ (access().next().getBounds(), Rect (195, 31, 20, 20));
    EXPECT_EQ (access().save().getBounds(), Rect (223, 31, 50, 20));
    EXPECT_EQ (access().del().getBounds(), Rect (275, 31, 34, 20));
    EXPECT_EQ (access().autoButton().getBounds(), Rect (311, 31, 50, 20));
    // The status area takes the rest of the second row, from x 370 to 892, which is 8 px short of
    // the 900-px edge.
    EXPECT_EQ (access().statusArea(), Rect (370, 30, 522, 22));
    // Content starts below the two rows at y 56 and takes the remaining 244 px of the 300-px
    // height.
    EXPECT_EQ (access().contentArea(), Rect (0, 56, 900, 244));
}

// From FILL back to RING: both RING rows and the knob row between them.
TEST_F (AirPanelTest, FromFillBackToRingPlacesBothRingRowsAndTheKnobsBetween)
{
    panel->setSubTab (AirPanel::fill);
    // Going away and coming back checks that RING lays its controls out again on return, not only
    // when first shown.
    panel->setSubTab (AirPanel::ring);
    EXPECT_EQ (access().find().getBounds(), Rect (1, 58, 58, 22));
    EXPECT_EQ (access().findResultArea(), Rect (66, 56, 70, 26));
    // The second RING row sits at the bottom of the 346-px panel, and its button ends at 322 + 22
    // = 344.
    EXPECT_EQ (access().setFromDeRing().getBounds(), Rect (1, 322, 128, 22));
    EXPECT_EQ (access().ringMemoryArea(), Rect (138, 320, 406, 26));
    // The knob row fills the space between the two rows. Its caption runs from y 92 to 105, and
    // the fourth slider runs from 105 to 320, where the ring memory area starts.
    EXPECT_EQ (access().ringKnob (0).label.getBounds(), Rect (0, 92, 136, 13));
    EXPECT_EQ (access().ringKnob (3).slider.getBounds(), Rect (416, 105, 120, 215));
}

TEST_F (AirPanelTest, KnobGridCellsAndCrampedSizes)
{
    std::array<LabelledKnob, 3> knobs;
    // Three knobs in two columns with 40-px rows. Each row splits into a 13-px caption and a 27-px
    // knob (knobs[1] at y 33 = 20 + 13), and the third knob wraps to the second row at y 60.
    layoutKnobGrid (knobs.data(), 3, 2, Rect (10, 20, 101, 100), 40);
    EXPECT_EQ (knobs[0].label.getBounds(), Rect (10, 20, 50, 13));
    EXPECT_EQ (knobs[1].slider.getBounds(), Rect (68, 33, 34, 27));
    EXPECT_EQ (knobs[2].label.getBounds(), Rect (10, 60, 50, 13));
    layoutKnobGrid (knobs.data(), 3, 2, Rect (0, 0, 10, 8), 8); // less than a caption high
    // In a box too small for a caption, the sizes collapse to zero instead of going negative.
    EXPECT_EQ (knobs[0].slider.getBounds(), Rect (8, 8, 0, 0));

    // Every sub-tab must give no negative child size at any cramped size, and a zero-size panel
    // must leave an empty content area.
    for (int tab = 0; tab < AirPanel::subTabCount; ++tab)
    {
        panel->setSubTab (tab);
        for (const auto& size : crampedSizes())
            expectNoNegativeSizes (*panel, size);
        panel->setSize (0, 0);
        EXPECT_TRUE (access().contentArea().isEmpty());
    }
}

TEST_F (AirPanelTest, ReadoutTexts)
{
    // A ring of 0 gives the nothing-learned message. Both 14 kHz and 7.4 kHz get the outside-range
    // note, and a ring is shown with two decimals in kHz.
    EXPECT_EQ (AirPanel::ringMemoryText (0.0f), "ring memory: nothing yet (it learns while AIR runs)");
    EXPECT_EQ (AirPanel::ringMemoryText (9870.0f), "ring in the de-ringer's memory ~ 9.87 kHz");
    EXPECT_EQ (AirPanel::ringMemoryText (14000.0f), "ring in the de-ringer's memory ~ 14.00 kHz  (outside FREQ range)");
    EXPECT_EQ (AirPanel::ringMemoryText (7400.0f), "ring in the de-ringer's memory ~ 7.40 kHz  (outside FREQ range)");
    // When a ring is known it is shown and the fill is left out. With a ring of 0, the fill is
    // shown instead, signed and rounded to one decimal (1.26 becomes +1.3).
    EXPECT_EQ (AirPanel::deRingerReadout (-3.2f, 9870.0f, 0.04f), "cut -3.2 dB   ring ~ 9.87 kHz");
    EXPECT_EQ (AirPanel::deRingerReadout (-1.0f, 0.0f, 1.26f), "cut -1.0 dB   fill +1.3 dB");

    EXPECT_EQ (AirPanel::framesLine1 (AirFrames::loadNone, "old", 0.0f), "no song file loaded");
    EXPECT_EQ (AirPanel::framesLine1 (AirFrames::loadLoading, "loading a.wav...", 0.0f), "loading a.wav...");
    // A progress of 0.456 is shown as a rounded whole percent, 46.
    EXPECT_EQ (AirPanel::framesLine1 (AirFrames::loadAnalysing, "analysing a.wav...", 0.456f),
               "analysing a.wav...  46 %");
    for (int state : { (int) AirFrames::loadReady, (int) AirFrames::loadFailed, (int) AirFrames::loadUnreadable })
        EXPECT_EQ (AirPanel::framesLine1 (state, "the loader's text", 0.5f), "the loader's text");

    // The offset in samples is divided by the song rate, so 44100 / 44100 gives 1.000 s. With a
    // song rate of 0, the line shows 0.000 s.
    EXPECT_EQ (AirPanel::framesLine2 (AirFrames::loadReady, AirFrames::syncLocked, 44100, 44100.0),
               "SYNC: locked to the playing song (offset 1.000 s)");
    EXPECT_EQ (AirPanel::framesLine2 (AirFrames::loadReady, AirFrames::syncLocked, 44100, 0.0),
               "SYNC: locked to the playing song (offset 0.000 s)");
    EXPECT_EQ (AirPanel::framesLine2 (AirFrames::loadReady, AirFrames::syncSearching, 0, 48000.0),
               "SYNC: searching - play the song (the same file)...");
    EXPECT_EQ (AirPanel::framesLine2 (AirFrames::loadReady, AirFrames::syncOff, 0, 48000.0), "SYNC: off");
    for (int state : { (int) AirFrames::loadNone, (int) AirFrames::loadLoading, (int) AirFrames::loadAnalysing,
                       (int) AirFrames::loadFailed, (int) AirFrames::loadUnreadable })
        EXPECT_EQ (AirPanel::framesLine2 (state, AirFrames::syncLocked, 1, 1.0), "") << state;
}

TEST_F (AirPanelTest, PaintShowsEachSubTabsTexts)
{
    fake->ringHz = 9870.0f;
    fake->cutDb = -3.2f;
    fake->fillDb = 0.04f;
    fake->deExcDb = -2.5f;
    // The glyph recorder reads the apostrophe, the tilde and brackets back as "?".
    EXPECT_TRUE (drawnText (*panel, 9.0f).contains ("ringinthede-ringer?smemory?9.87kHz"));

    panel->setSubTab (AirPanel::deRing);
    EXPECT_TRUE (drawnText (*panel, 9.0f).contains ("cut-3.2dBring?9.87kHz"));
    // On DE-RING with a ring known, the fill readout is not drawn.
    EXPECT_FALSE (drawnText (*panel, 9.0f).contains ("fill"));
    panel->setSubTab (AirPanel::deExc);
    EXPECT_TRUE (drawnText (*panel, 9.0f).contains ("cut-2.5dB"));

    panel->setSubTab (AirPanel::frames);
    fake->load = AirFrames::loadAnalysing;
    fake->status = "analysing song.wav...";
    fake->progressValue = 0.456f;
    EXPECT_TRUE (drawnText (*panel, 10.0f).contains ("analysingsong.wav...46%"));
    fake->load = AirFrames::loadReady;
    fake->sync = AirFrames::syncLocked;
    fake->offset = 44100;
    fake->songRate = 44100.0;
    // The offset text sits in brackets, which the recorder reads back as "?".
    EXPECT_TRUE (drawnText (*panel, 10.0f).contains ("?offset1.000s?"));
    EXPECT_TRUE (drawnText (*panel, 9.0f).contains ("appliedattheplug-ininput"));
}

TEST_F (AirPanelTest, AStatusMessageGoesAfterTwelveSecondsButNeverWhileAutoWaits)
{
    // A valid measurement with top 2 dB, side-mid -12 dB and no cliff makes AUTO report that no
    // extras are needed.
    fake->deliver (2.0, -12.0, 0.0);
    testing_support::click (access().autoButton());
    EXPECT_EQ (access().status(), "AUTO: no extras needed");
    // The message is still there at exactly 12000 ms and gone 1 ms later, so it is removed only
    // once more than 12 s have passed.
    clock.advance (12000);
    access().tick();
    EXPECT_EQ (access().status(), "AUTO: no extras needed");
    clock.advance (1);
    access().tick();
    EXPECT_EQ (access().status(), "");

    // A waiting AUTO keeps its message however long the load takes.
    fake->clearSong();
    fake->load = AirFrames::loadLoading;
    testing_support::click (access().autoButton());
    for (int i = 0; i < 30; ++i)
    {
        clock.advance (1000);
        access().tick();
    }
    EXPECT_TRUE (access().autoPending());
    EXPECT_EQ (access().status(), "AUTO: measuring the song...");
    panel->setSubTab (AirPanel::deRing);
    EXPECT_FALSE (drawnText (*panel, 9.0f).contains ("cut")); // the readout gives way to the message
}
