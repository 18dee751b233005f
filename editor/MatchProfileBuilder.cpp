// The editor's MATCH genre-profile builder: reference songs, a name, then a build on a thread of
// its own that writes the profile file and reports in a box.

#include "editor/PlenwickAudioProcessorEditor.h"
#include "modules/match/MatchProfile.h"
#include "modules/match/MatchProfileBuilds.h"
#include "modules/match/MatchReferenceNaming.h"
#include "modules/match/SongAnalysis.h"
#include "shared/JsonFiles.h"

#include <algorithm>

namespace
{
const char* const genreProfileChooserTitle = "Reference songs for a MATCH genre profile (select several)";
} // namespace

// Opens a chooser that takes several song files at once. The callback holds a SafePointer to the
// editor, so an answer that arrives after the editor is gone is dropped instead of reaching a
// deleted object.
void PlenwickAudioProcessorEditor::chooseMatchReferenceSongs()
{
    UiDialogs::FileRequest request;
    request.mode = UiDialogs::FileRequest::Mode::openSeveral;
    request.title = genreProfileChooserTitle;
    request.patterns = songFilePatterns;

    // Replacing the chooser closes the one before, whose answer then never comes.
    matchReferenceChooser.reset();
    matchReferenceChooser =
        UiDialogs::current().chooseFiles (request,
                                          [editor = juce::Component::SafePointer<PlenwickAudioProcessorEditor> (this)] (
                                              const juce::Array<juce::File>& files)
                                          {
                                              // The SafePointer is null once the editor has been
                                              // deleted. The chosen files then go nowhere.
                                              if (editor != nullptr)
                                                  editor->onMatchReferenceSongsChosen (files);
                                          });
}

// Receives the chooser's files and asks for a profile name. Once the name is confirmed,
// onMatchProfileNameDialogClosed takes over with the paths.
void PlenwickAudioProcessorEditor::onMatchReferenceSongsChosen (const juce::Array<juce::File>& files)
{
    // A cancelled chooser hands over an empty array, which ends the flow without opening the name
    // dialog.
    if (files.isEmpty())
        return;

    // The paths are kept as plain strings so that the name dialog's callback can carry them by
    // value.
    juce::StringArray paths;
    for (const auto& file : files)
        paths.add (file.getFullPathName());

    UiDialogs::NameRequest request;
    request.title = "New MATCH profile";
    request.message = juce::String (files.size()) + " file(s) selected. Name the profile (e.g. the genre):";
    // The suggested name is the folder of the first chosen file. For example, songs picked from a
    // folder called "Techno" suggest "Techno".
    request.initialName = files.getReference (0).getParentDirectory().getFileName();
    request.confirmText = "Analyse";
    request.cancelText = "Cancel";

    // The answer needs nothing of this window: a build may start after it has closed.
    UiDialogs::current().askForName (request, [paths] (int result, const juce::String& typedName)
                                     { onMatchProfileNameDialogClosed (result, typedName, paths); });
}

// Only the captured paths reach this handler, not the editor. The build it starts therefore runs
// even if the window has closed.
void PlenwickAudioProcessorEditor::onMatchProfileNameDialogClosed (int result, const juce::String& typedName,
                                                                   const juce::StringArray& paths)
{
    // The typed name is made legal as a file name first. A result other than 1 (Analyse), or a
    // name that is empty after cleaning, ends the flow.
    const auto name = JsonFiles::legalFileName (typedName);
    if (result != 1 || name.isEmpty())
        return;

    // Nothing starts once the last plug-in instance has gone.
    MatchProfileBuilds::start (
        [paths, name] (const MatchProfileBuilds::StopQuery& stop, const MatchProfileBuilds::Progress& progress)
        { return runMatchProfileBuilder (paths, name, stop, progress); },
        &PlenwickAudioProcessorEditor::showMatchProfileResult);
}

// Does the build work off the message thread. It returns no value when the stop query fires, and
// the caller then shows nothing. Otherwise it returns the text for the result box.
std::optional<juce::String>
PlenwickAudioProcessorEditor::runMatchProfileBuilder (const juce::StringArray& paths, const juce::String& name,
                                                      const std::function<bool()>& stop,
                                                      const std::function<void (int, int)>& progress)
{
    // A missing stop function counts as never stopping.
    const auto stopped = [&stop] { return stop && stop(); };

    // The bare song names, not the full paths, are what writeMatchProfileJson stores beside the
    // profile.
    juce::StringArray files;
    for (const auto& path : paths)
        files.add (songFileName (path));

    MatchProfile profile;
    juce::StringArray skipped;
    std::vector<bool> used;
    // Fills profile, the list of skipped files and the used flags. The true flags are counted
    // below as the files that went into the profile.
    const bool built = buildMatchProfile (paths, name, profile, skipped, progress, stop, &used);
    // A stop after the analysis leaves the disk untouched and shows no message.
    if (stopped())
        return std::nullopt;

    juce::String message;
    if (built)
    {
        // An invalid folder (no data folder on this system) must not turn the name into a path
        // from the root.
        const auto folder = getMatchProfileFolder();
        const auto fileName = name + ".json";
        const auto target =
            folder.getFullPathName().isNotEmpty() ? JsonFiles::fileInFolder (folder, fileName) : juce::File();
        const auto text = writeMatchProfileJson (profile, files);

        // A second check before the write, since a stop can arrive while the folder is looked up
        // and the JSON is built.
        if (stopped())
            return std::nullopt;

        if (JsonFiles::replaceUserFile (target, text))
        {
            // For example, 5 paths with 2 skipped give "3 of 5 files used".
            const auto usedCount = (int) std::count (used.begin(), used.end(), true);
            message = "Profile \"" + name + "\" saved (" + juce::String (usedCount) + " of "
                      + juce::String (paths.size())
                      + " files used).\n\nReload the plugin to pick it in MATCH -> TARGET.";
        }
        else
        {
            // With no target path, the message names the bare file name instead of an empty
            // string.
            message = "Couldn't write " + (target.getFullPathName().isNotEmpty() ? target.getFullPathName() : fileName);
        }
    }
    else
    {
        message = "No usable files - profile not saved.";
    }

    // The skipped files are listed after either outcome, one per line.
    if (!skipped.isEmpty())
        message << "\n\nSkipped:\n" << skipped.joinIntoString ("\n");
    return message;
}

void PlenwickAudioProcessorEditor::showMatchProfileResult (const juce::String& text)
{
    // The result box is shown as information, both after a failed save and after one that worked.
    UiDialogs::current().showNotice ({ UiDialogs::Notice::Kind::information, "MATCH profile", text });
}
