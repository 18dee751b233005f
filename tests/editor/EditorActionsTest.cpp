/*
 * Tests the editor's hidden actions: RESET, the one-letter labels for recipe export, analog EQ
 * capture, match profile and preset saving, and the Save Preset flow. Each test opens an editor on
 * the fixture's processor and clicks or releases the mouse on a member looked up by name. The
 * dialogs are replaced by a recorder, so each test reads back what was asked or shown and answers
 * it by index. Saving a preset first needs a processed block with a raised band, otherwise the
 * processor refuses it as flat.
 */
#include "support/EditorFixture.h"
#include "support/RecordingUiDialogs.h"

#include "platform/Platform.h"
#include "shared/JsonFiles.h"

#include <gtest/gtest.h>

using testing_support::click;
using testing_support::mouseEventAt;

namespace
{
juce::File vibePresetFolder() { return JsonFiles::userSubfolder ("VibePresets", false); }

// Sorted case-insensitively so that comparisons with an expected list do not depend on the order
// the folder is listed in.
juce::StringArray vibePresetFiles()
{
    juce::StringArray names;
    for (const auto& file : JsonFiles::jsonFilesIn (vibePresetFolder()))
        names.add (file.getFileName());
    names.sort (true);
    return names;
}

juce::File recipeFolder() { return platform::documentsFolder().getChildFile ("OrvelBrask Recipes"); }
} // namespace

// RESET, the hidden letters R, C, P and V, and the Save Preset dialog, with the dialogs recorded.
class EditorActions : public EditorFixture
{
protected:
    Editor::ClickableLabel& label (const juce::String& name)
    {
        // A reference dynamic_cast throws std::bad_cast if the named member is not a
        // ClickableLabel, which fails the test instead of acting on the wrong component.
        return dynamic_cast<Editor::ClickableLabel&> (member (name));
    }

    AnalogEqPanel& analogEqPanel() { return dynamic_cast<AnalogEqPanel&> (member ("analogEqPanel")); }

    // The mouse let go at this point of the label (it was pressed on the label).
    static void releaseAt (Editor::ClickableLabel& target, juce::Point<float> where)
    {
        target.mouseUp (mouseEventAt (target, where, juce::ModifierKeys::leftButtonModifier));
    }

    static void clickLabel (Editor::ClickableLabel& target)
    {
        // Releasing at the centre counts as a click, because the letters act on mouse-up inside
        // their bounds.
        releaseAt (target, target.getLocalBounds().getCentre().toFloat());
    }

    juce::uint8 textAlpha (const juce::String& name)
    {
        return label (name).findColour (juce::Label::textColourId).getAlpha();
    }

    // One block with band 5's EQ raised, so the band snapshot is not flat.
    void playNonFlatBlock()
    {
        // The processor must be prepared before processBlock, so the EQ value set on the next line
        // reaches the band snapshot.
        prepareProcessor();
        setPlain ("directEq5", 4.0f);
        juce::AudioBuffer<float> block (2, 512);
        block.clear();
        juce::MidiBuffer midi;
        processor->processBlock (block, midi);
        // The snapshot's band 5 must have moved by more than 1 dB, so a later save is not refused
        // as "every band flat".
        ASSERT_GT (std::abs (processor->getUiBandSnapshot().eqDb[5]), 1.0f);
    }

    bool nothingAsked() const
    {
        return dialogs.notices.empty() && dialogs.namesAsked.empty() && dialogs.questionsAsked.empty()
               && dialogs.filesAsked.empty() && dialogs.copiedTexts.isEmpty();
    }

    testing_support::RecordingUiDialogs dialogs;
};

// Each letter acts when the mouse is let go over it, and not when it was dragged off first.
TEST_F (EditorActions, HiddenLettersActWhenReleasedOverThemselves)
{
    openEditor();
    struct Letter
    {
        const char* member;
        // Returns how many times the letter has acted so far, counted from what it leaves behind:
        // copied texts, capture mode, file choosers or name dialogs.
        std::function<int()> actions;
    };
    const std::vector<Letter> letters{
        { "recipeLabel", [&] { return dialogs.copiedTexts.size(); } },
        { "aeqCaptureLabel", [&] { return analogEqPanel().isCaptureMode() ? 1 : 0; } },
        { "matchProfileLabel", [&] { return (int) dialogs.filesAsked.size(); } },
        { "savePresetLabel", [&] { return (int) dialogs.namesAsked.size(); } },
    };

    for (const auto& letter : letters)
    {
        SCOPED_TRACE (letter.member);
        auto& target = label (letter.member);
        EXPECT_EQ (target.getText().length(), 1);
        // The points lie just left of x 0, at x 16, at y 12 and far up and to the right, so they
        // test each side of a letter that spans at most 16 by 12.
        for (const auto outside : { juce::Point<float> (-1.0f, 6.0f), juce::Point<float> (16.0f, 6.0f),
                                    juce::Point<float> (8.0f, 12.0f), juce::Point<float> (40.0f, -30.0f) })
            releaseAt (target, outside);
        EXPECT_EQ (letter.actions(), 0);

        // (8, 6) lies inside the same box, so exactly one action is expected.
        releaseAt (target, { 8.0f, 6.0f });
        EXPECT_EQ (letter.actions(), 1);
    }
    EXPECT_TRUE (dialogs.notices.empty());
}

TEST_F (EditorActions, ResetZeroesTheMacrosAndFlattensTheBandsWithoutAsking)
{
    openEditor();
    setPlain ("vibeAmount", 0.7f);
    setPlain ("autoMode", 1.0f);
    for (int k = 0; k < 12; ++k)
    {
        setPlain ("aeqKnob" + juce::String (k), 0.5f);
        setPlain ("aeqShift" + juce::String (k), -0.4f);
        setPlain ("aeqQ" + juce::String (k), 0.3f);
    }
    setPlain ("directEq4", 3.0f);
    setPlain ("directQ7", 3.5f);
    setPlain ("directHaasL3", 25.0f);

    // No dialog may come between the click and the checks, which nothingAsked confirms at the end.
    click (button ("RESET"));

    EXPECT_EQ (plain ("vibeAmount"), 0.0f);
    EXPECT_EQ (plain ("autoMode"), 0.0f);
    for (int k = 0; k < 12; ++k)
        for (const char* prefix : { "aeqKnob", "aeqShift", "aeqQ" })
            EXPECT_EQ (plain (prefix + juce::String (k)), 0.0f) << prefix << k;
    EXPECT_EQ (plain ("directEq4"), 0.0f);
    // Q and Haas are expected to return to these non-zero values, not to 0, so RESET restores each
    // parameter's own resting value.
    EXPECT_NEAR (plain ("directQ7"), 1.2f, 1.0e-4f);
    EXPECT_NEAR (plain ("directHaasL3"), 10.0f, 1.0e-4f);
    EXPECT_TRUE (nothingAsked());
}

TEST_F (EditorActions, CaptureLetterTogglesTheAnalogEqPanelAndBrightensWhileOn)
{
    openEditor();
    EXPECT_FALSE (analogEqPanel().isCaptureMode());
    // The letter is dim while capture is off and brighter while it is on; the two alpha values are
    // compared exactly.
    EXPECT_EQ (textAlpha ("aeqCaptureLabel"), 0x0D);

    clickLabel (label ("aeqCaptureLabel"));
    EXPECT_TRUE (analogEqPanel().isCaptureMode());
    EXPECT_EQ (textAlpha ("aeqCaptureLabel"), 0x59);

    clickLabel (label ("aeqCaptureLabel"));
    EXPECT_FALSE (analogEqPanel().isCaptureMode());
    EXPECT_EQ (textAlpha ("aeqCaptureLabel"), 0x0D);

    // A new window starts with it off.
    clickLabel (label ("aeqCaptureLabel"));
    closeEditor();
    openEditor();
    EXPECT_FALSE (analogEqPanel().isCaptureMode());
    EXPECT_EQ (textAlpha ("aeqCaptureLabel"), 0x0D);
}

TEST_F (EditorActions, RecipeLetterPutsTheWrittenFileOnTheClipboard)
{
    openEditor();
    clickLabel (label ("recipeLabel"));

    ASSERT_EQ (dialogs.copiedTexts.size(), 1);
    const juce::File written (dialogs.copiedTexts[0]);
    EXPECT_TRUE (written.existsAsFile());
    EXPECT_EQ (written.getParentDirectory(), recipeFolder());
    EXPECT_TRUE (JsonFiles::parse (written.loadFileAsString()).isObject());
    EXPECT_TRUE (dialogs.notices.empty());
}

// A file where the recipe folder should be: nothing is written, copied or shown.
TEST_F (EditorActions, RecipeLetterStaysSilentWhenTheExportFails)
{
    // replaceWithText puts a plain file at the folder's path, so the export cannot create the
    // folder there.
    ASSERT_TRUE (recipeFolder().replaceWithText ("not a folder"));
    openEditor();
    clickLabel (label ("recipeLabel"));

    EXPECT_TRUE (nothingAsked());
    // The blocking file must be left as it is.
    EXPECT_TRUE (recipeFolder().existsAsFile());
}

TEST_F (EditorActions, SavePresetAsksForANameAndCancelDoesNothing)
{
    playNonFlatBlock();
    openEditor();
    clickLabel (label ("savePresetLabel"));

    ASSERT_EQ (dialogs.namesAsked.size(), 1u);
    const auto& request = dialogs.namesAsked[0].request;
    EXPECT_EQ (request.title, "Save Preset");
    EXPECT_EQ (request.message, "Save the current sound as a new preset. It won't appear in the preset browser until "
                                "the plugin is reloaded.");
    EXPECT_EQ (request.initialName, "");
    EXPECT_EQ (request.confirmText, "Save");
    EXPECT_EQ (request.cancelText, "Cancel");

    // Result 0 is the cancel button, so the typed name "Mine" must not be saved.
    dialogs.answerName (0, 0, "Mine");
    EXPECT_TRUE (dialogs.notices.empty());
    EXPECT_TRUE (vibePresetFiles().isEmpty());
}

// What the processor refuses comes back in a warning box, and no file is written.
TEST_F (EditorActions, SavePresetShowsTheRefusalInAWarningBox)
{
    struct Case
    {
        const char* label;
        bool flat;
        const char* typed;
        const char* message;
    };
    const Case cases[] = {
        { "every band flat", true, "Mine", "Nothing to save - every band is currently flat." },
        { "blank name", false, "  \t ", "Name can't be empty." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        // Each case needs a new processor. Otherwise the flat case would inherit the band snapshot
        // from a block that an earlier case played.
        processor = std::make_unique<PlenwickAudioProcessor>();
        // Only the notices are cleared; namesAsked keeps growing, so the newest dialog is answered
        // by size() - 1.
        dialogs.notices.clear();
        if (!c.flat)
            playNonFlatBlock();
        openEditor();

        clickLabel (label ("savePresetLabel"));
        ASSERT_FALSE (dialogs.namesAsked.empty());
        // Result 1 confirms the dialog with the typed text.
        dialogs.answerName (dialogs.namesAsked.size() - 1, 1, c.typed);

        ASSERT_EQ (dialogs.notices.size(), 1u);
        EXPECT_EQ (dialogs.notices[0].kind, UiDialogs::Notice::Kind::warning);
        EXPECT_EQ (dialogs.notices[0].title, "Couldn't save preset");
        EXPECT_EQ (dialogs.notices[0].message, c.message);
        EXPECT_TRUE (vibePresetFiles().isEmpty());
        closeEditor();
    }
}

TEST_F (EditorActions, SavePresetUnderATakenNameTakesTheNextNumberQuietly)
{
    playNonFlatBlock();
    openEditor();
    for (int i = 0; i < 3; ++i)
    {
        clickLabel (label ("savePresetLabel"));
        dialogs.answerName ((size_t) i, 1, "Mine");
    }

    // A space sorts before '.', so "Mine 2.json" and "Mine 3.json" come before "Mine.json". The
    // first save took the plain name, and the next two took 2 and 3.
    EXPECT_EQ (vibePresetFiles(), (juce::StringArray{ "Mine 2.json", "Mine 3.json", "Mine.json" }));
    EXPECT_TRUE (dialogs.notices.empty());
}

// The host may close the window while the dialog is open: the answer then does nothing.
TEST_F (EditorActions, SavePresetAnsweredAfterTheWindowClosedDoesNothing)
{
    openEditor();
    // Both dialogs stay open. Answering the first one with Save would produce a warning if the
    // editor still existed.
    clickLabel (label ("savePresetLabel")); // flat: saving would warn
    clickLabel (label ("savePresetLabel"));
    closeEditor();

    // One dialog is confirmed and one is cancelled after closing; neither may show a box or write
    // a file.
    dialogs.answerName (0, 1, "Mine");
    dialogs.answerName (1, 0, "Mine");
    EXPECT_TRUE (dialogs.notices.empty());
    EXPECT_TRUE (vibePresetFiles().isEmpty());
}
