#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

// Everything the editor asks of the desktop besides drawing: notices, naming dialogs, OK/Cancel
// questions, file choosers and the clipboard. Panels reach them through UiDialogs::current(), so
// tests can put a recording stand-in in place of the real windows (ScopedUiDialogs).
// Message thread only. Every reply comes later, after the call returned, and at most once.
// Without a display nothing opens and every request is answered as cancelled.
class UiDialogs
{
public:
    // A native message box with one "OK" button, shown without waiting for it.
    struct Notice
    {
        enum class Kind
        {
            warning,
            information
        };
        Kind kind = Kind::information;
        juce::String title, message;
    };

    // A dialog that asks for a name: one text field "name" labelled "Name:", a confirming button
    // (result 1, Return key) and a cancelling one (result 0, Escape key).
    struct NameRequest
    {
        juce::String title, message;
        juce::String initialName;
        juce::String confirmText, cancelText = "Cancel";
    };
    // result 1 confirmed, 0 cancelled; name as typed, untrimmed.
    using NameReply = std::function<void (int result, const juce::String& name)>;

    // An OK/Cancel box; the reply is true for OK.
    struct Question
    {
        juce::MessageBoxIconType icon = juce::MessageBoxIconType::QuestionIcon;
        juce::String title, message;
        juce::Component* associatedComponent = nullptr;
    };
    using QuestionReply = std::function<void (bool ok)>;

    struct FileRequest
    {
        enum class Mode
        {
            openOne,
            openSeveral,
            save
        };
        Mode mode = Mode::openOne;
        juce::String title;
        juce::File initialFileOrFolder; // none: the system's own choice
        juce::String patterns;          // such as "*.wav;*.flac"; empty: every file
    };
    // The chosen files; empty when the user cancelled.
    using FilesReply = std::function<void (const juce::Array<juce::File>&)>;

    // An open chooser. Dropping it closes the chooser and its reply never comes, so a panel that
    // keeps it as a member needs no check of its own when it goes first.
    class FileChoice
    {
    public:
        virtual ~FileChoice() = default;
    };

    virtual ~UiDialogs() = default;

    virtual void showNotice (const Notice&) = 0;
    // The reply holds what it needs itself: the dialog outlives whatever opened it.
    virtual void askForName (const NameRequest&, NameReply) = 0;
    virtual void askOkCancel (const Question&, QuestionReply) = 0;
    [[nodiscard]] virtual std::unique_ptr<FileChoice> chooseFiles (const FileRequest&, FilesReply) = 0;
    virtual void copyToClipboard (const juce::String&) = 0;

    // The dialogs in use: the innermost ScopedUiDialogs, else the JUCE windows.
    static UiDialogs& current();
};

// The song files the analyses read (WAV, AIFF, FLAC, MP3), as a file request's patterns.
inline constexpr const char* songFilePatterns = "*.wav;*.aif;*.aiff;*.flac;*.mp3";

// The real windows, through JUCE.
class JuceUiDialogs final : public UiDialogs
{
public:
    void showNotice (const Notice&) override;
    void askForName (const NameRequest&, NameReply) override;
    void askOkCancel (const Question&, QuestionReply) override;
    std::unique_ptr<FileChoice> chooseFiles (const FileRequest&, FilesReply) override;
    void copyToClipboard (const juce::String&) override;

    // The pieces the calls above show, built but not shown (a window needs a display).
    static juce::MessageBoxOptions noticeOptions (const Notice&);
    static juce::MessageBoxOptions questionOptions (const Question&);
    static std::unique_ptr<juce::AlertWindow> makeNameDialog (const NameRequest&);
    static int chooserFlags (FileRequest::Mode);

    // What an OK/Cancel box hands its callback, as "OK was chosen".
    static bool isOk (int okCancelResult);
};

// While one lives, UiDialogs::current() answers with the given dialogs. Nested ones stack; each
// restores what was current before it.
class ScopedUiDialogs
{
public:
    explicit ScopedUiDialogs (UiDialogs&);
    ~ScopedUiDialogs();

private:
    UiDialogs* previous;

    JUCE_DECLARE_NON_COPYABLE (ScopedUiDialogs)
};
