#include "panels/GrMeter.h"

#include "support/DrawnText.h"
#include "support/Renders.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
// Stands in for the meter's cached image, which the framework tells of every repaint the meter
// asks for, also when it is on no screen.
class CountingCachedImage : public juce::CachedComponentImage
{
public:
    explicit CountingCachedImage (int& count)
        : repaints (count)
    {
    }

    void paint (juce::Graphics&) override {}
    bool invalidateAll() override
    {
        ++repaints;
        return true;
    }
    bool invalidate (const juce::Rectangle<int>&) override
    {
        ++repaints;
        return true;
    }
    void releaseResources() override {}

private:
    int& repaints;
};

struct MeterCase
{
    const char* name;
    std::vector<float> fed;
    std::vector<float> shown; // after each update
};

constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
constexpr float infinity = std::numeric_limits<float>::infinity();
} // namespace

TEST (GrMeter, RisesAtOnceAndFallsAQuarterOfTheGapPerUpdate)
{
    const std::vector<MeterCase> cases{
        { "release", { 6.0f, 0.0f, 0.0f, 0.0f }, { 6.0f, 4.5f, 3.375f, 2.53125f } },
        { "rise from a fall", { 6.0f, 0.0f, 8.0f }, { 6.0f, 4.5f, 8.0f } },
        { "a smaller reduction pulls down", { 6.0f, 2.0f, 2.0f }, { 6.0f, 5.0f, 4.25f } },
        // A broken block counts as no reduction; the meter keeps falling and recovers.
        { "not a number", { 6.0f, notANumber, notANumber, 4.0f }, { 6.0f, 4.5f, 3.375f, 4.0f } },
        { "infinite", { 4.0f, infinity, -infinity, 1.0f }, { 4.0f, 3.0f, 2.25f, 1.9375f } },
        { "from the start", { notANumber, 0.5f }, { 0.0f, 0.5f } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        GrMeter meter;
        for (size_t i = 0; i < c.fed.size(); ++i)
        {
            meter.setValue (c.fed[i]);
            EXPECT_FLOAT_EQ (meter.getValue(), c.shown[i]) << "update " << i;
        }
    }
}

TEST (GrMeter, ShowsTheValueWithOneDecimal)
{
    GrMeter meter;
    meter.setBounds (0, 0, 140, 14);
    std::vector<juce::String> texts;
    for (float fed : { 6.0f, 0.0f, 0.0f })
    {
        meter.setValue (fed);
        texts.push_back (drawn_text::paint (meter)->textAtHeight (10.0f));
    }
    // Blanks are never drawn, so "-6.0 dB" reads without its space.
    EXPECT_EQ (texts, (std::vector<juce::String>{ "-6.0dB", "-4.5dB", "-3.4dB" }));
    EXPECT_EQ (meter.getValueText(), "-3.4 dB");

    meter.setCaption ("NY");
    EXPECT_EQ (drawn_text::paint (meter)->textAtHeight (9.0f), "NY");
}

// A repaint only when the value moved more than 0.02 dB since the last one it asked for.
TEST (GrMeter, RepaintsOnlyForChangesAbove2Hundredths)
{
    int repaints = 0;
    GrMeter meter;
    meter.setBounds (0, 0, 140, 14);
    meter.setVisible (true);
    meter.setCachedComponentImage (new CountingCachedImage (repaints));

    struct Step
    {
        float fed;
        bool repaints;
    };
    const std::vector<Step> steps{
        { 0.0f, true },    // the first value: nothing was drawn yet
        { 0.0f, false },   // unchanged
        { 0.015f, false }, // 0.015 from the drawn 0
        { 0.03f, true },   // 0.03 from the drawn 0
        { 0.0f, false },   // falls to 0.0225, 0.0075 from the drawn 0.03
        { 0.0f, false },   // 0.016875
        { 0.0f, false },   // 0.01265625
        { 0.0f, true },    // 0.0094921875, 0.0205 from the drawn 0.03
    };
    for (size_t i = 0; i < steps.size(); ++i)
    {
        const int before = repaints;
        meter.setValue (steps[i].fed);
        EXPECT_EQ (repaints > before, steps[i].repaints) << "step " << i;
    }

    // Falling from 6 dB every update moves far more than 0.02 dB until the value nears 0.
    meter.setValue (6.0f);
    int updates = 0, falls = 0;
    while (meter.getValue() > 0.08f && updates < 100)
    {
        const int before = repaints;
        meter.setValue (0.0f);
        falls += repaints > before ? 1 : 0;
        ++updates;
    }
    EXPECT_EQ (falls, updates);
}

TEST (GrMeter, PaintsCaptionBarTicksAndValue)
{
    GrMeter meter;
    meter.setBounds (0, 0, 140, 14); // caption 26, bar 58, value text 56
    meter.setValue (6.0f);           // half the 12 dB scale: 29 px of bar
    const auto image = renders::paint (meter);

    const auto at = [&image] (int x) { return image.getPixelAt (x, 7); };
    EXPECT_TRUE (renders::isOrange (at (26 + 14))) << "bar";
    EXPECT_TRUE (renders::isOrange (at (26 + 27)));
    EXPECT_FALSE (renders::isOrange (at (26 + 32))) << "past half the bar";
    EXPECT_EQ (at (26 + 40).getAlpha(), 0x66) << "the dark bar background";
    // Ticks at 2, 4, 6, 8 and 10 dB: x = 26 + i × 58 / 12, truncated; the one at 10 dB lies on
    // the background.
    EXPECT_GT (at (74).getBrightness(), at (73).getBrightness() + 0.05f);
    EXPECT_GT (at (74).getAlpha(), at (73).getAlpha());

    const auto caption = renders::drawnBounds (image.getClippedImage ({ 0, 0, 26, 14 }), 0x40);
    EXPECT_FALSE (caption.isEmpty()) << "caption";
    const auto text = renders::drawnBounds (image.getClippedImage ({ 84, 0, 56, 14 }), 0x40);
    EXPECT_FALSE (text.isEmpty());
    EXPECT_GT (text.getX(), 12) << "the value sits at the right";
}
