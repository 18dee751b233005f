#include "ui_kit/UiDialogs.h"
#include "support/DrawnText.h"
#include "support/RecordingUiDialogs.h"
#include "tools/host/XDisplay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

using testing_support::RecordingUiDialogs;

namespace
{
// Runs the message loop until done() holds, within a generous bound of turns.
template <typename Done>
bool pumpUntil (Done&& done)
{
    // The condition is checked before each turn, so this returns at once if it already holds.
    // Otherwise it runs at most 2000 turns of up to 5 ms each, about ten seconds in all.
    for (int turn = 0; turn < 2000 && !done(); ++turn)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    // Returns the condition's final value so callers can assert on it rather than on a timeout.
    return done();
}

juce::Component* modalWindow()
{
    // Takes the modal component at index 0, or null when nothing is modal.
    auto* manager = juce::ModalComponentManager::getInstance();
    return manager->getNumModalComponents() > 0 ? manager->getModalComponent (0) : nullptr;
}

juce::AlertWindow* openAlert()
{
    // A null result means nothing became modal within the pump's bound, or the modal component is
    // not an AlertWindow.
    pumpUntil ([] { return modalWindow() != nullptr; });
    return dynamic_cast<juce::AlertWindow*> (modalWindow());
}

// The key goes straight to the window's handler, so no keyboard focus or native peer is needed.
void press (juce::Component& window, int keyCode)
{
    // keyPressed is protected in AlertWindow, public in Component.
    window.keyPressed (juce::KeyPress (keyCode));
}

std::vector<juce::TextButton*> buttonsOf (juce::Component& window)
{
    std::vector<juce::TextButton*> buttons;
    // Only direct children are searched.
    for (auto* child : window.getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child))
            buttons.push_back (button);
    // Sorting by x puts the confirm button before Cancel and lets a lone OK button be taken with
    // front().
    std::sort (buttons.begin(), buttons.end(), [] (auto* a, auto* b) { return a->getX() < b->getX(); });
    return buttons;
}

// A null primary display is taken as the sign that no X display is open.
bool hasDisplay() { return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr; }

// The dialogs' own windows, which JUCE cannot build without an X display: CTest runs these on an
// Xvfb of their own ("editor.uiDialogs"), where a skip for the lack of one fails.
class UiDialogsOnDisplay : public ::testing::Test
{
protected:
    // The || stops early, so hasDisplay is never called when preparing the display fails.
    void SetUp() override
    {
        // A bare Xvfb lacks the atoms a window manager defines, and the framework sets them on its
        // windows unchecked (the server then ends the program): the display is prepared as our
        // host prepares it, before the framework opens it.
        if (!OrvelHost::prepareBareDisplay() || !hasDisplay())
            GTEST_SKIP() << "no X display: CTest runs these on an Xvfb as editor.uiDialogs";
    }
};
} // namespace

TEST (UiDialogs, ScopedDialogsStackAndRestore)
{
    // With no scoped dialogs alive, the current dialogs are JUCE's own windows.
    EXPECT_NE (dynamic_cast<JuceUiDialogs*> (&UiDialogs::current()), nullptr) << "JUCE's windows by default";
    {
        // Constructing a RecordingUiDialogs makes it current, and destroying it brings back the
        // one before, as the nested scopes below check.
        RecordingUiDialogs outer;
        EXPECT_EQ (&UiDialogs::current(), &outer);
        {
            RecordingUiDialogs inner;
            EXPECT_EQ (&UiDialogs::current(), &inner);
            UiDialogs::current().showNotice ({ UiDialogs::Notice::Kind::warning, "Inner", "" });
            EXPECT_EQ (inner.notices.size(), 1u);
        }
        EXPECT_EQ (&UiDialogs::current(), &outer);
        EXPECT_TRUE (outer.notices.empty());
    }
    EXPECT_NE (dynamic_cast<JuceUiDialogs*> (&UiDialogs::current()), nullptr);
}

TEST (UiDialogs, RecordingStandInAnswersLaterInOrderAndOnce)
{
    RecordingUiDialogs dialogs;
    std::vector<juce::String> heard;

    // Scripts are used in the order requests are asked. The first name gets result 1 and keeps its
    // spaces, the second gets result 0, and the question gets false, which is heard as "cancel".
    dialogs.scriptName (1, "  Mix A ");
    dialogs.scriptName (0, "ignored");
    dialogs.scriptQuestion (false);
    auto& ui = UiDialogs::current();
    ui.askForName ({ "Save Preset", "Name it", "", "Save" }, [&] (int result, const juce::String& name)
                   { heard.push_back ("name " + juce::String (result) + " [" + name + "]"); });
    ui.askOkCancel ({ juce::MessageBoxIconType::QuestionIcon, "Delete preset", "Delete \"A\"?" },
                    [&] (bool ok)
                    {
                        heard.push_back (ok ? "ok" : "cancel");
                        // A reply that asks again is answered in the same round.
                        UiDialogs::current().askForName ({ "Again", "", "", "Create" },
                                                         [&] (int result, const juce::String&)
                                                         { heard.push_back ("again " + juce::String (result)); });
                    });
    ui.copyToClipboard ("/tmp/recipe.json");
    EXPECT_TRUE (heard.empty()) << "nothing answers inside the asking call";

    // Three are answered, counting the request made inside the question's reply in the same call.
    EXPECT_EQ (dialogs.answerPending(), 3);
    EXPECT_EQ (heard, (std::vector<juce::String>{ "name 1 [  Mix A ]", "cancel", "again 0" }));
    EXPECT_EQ (dialogs.answerPending(), 0);
    // The first name request already has its answer, so answering it again adds nothing to heard.
    dialogs.answerName (0, 0, "twice");
    EXPECT_EQ (heard.size(), 3u) << "a request is answered once";

    ASSERT_EQ (dialogs.namesAsked.size(), 2u);
    EXPECT_EQ (dialogs.namesAsked[0].request.title, "Save Preset");
    EXPECT_EQ (dialogs.namesAsked[0].request.confirmText, "Save");
    // The request gave no cancel text, so the recorded request holds "Cancel" for it.
    EXPECT_EQ (dialogs.namesAsked[0].request.cancelText, "Cancel");
    EXPECT_EQ (dialogs.questionsAsked.at (0).question.message, "Delete \"A\"?");
    EXPECT_EQ (dialogs.copiedTexts, juce::StringArray ("/tmp/recipe.json"));
}

TEST (UiDialogs, RecordingStandInNeverAnswersADroppedChooser)
{
    RecordingUiDialogs dialogs;
    std::vector<int> counts;
    const auto remember = [&] (const juce::Array<juce::File>& files) { counts.push_back (files.size()); };

    // The returned handle keeps the request alive. Resetting it below drops the request, though it
    // stays listed in filesAsked.
    auto dropped =
        UiDialogs::current().chooseFiles ({ UiDialogs::FileRequest::Mode::openSeveral, "Songs", {}, {} }, remember);
    auto kept = UiDialogs::current().chooseFiles ({ UiDialogs::FileRequest::Mode::openOne, "Song", {}, {} }, remember);
    dropped.reset();

    dialogs.scriptFiles ({ juce::File ("/tmp/a.wav"), juce::File ("/tmp/b.wav") });
    // The scripted files go only to the kept chooser, so counts holds one reply of two files.
    EXPECT_EQ (dialogs.answerPending(), 1);
    EXPECT_EQ (counts, std::vector<int>{ 2 });
    ASSERT_EQ (dialogs.filesAsked.size(), 2u);
    EXPECT_FALSE (dialogs.filesAsked[0].answered);
    EXPECT_TRUE (dialogs.filesAsked[1].answered);
}

TEST_F (UiDialogsOnDisplay, NoticesAreOneOkBoxWithTheirIcon)
{
    struct Case
    {
        UiDialogs::Notice::Kind kind;
        juce::MessageBoxIconType icon;
    };
    const Case cases[] = { { UiDialogs::Notice::Kind::warning, juce::MessageBoxIconType::WarningIcon },
                           { UiDialogs::Notice::Kind::information, juce::MessageBoxIconType::InfoIcon } };
    for (const auto& c : cases)
    {
        // Builds the options without showing a window, so icon, title, message and single OK
        // button can be checked directly.
        const auto options = JuceUiDialogs::noticeOptions ({ c.kind, "Couldn't save preset", "Name can't be empty." });
        EXPECT_EQ (options.getIconType(), c.icon);
        EXPECT_EQ (options.getTitle(), "Couldn't save preset");
        EXPECT_EQ (options.getMessage(), "Name can't be empty.");
        ASSERT_EQ (options.getNumButtons(), 1);
        EXPECT_EQ (options.getButtonText (0), "OK");
        EXPECT_EQ (options.getAssociatedComponent(), nullptr);
    }

    // Shown without waiting: the box is open after the call returned, and OK closes it.
    JuceUiDialogs().showNotice ({ UiDialogs::Notice::Kind::warning, "Couldn't capture", "No bands." });
    // showNotice does not block, so the box is found by pumping the loop after the call.
    auto* box = openAlert();
    ASSERT_NE (box, nullptr);
    // The box's component name is the notice title.
    EXPECT_EQ (box->getName(), "Couldn't capture");
    ASSERT_EQ (box->getNumButtons(), 1);
    EXPECT_EQ (buttonsOf (*box).front()->getButtonText(), "OK");
    juce::Component::SafePointer<juce::Component> watched (box);
    press (*box, juce::KeyPress::returnKey);
    // The SafePointer turns null once the box deletes itself after Return.
    EXPECT_TRUE (pumpUntil ([&] { return watched == nullptr; })) << "the box deletes itself";
}

TEST_F (UiDialogsOnDisplay, NamingDialogHasTheNameFieldAndTwoButtons)
{
    // The request fields are the title, the message, the initial name and the confirm text.
    const auto window =
        JuceUiDialogs::makeNameDialog ({ "New MATCH profile", "3 file(s) selected.", "Techno", "Analyse" });
    EXPECT_EQ (window->getName(), "New MATCH profile");

    // The name field is found by the id "name", and it starts with the initial name.
    auto* field = window->getTextEditor ("name");
    ASSERT_NE (field, nullptr);
    EXPECT_EQ (field->getText(), "Techno");
    EXPECT_EQ (field->getPasswordCharacter(), (juce::juce_wchar) 0) << "not a password field";

    const auto buttons = buttonsOf (*window);
    ASSERT_EQ (buttons.size(), 2u);
    struct Expected
    {
        const char* text;
        int result, key;
    };
    // Each button's command ID is the result the reply receives: Return confirms with 1 and Escape
    // cancels with 0.
    const Expected expected[] = { { "Analyse", 1, juce::KeyPress::returnKey },
                                  { "Cancel", 0, juce::KeyPress::escapeKey } };
    for (size_t i = 0; i < 2; ++i)
    {
        EXPECT_EQ (buttons[i]->getButtonText(), expected[i].text);
        EXPECT_EQ (buttons[i]->getCommandID(), expected[i].result) << expected[i].text;
        EXPECT_TRUE (buttons[i]->isRegisteredForShortcut (juce::KeyPress (expected[i].key))) << expected[i].text;
    }

    // The field's label, as the window draws it.
    window->setSize (juce::jmax (window->getWidth(), 300), juce::jmax (window->getHeight(), 150));
    const auto text = drawn_text::paint (*window)->allText();
    EXPECT_TRUE (text.contains ("Name:")) << text;
    EXPECT_TRUE (text.contains ("Techno")) << text;
}

TEST_F (UiDialogsOnDisplay, NamingDialogRepliesWithTheResultAndTheTypedName)
{
    struct Case
    {
        const char* label;
        int key;
        int result;
    };
    const Case cases[] = { { "Return", juce::KeyPress::returnKey, 1 }, { "Escape", juce::KeyPress::escapeKey, 0 } };
    for (const auto& c : cases)
    {
        std::optional<std::pair<int, juce::String>> reply;
        JuceUiDialogs().askForName ({ "Save AIR preset", "Name of the preset:", "Old", "Save" },
                                    [&] (int result, const juce::String& name) { reply.emplace (result, name); });
        // Nothing is replied inside askForName; the reply comes only after a key is pressed and
        // the loop runs.
        EXPECT_FALSE (reply) << c.label;

        auto* window = openAlert();
        ASSERT_NE (window, nullptr) << c.label;
        EXPECT_TRUE (window->isCurrentlyModal()) << c.label;
        // Spaces are typed on purpose: the reply must give the name back exactly as typed, not
        // trimmed.
        window->getTextEditor ("name")->setText (" Bright  mix ");
        juce::Component::SafePointer<juce::Component> watched (window);
        press (*window, c.key);

        ASSERT_TRUE (pumpUntil ([&] { return reply.has_value(); })) << c.label;
        EXPECT_EQ (reply->first, c.result) << c.label;
        EXPECT_EQ (reply->second, " Bright  mix ") << c.label;
        // Each case waits for its dialog to be gone, so the next case's openAlert cannot find a
        // stale window.
        EXPECT_TRUE (pumpUntil ([&] { return watched == nullptr; })) << c.label << ": the dialog deletes itself";
    }
}

TEST_F (UiDialogsOnDisplay, OkCancelQuestionsReplyTrueOnlyForOk)
{
    // Two buttons, OK then Cancel, with the question's icon.
    const auto options = JuceUiDialogs::questionOptions (
        { juce::MessageBoxIconType::QuestionIcon, "Delete preset", "Delete \"Air 1\"?" });
    EXPECT_EQ (options.getIconType(), juce::MessageBoxIconType::QuestionIcon);
    ASSERT_EQ (options.getNumButtons(), 2);
    EXPECT_EQ (options.getButtonText (0), "OK");
    EXPECT_EQ (options.getButtonText (1), "Cancel");

    struct Case
    {
        const char* label;
        std::function<void (juce::AlertWindow&)> answer;
        bool ok;
    };
    // OK can be given by click or Return, and Cancel by click or Escape; each case checks its
    // reply matches.
    const Case cases[] = {
        { "OK clicked", [] (juce::AlertWindow& w) { w.triggerButtonClick ("OK"); }, true },
        { "Cancel clicked", [] (juce::AlertWindow& w) { w.triggerButtonClick ("Cancel"); }, false },
        { "Return", [] (juce::AlertWindow& w) { press (w, juce::KeyPress::returnKey); }, true },
        { "Escape", [] (juce::AlertWindow& w) { press (w, juce::KeyPress::escapeKey); }, false },
    };
    for (const auto& c : cases)
    {
        std::optional<bool> reply;
        JuceUiDialogs().askOkCancel ({ juce::MessageBoxIconType::QuestionIcon, "Delete preset", "Delete \"Air 1\"?" },
                                     [&] (bool ok) { reply = ok; });
        auto* box = openAlert();
        ASSERT_NE (box, nullptr) << c.label;
        EXPECT_EQ (box->getName(), "Delete preset") << c.label;
        c.answer (*box);
        ASSERT_TRUE (pumpUntil ([&] { return reply.has_value(); })) << c.label;
        EXPECT_EQ (*reply, c.ok) << c.label;
        // Waiting until nothing is modal keeps each case's box apart from the next.
        EXPECT_TRUE (pumpUntil ([] { return modalWindow() == nullptr; })) << c.label;
    }
}

TEST (UiDialogs, ChooserFlagsFollowTheMode)
{
    using Browser = juce::FileBrowserComponent;
    using Mode = UiDialogs::FileRequest::Mode;
    struct Case
    {
        Mode mode;
        int flags;
    };
    // Open modes can select files, and only openSeveral adds multiple selection; save mode adds an
    // overwrite warning.
    const Case cases[] = {
        { Mode::openOne, Browser::openMode | Browser::canSelectFiles },
        { Mode::openSeveral, Browser::openMode | Browser::canSelectFiles | Browser::canSelectMultipleItems },
        { Mode::save, Browser::saveMode | Browser::canSelectFiles | Browser::warnAboutOverwriting },
    };
    for (const auto& c : cases)
        EXPECT_EQ (JuceUiDialogs::chooserFlags (c.mode), c.flags) << (int) c.mode;
}

TEST_F (UiDialogsOnDisplay, JuceChooserRepliesWithTheChoiceAndNeverOnceDropped)
{
    // The test goes on only when JUCE would show its own modal browser, which the loop here can
    // reach.
    if (juce::FileChooser::isPlatformDialogAvailable())
        GTEST_SKIP() << "a platform file dialog would open outside the test's reach";

    // Without a platform dialog JUCE shows its own, modal: cancelling it replies with no files.
    std::optional<int> count;
    auto choice =
        JuceUiDialogs().chooseFiles ({ UiDialogs::FileRequest::Mode::openOne, "Song file", {}, "*.wav;*.flac" },
                                     [&] (const juce::Array<juce::File>& files) { count = files.size(); });
    ASSERT_TRUE (pumpUntil ([] { return modalWindow() != nullptr; }));
    // Ending the modal state with 0 acts as a cancel, and the reply holds no files.
    modalWindow()->exitModalState (0);
    ASSERT_TRUE (pumpUntil ([&] { return count.has_value(); }));
    EXPECT_EQ (*count, 0);

    // Dropped while open: the dialog goes and the reply never comes.
    bool replied = false;
    // Assigning a new handle to choice drops the old, already answered request.
    choice = JuceUiDialogs().chooseFiles ({ UiDialogs::FileRequest::Mode::save, "Save", {}, {} },
                                          [&] (const juce::Array<juce::File>&) { replied = true; });
    ASSERT_TRUE (pumpUntil ([] { return modalWindow() != nullptr; }));
    // Dropping the handle while the dialog is open closes it, and its callback is never called.
    choice.reset();
    EXPECT_TRUE (pumpUntil ([] { return modalWindow() == nullptr; }));
    EXPECT_FALSE (replied);
}

TEST_F (UiDialogsOnDisplay, ClipboardTakesTheText)
{
    JuceUiDialogs().copyToClipboard ("/home/user/Documents/OrvelBrask Recipes/recipe_1.json");
    // The text is read back exactly, spaces included.
    EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), "/home/user/Documents/OrvelBrask Recipes/recipe_1.json");
}

TEST (UiDialogs, WithoutADisplayEveryRequestIsAnsweredAsCancelledLater)
{
    if (hasDisplay())
        GTEST_SKIP() << "a display is there";

    JuceUiDialogs dialogs;
    std::vector<juce::String> heard;
    // With no display the notice shows nothing and has no callback to answer.
    dialogs.showNotice ({ UiDialogs::Notice::Kind::warning, "Couldn't save preset", "Name can't be empty." });
    dialogs.askForName ({ "Save AIR preset", "", "Old", "Save" }, [&] (int result, const juce::String& name)
                        { heard.push_back ("name " + juce::String (result) + " " + name); });
    dialogs.askOkCancel ({}, [&] (bool ok) { heard.push_back (ok ? "ok" : "cancel"); });
    auto kept = dialogs.chooseFiles ({}, [&] (const juce::Array<juce::File>& files)
                                     { heard.push_back ("files " + juce::String (files.size())); });
    // Dropped before any answer, so "dropped" must never appear in heard.
    auto dropped = dialogs.chooseFiles ({}, [&] (const juce::Array<juce::File>&) { heard.push_back ("dropped"); });
    dropped.reset();
    dialogs.copyToClipboard ("text");
    // No request is answered inside its own call, even without a display.
    EXPECT_TRUE (heard.empty());

    EXPECT_TRUE (pumpUntil ([&] { return heard.size() >= 3; }));
    // One more short run of the loop gives a late answer to the dropped chooser time to show up.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    // The name is answered 0 with its initial text "Old", the question as cancel and the kept
    // chooser with no files.
    EXPECT_EQ (heard, (std::vector<juce::String>{ "name 0 Old", "cancel", "files 0" }));
    EXPECT_EQ (modalWindow(), nullptr);
}
