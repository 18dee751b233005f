#include "StateTestSupport.h"
#include "modules/SongFixtures.h"
#include "support/ProcessorFixture.h"

#include <gtest/gtest.h>

// The MATCH reference road in one process with the pool and the processor's timer running:
// songs analysed on the pool, adopted by the timer, saved and restored with the state.

using namespace songfixtures;
using namespace state_testing;

namespace
{
constexpr double rate = 44100.0;

struct GestureCounter : juce::AudioProcessorListener
{
    std::map<int, int> begins, ends;
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { ++begins[index]; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { ++ends[index]; }
};

int matchProfileChoice (const PlenwickAudioProcessor& p)
{
    return dynamic_cast<juce::AudioParameterChoice*> (p.apvts.getParameter ("matchProfile"))->getIndex();
}

// Runs the message loop (and with it the processor's timer) until done() or 30 s.
bool runMessagesUntil (const std::function<bool()>& done)
{
    const auto start = juce::Time::getMillisecondCounter();
    while (!done())
    {
        if (juce::Time::getMillisecondCounter() - start > 30000)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    }
    return true;
}

bool waitUntilIdle (const PlenwickAudioProcessor& p)
{
    const auto start = juce::Time::getMillisecondCounter();
    while (p.isMatchReferenceJobBusy())
    {
        if (juce::Time::getMillisecondCounter() - start > 30000)
            return false;
        juce::Thread::sleep (5);
    }
    return true;
}

struct Songs
{
    ScratchFolder scratch;

    juce::String write (const juce::String& name, double seconds, juce::int64 seed = 5)
    {
        const auto file = scratch / name;
        EXPECT_TRUE (writeSong (file, noiseSong (2, (int) (seconds * rate), seed), rate, Format::wav));
        return file.getFullPathName();
    }
};
} // namespace

// Three songs, one 2 s long: the other two are adopted as "2 songs", MATCH switches to
// REFERENCE in one gesture, and the page is told once, with the short file's text.
TEST (MatchReferenceJob, SongsAreAnalysedAdoptedAndSaved)
{
    Songs songs;
    const juce::StringArray paths{ songs.write ("first.wav", 4.0, 1), songs.write ("drama.wav", 2.0, 2),
                                   songs.write ("a.wav", 5.0, 3) };

    PlenwickAudioProcessor p;
    GestureCounter gestures;
    p.addListener (&gestures);
    const int reference = 1 + (int) p.getMatchProfiles().size();
    const int notices = p.getMatchReferenceNoticeCount();

    p.startMatchReferenceAnalysis (paths);
    EXPECT_TRUE (p.isMatchReferenceJobBusy());
    EXPECT_EQ (p.getMatchJobFilesTotal(), 3);
    ASSERT_TRUE (runMessagesUntil ([&] { return p.getMatchReferenceNoticeCount() != notices; }));

    EXPECT_FALSE (p.isMatchReferenceJobBusy());
    EXPECT_EQ (p.getMatchJobFilesDone(), 3);
    EXPECT_EQ (p.getMatchReferenceNoticeCount(), notices + 1);
    EXPECT_EQ (p.getMatchReferenceName(), "2 songs");
    EXPECT_EQ (p.getMatchReferenceMessage(), "drama.wav: too short or too quiet.");
    EXPECT_EQ (matchProfileChoice (p), reference);
    const int index = p.apvts.getParameter ("matchProfile")->getParameterIndex();
    EXPECT_EQ (gestures.begins[index], 1);
    EXPECT_EQ (gestures.ends[index], 1);
    p.removeListener (&gestures);

    // The reference travels with the state, listing every chosen song.
    const auto json = saveXml (p)->getStringAttribute ("matchRefJson");
    const auto document = juce::JSON::parse (json);
    EXPECT_EQ (document["name"].toString(), "2 songs");
    ASSERT_NE (document["files"].getArray(), nullptr);
    EXPECT_EQ (document["files"].getArray()->size(), 3);
    EXPECT_EQ (document["files"][1].toString(), "drama.wav");
    const auto saved = readMatchProfile (json).curveDb, active = p.getMatchReference().curveDb;
    ASSERT_EQ (saved.size(), active.size());
    for (size_t i = 0; i < saved.size(); ++i)
        ASSERT_NEAR (saved[i], active[i], 0.0051f) << "the file keeps hundredths";

    // A single usable song names the reference after its file.
    p.startMatchReferenceAnalysis ({ paths[1], songs.write ("My Song.wav", 4.0, 4) });
    ASSERT_TRUE (runMessagesUntil ([&] { return p.getMatchReferenceNoticeCount() == notices + 2; }));
    EXPECT_EQ (p.getMatchReferenceName(), "My Song");
}

// Nothing usable: the page hears why, and the reference and the selection stay.
TEST (MatchReferenceJob, NothingUsableKeepsTheReference)
{
    Songs songs;
    PlenwickAudioProcessor p;
    p.startMatchReferenceAnalysis ({ songs.write ("good.wav", 4.0) });
    ASSERT_TRUE (runMessagesUntil ([&] { return p.getMatchReferenceNoticeCount() == 1; }));
    testing_support::setParam (p.apvts, "matchProfile", 2.0f);

    const auto textFile = songs.scratch / "notes.mp3";
    textFile.replaceWithText ("not a song");
    p.startMatchReferenceAnalysis ({ songs.write ("short.wav", 1.0), textFile.getFullPathName() });
    ASSERT_TRUE (runMessagesUntil ([&] { return p.getMatchReferenceNoticeCount() == 2; }));
    EXPECT_EQ (p.getMatchReferenceMessage(),
               "short.wav: too short or too quiet.\nnotes.mp3: can't read this file (WAV, AIFF, FLAC or MP3).");
    EXPECT_EQ (p.getMatchReferenceName(), "good");
    EXPECT_EQ (matchProfileChoice (p), 2);

    // No paths start nothing.
    p.startMatchReferenceAnalysis ({});
    EXPECT_FALSE (p.isMatchReferenceJobBusy());
}

// A project restored while a job runs keeps its reference: the job's result, arriving before
// the timer took the restored one in, is dropped.
TEST (MatchReferenceJob, RestoreWhileAJobRunsWins)
{
    Songs songs;
    const auto longSong = songs.scratch / "long.flac";
    ASSERT_TRUE (writeConstantFlac (longSong, 5.0, 0.25f));

    PlenwickAudioProcessor p;
    p.stopTimer(); // the test plays the timer's part, so the order is fixed
    auto xml = saveXml (p);
    xml->setAttribute ("matchRefJson", matchProfileJson ("Saved", 480));
    state_testing::setParamInXml (*xml, "matchProfile", 3.0);

    p.startMatchReferenceAnalysis ({ songs.write ("My Song.wav", 4.0), longSong.getFullPathName() });
    ASSERT_TRUE (p.isMatchReferenceJobBusy());
    restoreXml (p, *xml);
    EXPECT_EQ (saveXml (p)->getStringAttribute ("matchRefJson"), matchProfileJson ("Saved", 480));
    ASSERT_TRUE (waitUntilIdle (p));

    p.timerCallback();
    EXPECT_EQ (p.getMatchReferenceName(), "Saved");
    EXPECT_EQ (p.getMatchReferenceNoticeCount(), 0) << "a restore is adopted quietly";
    EXPECT_EQ (matchProfileChoice (p), 3);
    EXPECT_EQ (saveXml (p)->getStringAttribute ("matchRefJson"), matchProfileJson ("Saved", 480));

    // A job that ends after the restore was adopted is taken in as usual.
    p.startMatchReferenceAnalysis ({ songs.write ("Later.wav", 4.0) });
    ASSERT_TRUE (waitUntilIdle (p));
    p.timerCallback();
    EXPECT_EQ (p.getMatchReferenceName(), "Later");
    EXPECT_EQ (p.getMatchReferenceNoticeCount(), 1);
}

// The destructor asks a running job to stop and waits for it; the job stops within a chunk,
// so closing a plug-in in the middle of a long song does not hold the host up.
TEST (MatchReferenceJob, DestroyingTheProcessorStopsALongJob)
{
    Songs songs;
    const auto longSong = songs.scratch / "long.flac";
    ASSERT_TRUE (writeConstantFlac (longSong, 45.0, 0.25f)); // about 2 s to read

    auto p = std::make_unique<PlenwickAudioProcessor>();
    p->startMatchReferenceAnalysis ({ longSong.getFullPathName() });
    p->startMatchReferenceAnalysis ({ songs.write ("other.wav", 4.0), songs.write ("third.wav", 4.0) });
    EXPECT_EQ (p->getMatchJobFilesTotal(), 1) << "a second start while busy does nothing";
    juce::Thread::sleep (200);
    ASSERT_TRUE (p->isMatchReferenceJobBusy());

    const auto start = juce::Time::getMillisecondCounterHiRes();
    p.reset();
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 1000.0);
}
