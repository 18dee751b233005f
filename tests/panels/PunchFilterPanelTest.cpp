/*
 * Tests the punch filter panel through an access struct that reaches its enable button, type box,
 * direction button and knobs. Each test builds the panel from the fixture's processor at 544 x
 * 350. It then checks the layout, how the type box and direction text track the parameters, and
 * how the knobs read and write theirs. Parameters are set through setPlain, which makes no
 * gesture, so any gesture the host recorder counts comes from the panel.
 */
#include "panels/PunchFilterPanel.h"

#include "panels/ModulePanelFixture.h"

// Holds only a reference, so it is good only while the panel that build() made lives.
struct PunchFilterPanelAccess
{
    PunchFilterPanel& panel;

    juce::TextButton& enable() { return panel.enableButton; }
    juce::ComboBox& type() { return panel.filterTypeBox; }
    juce::TextButton& direction() { return panel.directionButton; }
    LabelledKnob& knob (int i) { return panel.knobs[(size_t) i]; }
};

class PunchFilterPanelTest : public ModulePanelFixture
{
protected:
    PunchFilterPanel& build()
    {
        // Replacing the panel destroys the old one, so an access taken before this refers to a
        // destroyed panel: take access() again after each build.
        panel = std::make_unique<PunchFilterPanel> (*processor);
        panel->setSize (544, 350);
        return *panel;
    }
    PunchFilterPanelAccess access() { return { *panel }; }

    std::unique_ptr<PunchFilterPanel> panel;
};

TEST_F (PunchFilterPanelTest, LayoutAtTheEditorsSizeAndWhenCramped)
{
    using R = juce::Rectangle<int>;
    build();
    auto a = access();
    // Margins of 8 px and gaps of 6 px fill the width: 8 + 64 + 6 + 396 + 6 + 56 + 8 = 544.
    EXPECT_EQ (a.enable().getBounds(), R (8, 32, 64, 26));
    EXPECT_EQ (a.type().getBounds(), R (78, 32, 396, 26));
    EXPECT_EQ (a.direction().getBounds(), R (480, 32, 56, 26));
    // Rows of (350 - 60 - 8) / 3 = 94 px, columns of 134 px.
    for (int i = 0; i < 11; ++i)
    {
        // Four knobs a row. Knob 5 is in column 1 of row 1, so its slider sits at 134 + 6 = 140
        // across and 60 + 94 + 20 = 174 down.
        const int col = i % 4, rowTop = 60 + (i / 4) * 94;
        EXPECT_EQ (a.knob (i).label.getBounds(), R (134 * col + 4, rowTop + 4, 134, 14)) << i;
        EXPECT_EQ (a.knob (i).slider.getBounds(), R (134 * col + 6, rowTop + 20, 130, 76)) << i;
    }

    // 16 px or less wide: the top row's three controls have no width.
    for (int width : { 16, 10, 0 })
    {
        // Only the width shrinks; the 350 px height stays.
        panel->setSize (width, 350);
        EXPECT_EQ (a.enable().getWidth(), 0) << width;
        EXPECT_EQ (a.type().getWidth(), 0) << width;
        EXPECT_EQ (a.direction().getWidth(), 0) << width;
    }
    for (const auto& size : crampedSizes())
        expectNoNegativeSizes (*panel, size);
}

TEST_F (PunchFilterPanelTest, ShowsTheCurrentTypeAndDirectionFromTheStart)
{
    // Set before the panel exists, so the button has to read the parameter when it is built.
    setPlain ("punchDirectionUp", 0.0f);
    build();
    auto a = access();
    EXPECT_EQ (a.direction().getButtonText(), "DOWN");
    EXPECT_EQ (a.type().getText(), "Low-Pass");
    EXPECT_EQ (a.type().getNumItems(), 4);

    // Automation: the type box and the direction text follow.
    setPlain ("punchFilterType", 3.0f);
    EXPECT_EQ (a.type().getText(), "Notch");
    setPlain ("punchDirectionUp", 1.0f);
    EXPECT_EQ (a.direction().getButtonText(), "UP");

    // A click flips the parameter and the text, with a gesture.
    testing_support::click (a.direction());
    // A click from UP gives DOWN, a plain value under 0.5.
    EXPECT_LT (plain ("punchDirectionUp"), 0.5f);
    EXPECT_EQ (a.direction().getButtonText(), "DOWN");
    EXPECT_EQ (host.gestures ("punchDirectionUp"), 1);

    // A built panel whose parameter was set before: the type shows at once.
    setPlain ("punchFilterType", 2.0f);
    build();
    EXPECT_EQ (access().type().getText(), "Band-Pass");
}

TEST_F (PunchFilterPanelTest, KnobsBindTheirParameters)
{
    build();
    auto a = access();
    const std::tuple<int, const char*, const char*> cases[] = {
        { 0, "BASE FREQ", "800 Hz" },
        { 1, "SWEEP", "2.00 oct" },
        { 8, "HOLD", "OFF" },
        { 10, "DETECT LO-CUT", "OFF" },
    };
    for (const auto& [i, caption, text] : cases)
    {
        EXPECT_EQ (a.knob (i).label.getText(), caption);
        // The value is read back through the slider's own text function, so the units and the OFF
        // text come from the binding.
        EXPECT_EQ (a.knob (i).slider.getTextFromValue (a.knob (i).slider.getValue()), text) << caption;
    }
    // The notification is synchronous, so the parameter holds 400 as soon as setValue returns.
    a.knob (9).slider.setValue (400.0, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (plain ("punchDetectFreqHz"), 400.0f);
}
