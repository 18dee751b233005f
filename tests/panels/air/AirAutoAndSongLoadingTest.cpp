/*
 * Tests the AIR panel's AUTO button and the song loading behind it. chooseAutoExtras is checked on
 * its own: from the measured top level, Side/Mid level and codec cliff it picks the top fill, side
 * HF and air amounts, a status line and a tooltip. With the fixture's fake song object, AUTO
 * applies at once from a valid summary, waits while a load runs and finishes on a later tick, or
 * asks for a file through the recorded dialogs. AirPanelSongTest uses the processor's own song
 * object instead, with an analyser that signals when it starts and blocks until released, so the
 * panel's text can be read mid-analysis.
 */
#include "panels/air/AirPanelFixture.h"

#include "air/AirFrames.h"
#include "air/grid/FrameGridAnalysis.h"
#include "support/TemporaryFolder.h"

#include <limits>

namespace
{
// Used as the Side/Mid level in the case whose tooltip has no Side/Mid part.
constexpr double noSide = -std::numeric_limits<double>::infinity();

// A short stereo WAV of quiet noise.
juce::File writeSong (const juce::File& file, double seconds)
{
    // At 44.1 kHz, one second is 44100 frames per channel.
    juce::AudioBuffer<float> buffer (2, (int) (seconds * 44100.0));
    juce::Random random (7);
    // Seeded, so every run writes the same noise, within ±0.05.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (c, i, 0.1f * (random.nextFloat() - 0.5f));
    // Deleted first, because FileOutputStream writes at the end of a file that already exists.
    file.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (new juce::FileOutputStream (file), 44100.0, 2, 16, {}, 0));
    // The writer is destroyed on return, which finishes the file before anyone reads it.
    writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
    return file;
}
} // namespace

TEST (AirAutoRules, ExtrasStatusAndTooltipFollowTheSummary)
{
    struct Case
    {
        double top, sideMid, cliff;
        float topFill;
        bool sideHf;
        float air;
        const char* status;
        const char* tooltip;
    };
    // Each row gives the top, Side/Mid and cliff, then the expected top fill, side HF, air, status
    // and tooltip. The tooltip shows one decimal: a top of -3.25 reads -3.2, and a cliff of 18999
    // Hz reads 19.0 kHz.
    const Case cases[] = {
        { 0.4, -5.1, 16000.0, 200, true, 50, "AUTO + TOP FILL 200 %, SIDE HF 100 %, AIR 50 %",
          "Last AUTO: top only +0.4 dB over neutral, Side/Mid -5.1 dB, codec cliff 16.0 kHz" },
        { 2.0, -12.0, 0.0, 100, false, 0, "AUTO: no extras needed",
          "Last AUTO: top +2.0 dB over neutral, Side/Mid -12.0 dB, no codec cliff" },
        { 2.0, -12.0, 19500.0, 100, false, 0, "AUTO: no extras needed",
          "Last AUTO: top +2.0 dB over neutral, Side/Mid -12.0 dB, cliff 19.5 kHz" },
        { 2.0, -12.0, 19000.0, 100, false, 0, "AUTO: no extras needed",
          "Last AUTO: top +2.0 dB over neutral, Side/Mid -12.0 dB, cliff 19.0 kHz" },
        { 1.0, -8.0, 0.0, 100, false, 0, "AUTO: no extras needed",
          "Last AUTO: top +1.0 dB over neutral, Side/Mid -8.0 dB, no codec cliff" },
        { -3.25, noSide, 18999.0, 200, false, 50, "AUTO + TOP FILL 200 %, AIR 50 %",
          "Last AUTO: top only -3.2 dB over neutral, codec cliff 19.0 kHz" },
    };
    for (const auto& c : cases)
    {
        const auto choice = AirPanel::chooseAutoExtras (c.top, c.sideMid, c.cliff);
        EXPECT_EQ (choice.topFill, c.topFill) << c.status;
        EXPECT_EQ (choice.sideHf, c.sideHf) << c.status;
        EXPECT_EQ (choice.airRebuild, c.air) << c.status;
        EXPECT_EQ (choice.status, c.status);
        EXPECT_EQ (choice.tooltip, c.tooltip);
    }
}

TEST_F (AirPanelTest, AutoWithAMeasuredSongRunsAtOnce)
{
    // Side HF starts at 0, so the 100 it ends at comes from AUTO.
    setPlain ("airDxSideHf", 0.0f);
    // The fake offers a valid summary, so AUTO needs no file and runs at once.
    fake->deliver (0.4, -5.1, 16000.0);
    testing_support::click (access().autoButton());

    EXPECT_TRUE (dialogs.filesAsked.empty());
    EXPECT_FALSE (access().autoPending());
    EXPECT_EQ (access().status(), "AUTO + TOP FILL 200 %, SIDE HF 100 %, AIR 50 %");
    EXPECT_EQ (access().autoButton().getTooltip(),
               "Last AUTO: top only +0.4 dB over neutral, Side/Mid -5.1 dB, codec cliff 16.0 kHz");
    EXPECT_EQ (access().presetLabel().getText(), "* Full Suno repair (frames + top breathing)");
    EXPECT_FLOAT_EQ (plain ("airDrMakeup"), 200.0f);
    EXPECT_FLOAT_EQ (plain ("airDxSideHf"), 100.0f);
    EXPECT_FLOAT_EQ (plain ("airDrAir"), 50.0f);
    EXPECT_FLOAT_EQ (plain ("airFrComb"), 100.0f); // from the preset
    // AUTO sets its values without change gestures, so the host records none.
    EXPECT_EQ (host.gestures(), 0);

    // A second summary that needs no extras puts top fill and air back to their base values.
    fake->deliver (2.0, -12.0, 0.0);
    testing_support::click (access().autoButton());
    EXPECT_FLOAT_EQ (plain ("airDrMakeup"), 100.0f);
    EXPECT_FLOAT_EQ (plain ("airDrAir"), 0.0f);
    EXPECT_FLOAT_EQ (plain ("airDxSideHf"), 100.0f); // the preset's own
}

TEST_F (AirPanelTest, AutoWaitsForARunningLoad)
{
    fake->load = AirFrames::loadAnalysing; // a load someone else started, its summary not yet valid
    fake->summaryCount = 3;
    testing_support::click (access().autoButton());
    EXPECT_TRUE (access().autoPending());
    EXPECT_EQ (access().status(), "AUTO: measuring the song...");
    EXPECT_TRUE (dialogs.filesAsked.empty());

    // An invalid summary keeps it waiting; a valid one ends the wait on the next tick.
    fake->deliver (0.0, noSide, 0.0, false);
    // Each tick checks the pending AUTO. An invalid summary leaves it waiting.
    access().tick();
    EXPECT_TRUE (access().autoPending());
    fake->deliver (2.0, -12.0, 0.0);
    access().tick();
    EXPECT_FALSE (access().autoPending());
    EXPECT_EQ (access().status(), "AUTO: no extras needed");
}

TEST_F (AirPanelTest, AutoAsksForASongWhenThereIsNone)
{
    testing_support::TemporaryFolder folder ("orvel-air-auto");
    const auto song = folder.write ("song.wav", "not really a song");

    // Cancelled, or a folder: nothing at all.
    for (const auto& answer : { juce::Array<juce::File>(), juce::Array<juce::File>{ folder.folder } })
    {
        testing_support::click (access().autoButton());
        dialogs.scriptFiles (answer);
        // Answers the chooser the click opened with the files just scripted.
        dialogs.answerPending();
        EXPECT_FALSE (access().autoPending());
        EXPECT_EQ (access().status(), "");
        EXPECT_TRUE (fake->loadsStarted.isEmpty());
    }
    ASSERT_FALSE (dialogs.filesAsked.empty());
    // The last chooser's request: the same title, patterns and single-file mode on every ask.
    EXPECT_EQ (dialogs.filesAsked.back().request.title, "AUTO: the song file to measure (also used by FRAMES)");
    EXPECT_EQ (dialogs.filesAsked.back().request.patterns, "*.wav;*.aif;*.aiff;*.flac;*.mp3");
    EXPECT_EQ (dialogs.filesAsked.back().request.mode, UiDialogs::FileRequest::Mode::openOne);

    fake->summaryCount = 5;
    testing_support::click (access().autoButton());
    dialogs.scriptFiles ({ song });
    dialogs.answerPending();
    // Only the chosen file's full path reaches the song object, as one load.
    EXPECT_EQ (fake->loadsStarted, juce::StringArray (song.getFullPathName()));
    EXPECT_TRUE (access().autoPending());
    EXPECT_EQ (access().status(), "AUTO: measuring the song...");

    // The file turns out unreadable.
    fake->load = AirFrames::loadUnreadable;
    // The fake's load now reads unreadable, so this tick reports it and ends the wait.
    access().tick();
    EXPECT_FALSE (access().autoPending());
    EXPECT_EQ (access().status(), "AUTO: can't read the song file");
}

TEST_F (AirPanelTest, ClearKeepsAWaitingAutoWaiting)
{
    fake->load = AirFrames::loadAnalysing;
    testing_support::click (access().autoButton());
    panel->setSubTab (AirPanel::frames);
    // Clearing the song while AUTO waits: the song object is cleared once, and AUTO still waits on
    // the next tick.
    testing_support::click (access().clearSong());
    EXPECT_EQ (fake->clears, 1);
    access().tick();
    EXPECT_TRUE (access().autoPending());
    // Blanks are not drawn, so "no song file loaded" reads as one word.
    EXPECT_TRUE (drawnText (*panel, 10.0f).contains ("nosongfileloaded"));

    // LOAD SONG FILE: its own chooser; its load ends AUTO's wait.
    testing_support::TemporaryFolder folder ("orvel-air-load");
    const auto song = folder.write ("song.wav", "x");
    testing_support::click (access().loadSong());
    EXPECT_EQ (dialogs.filesAsked.back().request.title, "Song file for FRAMES analysis");
    dialogs.scriptFiles ({ song });
    dialogs.answerPending();
    EXPECT_EQ (fake->loadsStarted.size(), 1);
    // A valid summary after that load ends AUTO's wait on the next tick.
    fake->deliver (2.0, -12.0, 0.0);
    access().tick();
    EXPECT_FALSE (access().autoPending());
}

// The processor's own song-file object, with its analysis held until the test lets it go.
class AirPanelSongTest : public ModulePanelFixture
{
protected:
    AirPanelSongTest()
    {
        snapshotVariable.unset ("ORVEL_UI_SNAPSHOT_AIRTAB");
        // The analyser reports 0.456 progress, then signals that it has started. It waits on
        // release in 20 ms slices and stops early if the load is cancelled, then runs the real
        // grid analysis.
        processor->getAirFrames().setAnalyser (
            [this] (std::vector<std::vector<float>>& channels, int count, double rate, GridProgress progress,
                    const std::atomic<bool>* cancel)
            {
                progress (0.456);
                analysing.signal();
                while (!release.wait (20))
                    if (cancel != nullptr && cancel->load())
                        break;
                return analyseFrameGrid (channels, count, rate, progress, cancel);
            });
        panel.setSize (544, 346);
        panel.setSubTab (AirPanel::frames);
    }
    // Releases an analyser that is still held, so a load that is still waiting does not stay
    // blocked once the test ends.
    ~AirPanelSongTest() override { release.signal(); }

    bool waitForLoadEnd()
    {
        // 6000 polls 10 ms apart give the load about a minute to reach ready, failed or
        // unreadable.
        for (int i = 0; i < 6000; ++i) // generous: a loaded machine may be slow
        {
            const int state = processor->getAirFrames().getLoadState();
            if (state == AirFrames::loadReady || state == AirFrames::loadFailed || state == AirFrames::loadUnreadable)
                return true;
            juce::Thread::sleep (10);
        }
        return false;
    }

    testing_support::ScopedEnvironment snapshotVariable{ "ORVEL_UI_SNAPSHOT_AIRTAB" };
    testing_support::RecordingUiDialogs dialogs;
    testing_support::TemporaryFolder folder{ "orvel-air-song" };
    juce::WaitableEvent analysing, release;
    // Built before the constructor body sets the analyser, and destroyed first of the members,
    // after the destructor body has signalled release.
    AirPanel panel{ *processor };
};

TEST_F (AirPanelSongTest, LoadShowsEveryStepAndClearEmptiesTheSavedPath)
{
    AirPanelAccess access{ panel };
    // One second of audio: readable, but too short for the grid.
    const auto song = writeSong (folder / "short.wav", 1.0);
    testing_support::click (access.loadSong());
    dialogs.scriptFiles ({ song });
    dialogs.answerPending();

    // Loading, then the held analysis: the loader's text with its progress.
    EXPECT_TRUE (drawnText (panel, 10.0f).contains ("short.wav"));
    // Waits until the analyser is running and held, so the text shows the progress it reported.
    ASSERT_TRUE (analysing.wait (60000));
    // The reported 0.456 shows as 46 %, with blanks dropped.
    EXPECT_TRUE (drawnText (panel, 10.0f).contains ("analysingshort.wav...46%"));
    EXPECT_GE (processor->getAirFrames().getMeasurementCount(), 1);

    // The end: a one-second song is too short for the grid.
    release.signal();
    ASSERT_TRUE (waitForLoadEnd());
    EXPECT_TRUE (drawnText (panel, 10.0f).contains ("short.wav:fileshorterthan8s"));

    testing_support::click (access.clearSong());
    EXPECT_EQ (processor->getAirFrames().getLoadState(), AirFrames::loadNone);
    EXPECT_TRUE (drawnText (panel, 10.0f).contains ("nosongfileloaded"));
    EXPECT_TRUE (processor->getAirFrames().getSongPath().isEmpty());

    // The saved state keeps the airFramesFile attribute after a clear, with an empty value.
    juce::MemoryBlock state;
    processor->getStateInformation (state);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasAttribute ("airFramesFile"));
    EXPECT_EQ (xml->getStringAttribute ("airFramesFile"), "");
}
