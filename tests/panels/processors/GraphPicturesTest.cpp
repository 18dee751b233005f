/*
 * Checks what the processors page's graph paints on each tab: the words it writes, read through
 * GraphFixture's drawn-text helpers, and the colours it leaves in probe areas of its picture,
 * counted by the pixel helpers here. Each test sets parameters with setPlain or feeds curves
 * through learn or the processor probe, and calls show so the graph is on the right tab at a known
 * size before anything is read. Expected texts are written without spaces, as the read-back text
 * comes; withoutBlanks lets a test spell them readably. Several tests also count non-finite
 * coordinates, so a NaN position fails even when the pixels look right.
 */
#include "panels/processors/GraphFixture.h"

#include "support/Renders.h"

// The graph's pictures, read back as the text they draw and as pixel probes.

namespace
{
// Coverage of an area: the sum of its pixels' alpha, 0..255 each.
long alphaSum (const juce::Image& image, juce::Rectangle<int> area)
{
    long sum = 0;
    // Clipping first means a probe hanging off the edge sums only its inside part, and an area
    // wholly outside sums 0.
    area = area.getIntersection (image.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            sum += image.getPixelAt (x, y).getAlpha();
    return sum;
}

// Counts the pixels of the area, clipped to the image as alphaSum does, for which the test returns
// true; an empty area counts 0.
template <typename Test>
int pixelsWhere (const juce::Image& image, juce::Rectangle<int> area, Test test)
{
    int count = 0;
    area = area.getIntersection (image.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            count += test (image.getPixelAt (x, y)) ? 1 : 0;
    return count;
}

// The MATCH and target greens.
bool isGreen (juce::Colour c)
{
    // Green must beat red by more than 60 and blue by more than 40 on a pixel above a quarter
    // opaque: (40, 200, 120) passes, a near-white (220, 240, 220) fails.
    return c.getAlpha() > 0x40 && (int) c.getGreen() - (int) c.getRed() > 60
           && (int) c.getGreen() - (int) c.getBlue() > 40;
}

bool isBrightWhite (juce::Colour c)
{
    // Every channel above 0xC0 and alpha above 0xB0, so translucent or mid-grey strokes do not
    // count.
    return c.getAlpha() > 0xB0 && c.getRed() > 0xC0 && c.getGreen() > 0xC0 && c.getBlue() > 0xC0;
}

juce::String withoutBlanks (const char* text) { return juce::String (text).removeCharacters (" "); }
} // namespace

class GraphPictures : public GraphFixture
{
protected:
    // A REFERENCE with a codec cliff, adopted by the processor's timer as a finished job's.
    void adoptReferenceWithCodecCliff (float topHz)
    {
        MatchProfile reference;
        reference.name = "Song";
        reference.curveDb.assign (480, -20.0f);
        reference.topHz = topHz;
        processor->deliverMatchReference (reference, "{}", {});
        // The delivered reference is only adopted once timerCallback runs; the codec test reads
        // getMatchTopHz back to confirm it took.
        processor->timerCallback();
    }
};

TEST_F (GraphPictures, LearnOverlayShowsOnTheLearnPagesUntilSomethingIsLearned)
{
    // Every tab before COMP is walked; the six learn pages must show the overlay and every other
    // tab must not.
    for (int tab = 0; tab < ResonancePanel::COMP; ++tab)
    {
        show (tab);
        const bool learnPage = tab == ResonancePanel::RES || tab == ResonancePanel::MATCH || tab == ResonancePanel::GLUE
                               || tab == ResonancePanel::MULTI || tab == ResonancePanel::MS
                               || tab == ResonancePanel::NY;
        EXPECT_EQ (textAtHeight (13.0f).contains ("LEARNNEEDED"), learnPage) << "tab " << tab;
    }

    // Learning started but nothing learned yet: the overlay turns into a progress message with a
    // smaller hint line below it.
    processor->startLearn();
    show (ResonancePanel::MULTI);
    EXPECT_TRUE (textAtHeight (13.0f).contains ("LEARNING...")) << textAtHeight (13.0f);
    EXPECT_TRUE (textAtHeight (10.0f).contains ("keepthemusicplaying"));

    // A flat learned spectrum must clear the overlay on each of these pages.
    learn();
    for (const int tab : { ResonancePanel::RES, ResonancePanel::MATCH, ResonancePanel::NY })
    {
        show (tab);
        EXPECT_FALSE (textAtHeight (13.0f).contains ("LEARN")) << "tab " << tab;
    }
}

TEST_F (GraphPictures, BackdropNeedsSpectrumAndTrendOfTheGridLengthWhilePointsAlwaysDraw)
{
    // Under the RES points and clear of the grid: only the spectrum's area covers it.
    const juce::Rectangle<int> probe (10, 150, 50, 20);
    struct Case
    {
        size_t spectrum, trend;
        bool backdrop;
    };
    long withBackdrop = -1, without = -1;
    for (const auto& c : { Case{ 480, 480, true }, Case{ 480, 479, false }, Case{ 400, 400, false } })
    {
        learn (c.spectrum, c.trend);
        show (ResonancePanel::RES);
        SCOPED_TRACE (std::to_string (c.spectrum) + " / " + std::to_string (c.trend));
        const long coverage = alphaSum (picture(), probe);
        (c.backdrop ? withBackdrop : without) = coverage;
        // The point numbers must draw in every case, backdrop or not.
        EXPECT_TRUE (textAtHeight (9.0f).contains ("1234567"));
        EXPECT_EQ (nonFiniteCoordinatesDrawn(), 0);
    }
    EXPECT_GT (withBackdrop, without + 50 * 20 * 10); // white 0.1 over every pixel of the probe
}

TEST_F (GraphPictures, CodecCliffIsNamedFromTheMatchTopFrequency)
{
    learn();
    show (ResonancePanel::MATCH);
    // Before a reference arrives the MATCH page writes no codec text.
    EXPECT_FALSE (textAtHeight (8.0f).contains ("codec"));

    adoptReferenceWithCodecCliff (16400.0f);
    ASSERT_FLOAT_EQ (processor->getMatchTopHz(), 16400.0f);

    // 16400 Hz is written as 16.4k.
    EXPECT_TRUE (textAtHeight (8.0f).contains ("codeccliff16.4k")) << textAtHeight (8.0f);
}

TEST_F (GraphPictures, MatchCurveDrawsOnlyForKnownGainsThatMatchAmountLeavesAboveTheFloor)
{
    // No learned curves: no target dashes, so every green pixel is the MATCH EQ curve, drawn
    // bright with MATCH on.
    setPlain ("matchEnabled", 1.0f);
    struct Case
    {
        float gainDb, amount;
        bool curve;
    };
    // A 6 dB gain at half amount draws; the same gain at 0 % draws nothing; a gain of 1e9 is not
    // treated as known and draws nothing even at full amount.
    for (const auto& c : { Case{ 6.0f, 50.0f, true }, Case{ 6.0f, 0.0f, false }, Case{ 1.0e9f, 100.0f, false } })
    {
        // Band 5 takes the case's gain; the last argument stays 0 in every case.
        PlenwickAudioProcessorProbe{ *processor }.setMatchBandGain (5, c.gainDb, 0.0f);
        setPlain ("matchAmount", c.amount);
        show (ResonancePanel::MATCH);
        SCOPED_TRACE (std::to_string (c.gainDb) + " dB at " + std::to_string (c.amount) + " %");
        const int greens = pixelsWhere (picture(), graph().getLocalBounds(), isGreen);
        EXPECT_EQ (greens > 30, c.curve) << greens;
        EXPECT_EQ (nonFiniteCoordinatesDrawn(), 0);
    }
}

TEST_F (GraphPictures, BandPagesWriteTheirFiguresAndHideWhatIsOff)
{
    show (ResonancePanel::MS);
    // At defaults the MS page hides its VERB and LIMIT figures while band names such as KICK draw.
    EXPECT_FALSE (textAtHeight (8.0f).contains ("VERB"));
    EXPECT_FALSE (textAtHeight (8.0f).contains ("LIMIT"));
    EXPECT_TRUE (textAtHeight (8.0f).contains ("KICK"));

    // -39.9 is written with one decimal and its unit, as VERB-39.9dB.
    setPlain ("msVerb2", -39.9f);
    EXPECT_TRUE (textAtHeight (8.0f).contains ("VERB-39.9dB")) << textAtHeight (8.0f);

    struct LimitCase
    {
        float limit;
        bool drawn;
    };
    // Width limits of 1 and 0.5 draw no figure; 0.4 and below, e.g. -6, draw one, found by its
    // LIMIT- prefix.
    for (const auto& c :
         { LimitCase{ 1.0f, false }, LimitCase{ 0.5f, false }, LimitCase{ 0.4f, true }, LimitCase{ -6.0f, true } })
    {
        setPlain ("msWidthLimit", c.limit);
        EXPECT_EQ (textAtHeight (8.0f).contains ("LIMIT-"), c.drawn) << c.limit;
    }

    // The static correction of HI-MID: (target - learned) x amount, within the maximum.
    setPlain ("msAmount", 100.0f);
    setPlain ("msMax", 9.0f);
    setPlain ("msLearned3", -10.0f);
    setPlain ("msTarget3", -12.3f);
    // Worked: (-12.3 - (-10)) × 100 % = -2.3 dB, inside the 9 dB maximum, so it shows unclipped
    // beside HI-MID.
    EXPECT_TRUE (textAtHeight (9.0f).contains (withoutBlanks ("HI-MID  -2.3"))) << textAtHeight (9.0f);

    show (ResonancePanel::MULTI);
    setPlain ("mbXover1", 1200.0f);
    const auto texts = textAtHeight (8.0f);
    // A 1200 Hz crossover is written 1.2k; the louder and quieter captions must also draw.
    EXPECT_TRUE (texts.contains ("1.2k")) << texts;
    EXPECT_TRUE (texts.contains ("louder") && texts.contains ("quieter"));
    // MULTI's change figure needs the module on and a live change: none here.
    EXPECT_EQ (textAtHeight (9.0f), "LOWLO-MIDMIDHI-MIDHIGH");
}

TEST_F (GraphPictures, GlueAndNyWriteTheirSettingsAndBarTheirHistories)
{
    learn(); // no LEARN overlay over the bars
    show (ResonancePanel::GLUE);
    setPlain ("glueThreshold", -18.0f);
    setPlain ("glueRatio", 2.0f);
    auto texts = allText();
    EXPECT_TRUE (texts.contains (withoutBlanks ("THRESH -18.0   2.0:1"))) << texts;
    EXPECT_TRUE (texts.contains ("GAINREDUCTION-LAST3S")) << texts;
    EXPECT_TRUE (texts.contains ("TARGETGR2.0dB")) << texts;

    // The history box, right of the transfer box: empty, then barred by a filled history.
    const float a = (float) graph().getHeight() - 24.0f;
    const auto historyBox =
        juce::Rectangle<float> (a + 54.0f, 28.0f, (float) graph().getWidth() - a - 66.0f, a - 30.0f).toNearestInt();
    EXPECT_EQ (pixelsWhere (picture(), historyBox, renders::isOrange), 0);
    access.ny().glueGrHistory.assign ((size_t) ResonancePanel::historyLength, 6.0f);
    // A full history of 6 dB must put at least ten rows' worth of the box's width in orange.
    EXPECT_GT (pixelsWhere (picture(), historyBox, renders::isOrange), historyBox.getWidth() * 10);

    show (ResonancePanel::NY);
    setPlain ("nyTargetGr", 3.0f);
    EXPECT_TRUE (textAtHeight (9.0f).contains ("TARGETGR3.0dB")) << textAtHeight (9.0f);
    // Before its history fills, NY draws no orange anywhere on the graph.
    EXPECT_EQ (pixelsWhere (picture(), graph().getLocalBounds(), renders::isOrange), 0);
    access.ny().nyGrHistory.assign ((size_t) ResonancePanel::historyLength, 12.0f);
    EXPECT_GT (pixelsWhere (picture(), graph().getLocalBounds(), renders::isOrange), 1000);
}

TEST_F (GraphPictures, CrushResponseLeavesTheZeroRowOnlyWithABandOn)
{
    show (ResonancePanel::CRUSH);
    const auto texts = textAtHeight (8.5f);
    EXPECT_TRUE (texts.contains ("FETSTAGE")) << texts;
    EXPECT_TRUE (texts.contains ("RESPONSE")) << texts;

    // The plot of the response box, less a band around its 0 dB row.
    const float w = (float) graph().getWidth(), a = (float) graph().getHeight() - 24.0f;
    // ph is the plot height and yc its 0 dB row: at 220 high, a = 196, ph = 170 and yc = 113.
    const float ph = a - 26.0f, yc = 28.0f + ph / 2.0f;
    const auto plot = juce::Rectangle<float> (a + 54.0f, 28.0f, w - a - 66.0f, ph).toNearestInt();
    const auto offTheZeroRow = [&]
    {
        const auto image = picture();
        // Bright white is counted above row yc - 3 and from row yc + 4 down, leaving a 7-row band
        // around 0 dB where a flat curve may draw.
        return pixelsWhere (image, plot.withBottom ((int) yc - 3), isBrightWhite)
               + pixelsWhere (image, plot.withTop ((int) yc + 4), isBrightWhite);
    };

    setPlain ("crushEnabled", 1.0f);
    setPlain ("crushHmOn", 0.0f);
    setPlain ("crushHiOn", 0.0f);
    EXPECT_EQ (offTheZeroRow(), 0);

    setPlain ("crushHmOn", 1.0f);
    EXPECT_GT (offTheZeroRow(), 20);
}

TEST_F (GraphPictures, EveryPageDrawsOnlyFiniteGeometryAtTinySizes)
{
    // Every feature that draws is turned on first, learned curves, codec cliff, a MATCH band gain,
    // a dynamic RES point, a width limit, CRUSH and full histories, so the tiny sizes exercise all
    // of them.
    learn();
    adoptReferenceWithCodecCliff (16400.0f);
    PlenwickAudioProcessorProbe{ *processor }.setMatchBandGain (3, 4.0f, 0.0f);
    setPlain ("resOn0", 1.0f);
    setPlain ("resDynamic", 1.0f);
    setPlain ("resEnabled", 1.0f);
    setPlain ("msWidthLimit", -3.0f);
    setPlain ("crushEnabled", 1.0f);
    for (auto* history : { &access.trans().liftHistory, &access.trans().boostHistory, &access.ny().nyGrHistory,
                           &access.ny().glueGrHistory })
        history->assign ((size_t) ResonancePanel::historyLength, 5.0f);
    access.trans().limitHistory.assign ((size_t) ResonancePanel::historyLength, -30.0f);

    // At these sizes the margins the pages subtract outgrow the graph: the GLUE and CRUSH box
    // side, height minus 24, is -24 at size 0 and 6 at 30.
    for (const int size : { 0, 1, 12, 30, 220 })
        for (int tab = 0; tab < ResonancePanel::COMP; ++tab)
        {
            show (tab, size, size);
            EXPECT_EQ (nonFiniteCoordinatesDrawn(), 0) << "tab " << tab << " at " << size;
        }
}

TEST_F (GraphPictures, ResCutCurveDipsWhereAPointThatIsOnCuts)
{
    learn();
    // Every point is turned off so that point 0 alone decides the curve.
    for (int i = 0; i < ResonancePanel::pointCount; ++i)
        setPlain ("resOn" + juce::String (i), 0.0f);
    setPlain ("resDepth", 50.0f);
    setPlain ("resFreq0", 2000.0f);
    setPlain ("resGain0", -12.0f);
    show (ResonancePanel::RES);
    // At 2 kHz the curve dips to -6 dB (half the depth) while the point sits at its raw -12 dB.
    const float x = ResonancePanel::freqToX (2000.0f, 544.0f), y = 110.0f + 104.0f * 6.0f / 18.0f;
    const auto dip = juce::Rectangle<float> (x - 6.0f, y - 4.0f, 12.0f, 8.0f).toNearestInt();
    // With point 0 off no orange may fall in the 12 by 8 probe.
    EXPECT_EQ (pixelsWhere (picture(), dip, renders::isOrange), 0);

    setPlain ("resOn0", 1.0f);
    // Turning point 0 on, and nothing else, must bring the dip into the probe.
    EXPECT_GT (pixelsWhere (picture(), dip, renders::isOrange), 8);
}
