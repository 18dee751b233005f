/*
 * Checks SpectrumView's analyzer: how each timer tick turns the model's scope buffer into band
 * levels and peaks, and how segmented bars, labels and overlays are painted. A tick counts as
 * fresh audio when the scope position moved and the block is not silent. Each band's target is
 * then (dB + 74) / 58, clamped to 0..1 and weighted below 300 Hz unless the flat view is on;
 * levels rise 0.6 of the way toward it and fall 0.08 of the way. Without fresh audio the idle
 * ticks animate, or decay once audio has been seen. AnalyzerRig fills band frequencies from
 * bandGridFrequencies, and tests call timerCallback by hand.
 */
#include "bproc_ui/SpectrumView.h"

#include "dsp/BandGrid.h"
#include "support/AllocationProbe.h"
#include "support/InMemoryBprocModel.h"
#include "support/Renders.h"

#include <gtest/gtest.h>

#include <cmath>

using BandProcUi::SpectrumView;

namespace
{
// The analyzer on a model whose scope the test fills; the view's own timer never runs, the tests
// tick it by hand.
struct AnalyzerRig
{
    AnalyzerRig()
    {
        for (int b = 0; b < 21; ++b)
            model.stored[(size_t) BprocKind::BandFrequency][(size_t) b] = bandGridFrequencies()[(size_t) b];
        view.stopTimer();
        view.setSize (1244, 320);
    }

    // A single click in the middle of the window: a flat spectrum at amplitude / 2048 of full scale.
    void playImpulse (float amplitude)
    {
        model.scope.assign (SpectrumView::fftSize, 0.0f);
        model.scope[SpectrumView::fftSize / 2] = amplitude;
        // Only a moved scope position lets the tick treat the block as new.
        ++model.scopePosition;
        view.timerCallback();
    }

    void tick (int times = 1)
    {
        for (int i = 0; i < times; ++i)
            view.timerCallback();
    }

    // The impulse whose first smoothed step lands at this level in dB.
    static float impulseForDb (float db) { return std::pow (10.0f, db / 20.0f) * 2048.0f / 0.2f; }

    InMemoryBprocModel model;
    SpectrumView view{ &model };
};

class SpectrumAnalyzer
    : public ::testing::Test
    , public AnalyzerRig
{
};

float weightOf (float f) { return f < 300.0f ? 0.72f + 0.28f * std::log10 (f / 20.0f) / std::log10 (15.0f) : 1.0f; }
} // namespace

TEST_F (SpectrumAnalyzer, IdleAnimationStartsOnTheSeventhTickAndStaysInItsBand)
{
    // Six idle ticks leave the display untouched; the seventh starts the animation.
    tick (6);
    EXPECT_EQ (view.animTick, 0);
    for (float level : view.levels)
        EXPECT_EQ (level, 0.0f);
    tick();
    EXPECT_EQ (view.animTick, 1);
    EXPECT_GT (view.levels[10], 0.0f);

    float lowest = 1.0f, highest = 0.0f;
    // Levels rising from zero fill the first 100 ticks, which are skipped; after that every band
    // must stay within 0.48 plus or minus 0.29.
    for (int t = 0; t < 600; ++t)
    {
        tick();
        if (t < 100)
            continue; // rising from zero
        for (float level : view.levels)
        {
            lowest = std::min (lowest, level);
            highest = std::max (highest, level);
        }
    }
    EXPECT_GE (lowest, 0.48f - 0.29f);
    EXPECT_LE (highest, 0.48f + 0.29f);
    EXPECT_FALSE (view.audioSeen);
    EXPECT_LT (highest - lowest, 0.58f);
    EXPECT_GT (highest - lowest, 0.2f) << "it moves";
}

TEST_F (SpectrumAnalyzer, IdlePeaksHoldTwentyTicksBeforeAudioAndFortyEightWithIt)
{
    view.peaks.fill (0.95f);
    // With a hold of 20, twenty idle frames keep 0.95 and the next drops it by 0.003.
    view.peakHold.fill (20);
    for (int i = 0; i < 20; ++i)
        view.animateIdle();
    EXPECT_FLOAT_EQ (view.peaks[3], 0.95f);
    view.animateIdle();
    EXPECT_NEAR (view.peaks[3], 0.947f, 1e-5f);

    view.peaks.fill (0.0f);
    playImpulse (2048.0f);
    EXPECT_EQ (view.peakHold[10], 48);
    EXPECT_FLOAT_EQ (view.peaks[10], view.levels[10]);
}

TEST_F (SpectrumAnalyzer, FreshAudioRisesByPointSixWeightedAndFallsByPointZeroEight)
{
    // Flat 0 dB: every band's target is 1 times its weight.
    playImpulse (2048.0f);
    EXPECT_TRUE (view.audioSeen);
    struct Row
    {
        int band;
        float weight;
    };
    for (const auto& row : { Row{ 0, 0.72f }, Row{ 7, 0.983f }, Row{ 8, 1.0f }, Row{ 20, 1.0f } })
    {
        EXPECT_NEAR (view.levels[(size_t) row.band], 0.6f * row.weight, 0.002f) << "band " << row.band;
        EXPECT_NEAR (weightOf (bandGridFrequencies()[(size_t) row.band]), row.weight, 0.001f);
    }

    // From a full bar, a band reading -45 dB (target 0.5) falls by 0.08 of the way.
    AnalyzerRig fresh;
    fresh.view.levels.fill (1.0f);
    // impulseForDb (-45) is 10^(-45 / 20) * 2048 / 0.2; by the tests' numbers 2048 reads about -14
    // dB, so this reads -45, target 0.5, giving 1 - 0.08 * 0.5 = 0.96.
    fresh.playImpulse (impulseForDb (-45.0f));
    EXPECT_NEAR (fresh.view.levels[12], 1.0f - 0.08f * 0.5f, 0.003f);
    EXPECT_NEAR (fresh.view.levels[20], 1.0f - 0.08f * 0.5f, 0.003f);
}

TEST_F (SpectrumAnalyzer, LevelMapsMinusSeventyFourToSixteenDecibels)
{
    struct Row
    {
        float db, target;
    };
    // -80 and -74 give 0, -45 gives 29 / 58 = 0.5, and -14 lies above -16 so it clamps to 1.
    for (const auto& row : { Row{ -80.0f, 0.0f }, Row{ -74.0f, 0.0f }, Row{ -45.0f, 0.5f }, Row{ -14.0f, 1.0f } })
    {
        AnalyzerRig fresh;
        fresh.playImpulse (impulseForDb (row.db));
        EXPECT_NEAR (fresh.view.levels[15], 0.6f * row.target, 0.004f) << row.db << " dB";
    }
}

TEST_F (SpectrumAnalyzer, FlatViewTiltsByFourAndAHalfDecibelsPerOctaveWithoutWeights)
{
    // 44.85 dB from band 0 to band 20 over about ten octaves gives 4.5 dB per octave.
    EXPECT_NEAR (view.flatOffsets[20], 19.45f, 0.01f);
    EXPECT_NEAR (view.flatOffsets[0], -25.4f, 0.01f);

    view.flatView = true;
    playImpulse (impulseForDb (-45.0f));
    // The band's offset is added before mapping: (19.45 - 45 + 74) / 58 is about 0.835, times the
    // 0.6 first step.
    EXPECT_NEAR (view.levels[20], 0.6f * (19.45f - 45.0f + 74.0f) / 58.0f, 0.004f);
    EXPECT_NEAR (view.levels[0], 0.6f * (-25.4f - 45.0f + 74.0f) / 58.0f, 0.004f) << "no 0.72 weight";
}

TEST_F (SpectrumAnalyzer, TopBandReachesBinsUpTo20kHz)
{
    // Bins are wider at 48 kHz, so fewer of them reach 20 kHz.
    EXPECT_EQ (view.bandBins (20, 44100.0).second, 929);
    EXPECT_EQ (view.bandBins (20, 48000.0).second, 854);
    EXPECT_EQ (view.bandBins (0, 44100.0).first, 0);
    const auto band10 = view.bandBins (10, 48000.0);
    EXPECT_LT (band10.first, band10.second);
}

TEST_F (SpectrumAnalyzer, SilentBlocksAreNotFresh)
{
    // Samples of 1e-7 count as silence even at a new position; the view keeps its old position and
    // counts one idle tick.
    model.scope.assign (SpectrumView::fftSize, 1.0e-7f);
    model.scopePosition = 512;
    tick();
    EXPECT_FALSE (view.audioSeen);
    EXPECT_EQ (view.lastScopePosition, 0);
    EXPECT_EQ (view.idleTicks, 1);

    // The same samples at an unchanged position are not fresh either.
    playImpulse (2048.0f);
    tick();
    EXPECT_EQ (view.idleTicks, 1);
}

TEST_F (SpectrumAnalyzer, AfterAudioTheIdleDisplayDecays)
{
    playImpulse (2048.0f);
    const float level = view.levels[12];
    view.peaks[12] = 0.8f;
    view.peakHold[12] = 0;
    // After audio, the seventh idle tick multiplies the level by 0.92 and moves the peak 5 %
    // toward 0.05.
    tick (6);
    EXPECT_FLOAT_EQ (view.levels[12], level);
    tick();
    EXPECT_FLOAT_EQ (view.levels[12], level * 0.92f);
    EXPECT_NEAR (view.peaks[12], 0.8f + (0.05f - 0.8f) * 0.05f, 1e-6f);
    // 0.92^301 takes the level below 0.001 while the peak settles at 0.05.
    tick (300);
    EXPECT_NEAR (view.peaks[12], 0.05f, 0.001f);
    EXPECT_LT (view.levels[12], 0.001f);
}

TEST_F (SpectrumAnalyzer, NonFiniteSamplesCountAsSilence)
{
    model.scope.assign (SpectrumView::fftSize, 0.0f);
    model.scope[SpectrumView::fftSize / 2] = 2048.0f;
    // One NaN and one infinite sample in the block must not spread to any level.
    model.scope[100] = std::nanf ("");
    model.scope[200] = INFINITY;
    ++model.scopePosition;
    tick();
    for (float level : view.levels)
        ASSERT_TRUE (std::isfinite (level));
    EXPECT_NEAR (view.levels[12], 0.6f, 0.01f) << "the rest of the block still counts";

    // Nothing sticks: a later block moves the bars as usual.
    view.levels.fill (0.0f);
    playImpulse (2048.0f);
    EXPECT_GT (view.levels[12], 0.5f);

    // A block of nothing but NaN is silent.
    AnalyzerRig fresh;
    fresh.model.scope.assign (SpectrumView::fftSize, std::nanf (""));
    ++fresh.model.scopePosition;
    fresh.tick();
    EXPECT_FALSE (fresh.view.audioSeen);
}

TEST_F (SpectrumAnalyzer, ATickAllocatesNothing)
{
    if (!allocationprobe::available())
        GTEST_SKIP() << "a sanitizer's allocator is not counted";
    // The first transform runs before counting, so the counted fresh tick and eight idle ticks
    // must allocate nothing.
    playImpulse (2048.0f); // the first transform may plan
    model.scope[1000] = 0.5f;
    ++model.scopePosition;
    allocationprobe::ScopedCount count;
    view.timerCallback();
    tick (8); // idle ticks too
    EXPECT_EQ (count.count(), 0);
}

namespace
{
class SpectrumFrame : public SpectrumAnalyzer
{
protected:
    juce::Image render() { return renders::paint (view); }
    int labelCentreX (int band) const { return juce::roundToInt (view.columnX (band) + (view.pitch() - 1.0f) / 2.0f); }

    // Pixels of an area nearer to ink than to the view's background.
    static int pixelsOf (const juce::Image& image, juce::Rectangle<int> area, juce::Colour ink)
    {
        const juce::Colour background (0xff060608);
        auto distance = [] (juce::Colour a, juce::Colour b)
        {
            return std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen())
                   + std::abs (a.getBlue() - b.getBlue());
        };
        int n = 0;
        area = area.getIntersection (image.getBounds());
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                n += distance (image.getPixelAt (x, y), ink) * 2 < distance (background, ink) ? 1 : 0;
        return n;
    }
};
} // namespace

TEST_F (SpectrumFrame, SegmentsLabelsAndMovedBands)
{
    view.levels.fill (0.5f);
    view.peaks.fill (0.75f);
    // Band 4 is 3 Hz off the grid, so its label should take the moved colour while band 3 keeps
    // the grid colour.
    model.stored[(size_t) BprocKind::BandFrequency][4] += 3.0f;
    const auto image = render();
    const auto& red = BandProcUi::analyzerColourScheme (0);

    // Band 2: 18 lit segments, the peak at 27 held down to the 26 that fit, unlit between; 11 px apart from the bottom.
    const int x = labelCentreX (2);
    EXPECT_EQ (image.getPixelAt (x, 320 - 11 + 4), juce::Colour (red.c0)) << "segment 0";
    EXPECT_EQ (image.getPixelAt (x, 320 - 11 * 17 + 4), juce::Colour (red.c0)) << "segment 16, below 0.45";
    EXPECT_EQ (image.getPixelAt (x, 320 - 11 * 18 + 4), juce::Colour (red.c1)) << "segment 17";
    EXPECT_EQ (image.getPixelAt (x, 320 - 11 * 27 + 4), juce::Colour (red.peak)) << "peak: 26 segments fit";
    EXPECT_EQ (image.getPixelAt (x, 320 - 11 * 20 + 4), juce::Colour (red.unlit)) << "segment 19";
    EXPECT_EQ (image.getPixelAt (x, 320 - 11 + 10), juce::Colour (0xff060608)) << "2 px gap";

    EXPECT_GT (pixelsOf (image, { labelCentreX (4) - 12, 3, 24, 12 }, juce::Colour (0xffffaa00)), 5) << "moved";
    EXPECT_EQ (pixelsOf (image, { labelCentreX (3) - 12, 3, 24, 12 }, juce::Colour (0xffffaa00)), 0);
    EXPECT_GT (pixelsOf (image, { labelCentreX (3) - 12, 3, 24, 12 }, juce::Colour (0xff00cc88)), 5) << "on the grid";

    view.analyzerColour = 1;
    EXPECT_EQ (render().getPixelAt (x, 320 - 11 + 4), juce::Colour (BandProcUi::analyzerColourScheme (1).c0));
}

TEST_F (SpectrumFrame, FlatLabelAndColourOverlay)
{
    view.flatView = true;
    // A nonzero countdown shows the scheme's name in the middle; at 0 nothing bright is left
    // there.
    view.overlayTicks = 55;
    view.analyzerColour = 4;
    const auto image = render();
    EXPECT_GT (pixelsOf (image, { 1244 - 206, 20, 200, 13 }, juce::Colour (0xff00d2ff)), 20) << "FLAT label";
    EXPECT_GT (renders::brightPixels (image.getClippedImage ({ 1244 / 2 - 40, 320 / 2 - 10, 80, 20 })), 15) << "AMBER";
    EXPECT_EQ (juce::String (BandProcUi::analyzerColourScheme (4).name), "AMBER");

    // The overlay fades out with its countdown.
    view.overlayTicks = 0;
    EXPECT_EQ (renders::brightPixels (render().getClippedImage ({ 1244 / 2 - 40, 320 / 2 - 10, 80, 20 })), 0);
}

TEST_F (SpectrumFrame, ShortViewsDrawFewOrNoSegments)
{
    view.levels.fill (0.0f);
    view.peaks.fill (0.0f);
    const auto& red = BandProcUi::analyzerColourScheme (0);
    // At 19 px the value area is one row from 18, too short for a segment, so y 17 stays
    // background.
    view.setSize (1244, 19);
    auto image = render();
    for (int x = 0; x < 1244; x += 7)
        EXPECT_EQ (image.getPixelAt (x, 17), juce::Colour (0xff060608)) << x;

    // At 24 px one segment row is drawn, clipped at the value area's top: y 19 is unlit, y 16
    // background.
    view.setSize (1244, 24);
    image = render();
    const int x = labelCentreX (5);
    EXPECT_EQ (image.getPixelAt (x, 19), juce::Colour (red.unlit)) << "one row, clipped at the value area";
    EXPECT_EQ (image.getPixelAt (x, 16), juce::Colour (0xff060608));
}
