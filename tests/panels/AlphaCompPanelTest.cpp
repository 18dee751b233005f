/*
 * Tests for AlphaCompPanel: its layout at the 544 x 350 page size and when cramped, how its knobs
 * and on/off button drive parameters, and its gain-reduction history and read-out.
 * AlphaCompPanelAccess reaches into the panel's meter source, history, graph area and controls.
 * The fixture's timerCallback calls stand in for a running timer, so each tick takes exactly one
 * meter reading. The fixture also supplies the processor, host recorder and parameter helpers.
 */
#include "panels/AlphaCompPanel.h"

#include "panels/ModulePanelFixture.h"
#include "support/Signals.h"

#include <cmath>

// Holds only a reference, so the panel must outlive it.
struct AlphaCompPanelAccess
{
    AlphaCompPanel& panel;

    // Replaces the panel's gain source, so tests feed chosen readings instead of the compressor's
    // meter.
    void setMeter (std::function<float()> read) { panel.readGainDb = std::move (read); }
    const std::vector<float>& history() const { return panel.grHistory; }
    juce::Rectangle<int> graphArea() const { return panel.graphArea; }
    juce::Rectangle<float> areaBounds() const { return panel.historyArea().getBounds(); }
    juce::String readout() const { return panel.readoutText(); }
    juce::TextButton& enable() { return panel.enableButton; }
    juce::Label& subtitle() { return panel.subtitle; }
    juce::Slider& knob (int i) { return panel.knobs[(size_t) i]; }
    juce::Label& caption (int i) { return panel.captions[(size_t) i]; }
};

class AlphaCompPanelTest : public ModulePanelFixture
{
protected:
    // The layout test's expected rectangles are worked out for this size.
    AlphaCompPanelTest() { panel.setSize (544, 350); }

    // The compressor's meter as the test sets it: a gain change in dB (0 or below).
    void meter (float gainDb) { meterDb = gainDb; }
    void tick (int times = 1)
    {
        for (int i = 0; i < times; ++i)
            panel.timerCallback();
    }

    AlphaCompPanel panel{ *processor };
    AlphaCompPanelAccess access{ panel };
    // Read by the meter lambda in the history test; 0 dB means no reduction.
    float meterDb = 0.0f;
};

TEST_F (AlphaCompPanelTest, LayoutAtThePageSizeAndWhenCramped)
{
    using R = juce::Rectangle<int>;
    EXPECT_EQ (access.enable().getBounds(), R (2, 3, 76, 22));
    EXPECT_EQ (access.subtitle().getBounds(), R (90, 0, 454, 28));
    EXPECT_EQ (access.graphArea(), R (2, 34, 540, 176));
    for (int i = 0; i < 4; ++i)
    {
        // Four columns of 136 px fill the 544 px width; each knob is inset 8 px on both sides,
        // leaving 120.
        EXPECT_EQ (access.caption (i).getBounds(), R (136 * i, 218, 136, 16)) << i;
        EXPECT_EQ (access.knob (i).getBounds(), R (8 + 136 * i, 234, 120, 116)) << i;
    }

    // Shorter than the header, its gap and the graph's 60 px: the graph takes what is left and
    // the knob row nothing.
    const std::tuple<int, R> shortPanels[] = { { 93, R (2, 34, 540, 59) }, { 60, R (2, 34, 540, 26) } };
    // The graph starts at y 34, so its height is the panel height minus 34: 93 gives 59 and 60
    // gives 26, and the knob row is left with none.
    for (const auto& [height, graph] : shortPanels)
    {
        panel.setSize (544, height);
        EXPECT_EQ (access.graphArea(), graph) << height;
        EXPECT_EQ (access.knob (0).getHeight(), 0) << height;
        EXPECT_EQ (access.caption (0).getHeight(), 0) << height;
    }

    // These sizes are only checked for negative widths or heights, not exact positions.
    for (const auto& size : crampedSizes())
    {
        expectNoNegativeSizes (panel, size);
        EXPECT_TRUE (access.graphArea().getWidth() >= 0 && access.graphArea().getHeight() >= 0);
    }
}

TEST_F (AlphaCompPanelTest, BindsItsControlsWithTheirTexts)
{
    const std::tuple<int, const char*, const char*> knobs[] = {
        { 0, "THRESH", "alphaThresh" },
        { 1, "ATTACK", "alphaAttack" },
        { 2, "RELEASE", "alphaRelease" },
        { 3, "RATIO", "alphaRatio" },
    };
    for (const auto& [i, caption, id] : knobs)
    {
        EXPECT_EQ (access.caption (i).getText(), caption);
        // Setting the knob to its maximum must set its parameter to normalised 1, which shows
        // which id the knob is bound to.
        access.knob (i).setValue (access.knob (i).getMaximum(), juce::sendNotificationSync);
        EXPECT_FLOAT_EQ (processor->apvts.getParameter (id)->getValue(), 1.0f) << id;
    }
    EXPECT_EQ (access.knob (3).getTextFromValue (1.9), "1.90");

    EXPECT_EQ (access.enable().getTooltip(), "Switches the compressor on/off");
    testing_support::click (access.enable());
    // The button drives punchCompEnabled with a single host gesture.
    EXPECT_GT (plain ("punchCompEnabled"), 0.5f);
    EXPECT_EQ (host.gestures ("punchCompEnabled"), 1);
}

TEST_F (AlphaCompPanelTest, HistoryTakesOneMeterValuePerTickAndReadsTheNewest)
{
    access.setMeter ([this] { return meterDb; });
    ASSERT_EQ (access.history().size(), 90u);
    const auto graph = access.graphArea().toFloat();

    // The read-out of the newest value, and how far the area hangs down.
    const std::tuple<float, const char*, float> cases[] = {
        { -3.24f, "GAIN REDUCTION  -3.2 dB", 3.24f / 12.0f },
        { -20.0f, "GAIN REDUCTION  -20.0 dB", 1.0f }, // more than 12 dB is drawn at the bottom
        { -0.049f, "GAIN REDUCTION  0.0 dB", 0.049f / 12.0f },
        { -0.05f, "GAIN REDUCTION  -0.1 dB", 0.05f / 12.0f },
        { 0.5f, "GAIN REDUCTION  0.0 dB", 0.0f }, // a gain above 0 is no reduction
    };
    // A fresh panel per case means the only new reading is the tested one. The area hangs down by
    // reduction / 12 dB of the graph's height, capped at 1: -3.24 dB gives 0.27. The read-out
    // rounds to one decimal, so -0.049 shows 0.0 and -0.05 shows -0.1.
    for (const auto& [gainDb, text, depth] : cases)
    {
        auto fresh = std::make_unique<AlphaCompPanel> (*processor);
        AlphaCompPanelAccess a{ *fresh };
        fresh->setSize (544, 350);
        a.setMeter ([gain = gainDb] { return gain; });
        fresh->timerCallback();
        EXPECT_EQ (a.readout(), text) << gainDb;
        // The painted text is compared with its blanks removed.
        EXPECT_TRUE (drawnText (*fresh, 9.0f).contains (withoutBlanks (text)))
            << "as painted: " << drawnText (*fresh, 9.0f);
        EXPECT_NEAR (a.areaBounds().getBottom(), graph.getY() + depth * graph.getHeight(), 0.01f) << gainDb;
    }

    // One value per tick: a value enters at the newest end and leaves 90 ticks later.
    meter (-20.0f);
    tick();
    meter (0.0f);
    tick (89);
    // After 90 ticks the -20 dB reading is the oldest value, stored as a positive reduction of 20.
    // Being over 12 dB, it still pulls the area down to the graph's bottom.
    EXPECT_FLOAT_EQ (access.history().front(), 20.0f);
    EXPECT_EQ (access.readout(), "GAIN REDUCTION  0.0 dB");
    EXPECT_FLOAT_EQ (access.areaBounds().getBottom(), graph.getBottom());
    // The 91st tick pushes that reading out.
    tick();
    EXPECT_FLOAT_EQ (access.areaBounds().getBottom(), graph.getY()) << "back at the top within 90 ticks";
}

TEST_F (AlphaCompPanelTest, AMeterThatIsNotANumberDrawsAsNone)
{
    for (float broken : { std::nanf (""), INFINITY, -INFINITY })
    {
        access.setMeter ([broken] { return broken; });
        tick();
        EXPECT_FLOAT_EQ (access.history().back(), 0.0f) << broken;
        EXPECT_EQ (access.readout(), "GAIN REDUCTION  0.0 dB") << broken;
        EXPECT_TRUE (std::isfinite (access.areaBounds().getBottom())) << broken;
    }
    // With each non-finite reading stored as 0, the area has no height.
    EXPECT_FLOAT_EQ (access.areaBounds().getHeight(), 0.0f);
}

TEST_F (AlphaCompPanelTest, TickRepaintsOnlyTheGraph)
{
    panel.setVisible (true);
    // Records the areas passed to repaint: one per tick, and each one must be the graph area.
    RepaintRecorder repaints (panel);
    tick (3);
    ASSERT_EQ (repaints.recorded().size(), 3u);
    for (const auto& area : repaints.recorded())
        EXPECT_EQ (area, access.graphArea());
}

TEST_F (AlphaCompPanelTest, ReadsTheCompressorWhileItWorks)
{
    setPlain ("punchCompEnabled", 1.0f);
    setPlain ("alphaThresh", -13.0f);
    processor->prepareToPlay (48000.0, 512);
    juce::Random random (7);
    juce::AudioBuffer<float> block (2, 512);
    juce::MidiBuffer midi;
    // 40 blocks of 512 samples is about 0.43 s at 48 kHz. Noise of amplitude 0.9 stays well above
    // the -13 dB threshold, so the meter shows a reduction.
    for (int i = 0; i < 40; ++i)
    {
        signals::fillUniformNoise (block, 0.9f, random);
        processor->processBlock (block, midi);
    }
    tick();
    EXPECT_GT (access.history().back(), 0.05f);
    EXPECT_NE (access.readout(), "GAIN REDUCTION  0.0 dB");

    // Off: the meter drops to 0 and new zeros follow.
    setPlain ("punchCompEnabled", 0.0f);
    // A single block after switching off is enough for the meter to read 0.
    processor->processBlock (block, midi);
    tick();
    EXPECT_EQ (access.history().back(), 0.0f);
}
