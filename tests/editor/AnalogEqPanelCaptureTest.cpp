/*
 * Tests the Analog EQ panel's capture mode on a fixture-owned processor: dialogs and notices go to
 * a recorder, and the flashed button texts return through a manual clock. Most tests open the
 * panel, turn capture mode on, press buttons found by their text, then check the recorded notices,
 * the preset JSON in the sandbox and the buttons' texts. Tests that must write a preset first call
 * startWithUserPreset, which replaces the processor so a writable "Mine" is listed; the first
 * listed preset is built-in and refuses capture and delete. The last test paints the panel and
 * counts pixels and read-back glyphs.
 */
#include "bproc/BandSet.h"
#include "editor/AnalogEqPanelFixture.h"
#include "support/DrawnText.h"
#include "support/Renders.h"
#include "ui_kit/UiSymbols.h"

#include <gtest/gtest.h>

using testing_support::click;
using Notice = UiDialogs::Notice;

namespace
{
// Follows a quoted preset name in both the capture and the delete refusal, so one string checks
// both notices.
const juce::String readOnlyTail =
    " is a built-in preset (read-only). Select one of your own presets, or create one with NEW.";
const juce::String flatMessage =
    "Nothing to capture - BPROC is flat.\n\nTo copy a sound made with Analog EQ knobs or VIBE, press TO BPROC first "
    "- it moves the current sound into BPROC.";
const juce::String createdMessage = "Reload the plugin, then select it in the Analog EQ browser to start capturing.";

// Parses the file afresh on every call, so each check sees what is on disk right after the click
// before it.
juce::var readJson (const juce::File& file) { return juce::JSON::parse (file.loadFileAsString()); }

// The stored step of a knob in a preset document; void when it is not there.
juce::var storedStep (const juce::File& file, int knob, const char* step)
{
    // The band's key comes from aeqKnobKey of the knob index, and the step is named by the step
    // button's text, "+6" or "-6".
    return readJson (file)["bands"][juce::Identifier (aeqKnobKey (knob))]["steps"][step];
}

// Red and blue above 150 with green below 110: the lit model button's colour, which unlit buttons
// and the capture row must not show.
bool isMagenta (juce::Colour c) { return c.getRed() > 150 && c.getBlue() > 150 && c.getGreen() < 110; }

int countPixels (const juce::Image& image, juce::Rectangle<int> area, bool (*test) (juce::Colour))
{
    int n = 0;
    // Clipping first keeps getPixelAt inside the image when a component's bounds reach past the
    // painted area.
    area = area.getIntersection (image.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            n += test (image.getPixelAt (x, y)) ? 1 : 0;
    return n;
}

// Brightness is on the 0 to 1 scale; above 0.6 picks out the tool row's texts and outlines.
bool isBright (juce::Colour c) { return c.getBrightness() > 0.6f; }
} // namespace

// Adds to the panel fixture the helpers these tests share: a panel on a selectable user preset,
// the preset's file, notice checks and a flatness test of BPROC.
class AnalogEqCapture : public AnalogEqPanelFixture
{
protected:
    // The panel in capture mode on a new processor that lists the user preset "Mine", which is selected.
    AnalogEqPanel& openOnUserPreset()
    {
        // startWithUserPreset closes the editor and replaces the processor, so the panel can only
        // be opened after it.
        const int index = startWithUserPreset ("Mine");
        auto& p = openPanel();
        p.setCaptureMode (true);
        setPlain ("aeqPresetIndex", (float) index);
        return p;
    }

    juce::File presetFile (const juce::String& name) const
    {
        return getAeqPresetFolder().getChildFile (name + ".json");
    }

    void expectNotice (size_t index, Notice::Kind kind, const juce::String& title, const juce::String& message)
    {
        ASSERT_LT (index, dialogs.notices.size());
        const auto& notice = dialogs.notices[index];
        EXPECT_EQ (notice.kind, kind);
        EXPECT_EQ (notice.title, title);
        EXPECT_EQ (notice.message, message);
    }

    // Flat means all five direct* parameters of all 21 bands read 0; the first non-zero value
    // returns false.
    bool bprocIsFlat()
    {
        for (int band = 0; band < 21; ++band)
            for (const char* prefix : { "directEq", "directComp", "directWide", "directHaas", "directRev" })
                if (plain (prefix + juce::String (band)) != 0.0f)
                    return false;
        return true;
    }
};

TEST_F (AnalogEqCapture, NewAsksForANameAndCreatesTheEmptyUserPreset)
{
    openPanel().setCaptureMode (true);

    // One panel serves all cases, in order, so each case sees the files and notices the earlier
    // ones left.
    struct Case
    {
        const char* typed;
        Notice::Kind kind;
        const char* title;
        juce::String message;
    };
    const Case cases[] = {
        { "???", Notice::Kind::warning, "Couldn't create preset", "Name can't be empty." },
        { "  Mine ", Notice::Kind::information, "Preset created", createdMessage },
        { "Mine", Notice::Kind::warning, "Couldn't create preset", "A user preset called \"Mine\" already exists." },
        { "Mi?ne", Notice::Kind::warning, "Couldn't create preset", "A user preset called \"Mine\" already exists." },
    };
    // Ask i is the i-th press of NEW, so dialog and notice i belong to case i.
    for (size_t i = 0; i < std::size (cases); ++i)
    {
        SCOPED_TRACE (cases[i].typed);
        click (button ("NEW"));
        ASSERT_EQ (dialogs.namesAsked.size(), i + 1);
        const auto& request = dialogs.namesAsked[i].request;
        EXPECT_EQ (request.title, "New Analog EQ Preset");
        EXPECT_EQ (request.message, "Creates an empty preset of your own. It appears in the Analog EQ browser after "
                                    "the plugin is reloaded.");
        EXPECT_EQ (request.initialName, "");
        EXPECT_EQ (request.confirmText, "Create");
        EXPECT_EQ (request.cancelText, "Cancel");
        EXPECT_TRUE (dialogs.notices.size() == i) << "nothing shows before the answer";

        // The 1 confirms the dialog; CancelledOrLateNameDialogsDoNothing passes 0 to cancel.
        dialogs.answerName (i, 1, cases[i].typed);
        expectNotice (i, cases[i].kind, cases[i].title, cases[i].message);
    }

    // After all four cases the file holds a single property, an empty "bands" object, and NEW
    // shows no flashed text.
    EXPECT_EQ (readJson (presetFile ("Mine")).getDynamicObject()->getProperties().size(), 1);
    EXPECT_TRUE (readJson (presetFile ("Mine"))["bands"].isObject());
    EXPECT_EQ (button ("NEW").getButtonText(), "NEW");
}

TEST_F (AnalogEqCapture, CancelledOrLateNameDialogsDoNothing)
{
    openPanel().setCaptureMode (true);
    click (button ("NEW"));
    dialogs.answerName (0, 0, "Cancelled");
    EXPECT_FALSE (presetFile ("Cancelled").exists());

    // Answered after the editor (and its panel) closed: the reply must not reach a freed panel.
    click (button ("NEW"));
    // The request is still pending when the editor goes, so the late answer finds no panel to
    // create the preset or post a notice.
    closeEditor();
    dialogs.answerName (1, 1, "Late");
    EXPECT_FALSE (presetFile ("Late").exists());
    EXPECT_TRUE (dialogs.notices.empty());
}

TEST_F (AnalogEqCapture, BuiltInPresetsAreReadOnly)
{
    openPanel().setCaptureMode (true);
    // The name is read before the clicks; the first listed preset is built-in, so both refusals
    // quote it.
    const auto quoted = "\"" + presetChoice().getCurrentChoiceName() + "\"";
    ASSERT_TRUE (processor->getAeqPresets().front().isReadOnly());

    click (button ("CAPTURE"));
    click (button ("DEL"));

    ASSERT_EQ (dialogs.notices.size(), 2u);
    expectNotice (0, Notice::Kind::warning, "Couldn't capture", quoted + readOnlyTail);
    expectNotice (1, Notice::Kind::warning, "Couldn't delete", quoted + readOnlyTail);
    EXPECT_EQ (button ("CAPTURE").getButtonText(), "CAPTURE");
    EXPECT_EQ (button ("DEL").getButtonText(), "DEL");
    // No clock call is pending: a refused press starts no flash.
    EXPECT_EQ (clock.pendingCalls(), 0);
}

TEST_F (AnalogEqCapture, CaptureOfAFlatBandProcessorExplainsToBprocAndChangesNothing)
{
    openOnUserPreset();
    // The file's text is kept so the refusal can be shown to leave it unchanged byte for byte.
    const auto before = presetFile ("Mine").loadFileAsString();

    click (button ("CAPTURE"));

    ASSERT_EQ (dialogs.notices.size(), 1u);
    expectNotice (0, Notice::Kind::warning, "Couldn't capture", flatMessage);
    EXPECT_EQ (presetFile ("Mine").loadFileAsString(), before);
    EXPECT_EQ (button ("CAPTURE").getButtonText(), "CAPTURE");
}

TEST_F (AnalogEqCapture, ToBprocThenCaptureStoresTheStepAndDelRemovesIt)
{
    const int userPreset = startWithUserPreset ("Mine");
    auto& p = openPanel();
    p.setCaptureMode (true);
    // Prepared so that playBlocks can run processBlock and the band snapshot can follow the knobs.
    prepareProcessor();

    // A sound made with the knobs of a built-in preset...
    for (int knob = 0; knob < AnalogEqPanel::numBands; ++knob)
        setPlain ("aeqKnob" + juce::String (knob), 0.8f);
    playBlocks();
    // The knobs alone leave BPROC flat, so any later change comes from TO BPROC.
    ASSERT_TRUE (bprocIsFlat());

    // ...moved into the band processor, the knobs back at the centre.
    auto& toBproc = button ("TO BPROC");
    auto& capture = button ("CAPTURE");
    auto& del = button ("DEL");
    // TO BPROC flashes "DONE" for 1500 ms, centres the knobs (knob 3 reads 0) and fills BPROC.
    click (toBproc);
    EXPECT_EQ (toBproc.getButtonText(), "DONE");
    EXPECT_EQ (plain ("aeqKnob3"), 0.0f);
    EXPECT_FALSE (bprocIsFlat());
    clock.advance (1500);
    EXPECT_EQ (toBproc.getButtonText(), "TO BPROC");

    // Stored as the 6.5k knob's "+6" step of the user preset.
    setPlain ("aeqPresetIndex", (float) userPreset);
    // The host-side preset change reaches the panel only at its timer tick, called here by hand.
    p.timerCallback();
    // In capture mode a 1-pixel drag is enough to choose band 8, whose caption is 6.5k.
    drag (bandKnob (8), 1.0f);
    ASSERT_EQ (knobBox().getText(), "6.5k");
    click (capture);
    ASSERT_TRUE (dialogs.notices.empty()) << dialogs.notices.front().message;
    EXPECT_EQ (capture.getButtonText(), "SAVED");
    // The flash lasts exactly 1500 ms: SAVED at 1499, CAPTURE at 1500.
    clock.advance (1499);
    EXPECT_EQ (capture.getButtonText(), "SAVED");
    clock.advance (1);
    EXPECT_EQ (capture.getButtonText(), "CAPTURE");

    // Only the step the button names is written; capturing also leaves BPROC flat again.
    const auto step = storedStep (presetFile ("Mine"), 8, "+6");
    EXPECT_TRUE (step.isObject());
    EXPECT_TRUE (storedStep (presetFile ("Mine"), 8, "-6").isVoid());
    EXPECT_TRUE (bprocIsFlat());

    // "+6" twice is still "+6": DEL removes that same step.
    click (button ("+6"));
    click (button ("-6"));
    click (del);
    EXPECT_EQ (del.getButtonText(), "OK");
    EXPECT_TRUE (storedStep (presetFile ("Mine"), 8, "+6").isVoid());
    clock.advance (1500);
    EXPECT_EQ (del.getButtonText(), "DEL");
    EXPECT_TRUE (dialogs.notices.empty());
}

// The second press at 1000 ms leaves the first press's restore at 1500 ms in place: the text
// returns 500 ms later and stays. The last press leaves one pending call when the editor closes,
// and running it must not touch the freed button.
TEST_F (AnalogEqCapture, FlashedTextComesBackOnTheFirstPressesTimeAndNeverReachesAGonePanel)
{
    openPanel().setCaptureMode (true);
    auto& toBproc = button ("TO BPROC");

    click (toBproc);
    clock.advance (1000);
    click (toBproc);
    EXPECT_EQ (toBproc.getButtonText(), "DONE");
    clock.advance (500);
    EXPECT_EQ (toBproc.getButtonText(), "TO BPROC");
    clock.advance (1000);
    EXPECT_EQ (toBproc.getButtonText(), "TO BPROC");

    click (toBproc);
    closeEditor();
    EXPECT_EQ (clock.pendingCalls(), 1);
    clock.advance (1500); // must not write to the freed button
    EXPECT_EQ (clock.pendingCalls(), 0);
}

TEST_F (AnalogEqCapture, SnapshotSwitchOpensThePanelInCaptureMode)
{
    struct Case
    {
        const char* snapshot;
        const char* capture;
        bool on;
    };
    // Capture mode turns on only with a snapshot path set and the switch exactly "1"; "true", an
    // empty switch, or "1" without a snapshot leave it off.
    const Case cases[] = {
        { "shot.png", "1", true },
        { "shot.png", "true", false },
        { "shot.png", "", false },
        { "", "1", false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.snapshot) + " " + c.capture);
        // A non-empty snapshot case gets a fresh temporary file path; "shot.png" only marks the
        // case.
        environment.set ("ORVEL_UI_SNAPSHOT",
                         c.snapshot[0] != 0 ? juce::File::createTempFile ("png").getFullPathName().toStdString() : "");
        environment.set ("ORVEL_UI_SNAPSHOT_AEQCAPTURE", c.capture);
        auto& p = openPanel();
        EXPECT_EQ (p.isCaptureMode(), c.on);
        EXPECT_EQ (button ("NEW").isVisible(), c.on);
        // The capture label's alpha is 0x59 with capture on and 0x0D with it off.
        EXPECT_EQ (member ("aeqCaptureLabel").findColour (juce::Label::textColourId).getAlpha(), c.on ? 0x59 : 0x0D);
        closeEditor();
    }
}

// What a person sees, probed where it must show: the row of tools in capture mode, and a user
// preset's turned knobs with RICH lit.
TEST_F (AnalogEqCapture, PanelDrawsItsToolsKnobsAndLitModel)
{
    const int userPreset = startWithUserPreset ("Mine");
    auto& p = openPanel();
    setPlain ("aeqPresetIndex", (float) userPreset);
    // eqModel 2 is RICH, the third of the model buttons.
    setPlain ("eqModel", 2.0f);
    p.timerCallback();

    // Paints before and after turning knobs 2 and 9, so their images must differ while knob 5
    // stays identical.
    const auto before = renders::paint (p);
    setPlain ("aeqKnob2", 1.0f);
    setPlain ("aeqKnob9", -1.0f);
    const auto turned = renders::paint (p);

    const auto bounds = [&] (juce::Component& c) { return c.getBounds(); };
    EXPECT_GT (countPixels (turned, bounds (button ("RICH")), isMagenta), 500);
    for (const char* off : { "CLEAN", "MASTER", "PASSIVE" })
        EXPECT_EQ (countPixels (turned, bounds (button (off)), isMagenta), 0) << off;
    for (int knob : { 2, 9 })
        EXPECT_FALSE (renders::identical (before.getClippedImage (bounds (bandKnob (knob))),
                                          turned.getClippedImage (bounds (bandKnob (knob)))))
            << "knob " << knob << " did not move";
    EXPECT_TRUE (renders::identical (before.getClippedImage (bounds (bandKnob (5))),
                                     turned.getClippedImage (bounds (bandKnob (5)))));

    auto glyphs = drawn_text::paint (p);
    // The twelve band captions at text height 10 read back joined, in band order.
    EXPECT_EQ (glyphs->textAtHeight (10.0f), "40801252505001k2k4k6.5k8k10k14k");
    EXPECT_TRUE (glyphs->allText().contains ("Mine"));
    // The counter, "index / count": its slash reads back as "?", not being among the characters read.
    const auto counter = juce::String (userPreset + 1) + "?" + juce::String (presetChoice().choices.size());
    EXPECT_TRUE (glyphs->allText().contains (counter)) << glyphs->allText();

    p.setCaptureMode (true);
    const auto capture = renders::paint (p);
    // The tool row shares y 27 and height 18 with the model buttons, so it must be bright yet hold
    // no magenta.
    const juce::Rectangle<int> row (0, 27, p.getWidth(), 18);
    EXPECT_EQ (countPixels (capture, row, isMagenta), 0);
    EXPECT_GT (countPixels (capture, row, isBright), 100);
    const auto captureText = drawn_text::paint (p)->allText();
    // Read-back text has no spaces, so the TO BPROC button is looked for as "TOBPROC".
    for (const char* tool : { "NEW", "40", "+6", "CAPTURE", "DEL", "TOBPROC" })
        EXPECT_TRUE (captureText.contains (tool)) << tool;
}
