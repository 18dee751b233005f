/*
 * Each test drives a page through the fixture's setPlain, click and tick helpers and checks widget
 * state against parameter values, with a HostRecorder attached to count the value changes and
 * gestures the host would see. The MATCH tests script the fixture's dialogs to answer or cancel
 * the file chooser, then poll the processor's busy flag while the reference job runs alongside the
 * test thread. A test that starts a job waits until the processor reports it idle before it
 * returns.
 */
#include "modules/SongFixtures.h"
#include "panels/processors/PageFixture.h"

#include <gtest/gtest.h>

// The RES and MATCH pages: the point selection and its bindings, the profile stepper and its
// read-out, LOAD with its chooser and the reference job, and the knobs that follow other settings.

using testing_support::click;
using testing_support::HostRecorder;

namespace
{
// The count covers every matchProfile entry: NOISE first and REFERENCE last in the parameter
// table. The cast result is used directly, so matchProfile must be registered as a choice
// parameter.
int choiceCount (PlenwickAudioProcessor& p)
{
    return dynamic_cast<juce::AudioParameterChoice*> (p.apvts.getParameter ("matchProfile"))->choices.size();
}

// Waits for the reference job to end, with a limit far above its time on a loaded machine.
bool waitUntilIdle (const PlenwickAudioProcessor& p)
{
    const auto start = juce::Time::getMillisecondCounter();
    while (p.isMatchReferenceJobBusy())
    {
        // The counter is unsigned, so the difference stays correct even if it wraps during the
        // wait. Past 120000 ms (two minutes) the function returns false, so the caller's
        // expectation fails instead of the run hanging.
        if (juce::Time::getMillisecondCounter() - start > 120000)
            return false;
        juce::Thread::sleep (2);
    }
    return true;
}
} // namespace

using ResPage = PageFixture;

TEST_F (ResPage, PointFiveAfterPointTwoRebindsItsControlsWithoutTellingTheHost)
{
    // Point index 4 gets values distinct from point 1's, and the two ON states differ, so every
    // rebound control shows whether it really moved to the new point.
    setPlain ("resFreq1", 500.0f);
    setPlain ("resFreq4", 4000.0f);
    setPlain ("resGain4", -7.0f);
    setPlain ("resQ4", 6.0f);
    setPlain ("resOn4", 1.0f);
    setPlain ("resOn1", 0.0f);
    page->setTab (ResonancePanel::RES);
    auto& res = access.res();

    click (res.pointButtons[1]);
    EXPECT_EQ (page->getSelectedPoint(), 1);
    EXPECT_NEAR (res.knobs.sliders[0].getValue(), 500.0, 1.0);

    // The recorder is attached only after the first selection, so it sees just the switch from
    // point index 1 to 4 and the writes after it.
    HostRecorder host (*processor);
    click (res.pointButtons[4]);
    EXPECT_EQ (page->getSelectedPoint(), 4);
    // Exactly one point button stays toggled: the selected one.
    for (int j = 0; j < ResonancePanel::pointCount; ++j)
        EXPECT_EQ (res.pointButtons[(size_t) j].getToggleState(), j == 4) << j;
    EXPECT_NEAR (res.knobs.sliders[0].getValue(), 4000.0, 1.0);
    EXPECT_NEAR (res.knobs.sliders[1].getValue(), -7.0, 0.01);
    EXPECT_NEAR (res.knobs.sliders[2].getValue(), 6.0, 0.01);
    EXPECT_TRUE (res.onButton.getToggleState());
    // Rebinding fills the controls from the stored values without writing them back, so the host
    // must see nothing.
    EXPECT_TRUE (host.events.empty()) << "the host saw " << host.events.size() << " events";

    // The knobs and ON now write point 5's parameters, and only those.
    res.knobs.sliders[0].setValue (2000.0, juce::sendNotificationSync);
    // ON showed on because resOn4 was 1, so this click turns it off inside a single begin/end
    // gesture.
    click (res.onButton);
    EXPECT_NEAR (plain ("resFreq4"), 2000.0f, 1.0f);
    EXPECT_EQ (plain ("resOn4"), 0.0f);
    EXPECT_NEAR (plain ("resFreq1"), 500.0f, 1.0f);
    EXPECT_EQ (host.gestures ("resOn4"), 1);
    // Point 1's frequency was bound to the first knob before the switch, and it must not change
    // now.
    EXPECT_EQ (host.count (HostRecorder::Kind::value, "resFreq1"), 0);

    // Out of range: the last point.
    page->selectPoint (9);
    // An index past the end clamps to 6, the last of the seven resOn0..resOn6 groups that the
    // parameter table declares.
    EXPECT_EQ (page->getSelectedPoint(), 6);
}

using MatchPage = PageFixture;

TEST_F (MatchPage, StepperWrapsAndTheReadOutFollows)
{
    // At least two entries are needed for the wrap checks and for the first-library-profile check
    // at the end.
    const int n = choiceCount (*processor);
    ASSERT_GE (n, 2);
    auto& match = access.match();
    EXPECT_EQ (match.profileLabel.getText(), "NOISE");
    // The counter is one-based, so index 0 reads 1 / n.
    EXPECT_EQ (match.profileLabel.getProperties()["counter"].toString(), "1 / " + juce::String (n));

    HostRecorder host (*processor);
    // Previous from index 0 wraps to n - 1, the REFERENCE entry, whose label asks for LOAD. The
    // step is one value change with no gesture around it.
    click (match.previousButton);
    EXPECT_EQ ((int) plain ("matchProfile"), n - 1);
    EXPECT_EQ (match.profileLabel.getText(), "REFERENCE - press LOAD");
    EXPECT_EQ (match.profileLabel.getProperties()["counter"].toString(), juce::String (n) + " / " + juce::String (n));
    EXPECT_EQ (host.count (HostRecorder::Kind::value, "matchProfile"), 1);
    EXPECT_EQ (host.gestures(), 0);

    // Next from n - 1 wraps back to 0, and one more step lands on index 1, the first profile from
    // the library.
    click (match.nextButton);
    EXPECT_EQ ((int) plain ("matchProfile"), 0);
    EXPECT_EQ (match.profileLabel.getText(), "NOISE");
    click (match.nextButton);
    EXPECT_EQ (match.profileLabel.getText(), processor->getMatchProfiles().front().name);
}

TEST_F (MatchPage, AnalysingReadOutNeverPassesTheFileCount)
{
    // The shown number is done + 1, clamped to total, so done 3 of 3 still reads 3 / 3 rather than
    // 4 / 3.
    const std::vector<std::tuple<int, int, const char*>> cases{
        { 0, 3, "ANALYSING 1 / 3..." }, { 1, 3, "ANALYSING 2 / 3..." },
        { 2, 3, "ANALYSING 3 / 3..." }, { 3, 3, "ANALYSING 3 / 3..." }, // the last file done, the job not yet idle
        { 1, 5, "ANALYSING 2 / 5..." },
    };
    for (const auto& [done, total, text] : cases)
        EXPECT_EQ (ResonancePanel::analysingText (done, total), text) << done << " of " << total;
}

TEST_F (MatchPage, LoadAnalysesTheChosenSongsAndIgnoresItselfMeanwhile)
{
    const auto folder = juce::File ("~").getChildFile ("songs");
    ASSERT_TRUE (folder.createDirectory());
    juce::Array<juce::File> songs;
    for (int i = 0; i < 3; ++i)
    {
        songs.add (folder.getChildFile ("song" + juce::String (i) + ".wav"));
        ASSERT_TRUE (songfixtures::writeSong (songs.getLast(), songfixtures::noiseSong (2, 48000 * 4, i + 1), 48000.0,
                                              songfixtures::Format::wav));
    }
    auto& match = access.match();

    // A cancelled chooser starts nothing.
    click (match.loadButton);
    ASSERT_EQ (dialogs.filesAsked.size(), 1u);
    const auto& request = dialogs.filesAsked[0].request;
    EXPECT_EQ (request.title, "MATCH reference: one or more songs");
    EXPECT_EQ (request.patterns, "*.wav;*.aif;*.aiff;*.flac;*.mp3");
    EXPECT_EQ (request.mode, UiDialogs::FileRequest::Mode::openSeveral);
    EXPECT_EQ (request.initialFileOrFolder, juce::File());
    dialogs.scriptFiles ({});
    dialogs.answerPending();
    EXPECT_FALSE (processor->isMatchReferenceJobBusy());
    EXPECT_EQ (match.profileLabel.getText(), "NOISE");

    // Three songs: the read-out counts them, whatever the selected entry, never past three.
    click (match.loadButton);
    dialogs.scriptFiles (songs);
    dialogs.answerPending();
    // The job starts as soon as the chooser is answered, and the label switches to the first file
    // at once.
    ASSERT_TRUE (processor->isMatchReferenceJobBusy());
    EXPECT_EQ (match.profileLabel.getText(), "ANALYSING 1 / 3...");
    // LOAD is ignored while a job runs, so the chooser count stays at 2.
    click (match.loadButton);
    EXPECT_EQ (dialogs.filesAsked.size(), 2u) << "LOAD during a job opens no chooser";

    juce::StringArray seen;
    // Polls the label while the job runs and keeps each distinct text. NOISE is accepted because
    // the job can end between the busy check and the refresh, after which the label shows the
    // selected profile again.
    while (processor->isMatchReferenceJobBusy())
    {
        page->refreshMatchProfileLabel();
        seen.addIfNotAlreadyThere (match.profileLabel.getText());
        juce::Thread::sleep (1);
    }
    ASSERT_FALSE (seen.isEmpty());
    for (const auto& text : seen)
        EXPECT_TRUE (text == "ANALYSING 1 / 3..." || text == "ANALYSING 2 / 3..." || text == "ANALYSING 3 / 3..."
                     || text == "NOISE")
            << text;
    EXPECT_TRUE (seen.contains ("ANALYSING 1 / 3..."));

    // A chooser answered after another job started queues nothing.
    click (match.loadButton);
    ASSERT_EQ (dialogs.filesAsked.size(), 3u);
    processor->startMatchReferenceAnalysis ({ songs[0].getFullPathName() });
    ASSERT_TRUE (processor->isMatchReferenceJobBusy());
    dialogs.scriptFiles (songs);
    dialogs.answerPending();
    EXPECT_EQ (processor->getMatchJobFilesTotal(), 1);
    // Waits so the test ends with no job still running.
    EXPECT_TRUE (waitUntilIdle (*processor));
}

TEST_F (MatchPage, ChooserClosedWithThePageNeverAnswers)
{
    click (access.match().loadButton);
    ASSERT_EQ (dialogs.filesAsked.size(), 1u);
    // Destroying the page closes its pending chooser. A later scripted answer then reaches
    // nothing: answerPending returns 0 and no job starts.
    page.reset();
    EXPECT_FALSE (*dialogs.filesAsked[0].open);
    dialogs.scriptFiles ({ juce::File ("~/a.wav") });
    EXPECT_EQ (dialogs.answerPending(), 0);
    EXPECT_FALSE (processor->isMatchReferenceJobBusy());
}

TEST_F (MatchPage, KnobsFollowProfileAndFineWithinOneTick)
{
    auto& match = access.match();
    struct Case
    {
        float profile, fine;
        bool target, smooth, ms;
    };
    // Each case pairs a profile and a Fine state with the expected enabled states. The target knob
    // (slider 0) is enabled only at profile 0, and the smooth knob (slider 5) only with Fine on.
    // The M/S button is enabled only away from profile 0 and is dimmed to alpha 0.35 when
    // disabled.
    for (const auto& c : { Case{ 0, 0, true, false, false }, Case{ 1, 1, false, true, true },
                           Case{ 0, 1, true, true, false }, Case{ 2, 0, false, false, true } })
    {
        setPlain ("matchProfile", c.profile);
        setPlain ("matchFine", c.fine);
        // One tick must be enough for the page to follow both parameters.
        tick();
        SCOPED_TRACE ("profile " + std::to_string (c.profile) + ", fine " + std::to_string (c.fine));
        EXPECT_EQ (match.knobs.sliders[0].isEnabled(), c.target);
        EXPECT_EQ (match.knobs.sliders[5].isEnabled(), c.smooth);
        EXPECT_EQ (match.msButton.isEnabled(), c.ms);
        EXPECT_NEAR (match.msButton.getAlpha(), c.ms ? 1.0f : 0.35f, 0.005f);
    }
}
