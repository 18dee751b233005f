/*
 * Tests the reverse reverb panel in both its layouts: embedded in the page, and standalone with a
 * collapse button. It also tests the static helpers that lay out the vertical title and the swell
 * diagram, and the timer tick that reads the module's trigger and swell phase. The fixture embeds
 * one panel at 544 x 350. Its access struct can swap the two meter readers for lambdas returning
 * fixed values, so a tick sees chosen meters without any audio. The diagram tests call
 * ReverseSwellDiagram on settings built from raw values. The last test plays a kick through the
 * processor to see the real meter move.
 */
#include "panels/ReverseVerbPanel.h"

#include "panels/ModulePanelFixture.h"
#include "panels/ReverseSwellDiagram.h"

#include <cmath>

// Reads the panel's private areas and state and holds only a reference to it.
struct ReverseVerbPanelAccess
{
    ReverseVerbPanel& panel;

    // Replaces both meter readers with constants, which the panel then calls on every tick until
    // they are set again.
    void setMeters (bool trigger, float phase)
    {
        panel.readTrigger = [trigger] { return trigger; };
        panel.readSwellPhase = [phase] { return phase; };
    }
    juce::Rectangle<float> diagramArea() const { return panel.diagramArea; }
    juce::Rectangle<float> ledArea() const { return panel.ledArea; }
    juce::Rectangle<int> titleArea() const { return panel.titleArea; }
    float swellPhase() const { return panel.swellPhase; }
    bool triggerLit() const { return panel.triggerLit; }
    juce::TextButton& collapse() { return panel.collapseButton; }
    juce::TextButton& enable() { return panel.enableButton; }
    LabelledKnob& knob (int i) { return panel.knobs[(size_t) i]; }
    DeEsserPanel& deEsser() { return panel.deEsser; }
};

namespace
{
namespace Diagram = ReverseSwellDiagram;

// Settings for a diagram that is on at 20 % wet. A phase of 2.0 is what a tick stores when no
// swell runs.
Diagram::Settings settings (float bpm, float lengthBeats, float wetPercent = 20.0f, bool on = true, float phase = 2.0f)
{
    return Diagram::fromRawValues (bpm, lengthBeats, 2.0f, wetPercent, on, false, phase);
}
} // namespace

class ReverseVerbPanelTest : public ModulePanelFixture
{
protected:
    ReverseVerbPanelTest()
    {
        // Embedded before the first layout, so the first resize lays out the page form, with no
        // collapse button or de-esser.
        panel.setEmbedded (true);
        panel.setSize (544, 350);
    }

    ReverseVerbPanel panel{ *processor };
    ReverseVerbPanelAccess access{ panel };
};

TEST_F (ReverseVerbPanelTest, EmbeddedLayoutAtThePageSizeAndWhenCramped)
{
    using R = juce::Rectangle<int>;
    EXPECT_FALSE (access.collapse().isVisible());
    EXPECT_FALSE (access.deEsser().isVisible());
    EXPECT_EQ (access.enable().getBounds(), R (2, 3, 76, 22));
    EXPECT_EQ (access.ledArea(), juce::Rectangle<float> (86, 8, 12, 12));
    for (int i = 0; i < 7; ++i)
    {
        // Five knobs a row, 108 px apart. Knob 6 is in column 1 of row 1, so its slider is at 2 +
        // 108 = 110 across and 52 + 130 = 182 down.
        const int col = i % 5, row = i / 5;
        EXPECT_EQ (access.knob (i).label.getBounds(), R (108 * col, 36 + 130 * row, 108, 14)) << i;
        EXPECT_EQ (access.knob (i).slider.getBounds(), R (2 + 108 * col, 52 + 130 * row, 104, 101)) << i;
        EXPECT_TRUE (access.knob (i).slider.isVisible());
    }
    EXPECT_EQ (access.diagramArea(), juce::Rectangle<float> (226, 174, 304, 114));

    for (const auto& size : crampedSizes())
    {
        expectNoNegativeSizes (panel, size);
        // The diagram area is a rectangle the panel keeps, not a child, so expectNoNegativeSizes
        // does not check it.
        EXPECT_TRUE (access.diagramArea().getWidth() >= 0 && access.diagramArea().getHeight() >= 0);
    }
}

TEST_F (ReverseVerbPanelTest, StandaloneAndCollapsedLayouts)
{
    // Not embedded, so it shows its own collapse button and de-esser and leaves the diagram to the
    // page.
    ReverseVerbPanel standalone (*processor);
    ReverseVerbPanelAccess own{ standalone };
    int collapsedCalls = 0;
    standalone.onCollapsedChanged = [&] { ++collapsedCalls; };
    standalone.setSize (300, 400);
    EXPECT_TRUE (own.collapse().isVisible());
    EXPECT_TRUE (own.deEsser().isVisible());
    EXPECT_TRUE (own.diagramArea().isEmpty()) << "the diagram is the page's";
    EXPECT_EQ (own.collapse().getBounds(), juce::Rectangle<int> (280, 2, 18, 20));
    EXPECT_FALSE (own.deEsser().getBounds().isEmpty());

    // The click flips the state and the button text and calls onCollapsedChanged once. The knobs
    // hide only when the panel is next laid out.
    testing_support::click (own.collapse());
    EXPECT_TRUE (standalone.isCollapsed());
    EXPECT_EQ (own.collapse().getButtonText(), "+");
    EXPECT_EQ (collapsedCalls, 1);
    standalone.setSize (60, 400); // the owner lays it out again
    EXPECT_FALSE (own.knob (0).slider.isVisible());
    EXPECT_FALSE (own.deEsser().isVisible());
    // At 60 x 400 the title area is inset 2 px at each side and starts at 72 px; 72 + 322 leaves 6
    // px under it.
    EXPECT_EQ (own.titleArea(), juce::Rectangle<int> (2, 72, 56, 322));
    // A title area 100 px high: ten lines of 10 px, the space among them drawing nothing.
    standalone.setSize (60, 178);
    EXPECT_EQ (own.titleArea().getHeight(), 100);
    // Ten characters fit, but only nine are read back, because the space is drawn as nothing.
    EXPECT_EQ (drawnText (standalone, 11.0f), "REVERSEVE");
    for (const auto& size : crampedSizes())
        expectNoNegativeSizes (standalone, size);

    testing_support::click (own.collapse());
    EXPECT_EQ (own.collapse().getButtonText(), "-");
    EXPECT_EQ (collapsedCalls, 2);
}

TEST (ReverseVerbTitle, CollapsedTitleRunsDownOneCharacterALine)
{
    // 100 px: ten lines of 10 px, "REVERSE", the space, then the first two letters of VERB.
    const auto lines = ReverseVerbPanel::verticalTitle ({ 2, 50, 20, 100 });
    juce::String shown;
    for (size_t i = 0; i < lines.size(); ++i)
    {
        shown += juce::String::charToString (lines[i].character);
        EXPECT_EQ (lines[i].bounds, juce::Rectangle<int> (2, 50 + 10 * (int) i, 20, 10));
    }
    EXPECT_EQ (shown, "REVERSE VE");

    // Tall: at most 22 px a line and the whole title; too short for one line: none.
    const auto tall = ReverseVerbPanel::verticalTitle ({ 0, 0, 20, 600 });
    // 600 px would give far taller lines, but the 22 px cap and the 12 characters of the title
    // stop it at 12 lines.
    ASSERT_EQ (tall.size(), 12u);
    EXPECT_EQ (tall.back().bounds.getHeight(), 22);
    EXPECT_TRUE (ReverseVerbPanel::verticalTitle ({ 0, 0, 20, 9 }).empty());
}

TEST (ReverseSwellDiagram, HeaderAndBeatLines)
{
    const juce::Rectangle<float> area (226, 174, 304, 114);
    // The plot is inset 8 px at each side, 18 px from the top for the header and 16 px from the
    // bottom, which leaves 288 x 80.
    const auto plot = Diagram::plotArea (area);
    EXPECT_EQ (plot, juce::Rectangle<float> (234, 192, 288, 80));

    // The header's seconds and the axis both cover twice the length. 4 beats at 140 bpm make 8
    // beats, 8 × 60 / 140 = 3.43 s, with a line at each of the 7 inner beats.
    const std::tuple<float, float, float, const char*, int> cases[] = {
        { 140.0f, 0.85f, 20.0f, "WET 20 %   0.73 s", 1 }, // 1.7 beats on the axis: one line, at beat 1
        { 140.0f, 4.0f, 20.0f, "WET 20 %   3.43 s", 7 },
        { 120.0f, 1.0f, 200.0f, "WET 200 %   1.00 s", 1 },
        { 120.0f, 1.0f, 0.4f, "WET 0 %   1.00 s", 1 },
        { 120.0f, 0.25f, 500.0f, "WET 200 %   0.25 s", 0 },   // wet held at 200 %
        { 0.0f, 100.0f, 20.0f, "WET 20 %   12000.00 s", 63 }, // out-of-range raw values stay drawable
    };
    for (const auto& [bpm, length, wet, header, lines] : cases)
    {
        const auto s = settings (bpm, length, wet);
        EXPECT_EQ (Diagram::headerRight (s), header);
        const auto xs = Diagram::beatLines (s, plot);
        EXPECT_EQ ((int) xs.size(), lines) << length;
        if (!xs.empty())
        {
            // The first line is one beat in, on an axis of 2 × lengthBeats beats. For 4 beats that
            // is 234 + 288 / 8 = 270.
            EXPECT_EQ (xs.front(), (int) (plot.getX() + plot.getWidth() / (2.0f * s.lengthBeats))) << length;
        }
    }
    EXPECT_TRUE (Diagram::beatLines (settings (140.0f, 4.0f), Diagram::plotArea ({ 0, 0, 100, 20 })).empty())
        << "no plot height, no lines";
}

TEST (ReverseSwellDiagram, PlayheadRidesTheCurveOnlyWhileOnAndSwelling)
{
    const auto plot = Diagram::plotArea ({ 226, 174, 304, 114 });

    // Phase 1.5: three quarters across, on the falling half at the height of phase 0.5.
    const auto dot = Diagram::playheadDot (settings (140.0f, 0.85f, 20.0f, true, 1.5f), plot);
    ASSERT_TRUE (dot.has_value());
    EXPECT_FLOAT_EQ (dot->x, plot.getX() + 0.75f * plot.getWidth());
    EXPECT_FLOAT_EQ (dot->y, plot.getBottom() - 0.9f * plot.getHeight() * 0.25f);
    EXPECT_FLOAT_EQ (Diagram::shape (1.5f, 2.0f), Diagram::shape (0.5f, 2.0f));
    // The shape peaks at 1 at phase 1, whatever the exponent, and is 0 once the phase passes 2.
    EXPECT_FLOAT_EQ (Diagram::shape (1.0f, 3.0f), 1.0f);
    EXPECT_FLOAT_EQ (Diagram::shape (2.5f, 2.0f), 0.0f);

    // Phase 2 or more, NaN and minus infinity all mean no swell, so there is no playhead.
    for (float phase : { 2.0f, 2.5f, std::nanf (""), -INFINITY })
        EXPECT_FALSE (Diagram::playheadDot (settings (140.0f, 0.85f, 20.0f, true, phase), plot).has_value()) << phase;
    EXPECT_FALSE (Diagram::playheadDot (settings (140.0f, 0.85f, 20.0f, false, 0.5f), plot).has_value()) << "off";
}

TEST_F (ReverseVerbPanelTest, TickFollowsTheModuleAndOffDimsTheCurve)
{
    // Visible, so repaint requests reach the recorder's cached image.
    panel.setVisible (true);
    {
        RepaintRecorder repaints (panel);
        access.setMeters (true, 0.5f);
        panel.timerCallback();
        EXPECT_TRUE (access.triggerLit());
        EXPECT_FLOAT_EQ (access.swellPhase(), 0.5f);
        const auto& areas = repaints.recorded();
        ASSERT_EQ (areas.size(), 3u) << "LED, diagram for the HIT label, diagram for the playhead";
        // The LED's 12 px square at (86, 8), grown by 4 px on every side.
        EXPECT_EQ (areas[0], juce::Rectangle<int> (82, 4, 20, 20));
        EXPECT_EQ (areas[1], access.diagramArea().toNearestInt());

        // No change of the LED: only the diagram. A phase that is not a number: no playhead.
        repaints.clear();
        access.setMeters (true, std::nanf (""));
        panel.timerCallback();
        EXPECT_EQ (repaints.recorded().size(), 1u);
        // A NaN phase is stored as 2.0, the no-swell value.
        EXPECT_FLOAT_EQ (access.swellPhase(), 2.0f);
    }
    // The recorder's image draws nothing, so it is removed before anything is painted.
    panel.setCachedComponentImage (nullptr);

    // The header and the labels under the plot, as painted.
    const auto drawn = drawn_text::paint (panel);
    EXPECT_EQ (drawn->textAtHeight (8.5f), "SWELLAFTEREACHHITWET20%0.73s");
    EXPECT_EQ (drawn->textAtHeight (8.0f), "HITPEAKSILENT");

    // The curve a little left of the centre line: bright while on, dimmed while off.
    const auto plot = Diagram::plotArea (access.diagramArea());
    // 4 px left of the centre lies on the rising half. The phase is taken at the pixel's centre,
    // mapped onto 0..2 across the plot, and y is the curve's height there.
    const int x = (int) (plot.getX() + plot.getWidth() / 2.0f) - 4;
    const float phase = 2.0f * ((float) x + 0.5f - plot.getX()) / plot.getWidth();
    const int y = (int) (plot.getBottom() - 0.9f * plot.getHeight() * Diagram::shape (phase, 2.0f));
    const auto brightestRed = [&]
    {
        const auto image = render (panel);
        int red = 0;
        // Looks at five pixels around y, so a curve a pixel off the rounded y is still found.
        for (int dy = -2; dy <= 2; ++dy)
            red = juce::jmax (red, (int) image.getPixelAt (x, y + dy).getRed());
        return red;
    };
    // render paints straight away, so the dimming must come from what paint reads of the parameter
    // at that moment.
    setPlain ("revVerbEnabled", 0.0f);
    const int off = brightestRed();
    setPlain ("revVerbEnabled", 1.0f);
    const int on = brightestRed();
    EXPECT_GT (on, off + 60) << on << " " << off;
    EXPECT_GT (off, 30) << "off still draws the curve";
}

TEST_F (ReverseVerbPanelTest, ReadsTheModuleItsAccessorsForward)
{
    // No hit yet: the trigger is off and the swell is over.
    panel.timerCallback();
    EXPECT_FALSE (access.triggerLit());
    EXPECT_FLOAT_EQ (access.swellPhase(), 2.0f);

    setPlain ("revVerbEnabled", 1.0f);
    processor->prepareToPlay (48000.0, 512);
    // One kick played through the processor starts a swell, so the next tick reads a phase under
    // 2.
    testing_support::playOneKick (*processor);
    panel.timerCallback();
    EXPECT_LT (access.swellPhase(), 2.0f) << "a kick starts a swell";
}
