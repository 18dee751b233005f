#pragma once

#include "ui_kit/UiDialogs.h"

#include <deque>
#include <memory>
#include <vector>

namespace testing_support
{
// Stands in for the editor's dialogs while it is installed (it installs itself for its lifetime):
// keeps every notice, naming dialog, question, file chooser and clipboard text, and answers with
// replies the test scripted. Like the real windows it never answers inside the call that asked:
// replies come when the test calls answerPending() (or answers one request by its index).
class RecordingUiDialogs : public UiDialogs
{
public:
    struct NameAsked
    {
        NameRequest request;
        NameReply reply;
        bool answered = false;
    };
    struct QuestionAsked
    {
        Question question;
        QuestionReply reply;
        bool answered = false;
    };
    struct FilesAsked
    {
        FileRequest request;
        FilesReply reply;
        std::shared_ptr<bool> open; // false once the caller dropped its chooser
        bool answered = false;
    };

    std::vector<Notice> notices;
    std::vector<NameAsked> namesAsked;
    std::vector<QuestionAsked> questionsAsked;
    std::vector<FilesAsked> filesAsked;
    juce::StringArray copiedTexts;

    // Replies for the requests to come, used in order.
    void scriptName (int result, const juce::String& name) { scriptedNames.push_back ({ result, name }); }
    void scriptQuestion (bool ok) { scriptedQuestions.push_back (ok); }
    void scriptFiles (const juce::Array<juce::File>& files) { scriptedFiles.push_back (files); }

    // Answers each open request, oldest first, for which a scripted reply of its kind waits;
    // requests made by those replies are answered too. The number of replies given.
    int answerPending()
    {
        int given = 0;
        for (bool progress = true; progress;)
        {
            progress = false;
            for (size_t i = 0; i < namesAsked.size() && !scriptedNames.empty(); ++i)
                if (!namesAsked[i].answered)
                {
                    const auto [result, name] = scriptedNames.front();
                    scriptedNames.pop_front();
                    answerName (i, result, name);
                    progress = true;
                    ++given;
                }
            for (size_t i = 0; i < questionsAsked.size() && !scriptedQuestions.empty(); ++i)
                if (!questionsAsked[i].answered)
                {
                    const bool ok = scriptedQuestions.front();
                    scriptedQuestions.pop_front();
                    answerQuestion (i, ok);
                    progress = true;
                    ++given;
                }
            for (size_t i = 0; i < filesAsked.size() && !scriptedFiles.empty(); ++i)
                if (!filesAsked[i].answered && *filesAsked[i].open)
                {
                    const auto files = scriptedFiles.front();
                    scriptedFiles.pop_front();
                    answerFiles (i, files);
                    progress = true;
                    ++given;
                }
        }
        return given;
    }

    // One request answered now; a request is answered once, and a dropped chooser never.
    void answerName (size_t index, int result, const juce::String& name)
    {
        auto& asked = namesAsked.at (index);
        if (asked.answered)
            return;
        asked.answered = true;
        const auto reply = asked.reply; // the reply may ask again and grow the list
        if (reply)
            reply (result, name);
    }

    void answerQuestion (size_t index, bool ok)
    {
        auto& asked = questionsAsked.at (index);
        if (asked.answered)
            return;
        asked.answered = true;
        const auto reply = asked.reply;
        if (reply)
            reply (ok);
    }

    void answerFiles (size_t index, const juce::Array<juce::File>& files)
    {
        auto& asked = filesAsked.at (index);
        if (asked.answered || !*asked.open)
            return;
        asked.answered = true;
        const auto reply = asked.reply;
        if (reply)
            reply (files);
    }

    void showNotice (const Notice& notice) override { notices.push_back (notice); }
    void askForName (const NameRequest& request, NameReply reply) override
    {
        namesAsked.push_back ({ request, std::move (reply) });
    }
    void askOkCancel (const Question& question, QuestionReply reply) override
    {
        questionsAsked.push_back ({ question, std::move (reply) });
    }
    std::unique_ptr<FileChoice> chooseFiles (const FileRequest& request, FilesReply reply) override
    {
        auto choice = std::make_unique<RecordedChoice>();
        filesAsked.push_back ({ request, std::move (reply), choice->open });
        return choice;
    }
    void copyToClipboard (const juce::String& text) override { copiedTexts.add (text); }

private:
    struct RecordedChoice final : FileChoice
    {
        ~RecordedChoice() override { *open = false; }
        std::shared_ptr<bool> open = std::make_shared<bool> (true);
    };

    struct ScriptedName
    {
        int result;
        juce::String name;
    };

    std::deque<ScriptedName> scriptedNames;
    std::deque<bool> scriptedQuestions;
    std::deque<juce::Array<juce::File>> scriptedFiles;

    ScopedUiDialogs installed{ *this };
};
} // namespace testing_support
