/*
 * Checks how the timer tick takes up MATCH reference results and recomputes the MATCH curve.
 * deliverMatchReference only hands a result over, and the next timerCallback acts on it. A valid
 * result becomes the reference, is saved as matchRefJson and selects REFERENCE through one host
 * gesture. An invalid result only replaces the message and adds a notice. A reference restored by
 * restoreXml is taken up on the next tick without a notice or a change of choice, and
 * getMatchCurveHash shows whether a tick recomputed.
 */
#include "GestureCounter.h"
#include "StateTestSupport.h"
#include "support/ProcessorFixture.h"

#include <gtest/gtest.h>

using namespace state_testing;

namespace
{
// Parses the same JSON that the tests also pass as text, so the profile and the saved matchRefJson
// describe one curve with the given point count.
MatchProfile profileWith (const juce::String& name, int points)
{
    return readMatchProfile (matchProfileJson (name, points));
}
} // namespace

TEST (ProcessorTimer, ValidJobResultBecomesTheReferenceAndSelectsIt)
{
    PlenwickAudioProcessor p;
    GestureCounter gestures;
    p.addListener (&gestures);
    // NOISE takes choice 0 and the profiles follow it, so REFERENCE lands one past their count: 1
    // + 5 = 6.
    const int reference = 1 + (int) p.getMatchProfiles().size();
    ASSERT_EQ (reference, 6) << "NOISE, five genre profiles, REFERENCE";

    p.deliverMatchReference (profileWith ("Ref", 480), matchProfileJson ("Ref", 480), "a.wav: ok\nb.wav: ok");
    EXPECT_TRUE (p.getMatchReference().name.isEmpty()) << "adopted by the timer, not by the job";
    p.timerCallback();

    EXPECT_EQ (p.getMatchReference().name, "Ref");
    EXPECT_EQ (p.getMatchReference().curveDb.size(), 480u);
    EXPECT_EQ (p.getMatchReferenceMessage(), "a.wav: ok\nb.wav: ok");
    EXPECT_EQ (p.getMatchReferenceNoticeCount(), 1);
    EXPECT_EQ (matchProfileChoice (p), reference);
    const int index = p.apvts.getParameter ("matchProfile")->getParameterIndex();
    EXPECT_EQ (gestures.begins[index], 1);
    EXPECT_EQ (gestures.ends[index], 1);
    EXPECT_EQ (saveXml (p)->getStringAttribute ("matchRefJson"), matchProfileJson ("Ref", 480));

    p.timerCallback();
    EXPECT_EQ (p.getMatchReferenceNoticeCount(), 1) << "a tick without a new result changes nothing";
    p.removeListener (&gestures);
}

TEST (ProcessorTimer, InvalidJobResultOnlyShowsItsMessage)
{
    PlenwickAudioProcessor p;
    p.deliverMatchReference (profileWith ("Ref", 480), matchProfileJson ("Ref", 480), "ok");
    p.timerCallback();
    testing_support::setParam (p.apvts, "matchProfile", 2.0f);

    struct Case
    {
        MatchProfile profile;
        const char* message;
    };
    // An empty profile and a 479-point one are both rejected. Each still adds a notice, while the
    // adopted Ref and the manually chosen 2 stay in place.
    const Case cases[] = { { {}, "No usable files." }, { profileWith ("Short", 479), "short.wav: too short" } };

    int notices = p.getMatchReferenceNoticeCount();
    for (const auto& c : cases)
    {
        p.deliverMatchReference (c.profile, {}, c.message);
        p.timerCallback();
        EXPECT_EQ (p.getMatchReferenceMessage(), c.message);
        EXPECT_EQ (p.getMatchReferenceNoticeCount(), ++notices);
        EXPECT_EQ (p.getMatchReference().name, "Ref") << c.message;
        EXPECT_EQ (matchProfileChoice (p), 2) << c.message;
    }
}

TEST (ProcessorTimer, RestoredStateWithoutReferenceClearsTheActiveOneQuietly)
{
    PlenwickAudioProcessor p;
    p.deliverMatchReference (profileWith ("Ref", 480), matchProfileJson ("Ref", 480), "ok");
    p.timerCallback();

    auto xml = saveXml (p);
    xml->removeAttribute ("matchRefJson");
    // The choice moves to 3 in the saved state, so the test can show that clearing the reference
    // keeps the restored choice instead of reselecting.
    setParamInXml (*xml, "matchProfile", 3.0);
    restoreXml (p, *xml);
    p.timerCallback();

    EXPECT_TRUE (p.getMatchReference().name.isEmpty());
    EXPECT_TRUE (p.getMatchReference().curveDb.empty());
    EXPECT_EQ (matchProfileChoice (p), 3);
    EXPECT_EQ (p.getMatchReferenceMessage(), "ok");
    EXPECT_EQ (p.getMatchReferenceNoticeCount(), 1);

    // A restored reference is adopted the same quiet way.
    xml->setAttribute ("matchRefJson", matchProfileJson ("Saved", 480));
    restoreXml (p, *xml);
    p.timerCallback();
    EXPECT_EQ (p.getMatchReference().name, "Saved");
    EXPECT_EQ (matchProfileChoice (p), 3);
    EXPECT_EQ (p.getMatchReferenceNoticeCount(), 1);
}

TEST (ProcessorTimer, TickRecomputesWhenALearnOrAParameterChanges)
{
    PlenwickAudioProcessor p;
    p.timerCallback();
    const auto first = p.getMatchCurveHash();
    EXPECT_NE (first, 0) << "the first tick computes";

    p.timerCallback();
    EXPECT_EQ (p.getMatchCurveHash(), first);

    testing_support::setParam (p.apvts, "matchLowHz", 41.0f);
    p.timerCallback();
    const auto moved = p.getMatchCurveHash();
    EXPECT_NE (moved, first);

    auto xml = saveXml (p);
    // A restored resSpectrumDb, even a single value, counts as changed learn data and makes the
    // next tick refit.
    xml->setAttribute ("resSpectrumDb", "-10");
    restoreXml (p, *xml);
    p.timerCallback();
    EXPECT_NE (p.getMatchCurveHash(), moved) << "restored spectra count as a new LEARN";
}

// ctest-labels: threaded
