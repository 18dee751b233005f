/*
 * Tests the sweep panel: a flanger section and a phaser section, each with a label, an on/off
 * button and three knobs. The fixture builds one panel at 544 x 350 and an access struct that
 * reaches its controls. The tests check the layout at the page size and when cramped, and that
 * each knob and switch drives its own section's parameter. They also check that the bars knob's
 * text and the section switches follow host automation without any message dispatch.
 */
#include "panels/SweepPanel.h"

#include "panels/ModulePanelFixture.h"

// Holds only a reference. Knob 3 × s + j is knob j of section s.
struct SweepPanelAccess
{
    SweepPanel& panel;

    juce::TextButton& enable() { return panel.enableButton; }
    juce::Label& sectionLabel (int s) { return panel.sectionLabels[(size_t) s]; }
    juce::TextButton& sectionButton (int s) { return panel.sectionButtons[(size_t) s]; }
    LabelledKnob& knob (int i) { return panel.knobs[(size_t) i]; }
};

class SweepPanelTest : public ModulePanelFixture
{
protected:
    SweepPanelTest() { panel.setSize (544, 350); }

    SweepPanel panel{ *processor };
    SweepPanelAccess access{ panel };
};

TEST_F (SweepPanelTest, LayoutAtThePageSizeAndWhenCramped)
{
    using R = juce::Rectangle<int>;
    EXPECT_EQ (access.enable().getBounds(), R (2, 3, 76, 22));
    // The phaser section starts 157 px below the flanger's: 197 - 40.
    const int sectionTops[] = { 40, 197 };
    for (int s = 0; s < 2; ++s)
    {
        EXPECT_EQ (access.sectionLabel (s).getBounds(), R (0, sectionTops[s], 84, 24)) << s;
        EXPECT_EQ (access.sectionButton (s).getBounds(), R (0, s == 0 ? 66 : 223, 56, 22)) << s;
        for (int j = 0; j < 3; ++j)
        {
            // Columns are 153 px wide and start after the 84 px left column, so knob j's label is
            // at 84 + 153 × j, for example 390 for j = 2.
            EXPECT_EQ (access.knob (3 * s + j).label.getBounds(), R (84 + 153 * j, sectionTops[s], 153, 14));
            EXPECT_EQ (access.knob (3 * s + j).slider.getBounds(), R (90 + 153 * j, s == 0 ? 56 : 213, 141, 131));
        }
    }

    // Narrower than the left column: it takes the whole width, the knob columns none.
    panel.setSize (70, 350);
    EXPECT_EQ (access.sectionLabel (0).getWidth(), 70);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (access.knob (i).slider.getWidth(), 0) << i;

    // No taller than the header: both sections and their controls have no height.
    panel.setSize (544, 28);
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE (access.knob (i).slider.getHeight() == 0 && access.knob (i).label.getHeight() == 0) << i;

    for (const auto& size : crampedSizes())
        expectNoNegativeSizes (panel, size);
}

TEST_F (SweepPanelTest, SectionsBindTheirOwnParameters)
{
    EXPECT_EQ (access.sectionLabel (0).getText(), "FLANGER");
    EXPECT_EQ (access.sectionLabel (1).getText(), "PHASER");
    EXPECT_EQ (access.sectionButton (0).getTooltip(), "Switches the flanger on/off");
    EXPECT_EQ (access.sectionButton (1).getTooltip(), "Switches the phaser on/off");

    // Each knob drives its own section's parameter.
    const char* const ids[] = { "phxFlMix", "phxFlBars", "phxFlSweep", "phxPhMix", "phxPhBars", "phxPhSweep" };
    for (int i = 0; i < 6; ++i)
    {
        auto& slider = access.knob (i).slider;
        // The slider's minimum has to reach the parameter named for that knob as normalised 0,
        // read back by id.
        slider.setValue (slider.getMinimum(), juce::sendNotificationSync);
        EXPECT_FLOAT_EQ (processor->apvts.getParameter (ids[i])->getValue(), 0.0f) << ids[i];
    }

    testing_support::click (access.enable());
    EXPECT_GT (plain ("sweepEnabled"), 0.5f);
    EXPECT_EQ (host.gestures ("sweepEnabled"), 1);
}

TEST_F (SweepPanelTest, BarsShowTheDivisionAndTheSwitchesFollowAutomation)
{
    // The default division, by name, and another one as the host moves it.
    EXPECT_EQ (access.knob (1).slider.getTextFromValue (access.knob (1).slider.getValue()), "1 bar");
    EXPECT_EQ (access.knob (4).slider.getTextFromValue (access.knob (4).slider.getValue()), "1 bar");
    // The knob's text follows the new value right away, with no message loop run.
    setPlain ("phxPhBars", 6.0f);
    EXPECT_EQ (access.knob (4).slider.getTextFromValue (access.knob (4).slider.getValue()), "1/4");

    // The phaser's switch starts on; automation turns it off and on again without touching the
    // flanger's.
    ASSERT_TRUE (access.sectionButton (1).getToggleState());
    setPlain ("phxPhOn", 0.0f);
    EXPECT_FALSE (access.sectionButton (1).getToggleState());
    EXPECT_TRUE (access.sectionButton (0).getToggleState()) << "the flanger's switch stays";
    setPlain ("phxPhOn", 1.0f);
    EXPECT_TRUE (access.sectionButton (1).getToggleState());
}
