#include "support/EditorFixture.h"
#include "support/RecordingUiDialogs.h"

#include "modules/SongFixtures.h"
#include "modules/match/MatchProfile.h"
#include "modules/match/MatchProfileBuilds.h"
#include "shared/JsonFiles.h"

#include <gtest/gtest.h>

#include <atomic>

using testing_support::mouseEventAt;

namespace
{
constexpr double songRate = 44100.0;

juce::File profileFolder() { return JsonFiles::userSubfolder ("MatchProfiles", false); }

juce::StringArray profileFiles()
{
    juce::StringArray names;
    for (const auto& file : JsonFiles::jsonFilesIn (profileFolder()))
        names.add (file.getFileName());
    return names;
}

// Runs the message loop until done() or, on a machine far too busy, two minutes.
bool runMessagesUntil (const std::function<bool()>& done)
{
    const auto start = juce::Time::getMillisecondCounter();
    while (!done())
    {
        if (juce::Time::getMillisecondCounter() - start > 120000)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }
    return true;
}

bool waitForBuildsToEnd()
{
    return runMessagesUntil ([] { return MatchProfileBuilds::runningCount() == 0; });
}

// The bytes of a text file hold CR LF line ends only.
void expectCrlfOnly (const juce::File& file)
{
    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    const auto* data = static_cast<const char*> (bytes.getData());
    int lineEnds = 0;
    for (size_t i = 0; i < bytes.getSize(); ++i)
    {
        if (data[i] == '\n')
        {
            ++lineEnds;
            ASSERT_TRUE (i > 0 && data[i - 1] == '\r') << "bare LF at byte " << i;
            ASSERT_FALSE (i > 1 && data[i - 2] == '\r') << "CR CR LF at byte " << i;
        }
        else if (data[i] == '\r')
        {
            ASSERT_TRUE (i + 1 < bytes.getSize() && data[i + 1] == '\n') << "bare CR at byte " << i;
        }
    }
    EXPECT_GT (lineEnds, 10);
}
} // namespace

// The P letter's road: reference songs, a name, a build on a thread of its own, the profile file
// and the box; songs made by the test.
class MatchProfileBuilder : public EditorFixture
{
protected:
    juce::File writeSong (const juce::String& relativePath, double seconds, juce::int64 seed = 3)
    {
        const auto file = scratch / relativePath;
        file.getParentDirectory().createDirectory();
        EXPECT_TRUE (songfixtures::writeSong (file, songfixtures::noiseSong (2, (int) (seconds * songRate), seed),
                                              songRate, songfixtures::Format::wav));
        return file;
    }

    // The letter P pressed and these files chosen; the name dialog is then open.
    void chooseSongs (const juce::Array<juce::File>& files)
    {
        auto& letter = dynamic_cast<Editor::ClickableLabel&> (member ("matchProfileLabel"));
        letter.mouseUp (mouseEventAt (letter, { 8.0f, 6.0f }, juce::ModifierKeys::leftButtonModifier));
        ASSERT_FALSE (dialogs.filesAsked.empty());
        dialogs.answerFiles (dialogs.filesAsked.size() - 1, files);
    }

    // Songs chosen, the name answered, and the box that the build ends with.
    juce::String buildAndWaitForTheBox (const juce::Array<juce::File>& files, const juce::String& typedName)
    {
        chooseSongs (files);
        if (dialogs.namesAsked.empty())
            return "no name dialog";
        dialogs.answerName (dialogs.namesAsked.size() - 1, 1, typedName);
        if (!runMessagesUntil ([this] { return !dialogs.notices.empty(); }))
            return "no box";
        return dialogs.notices.back().message;
    }

    songfixtures::ScratchFolder scratch{ "orvel-profile-songs" };
    testing_support::RecordingUiDialogs dialogs;
};

TEST_F (MatchProfileBuilder, ChoosesSeveralSongsAndSuggestsTheFirstOnesFolder)
{
    openEditor();
    chooseSongs ({ writeSong ("POP/a.wav", 0.5), writeSong ("Elsewhere/b.wav", 0.5) });

    ASSERT_EQ (dialogs.filesAsked.size(), 1u);
    const auto& chooser = dialogs.filesAsked[0].request;
    EXPECT_EQ (chooser.mode, UiDialogs::FileRequest::Mode::openSeveral);
    EXPECT_EQ (chooser.title, "Reference songs for a MATCH genre profile (select several)");
    EXPECT_EQ (chooser.patterns, "*.wav;*.aif;*.aiff;*.flac;*.mp3");
    EXPECT_EQ (chooser.initialFileOrFolder, juce::File());

    ASSERT_EQ (dialogs.namesAsked.size(), 1u);
    const auto& naming = dialogs.namesAsked[0].request;
    EXPECT_EQ (naming.title, "New MATCH profile");
    EXPECT_EQ (naming.message, "2 file(s) selected. Name the profile (e.g. the genre):");
    EXPECT_EQ (naming.initialName, "POP");
    EXPECT_EQ (naming.confirmText, "Analyse");
    EXPECT_EQ (naming.cancelText, "Cancel");

    // A cancelled chooser asks nothing more.
    chooseSongs ({});
    EXPECT_EQ (dialogs.namesAsked.size(), 1u);
}

// Two songs long enough and one of 2 s; the window closes while the build runs, which stops
// nothing: the file and the box still come.
TEST_F (MatchProfileBuilder, WritesTheProfileFromTheUsableSongsAndListsTheSkippedOne)
{
    openEditor();
    const juce::Array<juce::File> songs{ writeSong ("POP/first.wav", 6.0, 1), writeSong ("POP/short.wav", 2.0, 2),
                                         writeSong ("POP/third.wav", 6.0, 3) };
    chooseSongs (songs);
    ASSERT_EQ (dialogs.namesAsked.size(), 1u);
    EXPECT_EQ (dialogs.namesAsked[0].request.initialName, "POP");
    dialogs.answerName (0, 1, " POP ");
    closeEditor();

    ASSERT_TRUE (runMessagesUntil ([this] { return !dialogs.notices.empty(); }));
    ASSERT_EQ (dialogs.notices.size(), 1u);
    EXPECT_EQ (dialogs.notices[0].kind, UiDialogs::Notice::Kind::information);
    EXPECT_EQ (dialogs.notices[0].title, "MATCH profile");
    EXPECT_EQ (dialogs.notices[0].message, "Profile \"POP\" saved (2 of 3 files used).\n\nReload the plugin to pick it "
                                           "in MATCH -> TARGET.\n\nSkipped:\nshort.wav: too short or too quiet.");

    EXPECT_EQ (profileFiles(), juce::StringArray ("POP.json"));
    const auto file = JsonFiles::fileInFolder (profileFolder(), "POP.json");
    expectCrlfOnly (file);
    const auto json = JsonFiles::parse (file.loadFileAsString());
    ASSERT_TRUE (json.isObject());
    EXPECT_EQ (json["name"].toString(), "POP");
    const auto* listed = json["files"].getArray();
    ASSERT_NE (listed, nullptr);
    EXPECT_EQ (*listed, (juce::Array<juce::var>{ "first.wav", "short.wav", "third.wav" }));
    EXPECT_TRUE (readMatchProfile (file.loadFileAsString()).isValid());
    EXPECT_TRUE (waitForBuildsToEnd());
}

// A second build of the same name replaces the file whole; no temporary file stays behind.
TEST_F (MatchProfileBuilder, ABuildOfATakenNameReplacesItsFile)
{
    openEditor();
    ASSERT_TRUE (profileFolder().createDirectory());
    ASSERT_TRUE (JsonFiles::fileInFolder (profileFolder(), "ROCK.json").replaceWithText ("old"));

    EXPECT_EQ (buildAndWaitForTheBox ({ writeSong ("x/one.wav", 5.0) }, "ROCK"),
               "Profile \"ROCK\" saved (1 of 1 files used).\n\nReload the plugin to pick it in MATCH -> TARGET.");
    EXPECT_NE (JsonFiles::fileInFolder (profileFolder(), "ROCK.json").loadFileAsString(), "old");
    EXPECT_EQ (
        profileFolder().getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles), 1);
    EXPECT_EQ (profileFolder().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
    EXPECT_TRUE (waitForBuildsToEnd());
}

TEST_F (MatchProfileBuilder, ReportsWhatWentWrongWithoutWritingAProfile)
{
    openEditor();
    const auto unreadable = scratch.write ("songs/notes.wav", "not audio");
    const auto tooShort = writeSong ("songs/brief.wav", 1.0);
    EXPECT_EQ (buildAndWaitForTheBox ({ unreadable, tooShort }, "POP"),
               "No usable files - profile not saved.\n\nSkipped:\nnotes.wav: can't read this file (WAV, AIFF, FLAC "
               "or MP3).\nbrief.wav: too short or too quiet.");
    EXPECT_TRUE (profileFiles().isEmpty());

    // A file where the profile folder should be (permissions would not stop root).
    dialogs.notices.clear();
    ASSERT_TRUE (profileFolder().deleteRecursively());
    ASSERT_TRUE (profileFolder().replaceWithText ("in the way"));
    EXPECT_EQ (buildAndWaitForTheBox ({ writeSong ("songs/fine.wav", 5.0) }, "POP"),
               "Couldn't write " + profileFolder().getFullPathName() + "/POP.json");
    EXPECT_EQ (profileFolder().loadFileAsString(), "in the way");
    EXPECT_TRUE (waitForBuildsToEnd());
}

// Cancel, or a name with nothing left once made a legal file name, starts no build.
TEST_F (MatchProfileBuilder, CancelOrANameWithNothingLegalStartsNothing)
{
    openEditor();
    const auto song = writeSong ("POP/song.wav", 5.0);
    struct Answer
    {
        int result;
        const char* typed;
    };
    for (const auto& answer : { Answer{ 0, "POP" }, Answer{ 1, "??" }, Answer{ 1, "   " }, Answer{ 1, "" } })
    {
        SCOPED_TRACE (answer.typed);
        const int started = MatchProfileBuilds::startedCount();
        chooseSongs ({ song });
        dialogs.answerName (dialogs.namesAsked.size() - 1, answer.result, answer.typed);
        EXPECT_EQ (MatchProfileBuilds::startedCount(), started);
    }
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_TRUE (dialogs.notices.empty());
    EXPECT_TRUE (profileFiles().isEmpty());
}

// The chooser's answer after the window closed opens nothing; the name dialog's answer after the
// last plug-in instance went starts nothing.
TEST_F (MatchProfileBuilder, AnswersAfterTheirOwnersWentDoNothing)
{
    openEditor();
    const auto song = writeSong ("POP/song.wav", 5.0);
    chooseSongs ({ song }); // the name dialog is open
    auto& letter = dynamic_cast<Editor::ClickableLabel&> (member ("matchProfileLabel"));
    letter.mouseUp (mouseEventAt (letter, { 8.0f, 6.0f }, juce::ModifierKeys::leftButtonModifier));
    closeEditor();
    dialogs.answerFiles (dialogs.filesAsked.size() - 1, { song });
    EXPECT_EQ (dialogs.namesAsked.size(), 1u);

    ASSERT_EQ (MatchProfileBuilds::instanceCount(), 1);
    processor.reset();
    const int started = MatchProfileBuilds::startedCount();
    dialogs.answerName (0, 1, "POP");
    EXPECT_EQ (MatchProfileBuilds::startedCount(), started);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_TRUE (dialogs.notices.empty());
    EXPECT_TRUE (profileFiles().isEmpty());
}

// The build asks to stop while it reads a file, not only between files: stopped at any ask, it
// writes nothing and has nothing to show.
TEST_F (MatchProfileBuilder, StopsInsideASongWhenAsked)
{
    const juce::StringArray paths{ writeSong ("POP/ten.wav", 10.0).getFullPathName() };

    int asked = 0;
    const auto complete = Editor::runMatchProfileBuilder (paths, "Whole", [&] { return ++asked < 0; });
    ASSERT_TRUE (complete.has_value());
    EXPECT_GT (asked, 20) << "once per chunk of a 10 s song";
    EXPECT_EQ (profileFiles(), juce::StringArray ("Whole.json"));

    // The last asks come after the song was read, the very last just before the file is written.
    for (const int stopAt : { 1, 2, 5, asked / 2, asked - 1, asked })
    {
        SCOPED_TRACE (stopAt);
        int count = 0;
        EXPECT_FALSE (Editor::runMatchProfileBuilder (paths, "Stopped", [&] { return ++count >= stopAt; }).has_value());
    }
    EXPECT_EQ (profileFiles(), juce::StringArray ("Whole.json"));
}

// The last plug-in instance goes while a build reads a long quiet song: it stops within a chunk
// and is waited for, and writes and shows nothing.
TEST_F (MatchProfileBuilder, TheLastInstanceStopsARunningBuildAndWaitsForIt)
{
    const auto longSong = scratch / "quiet/long.flac";
    ASSERT_TRUE (longSong.getParentDirectory().createDirectory());
    // Quiet (-80 dBFS) rather than digital silence, so the whole file is read: 45 minutes take
    // the reader a good second.
    ASSERT_TRUE (songfixtures::writeConstantFlac (longSong, 45.0, 1.0e-4f));
    const auto shortSong = writeSong ("quiet/short.wav", 0.5);

    // How long reading it all takes on this machine, for scale.
    const auto readStart = juce::Time::getMillisecondCounterHiRes();
    EXPECT_EQ (Editor::runMatchProfileBuilder ({ longSong.getFullPathName() }, "Read"),
               juce::String ("No usable files - profile not saved.\n\nSkipped:\nlong.flac: too short or too quiet."));
    const double wholeReadMs = juce::Time::getMillisecondCounterHiRes() - readStart;

    openEditor();
    chooseSongs ({ shortSong, longSong });
    dialogs.answerName (0, 1, "QUIET");
    closeEditor();

    // The short song is done, so the build is inside the long one.
    ASSERT_TRUE (runMessagesUntil (
        []
        {
            const auto builds = MatchProfileBuilds::progressOfRunning();
            return builds.size() == 1 && builds[0].done == 1 && builds[0].total == 2;
        }));

    ASSERT_EQ (MatchProfileBuilds::instanceCount(), 1);
    const auto start = juce::Time::getMillisecondCounterHiRes();
    processor.reset();
    const double stopMs = juce::Time::getMillisecondCounterHiRes() - start;

    RecordProperty ("stopMs", juce::String (stopMs, 1).toStdString());
    RecordProperty ("wholeReadMs", juce::String (wholeReadMs, 1).toStdString());
    EXPECT_EQ (MatchProfileBuilds::runningCount(), 0);
    EXPECT_LT (stopMs, wholeReadMs / 2) << "reading it all took " << wholeReadMs << " ms";
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_TRUE (dialogs.notices.empty());
    EXPECT_TRUE (profileFiles().isEmpty());
}

// ctest-labels: threaded
