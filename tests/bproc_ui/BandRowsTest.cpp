/*
 * Tests the HAAS band row and the solo row by calling their mouse, timer and paint handlers
 * directly. Both run on an in-memory model subclass that stores pump switches, release times, pump
 * levels and a solo mask, and counts release writes. The HAAS fixture computes hit points from the
 * row's column layout. Each column starts at 18 + (pitch + 6) × band and has a key at the top,
 * with a pump button on the left and a release dial on the right below it. The solo fixture gives
 * band b a frequency of 100 × (b + 1) Hz.
 */
#include "bproc_ui/HaasBandRow.h"
#include "bproc_ui/SoloRow.h"

#include "support/DrawnText.h"
#include "support/EditorFixture.h"
#include "support/InMemoryBprocModel.h"
#include "support/Renders.h"

#include <gtest/gtest.h>

#include <cmath>

using BandProcUi::HaasBandRow;
using BandProcUi::HaasRowPart;
using BandProcUi::SoloRow;
using testing_support::mouseEventAt;

namespace
{
// The in-memory model with pumps, releases and a solo mask of its own.
class PumpModel : public InMemoryBprocModel
{
public:
    // Every release starts at 150 ms, the value a double-click on the dial restores. The solo mask
    // is routed through lambdas to the local field so tests can read it directly.
    PumpModel()
    {
        releases.fill (150.0f);
        soloMaskGetter = [this] { return soloMask; };
        soloMaskSetter = [this] (unsigned mask) { soloMask = mask; };
    }

    bool getHaasPump (int band) override { return pumps[(size_t) band]; }
    void setHaasPump (int band, bool on) override { pumps[(size_t) band] = on; }
    float getHaasPumpRelease (int band) override { return releases[(size_t) band]; }
    // Counting writes lets a test prove that a drag which rounds to the current value stores
    // nothing.
    void setHaasPumpRelease (int band, float ms) override
    {
        releases[(size_t) band] = ms;
        ++releaseWrites;
    }
    // The row's timer reads this level; tests set it by hand.
    float getHaasPumpLevel (int band) override { return levels[(size_t) band]; }

    std::array<bool, numBands> pumps{};
    std::array<float, numBands> releases{};
    std::array<float, numBands> levels{};
    unsigned soloMask = 0;
    int releaseWrites = 0;
};

// A drag event: pressed at down, now at position.
juce::MouseEvent dragEvent (juce::Component& c, juce::Point<float> down, juce::Point<float> position,
                            juce::ModifierKeys mods)
{
    // The event carries both the press point and the current point, with one click and the dragged
    // flag set, so the row can measure drag distance from down to position.
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &c, &c, now, down, now, 1, true);
}

class HaasRow : public ::testing::Test
{
protected:
    // The column pitch, and so every hit point below, depends on this size.
    HaasRow() { row.setSize (1280, 54); }

    float columnX (int band) const { return 18.0f + (row.pitch() + 6.0f) * (float) band; }
    juce::Point<float> key (int band) const { return { columnX (band) + 10.0f, 12.0f }; }
    juce::Point<float> pump (int band) const { return { columnX (band) + 10.0f, 36.0f }; }
    // The dial sits 12.5 px inside the column's right edge, on the same line as the pump button.
    juce::Point<float> dial (int band) const { return { columnX (band) + row.pitch() - 12.5f, 36.5f }; }

    // Down and up at the same point, with no drag between them.
    void click (juce::Point<float> at, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
    {
        row.mouseDown (mouseEventAt (row, at, mods));
        row.mouseUp (mouseEventAt (row, at, mods));
    }

    // Presses the dial of band and drags it by dy px (negative: up); returns the release reached.
    float dragDial (int band, float dy, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
    {
        const auto down = dial (band);
        row.mouseDown (mouseEventAt (row, down, mods));
        row.mouseDrag (dragEvent (row, down, down.translated (0.0f, dy), mods));
        // The release is also sent as a drag event so the row sees the same travel when it
        // finishes the gesture.
        row.mouseUp (dragEvent (row, down, down.translated (0.0f, dy), mods));
        return model.releases[(size_t) band];
    }

    PumpModel model;
    HaasBandRow row{ &model };
    int changes = 0;
};
} // namespace

// A plain click selects only that band, and plain-clicking the only active band clears the
// selection. Ctrl or Shift toggles a band in the set. Each click fires the change callback exactly
// once.
TEST_F (HaasRow, KeyClicksSelectAddAndClearActiveBands)
{
    row.onActiveBandsChanged = [this] { ++changes; };
    const auto ctrl = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier);
    const auto shift = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier);

    struct Step
    {
        int band;
        juce::ModifierKeys mods;
        std::uint32_t mask;
    };
    const Step steps[] = {
        { 4, juce::ModifierKeys::leftButtonModifier, 1u << 4 },
        { 7, ctrl, (1u << 4) | (1u << 7) },
        { 7, juce::ModifierKeys::leftButtonModifier, 1u << 7 },
        { 7, juce::ModifierKeys::leftButtonModifier, 0u },
        { 20, shift, 1u << 20 },
        { 20, shift, 0u },
    };
    int n = 0;
    for (const auto& step : steps)
    {
        click (key (step.band), step.mods);
        EXPECT_EQ (model.activeBandMask, step.mask) << "step " << n;
        EXPECT_EQ (changes, ++n);
    }

    // Between the columns there is nothing to hit.
    click ({ columnX (3) - 3.0f, 12.0f });
    EXPECT_EQ (changes, n);
}

// The dial position is log(ms / 10) / log(200), so 10 ms is 0 and 2000 ms is 1. 150 px covers the
// whole range, so 150 px from 150 ms clamps at either end. With Shift, 150 px is a quarter of the
// range: 0.511 + 0.25 gives 10 × 200^0.761, about 564 ms, rounded to whole milliseconds.
TEST_F (HaasRow, DialDragsInWholeMillisecondsOverAHundredAndFiftyPixels)
{
    EXPECT_FLOAT_EQ (dragDial (2, -150.0f), 2000.0f);
    model.releases[2] = 150.0f;
    EXPECT_FLOAT_EQ (dragDial (2, 150.0f), 10.0f);

    model.releases[2] = 150.0f;
    const float start = std::log (15.0f) / std::log (200.0f);
    const auto shift = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier);
    const float fine = dragDial (2, -150.0f, shift);
    EXPECT_FLOAT_EQ (fine, std::round (10.0f * std::pow (200.0f, start + 0.25f)));
    EXPECT_NEAR (row.releaseToPosition (fine) - start, 0.25f, 0.002f);
    EXPECT_EQ (fine, std::round (fine)) << "whole ms";

    // A drag that rounds to the value already set writes nothing.
    const int writes = model.releaseWrites;
    // 0.3 px moves the position by about 0.002, which rounds back to 150 ms, so nothing is
    // written. The drag state is back to -1 after the release.
    dragDial (2, 0.3f);
    EXPECT_EQ (model.releaseWrites, writes);
    EXPECT_EQ (row.dragBand, -1);

    // Double-click resets; a release under the minimum sits at the start of the dial.
    row.mouseDoubleClick (mouseEventAt (row, dial (2), juce::ModifierKeys::leftButtonModifier, 2));
    EXPECT_FLOAT_EQ (model.releases[2], 150.0f);
    // Releases outside 10 to 2000 ms clamp to the ends of the dial.
    EXPECT_EQ (row.releaseToPosition (5.0f), 0.0f);
    EXPECT_EQ (row.releaseToPosition (2000.0f), 1.0f);
}

// A pump click flips only that band's pump and leaves the key selection alone. The timer copies a
// band's level only while its pump is on, and a lit pump paints brighter. The timer runs only
// while the row is visible.
TEST_F (HaasRow, PumpButtonTogglesAndTheTimerFollowsOnlyPumpsThatAreOn)
{
    click (pump (6));
    EXPECT_TRUE (model.pumps[6]);
    click (pump (6));
    EXPECT_FALSE (model.pumps[6]);
    EXPECT_EQ (model.activeBandMask, 0u) << "a pump click is not a key click";

    model.levels[6] = 0.9f;
    row.timerCallback();
    EXPECT_EQ (row.pumpLevels[6], 0.0f) << "pump off";
    const auto dim = renders::paint (row);
    model.pumps[6] = true;
    row.timerCallback();
    EXPECT_FLOAT_EQ (row.pumpLevels[6], 0.9f);
    const auto lit = renders::paint (row);
    // A point inside band 6's pump button.
    const juce::Point<int> inButton ((int) columnX (6) + 6, 32);
    EXPECT_GT (lit.getPixelAt (inButton.x, inButton.y).getBrightness(),
               dim.getPixelAt (inButton.x, inButton.y).getBrightness() + 0.2f);

    // Small moves do not repaint or store.
    model.levels[6] = 0.91f;
    // A change of 0.01 is too small to be stored, so the old 0.9 remains.
    row.timerCallback();
    EXPECT_FLOAT_EQ (row.pumpLevels[6], 0.9f);

    EXPECT_FALSE (row.isTimerRunning());
    row.setVisible (true);
    EXPECT_TRUE (row.isTimerRunning());
    row.setVisible (false);
    EXPECT_FALSE (row.isTimerRunning());
}

// Tooltips number bands from 1, so band index 2 shows as "Band 3". The gap between columns has no
// tooltip. Hovering the dial shows an up/down cursor, and leaving the row clears the tooltip.
TEST_F (HaasRow, TooltipsNameTheBandAndPart)
{
    struct Row
    {
        juce::Point<float> at;
        juce::String tip;
    };
    const Row rows[] = {
        { key (2), "Band 3: click = the L / R sliders set only this band (click again = all bands), Ctrl/Shift+click "
                   "= add or remove it" },
        { pump (2), "Band 3: PUMP - every kick lifts this band's HAAS to its set amount, then it falls back to zero "
                    "with R (release)" },
        { dial (2), "Band 3: PUMP release - drag up / down (Shift = fine), double-click = 150 ms" },
        { { columnX (2) - 3.0f, 30.0f }, "" },
    };
    for (const auto& r : rows)
    {
        row.mouseMove (mouseEventAt (row, r.at, {}));
        EXPECT_EQ (row.getTooltip(), r.tip);
    }
    row.mouseMove (mouseEventAt (row, dial (2), {}));
    EXPECT_EQ (row.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::UpDownResizeCursor));
    row.mouseExit (mouseEventAt (row, { -5.0f, -5.0f }, {}));
    EXPECT_EQ (row.getTooltip(), "");
}

// The 7 px key text shows an active band's delay in milliseconds (0.0045 s reads "4.5"). While
// that band's dial is hovered it shows the release instead. The active key is painted with more
// blue than an idle one.
TEST_F (HaasRow, KeysShowTheBandDelaysOrTheReleaseWhileTheDialIsHovered)
{
    model.delayL[3] = 0.010f;
    model.delayR[3] = 0.0045f;
    model.activeBandMask = 1u << 3;
    auto drawn = drawn_text::paint (row);
    EXPECT_TRUE (drawn->textAtHeight (7.0f).contains ("4.5"));
    row.mouseMove (mouseEventAt (row, dial (3), {}));
    drawn = drawn_text::paint (row);
    EXPECT_TRUE (drawn->textAtHeight (7.0f).contains ("R150ms"));

    // The active key is violet.
    const auto image = renders::paint (row);
    const auto keyPixel = image.getPixelAt ((int) columnX (3) + 4, 13);
    const auto idlePixel = image.getPixelAt ((int) columnX (5) + 4, 13);
    EXPECT_GT (keyPixel.getBlue(), idlePixel.getBlue() + 20);
}

namespace
{
class SoloRowTest : public ::testing::Test
{
protected:
    SoloRowTest()
    {
        row.setSize (1280, 30);
        for (int b = 0; b < 21; ++b)
            model.stored[(size_t) BprocKind::BandFrequency][(size_t) b] = 100.0f * (float) (b + 1);
    }

    // Only a mouse-up is sent, 3 px right and 2 px down of the dot's centre, which still counts as
    // on the dot.
    void clickDot (int band)
    {
        const auto at = row.dotCentre (band).translated (3.0f, 2.0f);
        row.mouseUp (mouseEventAt (row, at, juce::ModifierKeys::leftButtonModifier));
    }

    PumpModel model;
    SoloRow row{ &model };
};
} // namespace

// A disabled row ignores clicks. Dots toggle their own bit, so 5, 12, 5 leaves only band 12. 9 px
// off a centre misses the dot. A soloed dot's centre is exactly teal; disabled, it is faded but
// still above 0x30 in green.
TEST_F (SoloRowTest, DotsToggleTheirBandOnlyWhenEnabled)
{
    row.setEnabled (false);
    clickDot (5);
    EXPECT_EQ (model.soloMask, 0u);

    row.setEnabled (true);
    clickDot (5);
    EXPECT_EQ (model.soloMask, 1u << 5);
    clickDot (12);
    clickDot (5);
    EXPECT_EQ (model.soloMask, 1u << 12);

    // Off the dots nothing happens.
    row.mouseUp (
        mouseEventAt (row, row.dotCentre (12).translated (9.0f, 0.0f), juce::ModifierKeys::leftButtonModifier));
    EXPECT_EQ (model.soloMask, 1u << 12);

    // A soloed dot glows teal; disabled, the dots are faded.
    auto image = renders::paint (row);
    const auto centre = row.dotCentre (12).toInt();
    EXPECT_EQ (image.getPixelAt (centre.x, centre.y), juce::Colour (0xff1abc9c));
    row.setEnabled (false);
    image = renders::paint (row);
    EXPECT_NE (image.getPixelAt (centre.x, centre.y), juce::Colour (0xff1abc9c));
    EXPECT_GT (image.getPixelAt (centre.x, centre.y).getGreen(), 0x30);
}

// Band frequencies are formatted with rounding: 8100 as "8.1k", 13904 as "14k", 527 as "527 Hz". A
// disabled row sets no hovered band.
TEST_F (SoloRowTest, TooltipNamesTheBandFrequency)
{
    row.setEnabled (true);
    struct Row
    {
        float frequency;
        const char* text;
    };
    for (const auto& r : { Row{ 8100.0f, "8.1k" }, Row{ 13904.0f, "14k" }, Row{ 527.0f, "527 Hz" } })
    {
        model.stored[(size_t) BprocKind::BandFrequency][9] = r.frequency;
        row.mouseMove (mouseEventAt (row, row.dotCentre (9), {}));
        EXPECT_EQ (row.getTooltip(), r.text);
    }
    row.mouseExit (mouseEventAt (row, { -1.0f, -1.0f }, {}));
    EXPECT_EQ (row.getTooltip(), "");

    // Disabled rows hover nothing.
    row.setEnabled (false);
    row.mouseMove (mouseEventAt (row, row.dotCentre (9), {}));
    EXPECT_EQ (row.hoveredBand, -1);
}
