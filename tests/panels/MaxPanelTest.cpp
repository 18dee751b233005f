/*
 * Tests the MaxPanel: its layout at 544 x 346 and at cramped sizes, the static helpers that turn
 * meter readings into readout cells and trim bar fills, painting that depends on the enable
 * parameter, mode button writes, and timer ticks while hidden. The access struct reaches the
 * panel's controls and layout areas and replaces its readMeters callback, so painting sees fixed
 * readings. A mode click writes a parameter, and the next timerCallback sets the toggles from the
 * parameters. That is why the tests call timerCallback by hand after each write.
 */
#include "panels/MaxPanel.h"

#include "panels/ModulePanelFixture.h"

#include <cmath>

struct MaxPanelAccess
{
    MaxPanel& panel;

    void setMeters (MaxPanel::Readings readings)
    {
        // The readings are captured by value, so the panel keeps returning them after setMeters
        // returns.
        panel.readMeters = [readings] { return readings; };
    }
    juce::TextButton& enable() { return panel.enableButton; }
    juce::TextButton& match() { return panel.matchButton; }
    // Index 0 is PUNCH and 1 is CLEAN, as the layout test's messages show; the index is not
    // range-checked here.
    juce::TextButton& mode (int i) { return panel.modeButtons[(size_t) i]; }
    juce::TextButton& bandMode (int i) { return panel.bandModeButtons[(size_t) i]; }
    LabelledKnob& mainKnob (int k) { return panel.mainKnobs[(size_t) k]; }
    LabelledKnob& trimKnob (int k) { return panel.trimKnobs[(size_t) k]; }
    juce::Rectangle<int> meterArea() const { return panel.meterArea; }
    juce::Rectangle<int> trimTitleArea() const { return panel.trimTitleArea; }
    juce::Rectangle<int> trimBar (int b) const { return panel.trimBarAreas[(size_t) b]; }
};

class MaxPanelTest : public ModulePanelFixture
{
protected:
    // Sized in the constructor body, after the members are built, so every test starts at the page
    // size.
    MaxPanelTest() { panel.setSize (544, 346); }

    MaxPanel panel{ *processor };
    MaxPanelAccess access{ panel };
};

TEST_F (MaxPanelTest, LayoutAtThePageSizeAndWhenCramped)
{
    using R = juce::Rectangle<int>;
    // The enable switch has the same bounds headerSwitchBounds gives for a wide panel; MATCH
    // follows 4 px to its right.
    EXPECT_EQ (access.enable().getBounds(), R (2, 3, 76, 22));
    EXPECT_EQ (access.match().getBounds(), R (82, 3, 80, 22));
    // The modes are right-aligned: 482 + 60 = 542 leaves 2 px, and 418 + 60 + 4 = 482.
    EXPECT_EQ (access.mode (0).getBounds(), R (418, 3, 60, 22)) << "PUNCH";
    EXPECT_EQ (access.mode (1).getBounds(), R (482, 3, 60, 22)) << "CLEAN";
    EXPECT_EQ (access.meterArea(), R (0, 32, 544, 22));
    EXPECT_EQ (access.trimTitleArea(), R (0, 182, 544, 20));
    EXPECT_EQ (access.bandMode (0).getBounds(), R (416, 183, 62, 18)) << "SMOOTH";
    EXPECT_EQ (access.bandMode (1).getBounds(), R (482, 183, 60, 18)) << "PUNCH";
    for (int k = 0; k < 5; ++k)
    {
        // Five columns 108 px apart: the last knob starts at 10 + 432 = 442 and ends at 534.
        EXPECT_EQ (access.mainKnob (k).slider.getBounds(), R (10 + 108 * k, 76, 92, 100)) << k;
        EXPECT_EQ (access.trimBar (k), R (46 + 108 * k, 204, 16, 26)) << k;
        EXPECT_EQ (access.trimKnob (k).slider.getBounds(), R (10 + 108 * k, 248, 92, 96)) << k;
    }

    // Cramped sizes must leave no control, trim bar or meter area with a negative size.
    for (const auto& size : crampedSizes())
    {
        expectNoNegativeSizes (panel, size);
        for (int b = 0; b < 5; ++b)
            EXPECT_TRUE (access.trimBar (b).getWidth() >= 0 && access.trimBar (b).getHeight() >= 0);
        EXPECT_GE (access.meterArea().getHeight(), 0);
    }
}

TEST_F (MaxPanelTest, ReadOutCells)
{
    using Cell = MaxPanel::Cell;
    MaxPanel::Readings loud;
    loud.driveDb = 0.0f;
    loud.limitDb = -60.0f;
    loud.lufs = -69.0f;
    loud.peakDbtp = -3.04f;

    MaxPanel::Readings quiet;
    quiet.driveDb = 9.0f;
    quiet.limitDb = -0.35f;
    quiet.lufs = -70.0f;
    quiet.peakDbtp = -69.5f;

    const float nan = std::nanf ("");
    // Three NaN meters and an infinite peak, with the band trims left at their default.
    MaxPanel::Readings broken{ nan, nan, nan, INFINITY, {} };

    // As the expected values show, drive fills over 18 dB (9 gives 0.5). Limit fills by its depth
    // over 12 dB and is not clamped, so -60 gives 5. LUFS and peak fill as (value + 30) / 30, so
    // -3.04 gives 26.96 / 30. -69.0 prints, while -69.5 and -70 read -inf.
    const std::tuple<MaxPanel::Readings, int, const char*, float> cases[] = {
        { loud, 0, "+0.0 dB", 0.0f },
        { loud, 1, "-60.0 dB", 5.0f }, // the meter's floor fills the red bar
        { loud, 2, "-69.0", -39.0f / 30.0f },
        { loud, 3, "-3.0 dBTP", 26.96f / 30.0f },
        { quiet, 0, "+9.0 dB", 0.5f },
        { quiet, 1, "-0.3 dB", 0.35f / 12.0f },
        { quiet, 2, "-inf", -40.0f / 30.0f },
        { quiet, 3, "-inf", -39.5f / 30.0f },
        // A meter that is not a number reads as the cell's resting value, with no bar.
        { broken, 0, "+0.0 dB", 0.0f },
        { broken, 1, "0.0 dB", 0.0f },
        { broken, 2, "-inf", -40.0f / 30.0f },
        { broken, 3, "-inf", -40.0f / 30.0f },
    };
    for (const auto& [readings, index, text, fraction] : cases)
    {
        const Cell cell = MaxPanel::readoutCell (index, true, readings);
        EXPECT_EQ (cell.text, text) << index;
        EXPECT_NEAR (cell.fraction, fraction, 1.0e-5f) << index << " " << text;
    }

    const char* const names[] = { "DRIVE", "LIMIT", "LUFS", "PEAK" };
    for (int index = 0; index < 4; ++index)
    {
        // While off, every cell keeps its name but reads "-" and has no positive fill.
        const Cell off = MaxPanel::readoutCell (index, false, loud);
        EXPECT_EQ (off.name, names[index]);
        EXPECT_EQ (off.text, "-") << index;
        EXPECT_LE (off.fraction, 0.0f) << "no bar while off";
    }
}

TEST_F (MaxPanelTest, TrimBarsHangDownByTheirGainReduction)
{
    // The fill is the reduction over 12 dB, clamped to 0 to 1: -6 gives 0.5 and -30 gives 1. A
    // positive or NaN trim, or an off panel, gives 0.
    const std::tuple<bool, float, float> cases[] = {
        { true, 0.0f, 0.0f }, { true, -6.0f, 0.5f },          { true, -12.0f, 1.0f }, { true, -30.0f, 1.0f },
        { true, 2.0f, 0.0f }, { true, std::nanf (""), 0.0f }, { false, -6.0f, 0.0f },
    };
    for (const auto& [on, trimDb, fill] : cases)
        EXPECT_FLOAT_EQ (MaxPanel::trimFill (on, trimDb), fill) << on << " " << trimDb;
}

TEST_F (MaxPanelTest, PaintsColouredBarsOnlyWhileOn)
{
    MaxPanel::Readings readings;
    readings.limitDb = -60.0f;
    readings.bandTrimDb = { -12.0f, -12.0f, -12.0f, -12.0f, -12.0f };
    access.setMeters (readings);

    // A pixel at the right end of the LIMIT cell's box, below its text, and one low in a trim bar.
    const auto cells = access.meterArea();
    // The cells are four quarters of the meter area, and LIMIT is the second: its right end is at
    // 2 × 136 = 272, so the pixel is at x 262, y 50.
    const juce::Point<int> limitEnd (cells.getX() + 2 * (cells.getWidth() / 4) - 10, cells.getBottom() - 4);
    // Trim bar 2 is (262, 204, 16, 26), so the pixel is at x 270, y 227.
    const juce::Point<int> barLow (access.trimBar (2).getCentreX(), access.trimBar (2).getBottom() - 3);
    const auto reddish = [] (juce::Colour c)
    { return c.getRed() > c.getGreen() + 40 && c.getRed() > c.getBlue() + 40; };

    // With maxEnabled not yet set, all four cells draw "-".
    EXPECT_EQ (drawnText (panel, 11.0f), "----") << "every value reads - while off";
    const auto off = render (panel);
    EXPECT_FALSE (reddish (off.getPixelAt (limitEnd.x, limitEnd.y)))
        << off.getPixelAt (limitEnd.x, limitEnd.y).toString();
    EXPECT_FALSE (reddish (off.getPixelAt (barLow.x, barLow.y)));

    setPlain ("maxEnabled", 1.0f);
    // Only drive and limit are set, so LUFS and peak show what a default Readings prints, -inf.
    EXPECT_EQ (drawnText (panel, 11.0f), "+0.0dB-60.0dB-inf-inf");
    const auto on = render (panel);
    EXPECT_TRUE (reddish (on.getPixelAt (limitEnd.x, limitEnd.y))) << on.getPixelAt (limitEnd.x, limitEnd.y).toString();
    EXPECT_TRUE (reddish (on.getPixelAt (barLow.x, barLow.y))) << "12 dB of trim fills the amber bar";
}

TEST_F (MaxPanelTest, ModeClicksWriteWithoutAGestureAndTheParameterWins)
{
    // A click on the enable switch is one whole gesture, begin and end.
    testing_support::click (access.enable());
    EXPECT_EQ (host.gestures ("maxEnabled"), 1);
    EXPECT_EQ (host.count (testing_support::HostRecorder::Kind::gestureEnd, "maxEnabled"), 1);

    // CLEAN: the host is told of the value, with no gesture around it.
    host.clear();
    testing_support::click (access.mode (1));
    EXPECT_FLOAT_EQ (plain ("maxMode"), 1.0f);
    EXPECT_EQ (host.count (testing_support::HostRecorder::Kind::value, "maxMode"), 1);
    EXPECT_EQ (host.gestures ("maxMode"), 0);
    // The tick sets the toggles from the parameter, so CLEAN lights and PUNCH goes dark.
    panel.timerCallback();
    EXPECT_TRUE (access.mode (1).getToggleState());
    EXPECT_FALSE (access.mode (0).getToggleState());

    // Automation holding PUNCH: the next tick lights PUNCH again, whatever was clicked.
    testing_support::click (access.mode (1));
    // A parameter write after the click overrides it at the next tick.
    setPlain ("maxMode", 0.0f);
    panel.timerCallback();
    EXPECT_TRUE (access.mode (0).getToggleState());
    EXPECT_FALSE (access.mode (1).getToggleState());

    // The band mode the same way.
    testing_support::click (access.bandMode (1));
    EXPECT_FLOAT_EQ (plain ("maxMbMode"), 1.0f);
    EXPECT_EQ (host.gestures ("maxMbMode"), 0);
    setPlain ("maxMbMode", 0.0f);
    panel.timerCallback();
    EXPECT_TRUE (access.bandMode (0).getToggleState());
    EXPECT_FALSE (access.bandMode (1).getToggleState());
}

TEST_F (MaxPanelTest, HiddenPanelOnlyKeepsItsModesInStep)
{
    // Visible with no window above it, the panel is not showing, so ticks only sync the mode
    // toggles.
    panel.setVisible (true); // but on no window: not showing
    setPlain ("maxMode", 1.0f);
    panel.timerCallback();
    EXPECT_TRUE (access.mode (1).getToggleState());

    // With the modes in step, a tick of a panel that is not showing paints nothing.
    RepaintRecorder repaints (panel);
    // The modes are already in step, so two ticks must record no repaint.
    panel.timerCallback();
    panel.timerCallback();
    EXPECT_TRUE (repaints.recorded().empty());
}
