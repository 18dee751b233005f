/*
 * Drives the processors panel through PageFixture: the fixture's `page`, its `access` view of the
 * panel's parts, and `processor`. Tests call `page->setTab` before checking anything tied to a
 * tab, because visibility, graph height and strip selection all follow the tab. They cover five
 * areas: the visible controls per tab, counted by kind through `shownChildren`; the opening state
 * and clamping of out-of-range tabs; the module-to-tab mapping in both directions; the exact
 * rectangles of the frame and the pages; and what gets painted. Painted text is read back through
 * `glyphs` and the recorder, and painted pixels are counted.
 */
#include "panels/processors/PageFixture.h"
#include "support/DrawnText.h"
#include "support/Renders.h"
#include "ui_kit/UiSymbols.h"

#include <gtest/gtest.h>

// The processors page's frame: which page shows what, where everything goes, the header's
// drawing and the mappings between the strip and the pages.

namespace
{
// Turns a rectangle into a `std::string` so it can be streamed into a gtest failure message.
std::string describe (juce::Rectangle<int> r) { return r.toString().toStdString(); }

// What a page shows of its own, by the texts of its direct children.
struct Shown
{
    // Kept sorted, so comparing two sets of texts does not depend on the order of the panel's
    // children.
    juce::StringArray buttons, labels;
    // Sliders and meters are only counted, because they carry no text to tell them apart.
    int sliders = 0, meters = 0;
};

// Looks only at the page's visible direct children. The else-if chain counts each child once,
// under the first kind it matches. Any child that is not a button, label, slider or `GrMeter`,
// such as the graph, is ignored here and checked on its own.
Shown shownChildren (juce::Component& page)
{
    Shown shown;
    for (auto* child : page.getChildren())
    {
        // Controls of other tabs are hidden rather than removed, so visibility alone decides what
        // a tab shows.
        if (!child->isVisible())
            continue;
        if (auto* button = dynamic_cast<juce::Button*> (child))
            shown.buttons.add (button->getButtonText());
        else if (auto* label = dynamic_cast<juce::Label*> (child))
        {
            // Labels with no text are skipped, so a blank placeholder label does not have to
            // appear in the expected lists.
            if (label->getText().isNotEmpty())
                shown.labels.add (label->getText());
        }
        else if (dynamic_cast<juce::Slider*> (child) != nullptr)
            ++shown.sliders;
        else if (dynamic_cast<GrMeter*> (child) != nullptr)
            ++shown.meters;
    }
    // `sort (false)` sorts case-sensitively, the same way `sorted` sorts the expected lists, so
    // the two arrays compare element by element.
    shown.buttons.sort (false);
    shown.labels.sort (false);
    return shown;
}

// Sorts a copy, so the expected texts in a `Case` can be written in the order they appear on
// screen.
juce::StringArray sorted (juce::StringArray texts)
{
    texts.sort (false);
    return texts;
}

// Concatenates the list `times` times. For example, `repeated ({ "RANGE", "UP" }, 5)` gives ten
// entries, RANGE, UP, RANGE, UP and so on, one pair for each of the five bands.
juce::StringArray repeated (const juce::StringArray& texts, int times)
{
    juce::StringArray all;
    for (int i = 0; i < times; ++i)
        all.addArray (texts);
    return all;
}

// A text as the glyph recorder reads it back: no blanks, and "?" for what it does not know.
juce::String glyphs (const juce::String& text)
{
    // Spaces are dropped and any character outside this set becomes "?". For example, "THRESH /
    // ATTACK" reads back as "THRESH?ATTACK".
    const juce::String known ("0123456789+-.:%\"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    juce::String out;
    // Iterating a `juce::String` yields its characters one by one.
    for (auto c : text)
        if (c != ' ')
            out << (known.containsChar (c) ? juce::String::charToString (c) : juce::String ("?"));
    return out;
}

// Pixels of text in the page's faint colours over its dark box.
int litPixels (const juce::Image& image, juce::Rectangle<int> area)
{
    // Counts pixels brighter than 0.4. The area is used as given, so callers pass rectangles
    // inside the painted image.
    int count = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            count += image.getPixelAt (x, y).getBrightness() > 0.4f ? 1 : 0;
    return count;
}

// The five band captions, shared by the MULTI and MS pages.
const juce::StringArray bandNames{ "LOW", "LO-MID", "MID", "HI-MID", "HIGH" };
} // namespace

using ProcessorsPage = PageFixture;

// The table is indexed by tab, so `cases` must list tabs 0 to 13 in order. The LEARN button
// belongs to the frame and shows on every tab, which is why LEARN appears in every button list.
TEST_F (ProcessorsPage, EachTabShowsExactlyItsPage)
{
    struct Case
    {
        int tab;
        juce::StringArray buttons, labels;
        int sliders, meters;
        // Whether the shared graph and the LEARN status line are visible on this tab.
        bool graph, learnStatus;
    };
    // The triangle symbols are the texts of the previous and next profile buttons on tab 1.
    const auto left = UiSymbols::leftTriangle(), right = UiSymbols::rightTriangle();
    // The MULTI page's labels: a caption line, five headers, five band names, and RANGE/UP under
    // each band, 21 labels in all.
    juce::StringArray multiLabels{ "graph: drag green line = normal share, blue bars = crossovers, dot = band on/off",
                                   "DYNAMICS",
                                   "MARGIN",
                                   "RATIO",
                                   "ATTACK",
                                   "RELEASE" };
    multiLabels.addArray (bandNames);
    multiLabels.addArray (repeated ({ "RANGE", "UP" }, 5));
    // The MS page's labels: 12 fixed captions, five band names, and PUMP/RELEASE under each band,
    // 27 labels in all.
    juce::StringArray msLabels{ "graph: green = target width, blue = crossovers, grey = REVERB, dot = band on/off",
                                "PUMP",
                                "WIDTH",
                                "BAND REVERB",
                                "ATTACK",
                                "TIME",
                                "SPREAD",
                                "AMOUNT",
                                "MAX",
                                "LIMIT",
                                "FLANGER",
                                "PHASER" };
    msLabels.addArray (bandNames);
    msLabels.addArray (repeated ({ "PUMP", "RELEASE" }, 5));
    // Both band pages share this button set: ENABLE, RESET, five per-band "S" solo buttons, and
    // LEARN.
    const juce::StringArray soloAndMore{ "ENABLE", "RESET", "S", "S", "S", "S", "S", "LEARN" };

    // Tabs 9 to 13 show nothing of their own except the frame's LEARN button. Their content lives
    // in the module panels, which are checked separately, and they have no graph. Tabs 3, 5 and 6
    // keep the graph but hide the LEARN status line.
    const std::vector<Case> cases{
        { 0,
          { "ENABLE", "DYNAMIC", "1", "2", "3", "4", "5", "6", "7", "ON", "LEARN" },
          { "POINT", "FREQ", "GAIN", "Q", "DEPTH" },
          4,
          0,
          true,
          true },
        { 1,
          { "ENABLE", "M/S", "FINE", left, right, "LOAD", "LEARN" },
          { "TARGET:", "NOISE", "TARGET", "AMOUNT", "MAX", "LOW", "HIGH", "SMOOTH" },
          6,
          0,
          true,
          true },
        { 2,
          { "ENABLE", "AUTO RELEASE", "LEARN" },
          { "THRESH", "RATIO", "ATTACK", "RELEASE", "SC HPF", "MAKEUP", "MIX", "TARGET GR" },
          8,
          1,
          true,
          true },
        { 3,
          { "ENABLE", "HIMID", "HIGH", "SOLO", "LEARN" },
          { "HIMID DRIVE", "HIMID LEVEL", "HIGH DRIVE", "HIGH LEVEL" },
          4,
          0,
          true,
          false },
        { 4, soloAndMore, multiLabels, 14, 0, true, true },
        { 5,
          { "ENABLE", "LIMIT", "LEARN" },
          { "graph (last 3 s): green = COMP UP lift, orange = TRANSIENT boost, red = LIMIT (dB)", "COMP UP",
            "TRANSIENT", "CEILING" },
          3,
          0,
          true,
          false },
        { 6,
          { "ENABLE", "LEARN" },
          { "graph (0-400 ms): reflections L up / R down, green = tail decay; small knobs modulate the reverb", "MIX",
            "SIZE", "DECAY", "DAMP", "LOW CUT", "WIDTH", "FLANGER", "PHASER", "AMOUNT", "AMOUNT" },
          8,
          0,
          true,
          false },
        { 7, soloAndMore, msLabels, 18, 0, true, true },
        { 8,
          { "ENABLE", "LEARN" },
          { "THRESH", "RATIO", "ATTACK", "RELEASE", "TARGET GR", "MIX", "LOW CUT", "AIR" },
          8,
          1,
          true,
          true },
        { 9, { "LEARN" }, {}, 0, 0, false, false },
        { 10, { "LEARN" }, {}, 0, 0, false, false },
        { 11, { "LEARN" }, {}, 0, 0, false, false },
        { 12, { "LEARN" }, {}, 0, 0, false, false },
        { 13, { "LEARN" }, {}, 0, 0, false, false },
    };

    // Visited out of order, so that no page is left over from its neighbour.
    for (int tab : { 13, 0, 7, 1, 9, 4, 2, 12, 3, 10, 5, 11, 6, 8 })
    {
        // `cases` is indexed by tab number, so tabs can be visited in any order.
        const auto& c = cases[(size_t) tab];
        page->setTab (tab);
        SCOPED_TRACE ("tab " + std::to_string (tab));
        // An in-range tab is stored unchanged. Only out-of-range tabs are clamped.
        EXPECT_EQ (page->getTab(), tab);
        const auto shown = shownChildren (*page);
        EXPECT_EQ (shown.buttons, sorted (c.buttons));
        EXPECT_EQ (shown.labels, sorted (c.labels));
        EXPECT_EQ (shown.sliders, c.sliders);
        EXPECT_EQ (shown.meters, c.meters);
        EXPECT_EQ (access.graph().isVisible(), c.graph);
        EXPECT_EQ (access.learnStatus().isVisible(), c.learnStatus);
        EXPECT_TRUE (access.strip().isVisible());
        // Exactly one module panel, the one for this tab, is visible. On tabs below COMP, none is
        // visible.
        for (int panelTab = ResonancePanel::COMP; panelTab <= ResonancePanel::MAX; ++panelTab)
            EXPECT_EQ (access.modulePanel (panelTab).isVisible(), panelTab == tab) << "panel of tab " << panelTab;
        // The de-esser stays hidden on every tab.
        EXPECT_FALSE (access.deEsser().isVisible());
        // The strip's selected module follows the tab through `tabToChainModule`.
        EXPECT_EQ (access.strip().getSelectedModule(), ResonancePanel::tabToChainModule (tab));
    }
}

// Checks the state straight after construction: MATCH is the current tab, point 0 is selected and
// its button is toggled on, the reverse panel is embedded, and the page's timer runs at a 33 ms
// interval.
TEST_F (ProcessorsPage, OpensOnMatchWithPointOneAndClampsTabs)
{
    EXPECT_EQ (page->getTab(), ResonancePanel::MATCH);
    EXPECT_EQ (access.strip().getSelectedModule(), chainMatch);
    EXPECT_EQ (page->getSelectedPoint(), 0);
    EXPECT_TRUE (access.res().pointButtons[0].getToggleState());
    EXPECT_TRUE (access.reversePanel().isEmbedded());
    EXPECT_TRUE (page->isTimerRunning());
    EXPECT_EQ (page->getTimerInterval(), 33);

    // A tab below the range clamps to RES and one above clamps to MAX. The strip follows the
    // clamped tab, not the requested one.
    page->setTab (-3);
    EXPECT_EQ (page->getTab(), ResonancePanel::RES);
    EXPECT_EQ (access.strip().getSelectedModule(), chainReso);
    page->setTab (20);
    EXPECT_EQ (page->getTab(), ResonancePanel::MAX);
    EXPECT_EQ (access.strip().getSelectedModule(), ResonancePanel::maximizerModule);
    EXPECT_TRUE (access.learnButton().isVisible());
}

// Each module must map to its tab and back again, so the two mappings are exact inverses over
// modules 0 to 13.
TEST_F (ProcessorsPage, MapsModulesAndTabsBothWays)
{
    // module -> tab, as the strip numbers the modules (13 is the maximizer).
    const int tabOfModule[] = { 1, 0, 4, 5, 6, 8, 2, 3, 7, 9, 10, 11, 12, 13 };
    for (int module = 0; module < 14; ++module)
    {
        EXPECT_EQ (ResonancePanel::chainModuleToTab (module), tabOfModule[module]) << module;
        EXPECT_EQ (ResonancePanel::tabToChainModule (tabOfModule[module]), module) << module;
    }
    // Out-of-range inputs fall back: any module outside the range opens RES, and any tab outside
    // the range maps to module 0.
    for (int outside : { -1, 14, 1000 })
    {
        EXPECT_EQ (ResonancePanel::chainModuleToTab (outside), ResonancePanel::RES);
        EXPECT_EQ (ResonancePanel::tabToChainModule (outside), 0);
    }
    // The same pattern as the `learnStatus` column of the visibility cases: tabs 3, 5, 6 and 9 to
    // 13 have no LEARN.
    const bool learnTabs[] = { true, true, true,  false, true,  false, false,
                               true, true, false, false, false, false, false };
    for (int tab = 0; tab < ResonancePanel::tabCount; ++tab)
        EXPECT_EQ (ResonancePanel::tabHasLearn (tab), learnTabs[tab]) << tab;

    // A click on a strip tile opens its page through the same mapping.
    ASSERT_TRUE (access.strip().onModuleClicked != nullptr);
    // The strip's callback routes through `chainModuleToTab`, so a click on the glue tile lands on
    // GLUE.
    access.strip().onModuleClicked (chainGlue);
    EXPECT_EQ (page->getTab(), ResonancePanel::GLUE);
    access.strip().onModuleClicked (ResonancePanel::maximizerModule);
    EXPECT_EQ (page->getTab(), ResonancePanel::MAX);
}

// Checks the rectangles at the fixture's size. The frame spans x 8 to 552: the strip is 8 + 544,
// and the LEARN button is 476 + 76. The title row spans y 82 to 100, and the module panels start
// at y 100.
TEST_F (ProcessorsPage, LaysOutTheFrameAndEachPageAtItsSize)
{
    using R = juce::Rectangle<int>;
    EXPECT_EQ (access.learnButton().getBounds(), R (476, 4, 76, 20));
    EXPECT_EQ (access.strip().getBounds(), R (8, 26, 544, 52));
    EXPECT_EQ (access.pageTitleArea(), R (8, 82, 544, 18));
    for (int tab = ResonancePanel::COMP; tab <= ResonancePanel::MAX; ++tab)
    {
        // The AIR and MAX panels are 4 px shorter than the other module panels.
        const int height = tab == ResonancePanel::AIR || tab == ResonancePanel::MAX ? 346 : 350;
        EXPECT_EQ (access.modulePanel (tab).getBounds(), R (8, 100, 544, height)) << tab;
    }
    EXPECT_EQ (access.deEsser().getBounds(), R (110, 160, 340, 230));

    // Graph height for each tab below COMP. Each page's controls start just under its graph. For
    // example, on MULTI the graph ends at 84 + 176 = 260 and its ENABLE row sits at 265. On MS the
    // graph ends at 256 and the row sits at 261.
    const int graphHeights[] = { 220, 220, 220, 220, 176, 220, 150, 172, 220 };
    for (int tab = 0; tab < ResonancePanel::COMP; ++tab)
    {
        page->setTab (tab);
        EXPECT_EQ (access.graph().getBounds(), R (8, 84, 544, graphHeights[tab])) << "tab " << tab;
        EXPECT_EQ (access.learnStatus().getBounds(), R (14, 84, 502, 16)) << "tab " << tab;
    }

    // Rows and knobs of the pages, a few places each.
    page->setTab (ResonancePanel::RES);
    auto& res = access.res();
    // The RES row sits at y 313. Each knob's caption is 14 px tall at y 338, and its slider starts
    // right below at 352. The slider is inset 6 px on each side of its caption: 8 + 6 = 14, and
    // 136 − 12 = 124.
    EXPECT_EQ (res.enableButton.getBounds(), R (8, 313, 70, 22));
    EXPECT_EQ (res.pointButtons[6].getBounds(), R (390, 313, 27, 22));
    EXPECT_EQ (res.onButton.getBounds(), R (426, 313, 40, 22));
    EXPECT_EQ (res.knobs.captions[0].getBounds(), R (8, 338, 136, 14));
    EXPECT_EQ (res.knobs.sliders[0].getBounds(), R (14, 352, 124, 92));
    EXPECT_EQ (res.knobs.captions[3].getBounds(), R (426, 338, 126, 14)) << "DEPTH stands apart";
    EXPECT_EQ (res.knobs.sliders[3].getBounds(), R (432, 352, 114, 92));

    auto& match = access.match();
    // The profile row is packed edge to edge toward the right. Previous ends at 276, the label
    // runs from 280 to 452, next runs from 456 to 482, and LOAD runs from 488 to 544.
    EXPECT_EQ (match.previousButton.getBounds(), R (250, 313, 26, 22));
    EXPECT_EQ (match.profileLabel.getBounds(), R (280, 313, 172, 22));
    EXPECT_EQ (match.nextButton.getBounds(), R (456, 313, 26, 22));
    EXPECT_EQ (match.loadButton.getBounds(), R (488, 313, 56, 22));
    EXPECT_EQ (match.knobs.sliders[5].getBounds(), R (462, 352, 82, 92));

    // Both meters end at the frame's right edge, 552. Glue's runs from 202 + 350 and NY's from 96
    // + 456.
    EXPECT_EQ (access.glue().meter.getBounds(), R (202, 315, 350, 18));
    EXPECT_EQ (access.ny().meter.getBounds(), R (96, 315, 456, 18));
    EXPECT_EQ (access.glue().knobs.sliders[7].getBounds(), R (485, 352, 66, 92));
    // One fifth of the 544 px width rounds down to 108, so the first caption starts at 8 + 108 =
    // 116.
    EXPECT_EQ (access.trans().knobs.captions[0].getBounds(), R (116, 338, 108, 14)) << "one fifth in";
    EXPECT_EQ (access.trans().captionLine.getBounds(), R (160, 313, 392, 22));

    page->setTab (ResonancePanel::VERB);
    auto& verb = access.verb();
    // The VERB labels stack with no gaps. The name runs from 238 to 250, the amount from 250 to
    // 260, and the knob starts at 260.
    EXPECT_EQ (verb.nameLabels[0].getBounds(), R (150, 238, 124, 12));
    EXPECT_EQ (verb.amountLabels[1].getBounds(), R (286, 250, 124, 10));
    EXPECT_EQ (verb.modulationKnobs[1].getBounds(), R (286, 260, 124, 46));

    page->setTab (ResonancePanel::MULTI);
    auto& multi = access.multi();
    EXPECT_EQ (multi.enableButton.getBounds(), R (8, 265, 76, 22));
    EXPECT_EQ (multi.resetButton.getBounds(), R (90, 265, 56, 22));
    EXPECT_EQ (multi.captionLine.getBounds(), R (156, 264, 396, 24));
    // Solo buttons are centred under their band column. For column 1: 81 + (67 − 30) / 2 = 99.5,
    // which becomes 99.
    EXPECT_EQ (multi.bandNames[1].getBounds(), R (81, 290, 67, 12));
    EXPECT_EQ (multi.upKnobs[1].getBounds(), R (81, 374, 67, 52));
    EXPECT_EQ (multi.soloButtons[1].getBounds(), R (99, 427, 30, 18));
    EXPECT_EQ (multi.dynamicsHeader.getBounds(), R (377, 290, 175, 12));
    EXPECT_EQ (multi.globals.sliders[3].getBounds(), R (464, 374, 87, 52));

    page->setTab (ResonancePanel::MS);
    auto& ms = access.ms();
    // On MS the headers sit side by side: PUMP runs from 328 to 384, and WIDTH from 384 to 552.
    // The solo button is centred under its pump knob: 258 + 29 = 287 = 272 + 15.
    EXPECT_EQ (ms.enableButton.getBounds(), R (8, 261, 76, 22));
    EXPECT_EQ (ms.pumpKnobs[4].getBounds(), R (258, 310, 58, 54));
    EXPECT_EQ (ms.soloButtons[4].getBounds(), R (272, 429, 30, 18));
    EXPECT_EQ (ms.pumpHeader.getBounds(), R (328, 288, 56, 12));
    EXPECT_EQ (ms.widthHeader.getBounds(), R (384, 288, 168, 12));
    EXPECT_EQ (ms.globalKnobs[5].getBounds(), R (496, 310, 56, 54)) << "LIMIT";
    EXPECT_EQ (ms.bandReverbHeader.getBounds(), R (328, 369, 224, 12));
    EXPECT_EQ (ms.globalKnobs[7].getBounds(), R (496, 391, 56, 54)) << "PHASER";
}

// After each resize, `setTab` runs the layout again for every tab. Every child must end up with a
// non-negative width and height, including at 0 × 0 and at heights below the 82 px title row.
TEST_F (ProcessorsPage, SmallSizesGiveNoNegativeSize)
{
    for (const auto size : { juce::Point<int> (0, 0), juce::Point<int> (10, 450), juce::Point<int> (15, 81),
                             juce::Point<int> (560, 81), juce::Point<int> (560, 20), juce::Point<int> (40, 120) })
        for (int tab = 0; tab < ResonancePanel::tabCount; ++tab)
        {
            page->setSize (size.x, size.y);
            page->setTab (tab);
            for (auto* child : page->getChildren())
                EXPECT_TRUE (child->getWidth() >= 0 && child->getHeight() >= 0)
                    << child->getName() << " " << describe (child->getBounds()) << " at " << size.x << " x " << size.y
                    << " on tab " << tab;
        }

    // At a width of 10 the LEARN button keeps its full 76 × 20 size and moves to a negative x. The
    // graph, the title row and the knobs shrink to zero height instead.
    page->setSize (10, 60);
    EXPECT_EQ (access.learnButton().getBounds(), juce::Rectangle<int> (-68, 4, 76, 20));
    EXPECT_EQ (access.graph().getHeight(), 0);
    EXPECT_EQ (access.pageTitleArea().getHeight(), 0);
    EXPECT_EQ (access.res().knobs.sliders[0].getHeight(), 0);
}

// The header hint is read back at text height 8.5 on every tab. Module titles are read back at
// height 10, and only their first 24 glyphs are compared. For example, the COMP title reads
// "COMP-feedbackcompressor:", which is exactly 24 glyphs.
TEST_F (ProcessorsPage, PaintsTheHeaderAndTheModulePagesTitles)
{
    const juce::StringArray titles{
        "COMP  -  feedback compressor: THRESH / ATTACK / RELEASE / RATIO",
        "REVERSE VERB  -  tempo-synced swell triggered by transients",
        "AIR  -  cleans Suno artefacts: ring notch, refill, high repair",
        "SWEEP  -  flanger > phaser, tempo-synced",
        "MAX  -  level maximizer, always the last stage: 5-band peak trim + PUNCH / CLEAN limiter",
    };
    for (int tab = 0; tab < ResonancePanel::tabCount; ++tab)
    {
        page->setTab (tab);
        const auto drawn = drawn_text::paint (*page);
        EXPECT_TRUE (drawn->textAtHeight (8.5f).contains (
            glyphs ("signal order - drag to reorder, click the dot to switch on/off")))
            << tab;
        // Only tabs from COMP onward have a title. For the others, `pageTitle` must return an
        // empty string.
        const auto title = tab >= ResonancePanel::COMP ? titles[tab - ResonancePanel::COMP] : juce::String();
        EXPECT_EQ (ResonancePanel::pageTitle (tab), title);
        if (tab >= ResonancePanel::COMP)
        {
            EXPECT_TRUE (drawn->textAtHeight (10.0f).contains (glyphs (title).substring (0, 24)))
                << drawn->textAtHeight (10.0f);
        }
    }

    // The title sits at the left of its row: light pixels there, none at the row's far end.
    page->setTab (ResonancePanel::SWEEP);
    // The title row is 544 px wide. Trimming 400 px off the left leaves its last 144 px, which
    // must stay unlit.
    const auto image = renders::paint (*page);
    const auto row = access.pageTitleArea();
    EXPECT_GT (litPixels (image, row.withWidth (200)), 20);
    EXPECT_EQ (litPixels (image, row.withTrimmedLeft (400)), 0);
}

TEST_F (ProcessorsPage, GraphServicesReadAndWriteTheParameters)
{
    // Frequencies map onto a log scale from 20 Hz to 20 kHz. Their geometric mean, √(20 · 20000) ≈
    // 632.455 Hz, falls at the midpoint, 300 of 600. Values outside the range clamp to the edges,
    // and `xToFreq` inverts the mapping with the same clamping.
    EXPECT_FLOAT_EQ (ResonancePanel::freqToX (20.0f, 600.0f), 0.0f);
    EXPECT_FLOAT_EQ (ResonancePanel::freqToX (20000.0f, 600.0f), 600.0f);
    EXPECT_NEAR (ResonancePanel::freqToX (632.455f, 600.0f), 300.0f, 0.01f);
    EXPECT_FLOAT_EQ (ResonancePanel::freqToX (5.0f, 600.0f), 0.0f);
    EXPECT_FLOAT_EQ (ResonancePanel::freqToX (1.0e6f, 600.0f), 600.0f);
    EXPECT_NEAR (ResonancePanel::xToFreq (300.0f, 600.0f), 632.455f, 0.01f);
    EXPECT_FLOAT_EQ (ResonancePanel::xToFreq (-10.0f, 600.0f), 20.0f);
    EXPECT_FLOAT_EQ (ResonancePanel::xToFreq (900.0f, 600.0f), 20000.0f);

    // Writes with `Gesture::none`: an over-range gain, a NaN Q, and an id that does not exist.
    // Exactly three value notifications reach the host (freq, gain and on), and no gesture is
    // recorded. The gain reads back as its range start, and Q stays finite.
    testing_support::HostRecorder host (*processor);
    ParameterBindings::writePlain (processor->apvts, "resFreq3", 2500.0f, ParameterBindings::Gesture::none);
    ParameterBindings::writePlain (processor->apvts, "resGain3", -1000.0f,
                                   ParameterBindings::Gesture::none); // clamped into the range
    ParameterBindings::writePlain (processor->apvts, "resOn3", 1.0f, ParameterBindings::Gesture::none);
    ParameterBindings::writePlain (processor->apvts, "resQ3", std::nanf (""), ParameterBindings::Gesture::none);
    ParameterBindings::writePlain (processor->apvts, "noSuchParameter", 1.0f, ParameterBindings::Gesture::none);
    const auto point = page->getPointInfo (3);
    EXPECT_TRUE (point.on);
    EXPECT_NEAR (point.freq, 2500.0f, 1.0f);
    EXPECT_FLOAT_EQ (point.gain, processor->apvts.getParameterRange ("resGain3").start);
    EXPECT_TRUE (std::isfinite (point.q));
    EXPECT_EQ (host.gestures(), 0) << "no change gesture of its own";
    EXPECT_EQ (host.count (testing_support::HostRecorder::Kind::value), 3);

    // Dynamic resonance counts as active only while both `resDynamic` and `resEnabled` are on.
    setPlain ("resDynamic", 1.0f);
    setPlain ("resEnabled", 0.0f);
    EXPECT_FALSE (page->isDynamicResonanceActive());
    setPlain ("resEnabled", 1.0f);
    EXPECT_TRUE (page->isDynamicResonanceActive());
}
