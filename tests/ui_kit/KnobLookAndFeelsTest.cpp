#include "ui_kit/KnobLookAndFeels.h"
#include "support/Renders.h"
#include "ui_kit/OrvelLookAndFeel.h"

#include <gtest/gtest.h>

namespace
{
constexpr float startAngle = 1.2f * juce::MathConstants<float>::pi;
constexpr float endAngle = 2.8f * juce::MathConstants<float>::pi;

// A knob of the given size drawn at (offset, offset) into a square image (of the knob's size by default).
juce::Image drawKnob (juce::Slider::LookAndFeelMethods& lookAndFeel, int size, float sliderPos, int imageSize = 0,
                      int offset = 0)
{
    juce::Slider slider;
    const int side = imageSize > 0 ? imageSize : size;
    return renders::draw (
        side, side,
        [&] (juce::Graphics& g)
        { lookAndFeel.drawRotarySlider (g, offset, offset, size, size, sliderPos, startAngle, endAngle, slider); });
}

juce::Point<float> polar (juce::Point<float> centre, float angle, float radius)
{
    return { centre.x + radius * std::sin (angle), centre.y - radius * std::cos (angle) };
}

// A 208-px vibe knob: inner area 200 px, R = 100 around (104, 104), arc radius 84.
constexpr int vibeSize = 208;
const juce::Point<float> vibeCentre (104.0f, 104.0f);
} // namespace

TEST (VibeLookAndFeel, ScaleTicksLightOnceTheValueReachesThem)
{
    struct Case
    {
        float sliderPos;
        int tick;
        bool lit;
    };
    const Case cases[] = {
        { 0.0f, 1, false },
        { 1.0f / 6 - 0.0005f, 1, false },
        { 1.0f / 6 - 0.0001f, 1, true },
        { 0.5f, 3, true },
        { 0.5f, 4, false },
        { 1.0f, 6, true },
        { 5.0f / 6 - 0.0005f, 5, false },
    };
    VibeLookAndFeel lookAndFeel;
    for (const auto& c : cases)
    {
        const auto image = drawKnob (lookAndFeel, vibeSize, c.sliderPos);
        const float angle = startAngle + (float) c.tick / 6 * (endAngle - startAngle);
        const auto tick = renders::at (image, polar (vibeCentre, angle, 93.5f));
        EXPECT_EQ (renders::isOrange (tick), c.lit) << "pos " << c.sliderPos << " tick " << c.tick;
        EXPECT_GT (tick.getAlpha(), 0x20) << "pos " << c.sliderPos << " tick " << c.tick; // drawn either way
    }
}

TEST (VibeLookAndFeel, NoValueArcOrEndDotAtTheBottomOfTheRange)
{
    VibeLookAndFeel lookAndFeel;
    // Just past the start on the arc: the end dot (white 0xD9) sits there once the arc shows.
    const auto dotPoint = polar (vibeCentre, startAngle + 0.01f, 84.0f);
    for (const auto& [pos, arc] : { std::pair{ 0.0f, false }, std::pair{ 0.002f, false }, std::pair{ 0.004f, true } })
    {
        const auto image = drawKnob (lookAndFeel, vibeSize, pos);
        EXPECT_EQ (renders::at (image, dotPoint).getAlpha() > 0xB0, arc) << pos;
        // The first tick always has its bright start colour.
        EXPECT_GT (renders::at (image, polar (vibeCentre, startAngle, 94.0f)).getAlpha(), 0xC0) << pos;
    }
    const auto quarter = drawKnob (lookAndFeel, vibeSize, 0.25f);
    EXPECT_TRUE (renders::isOrange (renders::at (quarter, polar (vibeCentre, startAngle + 0.2f, 84.0f))));
}

TEST (VibeLookAndFeel, TheBrushedTextureIsTheSameAtEveryPaintAndInEveryKnob)
{
    VibeLookAndFeel first, second;
    const auto once = drawKnob (first, vibeSize, 0.4f);
    EXPECT_TRUE (renders::identical (once, drawKnob (first, vibeSize, 0.4f)));
    EXPECT_TRUE (renders::identical (once, drawKnob (second, vibeSize, 0.4f)));
}

TEST (KnobLookAndFeels, KnobsSmallerThanTheirInsetDrawAsOnePoint)
{
    // Below its inset a knob's inner area is empty, never negative: every such size draws the same,
    // a knob of radius 0 at the inset's corner.
    VibeLookAndFeel vibe;
    AeqKnobLookAndFeel aeq;
    OrvelLookAndFeel orvel;
    struct Case
    {
        const char* label;
        juce::Slider::LookAndFeelMethods* lookAndFeel;
        int inset;
    };
    for (const auto& c : { Case{ "vibe", &vibe, 4 }, Case{ "analog eq", &aeq, 2 }, Case{ "small", &orvel, 2 } })
    {
        const auto atZero = drawKnob (*c.lookAndFeel, 0, 0.5f, 24, 6);
        for (int size = 1; size <= 2 * c.inset; ++size)
            EXPECT_TRUE (renders::identical (drawKnob (*c.lookAndFeel, size, 0.5f, 24, 6), atZero))
                << c.label << " at " << size;
        EXPECT_FALSE (renders::identical (drawKnob (*c.lookAndFeel, 2 * c.inset + 6, 0.5f, 24, 6), atZero)) << c.label;
    }
}

TEST (AeqKnobLookAndFeel, CentreValuePointsAtTheLongCentreTick)
{
    AeqKnobLookAndFeel lookAndFeel;
    // 104 px: inner area 100, R = 50 around (52, 52), body radius 39.
    const juce::Point<float> centre (52.0f, 52.0f);
    const float middle = (startAngle + endAngle) / 2;
    const auto image = drawKnob (lookAndFeel, 104, 0.5f);
    EXPECT_GT (renders::at (image, polar (centre, middle, 25.0f)).getBrightness(), 0.8f); // the pointer
    EXPECT_GT (renders::at (image, polar (centre, middle, 48.5f)).getAlpha(), 0x80);      // the centre tick's tip
    EXPECT_LT (renders::at (image, polar (centre, middle + 0.15f, 25.0f)).getBrightness(), 0.5f);
    // The other ticks stop at 0.94 R.
    const float firstTick = startAngle + (endAngle - startAngle) / 12;
    EXPECT_GT (renders::at (image, polar (centre, firstTick, 44.0f)).getAlpha(), 0x10);
    EXPECT_LT (renders::at (image, polar (centre, firstTick, 49.0f)).getAlpha(), 0x10);
    // No value arc: the same knob at another value differs only around the pointer.
    const auto low = drawKnob (lookAndFeel, 104, 0.0f);
    EXPECT_EQ (renders::at (low, polar (centre, startAngle + 1.0f, 46.0f)).getAlpha(),
               renders::at (image, polar (centre, startAngle + 1.0f, 46.0f)).getAlpha());
}
