#include "ui_kit/UiDialogs.h"

namespace
{
UiDialogs* installedDialogs = nullptr;

class JuceFileChoice final : public UiDialogs::FileChoice
{
public:
    explicit JuceFileChoice (const UiDialogs::FileRequest& request)
        : chooser (request.title, request.initialFileOrFolder, request.patterns)
    {
    }

    // Deleting a juce::FileChooser drops its callback before it closes the dialog.
    juce::FileChooser chooser;
};

// JUCE 7.0.5's windows cannot be built without a display (an alert window measures the missing
// monitor while it is constructed, the X11 clipboard uses the missing connection): in a headless
// run every request is answered as cancelled instead, later, as a window would be.
bool hasDisplay() { return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr; }

class HeadlessFileChoice final : public UiDialogs::FileChoice
{
public:
    explicit HeadlessFileChoice (UiDialogs::FilesReply reply)
    {
        juce::MessageManager::callAsync (
            [open = std::weak_ptr<bool> (alive), reply = std::move (reply)]
            {
                if (!open.expired() && reply)
                    reply ({});
            });
    }

private:
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);
};
} // namespace

UiDialogs& UiDialogs::current()
{
    if (installedDialogs != nullptr)
        return *installedDialogs;
    static JuceUiDialogs juceDialogs;
    return juceDialogs;
}

ScopedUiDialogs::ScopedUiDialogs (UiDialogs& dialogs)
    : previous (installedDialogs)
{
    installedDialogs = &dialogs;
}

ScopedUiDialogs::~ScopedUiDialogs() { installedDialogs = previous; }

juce::MessageBoxOptions JuceUiDialogs::noticeOptions (const Notice& notice)
{
    // JUCE 7.0.5 has no MessageBoxOptions::makeOptionsOk: the same options, by hand.
    return juce::MessageBoxOptions()
        .withIconType (notice.kind == Notice::Kind::warning ? juce::MessageBoxIconType::WarningIcon
                                                            : juce::MessageBoxIconType::InfoIcon)
        .withTitle (notice.title)
        .withMessage (notice.message)
        .withButton ("OK");
}

juce::MessageBoxOptions JuceUiDialogs::questionOptions (const Question& question)
{
    return juce::MessageBoxOptions()
        .withIconType (question.icon)
        .withTitle (question.title)
        .withMessage (question.message)
        .withButton ("OK")
        .withButton ("Cancel")
        .withAssociatedComponent (question.associatedComponent);
}

std::unique_ptr<juce::AlertWindow> JuceUiDialogs::makeNameDialog (const NameRequest& request)
{
    auto window =
        std::make_unique<juce::AlertWindow> (request.title, request.message, juce::MessageBoxIconType::NoIcon);
    window->addTextEditor ("name", request.initialName, "Name:", false);
    window->addButton (request.confirmText, 1, juce::KeyPress (juce::KeyPress::returnKey));
    window->addButton (request.cancelText, 0, juce::KeyPress (juce::KeyPress::escapeKey));
    return window;
}

int JuceUiDialogs::chooserFlags (FileRequest::Mode mode)
{
    using Browser = juce::FileBrowserComponent;
    switch (mode)
    {
        case FileRequest::Mode::openSeveral:
            return Browser::openMode | Browser::canSelectFiles | Browser::canSelectMultipleItems;
        case FileRequest::Mode::save:
            return Browser::saveMode | Browser::canSelectFiles | Browser::warnAboutOverwriting;
        case FileRequest::Mode::openOne: break;
    }
    return Browser::openMode | Browser::canSelectFiles;
}

bool JuceUiDialogs::isOk (int okCancelResult)
{
#if JUCE_LINUX || JUCE_BSD
    // Here the "native" box is JUCE's own alert window, whose buttons return 1 (OK) and 0
    // (Cancel, Escape).
    return okCancelResult == 1;
#else
    // Native boxes report the index of the button pressed, OK first.
    return okCancelResult == 0;
#endif
}

void JuceUiDialogs::showNotice (const Notice& notice)
{
    if (!hasDisplay())
        return;
    juce::NativeMessageBox::showAsync (noticeOptions (notice), (juce::ModalComponentManager::Callback*) nullptr);
}

void JuceUiDialogs::askForName (const NameRequest& request, NameReply reply)
{
    if (!hasDisplay())
    {
        juce::MessageManager::callAsync (
            [reply = std::move (reply), name = request.initialName]
            {
                if (reply)
                    reply (0, name);
            });
        return;
    }

    auto* window = makeNameDialog (request).release();
    // The window still exists while its callbacks run and is deleted right after them.
    window->enterModalState (true,
                             juce::ModalCallbackFunction::create (
                                 [window, reply = std::move (reply)] (int result)
                                 {
                                     if (reply)
                                         reply (result, window->getTextEditorContents ("name"));
                                 }),
                             true);
    // The window hands its focus to its first button; the name is what the user types first.
    if (auto* nameField = window->getTextEditor ("name"))
        nameField->grabKeyboardFocus();
}

void JuceUiDialogs::askOkCancel (const Question& question, QuestionReply reply)
{
    if (!hasDisplay())
    {
        juce::MessageManager::callAsync (
            [reply = std::move (reply)]
            {
                if (reply)
                    reply (false);
            });
        return;
    }

    juce::NativeMessageBox::showAsync (questionOptions (question),
                                       [reply = std::move (reply)] (int result)
                                       {
                                           if (reply)
                                               reply (isOk (result));
                                       });
}

std::unique_ptr<UiDialogs::FileChoice> JuceUiDialogs::chooseFiles (const FileRequest& request, FilesReply reply)
{
    if (!hasDisplay())
        return std::make_unique<HeadlessFileChoice> (std::move (reply));

    auto choice = std::make_unique<JuceFileChoice> (request);
    choice->chooser.launchAsync (chooserFlags (request.mode),
                                 [reply = std::move (reply)] (const juce::FileChooser& chooser)
                                 {
                                     if (reply)
                                         reply (chooser.getResults());
                                 });
    return choice;
}

void JuceUiDialogs::copyToClipboard (const juce::String& text)
{
    if (!hasDisplay())
        return;
    juce::SystemClipboard::copyTextToClipboard (text);
}
