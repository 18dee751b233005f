#include "panels/ChainStrip.h"

#include "core/PlenwickAudioProcessor.h"
#include "support/DrawnText.h"
#include "support/EditorFixture.h"
#include "support/Renders.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

namespace
{
using testing_support::HostRecorder;
using testing_support::mouseEventAt;

// The default order: MATCH RESO MULTI M/S TRANS VERB CRUSH COMP NY GLUE REVERSE AIR SWEEP.
const ChainOrderList startOrder{ 0, 1, 2, 8, 3, 4, 7, 9, 5, 6, 10, 11, 12 };

// The strip at the size the page gives it, over a fresh processor; every page it opens is noted.
struct StripRig
{
    StripRig()
    {
        strip.setBounds (0, 0, 544, 52);
        strip.onModuleClicked = [this] (int module) { opened.push_back (module); };
        EXPECT_TRUE (processor.setChainOrder (startOrder));
    }

    // A point of a tile well away from its dot; position 13 is the MAX cell.
    juce::Point<float> bodyOf (int position) const
    {
        return strip.cellBounds (position).toFloat().getCentre().translated (10.0f, 0.0f);
    }

    void press (juce::Point<float> at) { strip.mouseDown (event (at)); }
    void moveTo (juce::Point<float> at) { strip.mouseDrag (event (at)); }
    void release (juce::Point<float> at) { strip.mouseUp (event (at)); }

    void clickAt (juce::Point<float> at)
    {
        press (at);
        release (at);
    }

    // Press on a tile's body, pass over each point with the button down, release at the last.
    void drag (int fromPosition, std::initializer_list<juce::Point<float>> path)
    {
        press (bodyOf (fromPosition));
        juce::Point<float> last = bodyOf (fromPosition);
        for (auto point : path)
        {
            moveTo (point);
            last = point;
        }
        release (last);
    }

    juce::MouseEvent event (juce::Point<float> at)
    {
        return mouseEventAt (strip, at, juce::ModifierKeys::leftButtonModifier);
    }

    float plain (const char* id) { return testing_support::plainValue (processor.apvts, id); }

    PlenwickAudioProcessor processor;
    ChainStrip strip{ processor };
    std::vector<int> opened;
};

struct ReorderCase
{
    const char* name;
    int from;
    std::vector<juce::Point<float>> path; // in tile positions or strip points, made by the test
    ChainOrderList expected;
};
} // namespace

TEST (ChainStrip, DragsReorderTheChainByRemoveAndInsert)
{
    StripRig probe;
    const auto at = [&probe] (int position) { return probe.bodyOf (position); };
    const juce::Point<float> outsideAbove{ 200.0f, -40.0f }, outsideRight{ 700.0f, 60.0f };

    const std::vector<ReorderCase> cases{
        // Modules of positions 3, 4, 5 move one place left.
        { "2 onto 5", 2, { at (5) }, { 0, 1, 8, 3, 4, 2, 7, 9, 5, 6, 10, 11, 12 } },
        // To the front; positions 0..8 shift right.
        { "9 onto 0", 9, { at (0) }, { 6, 0, 1, 2, 8, 3, 4, 7, 9, 5, 10, 11, 12 } },
        { "12 onto 7 through the row above", 12, { at (4), at (7) }, { 0, 1, 2, 8, 3, 4, 7, 12, 9, 5, 6, 10, 11 } },
        { "back where it started", 3, { at (6), at (3) }, startOrder },
        { "onto no tile", 3, { outsideAbove, outsideRight }, startOrder },
        { "onto the MAX cell", 4, { at (13) }, startOrder },
        // Passing over MAX keeps the last tile; the release point outside the strip does not count.
        { "released outside after 10",
          1,
          { at (10), at (13), outsideRight },
          { 0, 2, 8, 3, 4, 7, 9, 5, 6, 10, 1, 11, 12 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        StripRig rig;
        rig.press (rig.bodyOf (c.from));
        for (auto point : c.path)
        {
            rig.moveTo (point);
            EXPECT_TRUE (rig.strip.isDragging());
        }
        rig.release (c.path.back());

        EXPECT_EQ (rig.processor.getChainOrder(), c.expected);
        EXPECT_FALSE (rig.strip.isDragging());
        EXPECT_TRUE (rig.opened.empty()) << "a drag opens no page";
    }
}

// Five pixels of movement between press and release are a click that opens the tile's page; six
// start a drag, which opens nothing.
TEST (ChainStrip, FivePixelsAreAClickAndSixADrag)
{
    for (const auto& [offset, isClick] :
         { std::pair{ juce::Point<float> (3.0f, 4.0f), true }, std::pair{ juce::Point<float> (0.0f, -5.0f), true },
           std::pair{ juce::Point<float> (6.0f, 0.0f), false }, std::pair{ juce::Point<float> (-3.6f, 4.8f), false } })
    {
        SCOPED_TRACE (offset.toString());
        StripRig rig;
        const auto start = rig.bodyOf (4);
        rig.press (start);
        rig.moveTo (start + offset);
        EXPECT_EQ (rig.strip.isDragging(), !isClick);
        rig.release (start + offset);

        EXPECT_EQ (rig.opened, isClick ? std::vector<int>{ chainTrans } : std::vector<int>{});
        EXPECT_EQ (rig.processor.getChainOrder(), startOrder);
    }
}

// The dot of a tile switches that tile's module, wherever the order put it, straight to the host
// without a change gesture; the page stays and the release does nothing more.
TEST (ChainStrip, TheDotSwitchesItsModuleWithoutAGestureOrAPage)
{
    StripRig rig;
    const ChainOrderList resoAtNine{ 0, 2, 8, 3, 4, 7, 9, 5, 6, 1, 10, 11, 12 };
    ASSERT_TRUE (rig.processor.setChainOrder (resoAtNine));
    const float before = rig.plain ("resEnabled");
    HostRecorder host (rig.processor);

    const auto dot = rig.strip.dotCentre (9);
    rig.press (dot + juce::Point<float> (8.0f, -8.0f));  // a corner of the 17 x 17 area
    rig.moveTo (dot + juce::Point<float> (30.0f, 0.0f)); // a dot press never becomes a drag
    rig.release (dot + juce::Point<float> (30.0f, 0.0f));

    EXPECT_EQ (rig.plain ("resEnabled"), before > 0.5f ? 0.0f : 1.0f);
    EXPECT_EQ (host.count (HostRecorder::Kind::value, "resEnabled"), 1);
    EXPECT_EQ (host.gestures(), 0);
    EXPECT_TRUE (rig.opened.empty());
    EXPECT_EQ (rig.processor.getChainOrder(), resoAtNine);

    rig.clickAt (dot);
    EXPECT_EQ (rig.plain ("resEnabled"), before);
    EXPECT_EQ (host.events.size(), 2u) << "nothing but the two switch values";

    // Just outside the dot's area is the tile's body: a click that opens the page.
    rig.clickAt (dot + juce::Point<float> (9.0f, 0.0f));
    EXPECT_EQ (rig.opened, std::vector<int>{ chainReso });
    EXPECT_EQ (rig.plain ("resEnabled"), before);
}

TEST (ChainStrip, TheMaxCellOpensMaxAndItsDotSwitchesTheMaximizer)
{
    StripRig rig;
    HostRecorder host (rig.processor);
    const float before = rig.plain ("maxEnabled");

    rig.clickAt (rig.bodyOf (13));
    EXPECT_EQ (rig.opened, std::vector<int>{ 13 });

    // Released anywhere, even after a long move: MAX is never dragged.
    rig.press (rig.bodyOf (13));
    rig.moveTo (rig.bodyOf (0));
    EXPECT_FALSE (rig.strip.isDragging());
    rig.release (juce::Point<float> (-50.0f, -50.0f));
    EXPECT_EQ (rig.opened, (std::vector<int>{ 13, 13 }));
    EXPECT_EQ (rig.processor.getChainOrder(), startOrder);

    rig.clickAt (rig.strip.dotCentre (13));
    EXPECT_EQ (rig.plain ("maxEnabled"), before > 0.5f ? 0.0f : 1.0f);
    EXPECT_EQ (rig.opened.size(), 2u);
    EXPECT_EQ (host.count (HostRecorder::Kind::value, "maxEnabled"), 1);
    EXPECT_EQ (host.gestures(), 0);
}

// Blocks play on their own thread while the strip reorders on this one: every order the audio
// side can see is a whole permutation, never a mix of an old and a new order.
TEST (ChainStrip, AudioReadsOnlyWholeOrdersWhileTheStripReorders)
{
    StripRig rig;
    rig.processor.prepareToPlay (48000.0, 256);

    std::atomic<bool> stop{ false };
    std::atomic<int> blocksPlayed{ 0 }, badOrders{ 0 };
    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> block (2, 256);
            juce::MidiBuffer midi;
            juce::Random random (3);
            while (!stop.load())
            {
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < block.getNumSamples(); ++i)
                        block.setSample (c, i, random.nextFloat() * 0.2f - 0.1f);
                rig.processor.processBlock (block, midi);
                for (int k = 0; k < 50; ++k)
                    if (!ChainOrder::isPermutation (rig.processor.getChainOrder()))
                        ++badOrders;
                ++blocksPlayed;
            }
        });

    juce::Random random (11);
    std::set<ChainOrderList> seen;
    for (int gesture = 0; gesture < 200; ++gesture)
    {
        const int from = random.nextInt (numChainModules);
        const int to = random.nextInt (numChainModules);
        rig.drag (from, { rig.bodyOf (from) + juce::Point<float> (0.0f, 8.0f), rig.bodyOf (to) });
        seen.insert (rig.processor.getChainOrder());

        // Let at least one block play against this order before the next drag.
        const int target = blocksPlayed.load() + 1;
        for (int wait = 0; blocksPlayed.load() < target && wait < 2000000; ++wait)
            std::this_thread::yield();
    }
    stop = true;
    audio.join();

    EXPECT_EQ (badOrders.load(), 0);
    EXPECT_GT (seen.size(), 50u) << "the drags did reorder";
    EXPECT_GE (blocksPlayed.load(), 200);
}

// After a reorder, with GLUE off, M/S selected and the tile of position 2 being dragged towards
// position 9: what the strip draws, as text and pixels.
TEST (ChainStrip, PaintsTilesDotsSelectionInsertionMarkAndLiftedTile)
{
    StripRig rig;
    rig.drag (9, { rig.bodyOf (0) }); // GLUE to the front
    rig.strip.setSelectedModule (chainMs);
    auto* glueEnabled = rig.processor.apvts.getParameter ("glueEnabled");
    glueEnabled->setValueNotifyingHost (0.0f);
    for (const char* id : { "resEnabled", "matchEnabled", "mbEnabled", "maxEnabled" })
        rig.processor.apvts.getParameter (id)->setValueNotifyingHost (1.0f);

    const auto still = renders::paint (rig.strip);
    {
        auto text = drawn_text::paint (rig.strip);
        EXPECT_EQ (text->textAtHeight (10.5f), "GLUEMATCHRESOMULTIM?STRANSVERBCRUSHCOMPNYREVERSEAIRSWEEPMAX");
        EXPECT_EQ (text->textAtHeight (8.5f), "12345678910111213?");
    }

    const auto colourAt = [] (const juce::Image& image, juce::Point<float> p) { return renders::at (image, p); };
    const auto isGreen = [] (juce::Colour c) { return c.getGreen() > 200 && c.getRed() < 120 && c.getBlue() < 180; };
    const auto isGrey = [] (juce::Colour c)
    {
        return c.getAlpha() > 0xC0 && std::abs ((int) c.getRed() - (int) c.getGreen()) < 4 && c.getRed() > 60
               && c.getRed() < 110;
    };
    EXPECT_TRUE (isGrey (colourAt (still, rig.strip.dotCentre (0)))) << "GLUE is off";
    EXPECT_TRUE (isGreen (colourAt (still, rig.strip.dotCentre (1)))) << "MATCH is on";
    EXPECT_TRUE (isGreen (colourAt (still, rig.strip.dotCentre (13)))) << "MAX is on";
    const auto selected =
        colourAt (still, rig.strip.cellBounds (4).toFloat().getBottomLeft() + juce::Point<float> (8.0f, -4.0f));
    EXPECT_GT (selected.getBlue(), selected.getRed() + 100) << "M/S's tile is the blue one";
    const auto plain =
        colourAt (still, rig.strip.cellBounds (5).toFloat().getBottomLeft() + juce::Point<float> (8.0f, -4.0f));
    EXPECT_EQ (plain.getAlpha(), 0x12) << "other tiles are faint white";
    EXPECT_EQ (colourAt (still, { 1.0f, 1.0f }).getAlpha(), 0) << "no background between the tiles";
    EXPECT_EQ (renders::maxAlpha (still), 0xFF);

    // Mid-drag, MULTI's tile towards position 9: its cell is empty, a mark stands before the
    // target and the lifted tile follows the pointer.
    const juce::Point<float> pointer{ 200.0f, 45.0f };
    rig.press (rig.bodyOf (3));
    rig.moveTo (pointer);
    ASSERT_EQ (rig.strip.getDropTarget(), 9);
    const auto dragged = renders::paint (rig.strip);
    EXPECT_EQ (colourAt (dragged, rig.strip.dotCentre (3)).getAlpha(), 0);
    EXPECT_EQ (colourAt (dragged, rig.strip.cellBounds (3).toFloat().getCentre()).getAlpha(), 0);
    const auto mark = colourAt (
        dragged, { (float) rig.strip.cellBounds (9).getX() - 1.0f, (float) rig.strip.cellBounds (9).getCentreY() });
    EXPECT_EQ (mark.getAlpha(), 0xE6) << "the insertion mark";
    EXPECT_NEAR (mark.getRed(), 0x59, 2);
    EXPECT_NEAR (mark.getGreen(), 0xBF, 2);
    EXPECT_NEAR (mark.getBlue(), 0xFF, 2);
    const auto lifted = juce::Rectangle<float> (77.0f, 26.0f).withCentre (pointer);
    EXPECT_TRUE (isGreen (colourAt (dragged, { lifted.getX() + 24.0f, lifted.getY() + 13.0f })))
        << "the lifted tile carries MULTI's dot";
    // The outline is a 1.2 px line along x + 2: the pixel from x + 1.5 lies wholly under it.
    EXPECT_GE (colourAt (dragged, { lifted.getX() + 1.5f, lifted.getCentreY() }).getAlpha(), 0x99)
        << "the lifted tile's light outline";
    {
        auto text = drawn_text::paint (rig.strip);
        EXPECT_TRUE (text->textAtHeight (10.5f).endsWith ("MAXMULTI")) << "the lifted tile is drawn last";
    }

    const auto folder = juce::SystemStats::getEnvironmentVariable ("ORVEL_STRIP_PNG_DIR", {});
    if (folder.isNotEmpty())
    {
        // On the page's dark box, twice the size, for a person to look at.
        auto framed = renders::blank (544 * 2, 52 * 2);
        juce::Graphics g (framed);
        g.fillAll (juce::Colour (0xFF0A0A0Au));
        g.drawImageAt (rig.strip.createComponentSnapshot (rig.strip.getLocalBounds(), true, 2.0f), 0, 0);
        const auto file = juce::File (folder).getChildFile ("orvel-strip-dragging.png");
        ASSERT_TRUE (renders::writePng (framed, file)) << file.getFullPathName();
    }
    rig.release (pointer);
    EXPECT_EQ (rig.processor.getChainOrder(), (ChainOrderList{ 6, 0, 1, 8, 3, 4, 7, 9, 5, 2, 10, 11, 12 }));

    if (folder.isNotEmpty())
    {
        auto framed = renders::blank (544 * 2, 52 * 2);
        juce::Graphics g (framed);
        g.fillAll (juce::Colour (0xFF0A0A0Au));
        g.drawImageAt (rig.strip.createComponentSnapshot (rig.strip.getLocalBounds(), true, 2.0f), 0, 0);
        const auto file = juce::File (folder).getChildFile ("orvel-strip-dropped.png");
        ASSERT_TRUE (renders::writePng (framed, file)) << file.getFullPathName();
    }
}

// ctest-labels: threaded
