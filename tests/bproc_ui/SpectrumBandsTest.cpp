/*
 * Checks what SpectrumView paints over each band column for a given module key: EQ bars scaled by
 * the adjust range, a whole-column tint for width, the Haas pump line, the compressor's sidechain
 * arrow and target outline, the hovered preview with its readout, and the Q glow. Each test writes
 * the recording model's stored values, paints through renders, and probes pixels at column
 * centres. Most probes compare against neutral(), a second view on an untouched model with the
 * same size and module key, so any difference comes from the band values alone.
 */
#include "bproc_ui/SpectrumView.h"

#include "bproc_ui/RecordingBprocModel.h"
#include "support/DrawnText.h"
#include "support/Renders.h"

#include <gtest/gtest.h>

#include <cmath>

using BandProcUi::SpectrumView;

namespace
{
// The bars drawn over a dark analyzer, probed at column centres against a render of the same
// view with every band neutral.
class SpectrumBands : public ::testing::Test
{
protected:
    SpectrumBands() { resize (1244); }

    // Stopping the timer keeps animation ticks from changing the analyzer between two renders that
    // are compared; at height 320 the value area runs from 18 to 320, centre 169, half 151.
    void resize (int width)
    {
        view.stopTimer();
        view.setSize (width, 320);
    }

    juce::Image render() { return renders::paint (view); }

    // A fresh model keeps every band at the constructor's defaults, giving the image a changed
    // band is measured against.
    juce::Image neutral()
    {
        RecordingBprocModel plain;
        SpectrumView other (&plain);
        other.stopTimer();
        other.setSize (view.getWidth(), view.getHeight());
        other.moduleKey = view.moduleKey;
        return renders::paint (other);
    }

    float centre (int band) const { return view.columnX (band) + view.pitch() / 2.0f; }
    juce::Colour at (const juce::Image& image, int band, float y) const
    {
        return image.getPixelAt ((int) centre (band), (int) y);
    }
    void set (BprocKind kind, int band, float value) { model.stored[(size_t) kind][(size_t) band] = value; }

    // Loose colour tests, green over red by more than 50 or red over green by 30 and above 45, so
    // bars are told from the dark analyzer without fixing exact colours.
    static bool greenish (juce::Colour c) { return c.getGreen() > c.getRed() + 50; }
    static bool reddish (juce::Colour c) { return c.getRed() > c.getGreen() + 30 && c.getRed() > 45; }

    // Columns of a row that differ from the neutral render.
    static int changedColumns (const juce::Image& a, const juce::Image& b, int y)
    {
        int n = 0;
        for (int x = 0; x < a.getWidth(); ++x)
            n += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;
        return n;
    }

    RecordingBprocModel model;
    SpectrumView view{ &model };
};
} // namespace

TEST_F (SpectrumBands, EqBarsScaleWithTheRangeAndSkipSmallValues)
{
    // The value area runs from 18 to 320: the centre line is at 169, half is 151.
    set (BprocKind::Eq, 3, 6.0f);
    // Small enough that the loop below expects no pixel of band 5 to change.
    set (BprocKind::Eq, 5, 0.2f);
    set (BprocKind::Eq, 7, -3.0f);
    auto image = render();
    const auto base = neutral();
    EXPECT_TRUE (greenish (at (image, 3, 20.5f))) << "the cap at the top of the value area";
    EXPECT_TRUE (greenish (at (image, 3, 100.0f)));
    EXPECT_FALSE (greenish (at (image, 3, 16.0f)));
    EXPECT_FALSE (greenish (at (image, 3, 180.0f)));
    // With range 6, -3 dB reaches 151 * 3 / 6 = 75.5 px under the centre, to y 244.5: y 239 is
    // inside the bar, y 249 past its end.
    EXPECT_TRUE (reddish (at (image, 7, 169.0f + 70.0f))) << "-3 dB: half of the lower half";
    EXPECT_EQ (at (image, 7, 169.0f + 80.0f), at (base, 7, 169.0f + 80.0f));
    for (float y = 20.0f; y < 320.0f; y += 3.0f)
        ASSERT_EQ (at (image, 5, y), at (base, 5, y)) << "+0.2 dB draws nothing, y " << y;

    // With range 20, +6 dB is 30 % of 151, about 45 px, so the top sits near y 124: y 129 is
    // inside, y 119 above it.
    view.adjustRangeDb = 20.0f;
    image = render();
    EXPECT_TRUE (greenish (at (image, 3, 169.0f - 40.0f))) << "30 % of the upper half is 45 px";
    EXPECT_FALSE (greenish (at (image, 3, 169.0f - 50.0f)));
}

TEST_F (SpectrumBands, WideTintsTheWholeColumn)
{
    // Every band is set to 1.0 first so only bands 4, 6 and 8 differ from the neutral render.
    view.moduleKey = "WIDE";
    for (int b = 0; b < 21; ++b)
        set (BprocKind::Wide, b, 1.0f);
    set (BprocKind::Wide, 4, 1.5f);
    set (BprocKind::Wide, 6, 0.97f);
    set (BprocKind::Wide, 8, 0.5f);
    const auto image = render();
    const auto base = neutral();
    for (float y : { 30.0f, 169.0f, 300.0f })
    {
        const auto tinted = at (image, 4, y), before = at (base, 4, y);
        // Above 1, blue is expected to move 20 % of the way to 255 at the top, centre and bottom
        // of the column alike.
        EXPECT_NEAR (tinted.getBlue(), before.getBlue() + 0.2f * (255 - before.getBlue()), 2.0f) << y;
        EXPECT_EQ (at (image, 6, y), at (base, 6, y)) << "0.97 draws nothing";
        EXPECT_GT (at (image, 8, y).getRed(), before.getRed() + 30) << "narrower: orange";
    }
}

TEST_F (SpectrumBands, HaasPumpLineRidesOnTheAppliedValue)
{
    view.moduleKey = "HAAS";
    model.pumps.insert (9);
    model.pumpLevel = 0.8f;
    model.applied[{ (int) BprocKind::Haas, 9 }] = -0.5f;
    const auto image = render();
    const float y = 169.0f + 0.8f * 0.5f * 151.0f; // below the centre line
    EXPECT_EQ (at (image, 9, y), juce::Colour (0xffffd060));
    EXPECT_NE (at (image, 9, 169.0f - (y - 169.0f)), juce::Colour (0xffffd060));

    model.pumps.clear();
    EXPECT_NE (at (render(), 9, y), juce::Colour (0xffffd060)) << "pump off";
}

TEST_F (SpectrumBands, CompressorSidechainArrowAndTargetOutline)
{
    view.moduleKey = "COMP";
    // Every band first targets its own frequency, so only bands 10 and 15 point elsewhere.
    for (int b = 0; b < 21; ++b)
        set (BprocKind::SidechainTarget, b, model.getValue ((int) BprocKind::BandFrequency, b));
    set (BprocKind::Comp, 10, -3.0f);
    set (BprocKind::SidechainTarget, 10, model.getValue ((int) BprocKind::BandFrequency, 5) * 1.1f);
    set (BprocKind::Comp, 15, -0.4f); // too little for an arrow
    set (BprocKind::SidechainTarget, 15, model.getValue ((int) BprocKind::BandFrequency, 18));

    const auto image = render();
    // 72 % down the 302 px value area from y 18: 0.72 * 302 + 18 = 235.44, rounded to 235.
    const int arrowY = juce::roundToInt (0.72f * 302.0f + 18.0f);
    auto greenRun = [&] (int x1, int x2, int y)
    {
        int n = 0;
        for (int x = x1; x < x2; ++x)
            n += greenish (image.getPixelAt (x, y)) ? 1 : 0;
        return n;
    };
    EXPECT_GT (greenRun ((int) centre (6), (int) centre (9), arrowY), 40) << "dashed, green for a cut";
    EXPECT_GT (greenRun ((int) centre (5), (int) centre (5) + 8, arrowY), 2) << "the head at band 5";
    EXPECT_EQ (greenRun ((int) centre (16), (int) centre (18), arrowY), 0) << "no arrow below 0.5";

    int outline = 0;
    // The dashed outline may fall on either of the two pixels at the column's left side, so each
    // row takes the greener one.
    for (int y = 20; y < 318; ++y)
        outline += std::max (image.getPixelAt ((int) view.columnX (5), y).getGreen(),
                             image.getPixelAt ((int) view.columnX (5) + 1, y).getGreen())
                           > 30
                       ? 1
                       : 0;
    EXPECT_GT (outline, 50) << "dashed outline of the target column";
}

TEST_F (SpectrumBands, HoveredPreviewShowsTheStoredValueBarAndReadout)
{
    set (BprocKind::Eq, 12, -4.0f);
    // y 169 - 50.3 is a third of the upper half, +2 dB at range 6; getValue then reports this
    // preview while the stored -4 is still drawn beneath it.
    view.trackPointer ({ centre (12), 169.0f - 151.0f * 2.0f / 6.0f }, { 0, 0 });
    ASSERT_NEAR (model.getValue ((int) BprocKind::Eq, 12), 2.0f, 0.01f);

    const auto image = render();
    EXPECT_TRUE (greenish (at (image, 12, 150.0f))) << "the +2 dB preview";
    EXPECT_TRUE (reddish (at (image, 12, 169.0f + 60.0f))) << "the stored -4 dB under it";
    // -4 dB reaches 151 * 4 / 6, about 100.7 px under the centre, so y 229 is in the bar and y 279
    // past it.
    EXPECT_FALSE (reddish (at (image, 12, 169.0f + 110.0f))) << "4 / 6 of the lower half: 100 px";

    auto drawn = drawn_text::paint (view);
    EXPECT_TRUE (drawn->textAtHeight (8.0f).contains ("+2.0dB"));
    EXPECT_TRUE (drawn->textAtHeight (7.0f).contains ("-4.0dB"));
    EXPECT_TRUE (drawn->textAtHeight (7.0f).contains ("Q1.0")) << "line 3 is the Q for EQ";

    // Line 2 sits above line 3 instead of over it.
    int inLine2 = 0;
    for (int y = 320 - 30; y < 320 - 22; ++y)
        for (int x = (int) centre (12) - 20; x < (int) centre (12) + 20; ++x)
            inLine2 += image.getPixelAt (x, y).getBrightness() > 0.25f ? 1 : 0;
    EXPECT_GT (inLine2, 5);
}

TEST_F (SpectrumBands, QGlowWidthFollowsTheQ)
{
    // 21 columns of 50 px plus 120 px outside them, so the expected glow widths are whole pitches:
    // 5, 20 and 1 columns for Q 1.2, 0.3 and 8.
    resize (50 * 21 + 120); // pitch 50
    view.qDragActive = true;
    view.qDragBand = 10;
    const auto base = neutral();
    struct Row
    {
        float q, width;
    };
    for (const auto& row : { Row{ 1.2f, 250.0f }, Row{ 0.3f, 1000.0f }, Row{ 8.0f, 50.0f } })
    {
        set (BprocKind::Q, 10, row.q);
        const int changed = changedColumns (render(), base, 60);
        EXPECT_LE (changed, row.width + 2) << "Q " << row.q;
        // The lower bound leaves 5 % of the width plus 4 px for glow ends so faint that they match
        // the neutral render.
        EXPECT_GE (changed, row.width * 0.95f - 4.0f) << "Q " << row.q << ": the faint ends round to nothing";
    }
    auto drawn = drawn_text::paint (view);
    EXPECT_TRUE (drawn->textAtHeight (13.0f).contains ("Q8.0"));
}

TEST_F (SpectrumBands, TooSmallViewsDrawNoBars)
{
    set (BprocKind::Eq, 3, 6.0f);
    // At 110 px wide not even band 3's +6 dB bar may show green.
    view.setSize (110, 320);
    const auto image = render();
    for (int x = 0; x < 110; ++x)
        ASSERT_FALSE (greenish (image.getPixelAt (x, 100))) << x;
}
