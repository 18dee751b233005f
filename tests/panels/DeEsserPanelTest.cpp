/*
 * Tests the de-esser panel through an access struct that hands out its enable button, two knobs
 * and their captions. The fixture builds the processor the panel binds to, and gives setPlain and
 * plain for writing and reading parameters plus a host recorder that counts gestures. One test
 * pins the layout at 340 x 230 and at tiny and cramped sizes. The other checks the texts and
 * default readouts, and that values travel both ways between controls and parameters.
 */
#include "panels/DeEsserPanel.h"

#include "panels/ModulePanelFixture.h"

// Holds a reference to the panel, so it must not outlive it; each accessor returns the named
// control itself, not a copy.
struct DeEsserPanelAccess
{
    DeEsserPanel& panel;

    juce::TextButton& enable() { return panel.enableButton; }
    juce::Slider& freq() { return panel.freqKnob; }
    juce::Label& freqCaption() { return panel.freqCaption; }
    juce::Slider& thresh() { return panel.threshKnob; }
    juce::Label& threshCaption() { return panel.threshCaption; }
};

class DeEsserPanelTest : public ModulePanelFixture
{
protected:
    DeEsserPanel panel{ *processor };
    // Declared after panel, and members are built in declaration order, so access always binds to
    // an already built panel.
    DeEsserPanelAccess access{ panel };
};

TEST_F (DeEsserPanelTest, LayoutAtThePageSizeAndWhenTiny)
{
    using R = juce::Rectangle<int>;
    panel.setSize (340, 230);
    // The 64 px switch is centred across the 340 px width: (340 - 64) / 2 = 138.
    EXPECT_EQ (access.enable().getBounds(), R (138, 16, 64, 16));
    // The two captions split the width inside 3 px margins: 3 + 167 = 170, and 170 + 167 = 337
    // leaves 3 px at the right.
    EXPECT_EQ (access.freqCaption().getBounds(), R (3, 33, 167, 12));
    EXPECT_EQ (access.threshCaption().getBounds(), R (170, 33, 167, 12));
    // Each knob sits 2 px inside its caption's sides and runs from y 47 to 225, 5 px above the
    // bottom.
    EXPECT_EQ (access.freq().getBounds(), R (5, 47, 163, 178));
    EXPECT_EQ (access.thresh().getBounds(), R (172, 47, 163, 178));

    // 6 x 6 or less: every child has no size and lies inside.
    for (const auto& size : { juce::Point<int> (6, 6), juce::Point<int> (0, 0), juce::Point<int> (3, 6) })
    {
        panel.setSize (size.x, size.y);
        for (auto* child : panel.getChildren())
        {
            EXPECT_TRUE (child->getBounds().isEmpty()) << child->getBounds().toString();
            EXPECT_TRUE (child->getX() >= 0 && child->getY() >= 0 && child->getX() <= 6 && child->getY() <= 6)
                << size.x << " x " << size.y << ": " << child->getBounds().toString();
        }
    }
    for (const auto& size : crampedSizes())
        expectNoNegativeSizes (panel, size);
}

TEST_F (DeEsserPanelTest, BindsTheDeEssersParameters)
{
    EXPECT_EQ (access.enable().getButtonText(), "DE-ESS");
    EXPECT_EQ (access.freqCaption().getText(), "FREQ");
    EXPECT_EQ (access.threshCaption().getText(), "THRESH");
    EXPECT_EQ (access.freq().getTextFromValue (access.freq().getValue()), "5000 Hz");
    EXPECT_EQ (access.thresh().getTextFromValue (access.thresh().getValue()), "-20 dB");

    // Parameter to knob: a plain-value write shows on the slider at once.
    setPlain ("deesserFreqHz", 8000.0f);
    EXPECT_DOUBLE_EQ (access.freq().getValue(), 8000.0);
    // Knob to parameter: a synchronous slider change writes the plain value.
    access.thresh().setValue (-40.0, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (plain ("deesserThresholdDb"), -40.0f);
    testing_support::click (access.enable());
    EXPECT_GT (plain ("deesserEnabled"), 0.5f);
    // The click counts as exactly one gesture on the enable parameter.
    EXPECT_EQ (host.gestures ("deesserEnabled"), 1);
}
