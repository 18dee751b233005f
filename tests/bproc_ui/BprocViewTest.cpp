/*
 * Checks the band processor window built on the plug-in's model. It covers where the top row's
 * pills and tools sit, which modules the view offers or falls back from, how the tool pills, the
 * strip of small controls and the tip bubble edit and show the shared state, and how a restored
 * state is reloaded. The fixture makes a processor, takes its model and builds a BprocView on it.
 * Most tests call the view directly or send it synthetic mouse events, then read the model, the
 * parameters in plain units or the texts in stripLabels. One test uses a fully featured in-memory
 * model to show what the plug-in hides, and two render tests paint every module, probe pixels and
 * can save PNG files.
 */
#include "bproc_ui/BprocView.h"

#include "bproc_ui/OrvelBprocModel.h"
#include "core/PlenwickAudioProcessor.h"
#include "support/DrawnText.h"
#include "support/EditorFixture.h"
#include "support/InMemoryBprocModel.h"
#include "support/Renders.h"

#include <gtest/gtest.h>

#include <cmath>

using BandProcUi::BprocView;
using BandProcUi::PillBtn;

namespace
{
using testing_support::HostRecorder;
using testing_support::mouseEventAt;

// This is the prefix the range pill's caption is expected to carry, built from UTF-8 bytes.
const juce::String plusMinus (juce::CharPointer_UTF8 ("\xc2\xb1"));

// A left release at the pill's centre, the only input that counts as a click.
void leftClick (PillBtn& pill)
{
    const auto centre = pill.getLocalBounds().getCentre().toFloat();
    pill.mouseUp (mouseEventAt (pill, centre, juce::ModifierKeys::leftButtonModifier));
}

// Presses at y 8, inside the 16 px tall sliders used here, so only x decides the value.
void pressAt (BandProcUi::MiniSlider& slider, float x)
{
    slider.mouseDown (mouseEventAt (slider, { x, 8.0f }, juce::ModifierKeys::leftButtonModifier));
}

// The plug-in's window: its model, not the maker's link, what the model lacks hidden.
class BprocViewTest : public ::testing::Test
{
protected:
    // Reads a parameter in its own units rather than in 0 to 1.
    float plain (const juce::String& id) { return testing_support::plainValue (processor.apvts, id); }
    // Converts a plain value to 0 to 1 and sets it with host notification. If the id is unknown,
    // the ASSERT returns from this helper only, not from the calling test.
    void setPlain (const juce::String& id, float value)
    {
        auto* p = processor.apvts.getParameter (id);
        ASSERT_NE (p, nullptr) << id;
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    }

    // modulePills and moduleKeys are indexed alike, so the key's index in one finds its pill in
    // the other.
    PillBtn& pill (const juce::String& key) { return *view->modulePills[view->moduleKeys.indexOf (key)]; }

    // Selecting a module must land on that key; an unsupported key would fall back to another
    // module and fail here.
    void show (const juce::String& key)
    {
        view->selectModule (key);
        ASSERT_EQ (model.currentModule, key);
    }

    // Returns the first strip label with exactly this text, or null; tests use it for both
    // captions and value texts.
    const BandProcUi::BprocStripLabel* label (const juce::String& text)
    {
        for (const auto& l : view->stripLabels)
            if (l.text == text)
                return &l;
        return nullptr;
    }

    juce::StringArray labelTexts()
    {
        juce::StringArray texts;
        for (const auto& l : view->stripLabels)
            texts.add (l.text);
        return texts;
    }

    PlenwickAudioProcessor processor;
    OrvelBprocModel& model = bprocModelOf (processor);
    // Members are built in declaration order, so the processor exists before its model is taken
    // and the view is built on it; the view is destroyed first. The unique_ptr lets a test build a
    // new view on the same model.
    std::unique_ptr<BprocView> view = std::make_unique<BprocView> (model, false, "BPROC", true);
};
} // namespace

// The expected places are those of the plug-in's window: the COMP_MID and COMP_SIDE pills, the
// bypass, solo and mono pills, the solo row, the link and the Haas row are hidden, and the
// remaining pills are packed left to right with no gaps left for them.
TEST_F (BprocViewTest, TopRowClosesUpOverWhatThePlugInLacks)
{
    EXPECT_EQ (view->getWidth(), 1280);
    EXPECT_EQ (view->getHeight(), 376);

    struct Place
    {
        juce::Component* component;
        const char* label;
        int x, y, width;
    };
    const Place places[] = {
        { &pill ("EQ"), "EQ", 105, 14, 30 },           { &pill ("EQ_MID"), "EQ M", 138, 14, 44 },
        { &pill ("EQ_SIDE"), "EQ S", 185, 14, 41 },    { &pill ("COMP"), "COMP", 229, 14, 47 },
        { &pill ("WIDE"), "WIDE", 280, 14, 44 },       { &pill ("HAAS"), "HAAS", 327, 14, 45 },
        { &pill ("FILL"), "FILL", 375, 14, 38 },       { &pill ("TRAN"), "TR", 417, 14, 30 },
        { &pill ("REV"), "RV", 449, 14, 30 },          { &pill ("SAT"), "SAT", 483, 14, 36 },
        { &view->resetPill, "reset", 525, 14, 22 },    { &view->lockPill, "lock", 555, 17, 24 },
        { &view->flatPill, "FLAT", 589, 14, 45 },      { &view->rangePill, "range", 641, 14, 30 },
        { &view->colourPill, "colour", 1224, 18, 38 },
    };
    for (const auto& p : places)
    {
        EXPECT_TRUE (p.component->isVisible()) << p.label;
        EXPECT_EQ (p.component->getBounds().getTopLeft(), juce::Point<int> (p.x, p.y)) << p.label;
        EXPECT_EQ (p.component->getWidth(), p.width) << p.label;
    }
    for (juce::Component* hidden : std::initializer_list<juce::Component*>{
             &pill ("COMP_MID"), &pill ("COMP_SIDE"), &view->bypassPill, &view->soloPill, &view->monoPill,
             &view->soloRow, &view->makerLink, &view->haasRow, &view->tip })
        EXPECT_FALSE (hidden->isVisible());
    EXPECT_TRUE (pill ("EQ").on);
    // The spectrum keeps 18 px on each side, 18 + 1244 + 18 = 1280, and ends at y 370, inside the
    // 376 px height.
    EXPECT_EQ (view->spectrum.getBounds(), juce::Rectangle<int> (18, 50, 1244, 320));

    // The title, where the link would be.
    auto drawn = drawn_text::paint (*view);
    EXPECT_TRUE (drawn->textAtHeight (9.0f).contains ("BPROC"));
}

TEST_F (BprocViewTest, ModuleChoiceFollowsWhatTheModelSupports)
{
    // Unsupported and unknown keys are refused, and the current module stays EQ.
    view->selectModule ("COMP_MID");
    EXPECT_EQ (model.currentModule, "EQ");
    view->selectModule ("LOUD");
    EXPECT_EQ (model.currentModule, "EQ");

    leftClick (pill ("SAT"));
    EXPECT_EQ (model.currentModule, "SAT");
    EXPECT_TRUE (pill ("SAT").on);
    EXPECT_FALSE (pill ("EQ").on);

    for (const char* unsupported : { "COMP_SIDE", "nonsense" })
    {
        // When the model holds a module the view cannot show, syncFromModel sets it back to EQ in
        // both the model and the spectrum.
        model.currentModule = unsupported;
        view->syncFromModel();
        EXPECT_EQ (model.currentModule, "EQ") << unsupported;
        EXPECT_EQ (view->spectrum.moduleKey, "EQ") << unsupported;
    }

    // HAAS: taller, with its row; leaving shrinks the window again.
    show ("HAAS");
    // HAAS adds 48 px for its row: 376 + 48 = 424, and the row at y 370 is 54 px tall, so it ends
    // exactly at the new height.
    EXPECT_EQ (view->getHeight(), 424);
    EXPECT_EQ (view->getPreferredHeight(), 424);
    EXPECT_TRUE (view->haasRow.isVisible());
    EXPECT_EQ (view->haasRow.getBounds(), juce::Rectangle<int> (0, 370, 1280, 54));
    show ("FILL");
    EXPECT_EQ (view->getHeight(), 376);
    EXPECT_FALSE (view->haasRow.isVisible());
}

TEST_F (BprocViewTest, ToolPillsEditTheSharedState)
{
    // The range pill starts lit at 6; a click switches it to 20, turns it off, widens it to 36 px
    // for the longer text and passes 20 to the spectrum.
    EXPECT_EQ (view->rangePill.text, plusMinus + "6");
    EXPECT_TRUE (view->rangePill.on);
    leftClick (view->rangePill);
    EXPECT_EQ (model.adjustRangeDb, 20);
    EXPECT_EQ (view->rangePill.text, plusMinus + "20");
    EXPECT_FALSE (view->rangePill.on);
    EXPECT_EQ (view->rangePill.getWidth(), 36);
    EXPECT_EQ (view->spectrum.adjustRangeDb, 20.0f);

    leftClick (view->flatPill);
    leftClick (view->lockPill);
    EXPECT_TRUE (model.flatView && view->flatPill.on && view->spectrum.flatView);
    EXPECT_TRUE (model.lockFrequencies && view->lockPill.on && view->spectrum.lockFrequencies);

    // The colour cycles through all six and the model keeps it for the next window.
    std::vector<int> seen;
    // Seven clicks from colour 0 run 1 to 5, wrap to 0 and reach 1 again; each click also sets the
    // spectrum's overlay ticks to 55.
    for (int i = 0; i < 7; ++i)
    {
        leftClick (view->colourPill);
        seen.push_back (model.analyzerColour);
        EXPECT_EQ (view->spectrum.analyzerColour, model.analyzerColour);
        EXPECT_EQ (view->spectrum.overlayTicks, 55);
    }
    EXPECT_EQ (seen, (std::vector<int>{ 1, 2, 3, 4, 5, 0, 1 }));
    // A new view on the same model picks up both the colour and the range, so these live in the
    // model, not in the view.
    view = std::make_unique<BprocView> (model, false, "BPROC", true);
    EXPECT_EQ (view->spectrum.analyzerColour, 1);
    EXPECT_EQ (view->rangePill.text, plusMinus + "20") << "the range too";

    // Reset: every band neutral, previews gone.
    model.setValue ((int) BprocKind::Eq, 3, 5.0f);
    model.commitBand (3);
    model.setValue ((int) BprocKind::Sat, 4, 0.5f);
    leftClick (view->resetPill);
    EXPECT_EQ (plain ("directEq3"), 0.0f);
    EXPECT_FALSE (processor.getPendingEdits().isPending ((int) BprocKind::Sat, 4));
}

TEST_F (BprocViewTest, AStateRestoreReloadsEveryControlAtTheNextTickAndWritesNothing)
{
    show ("REV");
    view->timerCallback(); // the first tick always resynchronises
    setPlain ("bprocRevTime", 0.5f);
    setPlain ("bprocScDetQ", 7.0f);
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    setPlain ("bprocRevTime", 1.0f);
    setPlain ("bprocScDetQ", 4.0f);
    view->timerCallback();
    EXPECT_FLOAT_EQ (view->reverbTimeSlider.value, 1000.0f) << "no restore, no reload";

    // setStateInformation leaves the view alone, and only the next timer tick reloads it. The
    // recorder is attached after the restore, so only writes made by that reload would be counted.
    processor.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_FLOAT_EQ (view->reverbTimeSlider.value, 1000.0f);
    HostRecorder host (processor);
    view->timerCallback();
    EXPECT_FLOAT_EQ (view->reverbTimeSlider.value, 500.0f);
    EXPECT_FLOAT_EQ (view->detectQSlider.value, 7.0f);
    EXPECT_NE (label ("500ms"), nullptr) << labelTexts().joinIntoString (" ");
    EXPECT_TRUE (host.events.empty()) << "the reload wrote " << host.events.size() << " host events";
    EXPECT_FLOAT_EQ (plain ("bprocRevTime"), 0.5f);
}

TEST_F (BprocViewTest, StripFollowsTheModule)
{
    // COMP's strip starts at x 679, with its first caption DET 9 px in, at 688. The two Q sliders
    // show 4.0 and 2.0 from the parameters of a fresh processor.
    show ("COMP");
    EXPECT_EQ (view->stripX, 679.0f);
    ASSERT_NE (label ("DET"), nullptr);
    EXPECT_EQ (label ("DET")->bounds.getX(), 688.0f);
    EXPECT_FALSE (label ("DET")->isValue);
    EXPECT_TRUE (view->detectQSlider.isVisible() && view->targetQSlider.isVisible());
    EXPECT_EQ (view->detectQSlider.getWidth(), 42);
    EXPECT_NE (label ("4.0"), nullptr) << "detection Q";
    EXPECT_NE (label ("2.0"), nullptr) << "target Q";

    // Modules with no strip set stripX below zero, which the render test uses to skip its strip
    // probes, and they hide every small slider and check box.
    for (const char* plainModule : { "EQ", "EQ_MID", "EQ_SIDE", "WIDE", "TRAN" })
    {
        show (plainModule);
        EXPECT_LT (view->stripX, 0.0f) << plainModule;
        EXPECT_TRUE (view->stripLabels.empty()) << plainModule;
        for (auto* c : view->getChildren())
        {
            if (dynamic_cast<BandProcUi::MiniSlider*> (c) != nullptr
                || dynamic_cast<BandProcUi::MiniCheck*> (c) != nullptr)
            {
                EXPECT_FALSE (c->isVisible()) << plainModule;
            }
        }
    }

    // REV keeps its decay time: the only control of that setting.
    show ("REV");
    EXPECT_TRUE (view->reverbTimeSlider.isVisible());
    EXPECT_EQ (view->reverbTimeSlider.getWidth(), 64);
    EXPECT_NE (label ("TIME"), nullptr);
    EXPECT_NE (label ("1.0s"), nullptr);

    // On the plug-in the HAAS delay sliders are 180 px wide and logarithmic, and there is no
    // randomize box; the in-memory model test below shows the other layout.
    show ("HAAS");
    EXPECT_EQ (view->haasDelayLSlider.getWidth(), 180);
    EXPECT_EQ (view->haasDelayRSlider.getWidth(), 180);
    EXPECT_TRUE (view->haasDelayLSlider.logScale);
    EXPECT_FALSE (view->randomizeDelaysCheck.isVisible());
    EXPECT_EQ (label ("RND"), nullptr);

    show ("FILL");
    EXPECT_TRUE (view->fillDriveCheck.isVisible());
    EXPECT_EQ (view->fillDriveCheck.getBounds().getHeight(), 12);
    EXPECT_NE (label ("DRIVE"), nullptr);
}

TEST_F (BprocViewTest, StripValueTexts)
{
    struct Case
    {
        const char* module;
        const char* parameterID;
        float value;
        const char* text;
    };
    // Value texts change unit with size. 7.5 keeps its decimal but 12.3 becomes 12ms; a reverb
    // time of 1.0 shows as 1.0s but 0.98 as 980ms; 700 shows in Hz but 2500 as 2.5k.
    const Case cases[] = {
        { "HAAS", "directHaasL0", 7.5f, "7.5ms" },    { "HAAS", "directHaasL0", 12.3f, "12ms" },
        { "REV", "bprocRevTime", 1.0f, "1.0s" },      { "REV", "bprocRevTime", 0.98f, "980ms" },
        { "SAT", "bprocSatXover", 700.0f, "700Hz" },  { "SAT", "bprocSatXover", 2500.0f, "2.5k" },
        { "FILL", "bprocFillRelease", 0.5f, "0.5s" }, { "COMP", "bprocScTgtQ", 3.3f, "3.3" },
    };
    for (const auto& c : cases)
    {
        setPlain (c.parameterID, c.value);
        // The parameter is set before the module is shown, so the strip is built from the new
        // value.
        show (c.module);
        EXPECT_NE (label (c.text), nullptr)
            << c.parameterID << " " << c.value << ": " << labelTexts().joinIntoString (" ");
    }
}

TEST_F (BprocViewTest, SlidersWriteAndRebuildTheStripTheCheckBoxOnlyWrites)
{
    show ("FILL");
    HostRecorder host (processor);
    // No rebuild ever makes this label, so finding it after an action proves the strip was left as
    // it was.
    const BandProcUi::BprocStripLabel marker{ "marker", {}, false };

    view->stripLabels.push_back (marker);
    leftClick (pill ("FILL")); // a pill click resyncs, and resyncing rebuilds
    view->stripLabels.push_back (marker);
    view->fillDriveCheck.mouseUp (
        mouseEventAt (view->fillDriveCheck, { 5, 5 }, juce::ModifierKeys::leftButtonModifier));
    EXPECT_EQ (plain ("bprocFillDrive"), 1.0f);
    EXPECT_NE (label ("marker"), nullptr) << "the check box leaves the strip as it is";

    // The press writes the release as one host gesture and rebuilds the strip, which then shows
    // the value as formatSeconds writes it.
    pressAt (view->fillReleaseSlider, 50.0f);
    EXPECT_EQ (label ("marker"), nullptr) << "a slider rebuilds the strip";
    const float release = view->fillReleaseSlider.value;
    EXPECT_NEAR (plain ("bprocFillRelease"), release, 1.0e-4f);
    EXPECT_NE (label (BandProcUi::formatSeconds (release)), nullptr);
    EXPECT_EQ (host.gestures ("bprocFillRelease"), 1);

    // The delays go to the active bands in seconds, with 0.1 ms steps below 10 ms.
    show ("HAAS");
    // Only band 4 is active, so the press writes directHaasL4 and band 5 keeps its value of 10.
    model.activeBandMask = 1u << 4;
    pressAt (view->haasDelayLSlider, 40.0f);
    const float ms = view->haasDelayLSlider.value;
    EXPECT_LT (ms, 10.0f);
    EXPECT_NEAR (ms * 10.0f, std::round (ms * 10.0f), 1.0e-3f);
    EXPECT_NEAR (plain ("directHaasL4"), ms, 1.0e-3f);
    EXPECT_FLOAT_EQ (plain ("directHaasL5"), 10.0f);
}

TEST_F (BprocViewTest, TipBubbleFollowsThePointerAndStaysInside)
{
    // For a pointer at (100, 50) the bubble's top left is expected at (134, 64). The test treats
    // 22 px of the bubble's width as padding and expects more than 20 px left for the text.
    view->showTipBubble ("+3.0dB", juce::Colours::orange, { 100, 50 });
    EXPECT_TRUE (view->tip.isVisible());
    EXPECT_EQ (view->tip.text, "+3.0dB");
    EXPECT_EQ (view->tip.getPosition(), juce::Point<int> (134, 64));
    const int w = view->tip.getWidth() - 22;
    EXPECT_GT (w, 20);

    // Near the right edge the bubble is pulled in to end at 1278, and a pointer at y 0 still
    // leaves its top at 14; ending the spectrum's hover hides it.
    view->showTipBubble ("+3.0dB", juce::Colours::orange, { 1240, 0 });
    EXPECT_EQ (view->tip.getRight(), 1280 - 24 + 22) << "held off the right edge";
    EXPECT_EQ (view->tip.getY(), 14);
    view->spectrum.onHoverEnd();
    EXPECT_FALSE (view->tip.isVisible());
}

// The in-memory model keeps the base class answers, and its bypass getter is set to return true so
// the bypass pill must light.
TEST (BprocViewOtherModels, AModelWithEverythingShowsEverything)
{
    // The base class's answers: every pill and the solo row, 400 px, the maker's link when asked.
    InMemoryBprocModel model;
    model.bypassGetter = [] { return true; };
    BprocView view (model, true, "unused", true);
    EXPECT_EQ (view.getHeight(), 400);
    EXPECT_EQ (view.getPreferredHeight(), 400);
    for (auto* pill : view.modulePills)
        EXPECT_TRUE (pill->isVisible() && pill->isEnabled());
    EXPECT_TRUE (view.soloRow.isVisible());
    EXPECT_TRUE (view.bypassPill.on);
    EXPECT_TRUE (view.makerLink.isVisible());
    EXPECT_GT (view.titleX, 18.0f);
    // With the link shown, the title moves right, and the first module pill moves from the
    // plug-in's x 105 by toolRowShift.
    EXPECT_EQ (view.modulePills[0]->getX(), 105 + view.toolRowShift);

    // Without per-band delays the HAAS strip has short sliders and the randomize box.
    view.selectModule ("HAAS");
    EXPECT_EQ (view.haasDelayLSlider.getWidth(), 52);
    EXPECT_FALSE (view.haasDelayLSlider.logScale);
    EXPECT_TRUE (view.randomizeDelaysCheck.isVisible());
    EXPECT_FALSE (view.haasRow.isVisible());
    // The randomize box calls the model once with its new state, true after this first click.
    view.randomizeDelaysCheck.mouseUp (
        mouseEventAt (view.randomizeDelaysCheck, { 5, 5 }, juce::ModifierKeys::leftButtonModifier));
    EXPECT_EQ (model.randomizeCalls, std::vector<bool>{ true });
}

namespace
{
// The same sum of channel differences as in the small controls test, from 0 to 765.
int colourDistance (juce::Colour a, juce::Colour b)
{
    return std::abs ((int) a.getRed() - (int) b.getRed()) + std::abs ((int) a.getGreen() - (int) b.getGreen())
           + std::abs ((int) a.getBlue() - (int) b.getBlue());
}

// Pixels of an area at least halfway from the window's background to a colour: small antialiased
// text seldom reaches its own colour.
int areaPixelsTowards (const juce::Image& image, juce::Rectangle<int> area, juce::Colour ink)
{
    // Counts only pixels within the area that are closer to the ink than half of the
    // background-to-ink distance.
    const juce::Colour background (0xff060608);
    int n = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            n += colourDistance (image.getPixelAt (x, y), ink) * 2 < colourDistance (background, ink) ? 1 : 0;
    return n;
}
} // namespace

// The window content in six modules, with pixel probes that fail on a blank or misdrawn top row;
// written as PNG files into the folder ORVEL_BPROC_PNG_DIR names (orvel-bproc-<module>.png), when set.
TEST_F (BprocViewTest, RendersOfSixModules)
{
    // When the variable is unset, folder is empty and no files are written.
    const auto folder = juce::SystemStats::getEnvironmentVariable ("ORVEL_BPROC_PNG_DIR", {});
    const juce::Colour background (0xff060608);
    // The crossover is set to 2500 and the drive check box is turned on before the loop.
    setPlain ("bprocSatXover", 2500.0f);
    setPlain ("bprocFillDrive", 1.0f);
    for (const char* module : { "EQ", "COMP", "HAAS", "FILL", "REV", "SAT" })
    {
        show (module);
        const auto image = renders::paint (*view);
        SCOPED_TRACE (module);
        EXPECT_EQ (image.getHeight(), juce::String (module) == "HAAS" ? 424 : 376);
        // (2, 2) and (1270, 45) lie outside every control and the spectrum, so they must stay bare
        // background.
        EXPECT_EQ (image.getPixelAt (2, 2), background);
        EXPECT_EQ (image.getPixelAt (1270, 45), background);

        // The title in its grey-blue, the lit module pill's caption in green, the others grey.
        EXPECT_GT (areaPixelsTowards (image, { 18, 18, 60, 13 }, juce::Colour (0xff9a9abf)), 10) << "title";
        // The selected module's pill must show the lit caption colour, and EQ and SAT, when not
        // selected, must show none of it.
        EXPECT_GT (areaPixelsTowards (image, pill (module).getBounds(), juce::Colour (0xff00d28c)), 6) << "lit pill";
        for (const char* other : { "EQ", "SAT" })
        {
            if (juce::String (other) != module)
            {
                EXPECT_EQ (areaPixelsTowards (image, pill (other).getBounds(), juce::Colour (0xff00d28c)), 0) << other;
            }
        }
        EXPECT_GT (areaPixelsTowards (image, view->colourPill.getBounds(), juce::Colour (0xffee1a00)), 4)
            << "colour dots";

        // Only modules with a strip reach this block. The divider at stripX is sampled at y 25
        // inside it and at y 10 above it, and the first caption starts 9 px to its right, as
        // COMP's DET at 688 does against 679.
        if (view->stripX >= 0.0f)
        {
            const int x = (int) view->stripX;
            EXPECT_LE (colourDistance (image.getPixelAt (x, 25), background.overlaidWith (juce::Colour (0x26ffffff))),
                       3)
                << "divider";
            EXPECT_EQ (image.getPixelAt (x, 10), background) << "the divider is 16 px high";
            EXPECT_GT (areaPixelsTowards (image, { x + 9, 18, 30, 12 }, juce::Colour (0xff888888)), 4)
                << "first caption";
            // The last visible child whose top lies at y 17 to 19, right of the divider, is taken
            // as a strip control and must show bright pixels.
            juce::Component* shownControl = nullptr;
            for (auto* c : view->getChildren())
                if (c->isVisible() && c->getY() >= 17 && c->getY() <= 19 && c->getX() > x)
                    shownControl = c;
            ASSERT_NE (shownControl, nullptr);
            EXPECT_GT (renders::brightPixels (image.getClippedImage (shownControl->getBounds())), 10) << "control";
        }

        if (folder.isNotEmpty())
        {
            // The whole content, and its top row three times as large.
            const auto name = "orvel-bproc-" + juce::String (module).toLowerCase();
            // The top 940 by 50 px, scaled by 3 to 2820 by 150.
            const auto top =
                image.getClippedImage ({ 0, 0, 940, 50 }).rescaled (2820, 150, juce::Graphics::lowResamplingQuality);
            EXPECT_TRUE (renders::writePng (image, juce::File (folder).getChildFile (name + ".png")));
            EXPECT_TRUE (renders::writePng (top, juce::File (folder).getChildFile (name + "-top.png")));
        }
    }
}

// The window in every module the plug-in offers with its test-like state: values on every band,
// a hover preview on band 10, the analyzer after a burst of noise. Probes fail on a blank or
// misplaced spectrum; written as orvel-bproc-hover-<module>.png into ORVEL_BPROC_PNG_DIR when set.
TEST_F (BprocViewTest, RendersOfEveryModuleWithAHover)
{
    const auto folder = juce::SystemStats::getEnvironmentVariable ("ORVEL_BPROC_PNG_DIR", {});
    setPlain ("bprocSatXover", 2500.0f);
    processor.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> block (2, 512);
    juce::MidiBuffer midi;
    juce::Random random (9);
    auto& spectrum = view->spectrum;
    // Loud noise, the analyzer ticked after each pair of blocks as its timer would.
    auto play = [&] (int ticks)
    {
        // Each tick runs two stereo blocks of 512 noise samples in -0.8 to 0.8, then one spectrum
        // timer tick.
        for (int t = 0; t < ticks; ++t)
        {
            for (int b = 0; b < 2; ++b)
            {
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < 512; ++i)
                        block.setSample (ch, i, random.nextFloat() * 1.6f - 0.8f);
                processor.processBlock (block, midi);
            }
            spectrum.timerCallback();
        }
    };

    // Even bands 0 to 20 get one value per module, shaped by m = sin(0.6 × band) so that
    // neighbours differ in sign and size. REV and SAT take the absolute value and WIDE is centred
    // on 1. For band 10, m = sin 6 ≈ -0.28, so EQ gets about -1.4.
    for (int band = 0; band < 21; band += 2)
    {
        const float m = std::sin (0.6f * (float) band);
        for (const auto& [kind, value] :
             { std::pair{ BprocKind::Eq, 5.0f * m }, std::pair{ BprocKind::Comp, -4.0f * m },
               std::pair{ BprocKind::Wide, 0.8f * m + 1.0f }, std::pair{ BprocKind::Haas, 0.7f * m },
               std::pair{ BprocKind::Fill, 0.7f * m }, std::pair{ BprocKind::Tran, 0.7f * m },
               std::pair{ BprocKind::Rev, 0.7f * std::abs (m) }, std::pair{ BprocKind::Sat, 0.7f * std::abs (m) } })
            model.setValue ((int) kind, band, value);
        // Committing makes each band's values stored parameters instead of previews.
        model.commitBand (band);
    }

    // Twelve ticks fill the analyzer before the first module is painted.
    play (12);
    for (int kind = 0; kind < BprocUi::Model::numModuleKinds; ++kind)
    {
        const auto module = BprocUi::Model::moduleKey (kind);
        // Modules the plug-in's model does not support are skipped.
        if (!model.hasFeature ((int) BprocFeature::KindSupported, kind))
            continue;
        SCOPED_TRACE (module);
        show (module);
        play (1);
        // The pointer sits at the middle of column 10, 80 px down; the paint must show its hover
        // outline and its bubble.
        const juce::Point<float> hover (spectrum.columnX (10) + spectrum.pitch() / 2.0f, 80.0f);
        spectrum.trackPointer (hover, hover.toInt());
        const auto image = renders::paint (*view);

        // The spectrum's frame at its place, the analyzer lit at the bottom of band 3, the hovered
        // column outlined in white and the bubble beside the pointer.
        const auto origin = spectrum.getPosition();
        // x3 is the centre of band 3's column. At 6 px above the spectrum's 320 px bottom, its red
        // channel must be above 0x60.
        const int x3 = origin.x + (int) (spectrum.columnX (3) + spectrum.pitch() / 2.0f);
        // 3 px left of column 1's x lies in the gap after column 0, which must be bare background.
        EXPECT_EQ (image.getPixelAt (origin.x + (int) spectrum.columnX (1) - 3, origin.y + 30),
                   juce::Colour (0xff060608))
            << "the gap between columns";
        EXPECT_GT (image.getPixelAt (x3, origin.y + 320 - 6).getRed(), 0x60) << "lit analyzer segment";
        float outline = 0.0f;
        // The brightest of three pixels around column 10's x at y 200 is taken, so a one-pixel
        // shift of the outline does not fail the probe.
        for (int dx = -1; dx <= 1; ++dx)
            outline = std::max (
                outline,
                image.getPixelAt (origin.x + (int) spectrum.columnX (10) + dx, origin.y + 200).getBrightness());
        EXPECT_GT (outline, 0.15f) << "hover outline";
        EXPECT_TRUE (view->tip.isVisible());
        EXPECT_GT (renders::brightPixels (image.getClippedImage (view->tip.getBounds())), 10) << "bubble text";

        if (folder.isNotEmpty())
        {
            EXPECT_TRUE (renders::writePng (
                image, juce::File (folder).getChildFile ("orvel-bproc-hover-" + module.toLowerCase() + ".png")));
        }
        // Leaving the spectrum ends the hover, so one module's bubble does not carry over to the
        // next.
        spectrum.mouseExit (testing_support::mouseEventAt (spectrum, { -1.0f, -1.0f }, {}));
    }
    // The processor was prepared at the start of this test and is released here.
    processor.releaseResources();
}
