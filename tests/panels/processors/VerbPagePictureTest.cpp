#include "panels/processors/GraphFixture.h"
#include "panels/processors/VerbReflections.h"

// The VERB page's picture read back as pixels: each of the 24 early reflections is a white line
// from the centre line to its amplitude, at its time scaled by SIZE, and the green decay envelope
// starts where the tail does and falls to the centre line over DECAY.

namespace
{
// The reflections when on (white 0.8); the dimmed lines, the labels and the grid are darker.
bool isLineWhite (juce::Colour c)
{
    return c.getAlpha() > 0xA0 && c.getRed() > 0xB0 && c.getGreen() > 0xB0 && c.getBlue() > 0xB0;
}

bool isEnvelopeGreen (juce::Colour c)
{
    return c.getAlpha() > 0x40 && (int) c.getGreen() - (int) c.getRed() > 60
           && (int) c.getGreen() - (int) c.getBlue() > 40;
}

// Rows top..bottom (both included) of one column that pass the test.
template <typename Test>
int inColumn (const juce::Image& image, int x, int top, int bottom, Test test)
{
    int count = 0;
    for (int y = juce::jmax (top, 0); y <= juce::jmin (bottom, image.getHeight() - 1); ++y)
        count += test (image.getPixelAt (x, y)) ? 1 : 0;
    return count;
}
} // namespace

TEST_F (GraphFixture, VerbPictureDrawsTheReflectionsAndTheEnvelopeWhereSizeAndDecayPutThem)
{
    struct Case
    {
        float size, decay;
    };
    show (ResonancePanel::VERB);
    const float w = (float) graph().getWidth(), h = (float) graph().getHeight();
    const float cy = h / 2.0f, reach = cy - 16.0f;
    const int centre = (int) cy, bottom = (int) h - 1;

    for (const auto& c : { Case{ 100.0f, 0.4f }, Case{ 200.0f, 1.5f }, Case{ 50.0f, 0.1f } })
    {
        setPlain ("gvEnabled", 1.0f);
        setPlain ("gvSize", c.size);
        setPlain ("gvDecay", c.decay);
        const auto image = picture();
        const float s = c.size * 0.01f;
        const auto column = [&] (float timeMs) { return (int) (s * timeMs / 400.0f * w); };
        const auto where = [&] (const char* what, int i)
        { return juce::String (what) + " " + juce::String (i) + ", size " + juce::String (c.size); };

        // Each line fills its column from the centre line to its tip and stops there (the envelope,
        // drawn over it, may hide a few of its pixels).
        for (int i = 0; i < VerbReflections::perChannel; ++i)
        {
            const auto& up = VerbReflections::left[i];
            const int upTip = (int) std::lround (cy - up.amplitude * reach);
            const int upLength = (centre - 2) - (upTip + 2) + 1;
            EXPECT_GE (inColumn (image, column (up.timeMs), upTip + 2, centre - 2, isLineWhite), upLength - 3)
                << where ("left", i);
            EXPECT_EQ (inColumn (image, column (up.timeMs), 0, upTip - 3, isLineWhite), 0) << where ("left", i);

            const auto& down = VerbReflections::right[i];
            const int downTip = (int) std::lround (cy + down.amplitude * reach);
            const int downLength = (downTip - 2) - (centre + 2) + 1;
            EXPECT_GE (inColumn (image, column (down.timeMs), centre + 2, downTip - 2, isLineWhite), downLength - 3)
                << where ("right", i);
            EXPECT_EQ (inColumn (image, column (down.timeMs), downTip + 3, bottom, isLineWhite), 0)
                << where ("right", i);
        }
        for (int x = column (VerbReflections::right[VerbReflections::perChannel - 1].timeMs) + 3; x < (int) w; x += 7)
            EXPECT_EQ (inColumn (image, x, 0, bottom, isLineWhite), 0) << where ("past the last line at x", x);

        // The envelope: green at cy -/+ a and nowhere else in its column, and none before the tail.
        const float t0 = s * 29.7f;
        const int firstX = (int) (t0 / 400.0f * w);
        for (int x = firstX + 3; x < (int) w - 3; x += 16)
        {
            const float e = juce::jlimit (0.0f, 1.0f, 1.0f - ((float) x / w * 400.0f - t0) / (c.decay * 1000.0f));
            const int a = (int) std::lround (e * reach * 0.6f);
            const auto at = where ("envelope at x", x) + ", decay " + juce::String (c.decay);
            EXPECT_GT (inColumn (image, x, centre - a - 2, centre - a + 2, isEnvelopeGreen), 0) << at;
            EXPECT_GT (inColumn (image, x, centre + a - 2, centre + a + 2, isEnvelopeGreen), 0) << at;
            EXPECT_EQ (inColumn (image, x, 0, centre - a - 4, isEnvelopeGreen), 0) << at;
            EXPECT_EQ (inColumn (image, x, centre + a + 4, bottom, isEnvelopeGreen), 0) << at;
            if (a > 8)
            {
                EXPECT_EQ (inColumn (image, x, centre - a + 4, centre + a - 4, isEnvelopeGreen), 0) << at;
            }
        }
        for (int x = 0; x < firstX - 2; ++x)
            EXPECT_EQ (inColumn (image, x, 0, bottom, isEnvelopeGreen), 0) << where ("before the tail at x", x);
    }

    // Switched off, the lines are still there but dimmed: none is white any more (on the centre
    // line, where they cross the others, their overlaps come close).
    setPlain ("gvSize", 100.0f);
    setPlain ("gvEnabled", 0.0f);
    const auto off = picture();
    for (int x = 0; x < (int) w; ++x)
        EXPECT_EQ (inColumn (off, x, 0, centre - 2, isLineWhite) + inColumn (off, x, centre + 2, bottom, isLineWhite),
                   0)
            << x;
    const int first = (int) (VerbReflections::left[0].timeMs / 400.0f * w);
    EXPECT_GT (inColumn (off, first, centre - 20, centre - 2, [] (juce::Colour p) { return p.getBrightness() > 0.3f; }),
               15);
}
