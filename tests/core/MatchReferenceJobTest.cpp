#include "GestureCounter.h"
#include "StateTestSupport.h"
#include "core/FloatLists.h"
#include "modules/SongFixtures.h"
#include "modules/match/MatchEq.h"
#include "support/ReportedLatency.h"
#include "support/StreamRender.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

// The MATCH reference road in one process with the pool and the processor's timer running:
// songs analysed on the pool, adopted by the timer, saved and restored with the state.

using namespace songfixtures;
using namespace state_testing;

namespace
{
constexpr double jobRate = 44100.0;

// Runs the message loop (and with it the processor's timer) until done() or 120 s.
bool runMessagesUntil (const std::function<bool()>& done)
{
    const auto start = juce::Time::getMillisecondCounter();
    while (!done())
    {
        if (juce::Time::getMillisecondCounter() - start > 120000)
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
        if (juce::Time::getMillisecondCounter() - start > 120000)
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
        EXPECT_TRUE (writeSong (file, noiseSong (2, (int) (seconds * jobRate), seed), jobRate, Format::wav));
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

    const auto others = juce::StringArray{ songs.write ("other.wav", 4.0), songs.write ("third.wav", 4.0) };

    // A stop that waited for the whole song would take over a second every time; a busy machine
    // may hold up any one stop, so the quickest of three counts.
    double quickestMs = std::numeric_limits<double>::max();
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        auto p = std::make_unique<PlenwickAudioProcessor>();
        p->startMatchReferenceAnalysis ({ longSong.getFullPathName() });
        p->startMatchReferenceAnalysis (others);
        EXPECT_EQ (p->getMatchJobFilesTotal(), 1) << "a second start while busy does nothing";
        juce::Thread::sleep (200);
        ASSERT_TRUE (p->isMatchReferenceJobBusy());

        const auto start = juce::Time::getMillisecondCounterHiRes();
        p.reset();
        quickestMs = std::min (quickestMs, juce::Time::getMillisecondCounterHiRes() - start);
    }
    EXPECT_LT (quickestMs, 1000.0);
}

//==============================================================================
namespace
{
// The level (dB) of the output's channel 0 at hz, over half a second from where the impulse
// left the plug-in.
float levelAt (const juce::AudioBuffer<float>& out, int from, double hz, double sampleRate)
{
    double re = 0.0, im = 0.0;
    for (int i = 0; i < (int) (sampleRate / 2); ++i)
    {
        const double phase = juce::MathConstants<double>::twoPi * hz * i / sampleRate;
        re += out.getSample (0, from + i) * std::cos (phase);
        im -= out.getSample (0, from + i) * std::sin (phase);
    }
    return (float) (10.0 * std::log10 (re * re + im * im));
}

juce::String referenceJson (const LogFreqCurve& curve, const LogFreqCurve& side)
{
    MatchProfile profile;
    profile.name = "Club Ref";
    profile.curveDb = curve;
    profile.curveSideDb = side;
    return writeMatchProfileJson (profile, { "club.wav" });
}
} // namespace

// A project with learned curves, a reference, REFERENCE selected and MATCH in Mid/Side: after
// the timer's tick the mid and the side are shaped as the fitted band gains say.
TEST (MatchReferenceJob, RestoredReferenceShapesMidAndSideAsFitted)
{
    constexpr double fs = 48000.0;
    constexpr int latency = reportedLatency48k;
    auto p = std::make_unique<PlenwickAudioProcessor>();
    testing_support::setParam (p->apvts, "autoGainEnabled", 0.0f);
    p->prepareToPlay (fs, 512);

    // The music: -4 dB per octave with the side 12 dB under. The reference: 4 dB brighter above
    // 2 kHz, its side 3 dB wider below 300 Hz.
    LogFreqCurve trend (480), side (480), reference (480), referenceSide (480);
    for (int i = 0; i < 480; ++i)
    {
        const float hz = LogFreqGrid::frequencyHz (i);
        trend[(size_t) i] = -4.0f * std::log2 (hz / 1000.0f);
        side[(size_t) i] = trend[(size_t) i] - 12.0f;
        reference[(size_t) i] = trend[(size_t) i] + (hz > 2000.0f ? 4.0f : 0.0f);
        referenceSide[(size_t) i] = side[(size_t) i] + (hz < 300.0f ? 3.0f : 0.0f);
    }
    auto xml = saveXml (*p);
    xml->setAttribute ("resSpectrumDb", joinFloatList (trend));
    xml->setAttribute ("resTrendDb", joinFloatList (trend));
    xml->setAttribute ("resSideTrendDb", joinFloatList (side));
    xml->setAttribute ("matchRefJson", referenceJson (reference, referenceSide));
    setParamInXml (*xml, "matchEnabled", 1.0);
    setParamInXml (*xml, "matchMs", 1.0);
    setParamInXml (*xml, "matchAmount", 100.0);
    setParamInXml (*xml, "matchProfile", 1.0 + (double) p->getMatchProfiles().size());
    restoreXml (*p, *xml);
    p->timerCallback();
    ASSERT_EQ (p->getMatchReferenceName(), "Club Ref");

    const auto gains = p->getMatchBandGains();
    const auto largest = [] (const MatchBandGainsDb& g)
    {
        return std::abs (
            *std::max_element (g.begin(), g.end(), [] (float a, float b) { return std::abs (a) < std::abs (b); }));
    };
    ASSERT_GT (largest (gains.mainDb), 1.0f);
    ASSERT_GT (largest (gains.sideDb), 1.0f);

    for (const float sideSign : { 1.0f, -1.0f }) // the same impulse on both channels: mid; opposite: side
    {
        p->reset();
        juce::AudioBuffer<float> impulse (2, latency + 2048 + 24000);
        impulse.clear();
        impulse.setSample (0, 1000, 1.0f);
        impulse.setSample (1, 1000, sideSign);
        const auto out = testing_support::renderStream (*p, impulse, { 512, {}, {} });
        const auto& bandGains = sideSign > 0.0f ? gains.mainDb : gains.sideDb;
        const bool thirdOctave = sideSign > 0.0f && gains.thirdOctave;

        for (double hz : { 60.0, 150.0, 500.0, 1000.0, 3000.0, 6000.0, 10000.0 })
            EXPECT_NEAR (levelAt (out, 1000 + latency - 2048, hz, fs),
                         matchEqResponseDb (bandGains, hz, fs, thirdOctave), 0.2f)
                << (sideSign > 0.0f ? "mid " : "side ") << hz << " Hz";
    }
}

// ctest-labels: threaded
