#include "editor/VibeCurveComponent.h"
#include "core/PlenwickAudioProcessor.h"
#include "dsp/BandGrid.h"
#include "support/DrawnText.h"
#include "support/ProcessorFixture.h"
#include "support/Renders.h"
#include "support/StreamRender.h"
#include "ui_kit/PanelDrawing.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>

using namespace testing_support;

// Read access to what a tick leaves behind.
struct VibeCurveProbe
{
    VibeCurveComponent& c;

    const std::array<float, VibeCurveComponent::bandCount>& curve() const { return c.curve; }
    const std::array<float, VibeCurveComponent::bandCount>& gain() const { return c.gain; }
    float shown() const { return c.autoGainShown; }
};

namespace
{
constexpr float pi = juce::MathConstants<float>::pi;

// The editor's vibe column: the knob at (136, 180), 148 px; the read-out strip above it.
const juce::Rectangle<float> knob (136.0f, 180.0f, 148.0f, 148.0f);
const juce::Rectangle<float> readout (130.0f, 128.0f, 160.0f, 16.0f);
const juce::Point<float> centre = knob.getCentre();
constexpr float r0 = 84.0f;      // 148 / 2 - 4 + 14
constexpr float sixDbPx = 13.8f; // 2.3 px per dB
constexpr float bottom = pi;     // below the knob: outside the dial's sweep, only the glow lies there

float bandAngle (int band)
{
    const auto& grid = bandGridFrequencies();
    return -0.75f * pi
           + 1.5f * pi * std::log10 (grid[(size_t) band] / grid.front()) / std::log10 (grid.back() / grid.front());
}

juce::Point<float> polar (float angle, float radius)
{
    return { centre.x + radius * std::sin (angle), centre.y - radius * std::cos (angle) };
}

// The pixel that holds the point (pixel x spans x .. x + 1).
juce::Colour pixelAt (const juce::Image& image, float angle, float radius)
{
    const auto p = polar (angle, radius);
    return image.getPixelAt ((int) std::floor (p.x), (int) std::floor (p.y));
}

// The radius, between the -6 and +6 dB rings and a little beyond, where the drawing is most
// opaque along a ray (the middle of that stretch): where the EQ line lies.
float brightestRadius (const juce::Image& image, float angle)
{
    int bestAlpha = -1;
    float first = 0.0f, last = 0.0f;
    for (float r = r0 - sixDbPx - 3.0f; r <= r0 + sixDbPx + 3.0f; r += 0.1f)
    {
        const int alpha = pixelAt (image, angle, r).getAlpha();
        if (alpha > bestAlpha)
        {
            bestAlpha = alpha;
            first = last = r;
        }
        else if (alpha == bestAlpha)
        {
            last = r;
        }
    }
    return 0.5f * (first + last);
}

// Alike within rounding: of a pixel's position on a smooth gradient, or of the rasteriser.
bool similar (juce::Colour a, juce::Colour b)
{
    return std::abs ((int) a.getAlpha() - (int) b.getAlpha()) <= 2
           && (a.getAlpha() == 0
               || std::abs ((int) a.getRed() - (int) b.getRed()) + std::abs ((int) a.getGreen() - (int) b.getGreen())
                          + std::abs ((int) a.getBlue() - (int) b.getBlue())
                      <= 30);
}

// A processor, prepared, with the display placed as the editor places it.
struct CurveRig
{
    CurveRig()
    {
        setChannelCount (processor, 2);
        processor.prepareToPlay (48000.0, 512);
        curve.setBounds (0, 0, 420, 450);
        curve.knobArea = knob;
        curve.readoutArea = readout;
    }

    void set (const juce::String& id, float value) { setParam (processor.apvts, id, value); }

    void setAllBands (float db)
    {
        for (int band = 0; band < 21; ++band)
            set ("directEq" + juce::String (band), db);
    }

    // One silent block: the band snapshot follows the parameters, and auto gain learns nothing.
    void play()
    {
        juce::AudioBuffer<float> block (2, 512);
        block.clear();
        juce::MidiBuffer midi;
        processor.processBlock (block, midi);
    }

    void tick (int times = 1)
    {
        for (int i = 0; i < times; ++i)
            curve.timerCallback();
    }

    // Enough ticks for every one-pole to settle to float precision.
    void settle() { tick (400); }

    juce::Image render()
    {
        auto image = renders::blank (curve.getWidth(), curve.getHeight());
        juce::Graphics g (image);
        curve.paintEntireComponent (g, true);
        return image;
    }

    // The texts drawn, by font height.
    std::unique_ptr<drawn_text::GlyphRecorder> renderText() { return drawn_text::paint (curve); }

    VibeCurveProbe probe() { return { curve }; }

    PlenwickAudioProcessor processor;
    VibeCurveComponent curve{ processor };
};

void restoreLearnedGain (PlenwickAudioProcessor& p, const juce::String& db)
{
    juce::MemoryBlock blob;
    p.getStateInformation (blob);
    auto xml = juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
    xml->setAttribute ("autoGainLearnedDb", db);
    juce::AudioProcessor::copyXmlToBinary (*xml, blob);
    p.setStateInformation (blob.getData(), (int) blob.getSize());
}

// The render over the vibe column's panel, into the folder ORVEL_CURVE_PNG_DIR names, when set.
void writeIfAsked (CurveRig& rig, const juce::String& name)
{
    const auto folder = juce::SystemStats::getEnvironmentVariable ("ORVEL_CURVE_PNG_DIR", {});
    if (folder.isEmpty())
        return;
    auto image = renders::blank (rig.curve.getWidth(), rig.curve.getHeight());
    {
        juce::Graphics g (image);
        drawPanelBox (g, rig.curve.getLocalBounds().toFloat(), false);
        rig.curve.paintEntireComponent (g, true);
    }
    const auto file = juce::File (folder).getChildFile ("orvel-curve-" + name + ".png");
    ASSERT_TRUE (renders::writePng (image, file)) << file.getFullPathName();
}
} // namespace

TEST (VibeCurveComponent, IsAnOverlayThatIgnoresTheMouseAndPollsEvery16Ms)
{
    CurveRig rig;
    bool self = true, children = true;
    rig.curve.getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self);
    EXPECT_FALSE (children);
    EXPECT_TRUE (rig.curve.isTimerRunning());
    EXPECT_EQ (rig.curve.getTimerInterval(), 16);
}

TEST (VibeCurveComponent, GainMatchReadout)
{
    struct Case
    {
        const char* label;
        std::function<void (CurveRig&)> setUp;
        std::optional<juce::String> value; // none: no read-out at all
    };
    const Case cases[] = {
        { "the snapshot pattern", [] (CurveRig& r) { r.curve.forcedDynamics = true; }, juce::String ("-1.8dB") },
        { "learned 0.04 dB", [] (CurveRig& r) { restoreLearnedGain (r.processor, "0.04"); }, juce::String ("0.0dB") },
        { "learned 0.06 dB", [] (CurveRig& r) { restoreLearnedGain (r.processor, "0.06"); }, juce::String ("+0.1dB") },
        { "learned -0.06 dB", [] (CurveRig& r) { restoreLearnedGain (r.processor, "-0.06"); },
          juce::String ("-0.1dB") },
        { "learned -4.26 dB", [] (CurveRig& r) { restoreLearnedGain (r.processor, "-4.26"); },
          juce::String ("-4.3dB") },
        { "learned 2.5 dB", [] (CurveRig& r) { restoreLearnedGain (r.processor, "2.5"); }, juce::String ("+2.5dB") },
        { "nothing learned", [] (CurveRig&) {}, juce::String ("0.0dB") },
        { "auto gain off",
          [] (CurveRig& r)
          {
              restoreLearnedGain (r.processor, "-3");
              r.set ("autoGainEnabled", 0.0f);
          },
          std::nullopt },
        { "no strip placed yet",
          [] (CurveRig& r)
          {
              restoreLearnedGain (r.processor, "-3");
              r.curve.readoutArea = {};
          },
          std::nullopt },
        { "a strip without height", [] (CurveRig& r) { r.curve.readoutArea = readout.withHeight (0.0f); },
          std::nullopt },
    };

    for (const auto& c : cases)
    {
        CurveRig rig;
        c.setUp (rig);
        rig.settle();
        const auto drawn = rig.renderText();
        EXPECT_EQ (drawn->textAtHeight (11.5f), c.value.value_or ("")) << c.label;
        EXPECT_EQ (drawn->textAtHeight (7.5f), c.value ? "GAINMATCH" : "") << c.label;
        // The frequency marks are there either way.
        EXPECT_EQ (drawn->textAtHeight (8.5f), "10010k") << c.label;
    }
}

TEST (VibeCurveComponent, ReadoutTextsSitEitherSideOfTheStripsMiddle)
{
    CurveRig rig;
    rig.curve.forcedDynamics = true;
    rig.settle();
    const auto image = rig.render();
    const auto left = renders::drawnBounds (image.getClippedImage (readout.toNearestInt().withWidth (76)), 0x40);
    const auto right = renders::drawnBounds (image.getClippedImage (readout.toNearestInt().withTrimmedLeft (84)), 0x80);
    ASSERT_FALSE (left.isEmpty());
    ASSERT_FALSE (right.isEmpty());
    EXPECT_GE (left.getRight(), 70) << "GAIN MATCH ends at the middle less 4 px";
    EXPECT_LE (right.getX(), 2) << "the value starts at the middle plus 4 px";
    writeIfAsked (rig, "readout");
}

TEST (VibeCurveComponent, EachTickEasesTowardsTheProcessor)
{
    CurveRig rig;
    const auto probe = rig.probe();

    // The curve moves 0.3 of the way each tick, towards what the last block applied.
    rig.set ("directEq4", 4.0f);
    rig.set ("directEq15", -10.0f);
    rig.play();
    const float curveSteps[][2] = { { 1.2f, -3.0f }, { 2.04f, -5.1f }, { 2.628f, -6.57f } };
    for (const auto& expected : curveSteps)
    {
        rig.tick();
        EXPECT_NEAR (probe.curve()[4], expected[0], 1.0e-5f);
        EXPECT_NEAR (probe.curve()[15], expected[1], 1.0e-5f);
        EXPECT_EQ (probe.curve()[0], 0.0f);
    }

    // The read-out moves 0.12 of the way.
    restoreLearnedGain (rig.processor, "1");
    const float before = probe.shown();
    rig.tick();
    EXPECT_FLOAT_EQ (probe.shown(), before + (1.0f - before) * 0.12f);
    rig.tick();
    EXPECT_NEAR (probe.shown(), 0.2256f, 1.0e-6f);
}

TEST (VibeCurveComponent, GainFollowsReductionsFastAndLetsGoSlowly)
{
    CurveRig rig;
    const auto probe = rig.probe();
    rig.curve.forcedDynamics = true;

    // First tick at 1/60 s: the pattern's target for band k, taken 0.35 of the way from 0.
    rig.tick();
    for (int k = 0; k < 21; ++k)
    {
        const float target = (std::sin (2.4f / 60.0f + 0.6f * (float) k) * 0.5f + 0.5f) * -2.5f;
        EXPECT_NEAR (probe.gain()[(size_t) k], 0.35f * target, 1.0e-5f) << "band " << k;
    }

    // Over many ticks the ripple stays between 0 and -2.5 dB and travels.
    std::array<float, 21> lowest{}, highest;
    highest.fill (-10.0f);
    for (int i = 0; i < 300; ++i)
    {
        rig.tick();
        for (size_t k = 0; k < 21; ++k)
        {
            lowest[k] = std::min (lowest[k], probe.gain()[k]);
            highest[k] = std::max (highest[k], probe.gain()[k]);
        }
    }
    for (size_t k = 0; k < 21; ++k)
    {
        EXPECT_GE (lowest[k], -2.5f) << "band " << k;
        EXPECT_LT (lowest[k], -2.0f) << "band " << k;
        EXPECT_LE (highest[k], 0.0f) << "band " << k;
        EXPECT_GT (highest[k], -0.5f) << "band " << k;
    }

    // Live data again, with the compressor idle: 0.08 of the way back to 0 per tick.
    rig.curve.forcedDynamics = false;
    rig.play();
    const auto held = probe.gain();
    rig.tick();
    for (size_t k = 0; k < 21; ++k)
        EXPECT_NEAR (probe.gain()[k], 0.92f * held[k], 1.0e-6f) << "band " << k;
}

TEST (VibeCurveComponent, FlatBandsLieOnTheZeroRingWithNoArea)
{
    CurveRig rig;
    rig.play();
    rig.settle();
    const auto image = rig.render();

    for (const int band : { 0, 5, 10, 15, 20 })
    {
        EXPECT_NEAR (brightestRadius (image, bandAngle (band)), r0, 1.0f) << "band " << band;
        EXPECT_TRUE (renders::isOrange (pixelAt (image, bandAngle (band), r0).withAlpha ((juce::uint8) 0xFF)))
            << "band " << band;
        // Between the line and the +6 dB ring only the glow is drawn, as below the knob.
        EXPECT_TRUE (similar (pixelAt (image, bandAngle (band), r0 + 7.0f), pixelAt (image, bottom, r0 + 7.0f)))
            << "band " << band;
    }
    // Nothing but the glow where the rings do not reach.
    EXPECT_GT (pixelAt (image, bottom, r0).getAlpha(), 0);
    EXPECT_LT (pixelAt (image, bottom, r0).getAlpha(), pixelAt (image, 0.0f, r0).getAlpha());
    writeIfAsked (rig, "flat");
}

TEST (VibeCurveComponent, BandsAreDrawnAt2Point3PxPerDbUpToSixDb)
{
    struct Case
    {
        float db, radius;
    };
    const Case cases[] = {
        { 3.0f, r0 + 6.9f },      { 6.0f, r0 + sixDbPx }, { 12.0f, r0 + sixDbPx },
        { -12.0f, r0 - sixDbPx }, { -2.0f, r0 - 4.6f },
    };
    for (const auto& c : cases)
    {
        CurveRig rig;
        rig.setAllBands (c.db);
        rig.play();
        rig.settle();
        const auto image = rig.render();
        for (const int band : { 2, 10, 18 })
            EXPECT_NEAR (brightestRadius (image, bandAngle (band)), c.radius, 1.25f) << c.db << " dB, band " << band;

        // The area between curve and zero ring is filled.
        const float inside = r0 + (c.radius - r0) * 0.5f;
        EXPECT_GT (pixelAt (image, bandAngle (10), inside).getAlpha(), pixelAt (image, bottom, inside).getAlpha() + 30)
            << c.db << " dB";
        if (c.db == 12.0f)
            writeIfAsked (rig, "boosted");
    }
}

TEST (VibeCurveComponent, LineIntensitySaturatesOnceABandReaches1Point5Db)
{
    // One band raised; band 0, far from it, shows the line's intensity.
    std::map<float, juce::Colour> atBandZero;
    for (const float db : { 0.0f, 0.75f, 1.5f, 12.0f })
    {
        CurveRig rig;
        rig.set ("directEq10", db);
        rig.play();
        rig.settle();
        atBandZero[db] = pixelAt (rig.render(), bandAngle (0), r0);
    }
    EXPECT_LT (atBandZero[0.0f].getAlpha(), atBandZero[0.75f].getAlpha());
    EXPECT_LT (atBandZero[0.75f].getAlpha(), atBandZero[1.5f].getAlpha());
    EXPECT_TRUE (similar (atBandZero[1.5f], atBandZero[12.0f]))
        << atBandZero[1.5f].toDisplayString (true) << " " << atBandZero[12.0f].toDisplayString (true);
}

TEST (VibeCurveComponent, GainLineShowsOnlyAbove0Point05DbOrAsThePattern)
{
    // Without read-outs, which the pattern also changes.
    CurveRig quiet;
    quiet.curve.readoutArea = {};
    quiet.play();
    quiet.settle();
    const auto noGain = quiet.render();

    CurveRig rig;
    rig.curve.readoutArea = {};
    rig.play();
    rig.curve.forcedDynamics = true;
    rig.tick (40);
    const auto pattern = rig.render();
    writeIfAsked (rig, "fakedyn");

    // The pattern's line lies inside the zero ring, where the quiet display draws only the glow.
    int changedInside = 0;
    for (int band = 0; band < 21; ++band)
        changedInside +=
            pixelAt (pattern, bandAngle (band), r0 - 5.0f) != pixelAt (noGain, bandAngle (band), r0 - 5.0f) ? 1 : 0;
    EXPECT_GT (changedInside, 15);

    // Released: drawn while some band is beyond 0.05 dB, gone from the tick that brings all within.
    rig.curve.forcedDynamics = false;
    const auto probe = rig.probe();
    const auto largestGain = [&probe]
    {
        float most = 0.0f;
        for (const float g : probe.gain())
            most = std::max (most, std::abs (g));
        return most;
    };
    int ticks = 0;
    while (largestGain() > 0.05f && ticks++ < 1000)
    {
        EXPECT_FALSE (renders::identical (rig.render(), noGain)) << "at " << largestGain() << " dB";
        rig.tick();
    }
    ASSERT_LE (largestGain(), 0.05f);
    ASSERT_GT (largestGain(), 0.0f);
    EXPECT_TRUE (renders::identical (rig.render(), noGain)) << "at " << largestGain() << " dB";
}

TEST (VibeCurveComponent, NothingIsDrawnWithoutAKnobArea)
{
    const juce::Rectangle<float> areas[] = { {},
                                             knob.withWidth (0.0f),
                                             knob.withHeight (0.0f),
                                             { knob.getX(), knob.getY(), -5.0f, knob.getHeight() } };
    for (const auto& area : areas)
    {
        CurveRig rig;
        rig.curve.forcedDynamics = true;
        rig.set ("vibeAmount", 1.0f);
        rig.setAllBands (3.0f);
        rig.play();
        rig.settle();
        rig.curve.knobArea = area;
        EXPECT_EQ (renders::maxAlpha (rig.render()), 0) << area.toString();
    }

    CurveRig placed;
    EXPECT_GT (renders::maxAlpha (placed.render()), 0);
}

TEST (VibeCurveComponent, GlowGrowsWithTheVibeAmount)
{
    constexpr float glowRadius = r0 + sixDbPx + 34.0f;
    int lastAlpha = -1;
    for (const float amount : { 0.0f, 0.25f, 0.5f, 1.0f })
    {
        CurveRig rig;
        rig.set ("vibeAmount", amount);
        const auto image = rig.render();
        const int alpha = pixelAt (image, bottom, r0 - 20.0f).getAlpha();
        EXPECT_GT (alpha, lastAlpha) << "amount " << amount;
        lastAlpha = alpha;
        // Warm, and gone past its edge.
        const auto atCentre = renders::at (image, centre);
        EXPECT_GT ((int) atCentre.getRed(), (int) atCentre.getBlue() + 100) << "amount " << amount;
        EXPECT_EQ (pixelAt (image, bottom, glowRadius + 2.0f).getAlpha(), 0) << "amount " << amount;
        EXPECT_EQ (pixelAt (image, 0.5f * pi, glowRadius + 2.0f).getAlpha(), 0) << "amount " << amount;
    }
    // At full amount the centre reaches alpha 0.18.
    CurveRig full;
    full.set ("vibeAmount", 1.0f);
    EXPECT_NEAR (renders::at (full.render(), centre).getAlpha(), 46, 2);
}
