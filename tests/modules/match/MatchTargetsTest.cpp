/*
 * Tests the steps that turn learned music curves and a chosen match profile into target curves and
 * band gains. selectMatchProfile maps the profileChoice number to NOISE, a library profile or the
 * loaded reference. The target, top-frequency and side functions derive their results from that
 * selection, and computeMatchGains runs the whole chain. hashMatchCurveInputs tells when a
 * recomputation is due. All curves are functions of frequency sampled onto the log grid by
 * curveOf.
 */
#include "modules/match/MatchTargets.h"

#include "CurveTestUtils.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace
{
using curvetest::curveOf;
using curvetest::meanOver;
using LogFreqGrid::frequencyHz;

// A straight line in dB over log2 frequency through at1k at 1 kHz; slopeLine (-4, -20) gives -24
// dB at 2 kHz and -16 dB at 500 Hz.
LogFreqCurve slopeLine (double dbPerOctave, double at1k)
{
    return curveOf ([=] (double f) { return at1k + dbPerOctave * std::log2 (f / 1000.0); });
}

// A spectrum whose codec cliff findTopHz places at the last grid point at or below hz.
LogFreqCurve cliffAt (double hz)
{
    return curveOf ([=] (double f) { return f <= hz ? -20.0 : -60.0; });
}

// The curve shapes are smooth but not flat, so level alignment and offsets show in the results.
// withSide and withFine decide whether curveSideDb and fineDb are filled, and a topHz of 0 gives a
// profile without a top.
MatchProfile profile (const char* name, float topHz = 0.0f, bool withSide = true, bool withFine = false)
{
    MatchProfile p;
    p.name = name;
    p.curveDb = curveOf ([] (double f) { return 2.0 * std::sin (std::log2 (f / 50.0)); });
    if (withSide)
        p.curveSideDb = curveOf ([] (double f) { return -12.0 + std::cos (std::log2 (f)); });
    if (withFine)
        p.fineDb = slopeLine (-1.0, 3.0);
    p.topHz = topHz;
    return p;
}

// EDM has a side curve and a 16 kHz top, while POP has neither, so the side and top tests can
// reach both paths; choices 1 and 2 select them.
const std::vector<MatchProfile> twoProfiles{ profile ("EDM", 16000.0f), profile ("POP", 0.0f, false) };
const MatchProfile validReference = profile ("REF");
// A default profile stands for "no reference loaded"; it is not valid.
const MatchProfile noReference;

MatchCurveSettings settingsFor (float choice, bool fine = false)
{
    MatchCurveSettings s;
    s.profileChoice = choice;
    s.fine = fine;
    return s;
}
} // namespace

TEST (MatchTargets, ProfileChoiceSelects)
{
    struct Row
    {
        float choice;
        const MatchProfile* reference;
        const MatchProfile* expected;
        bool referenceSelected;
    };
    // Choice 0 is NOISE, 1 to N pick the profiles after rounding, and N + 1 (here 3) picks the
    // reference. Values outside that range, and NaN, behave like NOISE. REFERENCE still reports
    // referenceSelected when no reference was loaded, but then gives no profile.
    const Row rows[] = {
        { 0.0f, &validReference, nullptr, false },         // NOISE
        { 1.0f, &validReference, &twoProfiles[0], false }, // first profile
        { 1.4f, &noReference, &twoProfiles[0], false },    // rounded
        { 2.0f, &noReference, &twoProfiles[1], false },    // last profile
        { 3.0f, &validReference, &validReference, true },  // REFERENCE
        { 3.0f, &noReference, nullptr, true },             // REFERENCE before any was loaded
        { 4.0f, &validReference, nullptr, false },         // beyond the list: like NOISE
        { -1.0f, &validReference, nullptr, false },        // below it
        { std::numeric_limits<float>::quiet_NaN(), &validReference, nullptr, false },
    };
    for (const auto& r : rows)
    {
        const auto s = selectMatchProfile (twoProfiles, *r.reference, r.choice);
        EXPECT_EQ (s.profile, r.expected) << "choice " << r.choice;
        EXPECT_EQ (s.referenceSelected, r.referenceSelected) << "choice " << r.choice;
    }
}

TEST (MatchTargets, LearnedCurve)
{
    const auto trend = slopeLine (-4.0, -20.0);
    // The cliff gives the spectrum a top, so its fine curve is not just a plain slope.
    const auto spectrum = cliffAt (16000.0);

    // With fine off the trend is returned unchanged, whatever the spectrum.
    EXPECT_EQ (matchLearnedCurve (trend, spectrum, false, 48000.0), trend) << "fine off: the trend";
    // With fine on the spectrum is passed through prepareFineCurve at the given rate, but only
    // when spectrum and trend have equal lengths; otherwise the trend is used.
    EXPECT_EQ (matchLearnedCurve (trend, spectrum, true, 48000.0), prepareFineCurve (spectrum, 48000.0))
        << "fine on: the fine curve of the spectrum";
    EXPECT_EQ (matchLearnedCurve (trend, LogFreqCurve (300, 0.0f), true, 48000.0), trend)
        << "fine on with spectrum and trend of different lengths: the trend";
    EXPECT_TRUE (matchLearnedCurve ({}, {}, true, 48000.0).empty()) << "nothing learned";
}

TEST (MatchTargets, MainTarget)
{
    const auto learned = curveOf ([] (double f) { return -20.0 + 3.0 * std::sin (std::log2 (f)); });

    // NOISE: -4 dB per octave through the music's mean level over the MATCH range.
    auto noise = settingsFor (0.0f);
    noise.lowHz = 40.0f;
    noise.highHz = 16000.0f;
    // NOISE needs no profile: selection with choice 0 and no reference.
    const auto line = matchTargetCurve (learned, selectMatchProfile (twoProfiles, noReference, 0.0f), noise);
    // The slope is checked between grid points 271 and 319 against -4 dB times the octaves between
    // their actual frequencies, so no grid spacing is assumed. The mean check then places the line
    // at the music's level over the MATCH range.
    EXPECT_NEAR (line[271 + 48] - line[271], -4.0 * std::log2 (frequencyHz (319) / frequencyHz (271)), 1e-4);
    EXPECT_NEAR (meanOver (line, 40.0, 16000.0), meanOver (learned, 40.0, 16000.0), 1e-4);

    // A profile: its shape at the music's level.
    const auto edm =
        matchTargetCurve (learned, selectMatchProfile (twoProfiles, noReference, 1.0f), settingsFor (1.0f));
    // Equality with alignCurveLevel over 40 Hz to 16 kHz pins the exact formula: the profile's
    // curve shifted to the learned curve's level.
    EXPECT_EQ (edm, alignCurveLevel (learned, twoProfiles[0].curveDb, 40.0f, 16000.0f));

    // Fine: fineDb when the profile has a complete one, else curveDb.
    const std::vector<MatchProfile> withFine{ profile ("FINE", 0.0f, true, true) };
    const auto fineSelection = selectMatchProfile (withFine, noReference, 1.0f);
    EXPECT_EQ (matchTargetCurve (learned, fineSelection, settingsFor (1.0f, true)),
               alignCurveLevel (learned, withFine[0].fineDb, 40.0f, 16000.0f));
    // EDM has no fineDb, so fine falls back to curveDb and gives the same target as with fine off.
    EXPECT_EQ (
        matchTargetCurve (learned, selectMatchProfile (twoProfiles, noReference, 1.0f), settingsFor (1.0f, true)), edm)
        << "fine on, the profile has no fineDb";

    // REFERENCE before any was loaded: no correction.
    EXPECT_EQ (matchTargetCurve (learned, selectMatchProfile (twoProfiles, noReference, 3.0f), settingsFor (3.0f)),
               learned);
    // An empty learned curve gives an empty target, even with a profile selected.
    EXPECT_TRUE (
        matchTargetCurve ({}, selectMatchProfile (twoProfiles, noReference, 1.0f), settingsFor (1.0f)).empty());
}

TEST (MatchTargets, TopFrequency)
{
    const auto learned17k = cliffAt (17000.0);
    const auto learned15k = cliffAt (15000.0);
    // The expected tops come from findTopHz itself; the asserts only check that each cliff was
    // found near where it was placed.
    const float top17k = findTopHz (learned17k, 48000.0);
    const float top15k = findTopHz (learned15k, 48000.0);
    ASSERT_GT (top17k, 16000.0f);
    ASSERT_GT (top15k, 14500.0f);

    const std::vector<MatchProfile> profiles{ profile ("A", 16000.0f), profile ("B", 0.0f) };
    struct Row
    {
        const char* label;
        float choice;
        LogFreqCurve spectrum;
        float expected;
    };
    // The result is the lower of the profile's top and the learned top. A profile top of 0 or an
    // empty spectrum leaves the other value. NOISE uses only the learned top, and with neither top
    // the result is 0.
    const Row rows[] = {
        { "profile 16 kHz, learned 17 kHz", 1.0f, learned17k, 16000.0f },
        { "profile 16 kHz, learned 15 kHz", 1.0f, learned15k, top15k },
        { "profile 16 kHz, nothing learned", 1.0f, {}, 16000.0f },
        { "profile without top, learned 15 kHz", 2.0f, learned15k, top15k },
        { "NOISE, learned 17 kHz", 0.0f, learned17k, top17k },
        { "nothing at all", 0.0f, {}, 0.0f },
    };
    for (const auto& r : rows)
        EXPECT_EQ (matchTopHz (r.spectrum, selectMatchProfile (profiles, noReference, r.choice), 48000.0), r.expected)
            << r.label;
}

TEST (MatchTargets, SideTarget)
{
    // Mid and side have different levels and slopes, so a target that ignored either would show
    // up.
    const auto mid = curveOf ([] (double f) { return -18.0 - 3.5 * std::log2 (f / 1000.0); });
    const auto side = curveOf ([] (double f) { return -35.0 - 2.0 * std::log2 (f / 1000.0); });

    // The profile's side curve moves with its mid curve: the profile's side-to-mid balance stays.
    const auto selection = selectMatchProfile (twoProfiles, noReference, 1.0f);
    const auto target = matchSideTargetCurve (mid, side, selection, settingsFor (1.0f));
    const auto alignedMid = alignCurveLevel (mid, twoProfiles[0].curveDb, 40.0f, 16000.0f);
    ASSERT_EQ (target.size(), 480u);
    // At each sampled point the target minus the aligned mid equals the profile's side minus its
    // curve. The side target is therefore the profile's side curve moved by the same offset as the
    // mid.
    for (size_t i : { 0u, 200u, 479u })
        EXPECT_NEAR (target[i] - alignedMid[i], twoProfiles[0].curveSideDb[i] - twoProfiles[0].curveDb[i], 1e-4);

    struct Row
    {
        const char* label;
        float choice;
        LogFreqCurve mid;
        LogFreqCurve expected;
    };
    // Each fallback returns the learned side unchanged; NOISE instead lays a -4 dB per octave tilt
    // at the side's own level.
    const Row rows[] = {
        { "a profile without a side curve", 2.0f, mid, side },
        { "a mid curve of another length", 1.0f, LogFreqCurve (100, 0.0f), side },
        { "REFERENCE without a reference", 3.0f, mid, side },
        { "NOISE: the slope at the side's level", 0.0f, mid, tiltLineCurve (side, -4.0f, 40.0f, 16000.0f) },
    };
    for (const auto& r : rows)
        EXPECT_EQ (matchSideTargetCurve (r.mid, side, selectMatchProfile (twoProfiles, noReference, r.choice),
                                         settingsFor (r.choice)),
                   r.expected)
            << r.label;
}

TEST (MatchTargets, ChangeHash)
{
    const MatchCurveSettings base;
    const auto h = hashMatchCurveInputs (3, 7, base);
    EXPECT_EQ (h, hashMatchCurveInputs (3, 7, base));

    struct Row
    {
        const char* label;
        // A member pointer lets one loop nudge each float setting in turn.
        float MatchCurveSettings::*field;
    };
    for (const auto& r :
         { Row{ "target", &MatchCurveSettings::targetSlopeDb }, Row{ "low", &MatchCurveSettings::lowHz },
           Row{ "high", &MatchCurveSettings::highHz }, Row{ "max", &MatchCurveSettings::maxDb },
           Row{ "profile", &MatchCurveSettings::profileChoice }, Row{ "smooth", &MatchCurveSettings::smoothOctaves } })
    {
        auto moved = base;
        // Adding 0.001 must change the hash while adding 0.0003 must not, which fits each float
        // being rounded to thousandths before hashing.
        moved.*r.field += 0.001f;
        EXPECT_NE (hashMatchCurveInputs (3, 7, moved), h) << r.label << " moved by 0.001";
        auto nudged = base;
        nudged.*r.field += 0.0003f;
        EXPECT_EQ (hashMatchCurveInputs (3, 7, nudged), h) << r.label << " moved by less than half a thousandth";
    }
    auto switched = base;
    switched.fine = true;
    // The two switches count in the hash, just as the float settings do.
    EXPECT_NE (hashMatchCurveInputs (3, 7, switched), h);
    switched = base;
    switched.midSide = true;
    EXPECT_NE (hashMatchCurveInputs (3, 7, switched), h);
    EXPECT_NE (hashMatchCurveInputs (4, 7, base), h) << "a new LEARN";
    EXPECT_NE (hashMatchCurveInputs (3, 8, base), h) << "a new reference";

    // The learn revision's product wraps in 32 bits and is then sign-extended:
    // 5000 x 1000003 wraps to 705047704, 3000 x 1000003 to -1294958296.
    EXPECT_EQ (hashMatchCurveInputs (5000, 0, base), hashMatchCurveInputs (0, 705047704, base));
    EXPECT_EQ (hashMatchCurveInputs (3000, 0, base), hashMatchCurveInputs (0, -1294958296, base));
    // The largest inputs are hashed twice to check that the result is repeatable at the limits.
    EXPECT_EQ (hashMatchCurveInputs (std::numeric_limits<int>::max(), std::numeric_limits<std::int64_t>::max(), base),
               hashMatchCurveInputs (std::numeric_limits<int>::max(), std::numeric_limits<std::int64_t>::max(), base));
}

TEST (MatchTargets, GainsOfTheWholeRecomputation)
{
    const auto flatSide = slopeLine (-4.0, -35.0);
    // The cliff curve comes first, then trendDb, then sideTrendDb, as the later assignments to
    // those two members show.
    MatchLearnedCurves learned{ cliffAt (16000.0), slopeLine (-4.0, -20.0), flatSide };

    // NOISE with music already at -4 dB per octave: nothing to do.
    auto settings = settingsFor (0.0f);
    auto gains = computeMatchGains (learned, twoProfiles, noReference, settings, 48000.0);
    for (const float g : gains.mainDb)
        EXPECT_LT (std::abs (g), 0.05f);

    // Music brighter than the slope: bass up, treble down.
    learned.trendDb = slopeLine (-2.0, -20.0);
    gains = computeMatchGains (learned, twoProfiles, noReference, settings, 48000.0);
    // The trend at -2 dB per octave is brighter than the -4 target, so the low band (index 1) must
    // rise and the high band (index 8) fall, each by over 1 dB.
    EXPECT_GT (gains.mainDb[1], 1.0f);
    EXPECT_LT (gains.mainDb[8], -1.0f);
    EXPECT_EQ (gains.sideDb, MatchBandGainsDb{}) << "NOISE fits no side";
    EXPECT_FALSE (gains.thirdOctave);

    // No host rate yet: the curves are read at 48 kHz.
    const auto atNoRate = computeMatchGains (learned, twoProfiles, noReference, settingsFor (1.0f, true), 0.0);
    const auto at48k = computeMatchGains (learned, twoProfiles, noReference, settingsFor (1.0f, true), 48000.0);
    EXPECT_EQ (atNoRate.mainDb, at48k.mainDb);
    EXPECT_TRUE (at48k.thirdOctave);

    // Mid/side: a side fit only with a profile that has a side curve and a learned side trend.
    struct Row
    {
        const char* label;
        float choice;
        bool midSide;
        bool sideLearned;
        bool expectSide;
    };
    // Side gains appear only when mid/side is on, the profile has a side curve and a side trend
    // was learned. Even then only the first ten bands are non-zero.
    for (const auto& r :
         { Row{ "profile with side", 1.0f, true, true, true }, Row{ "mid/side off", 1.0f, false, true, false },
           Row{ "profile without side", 2.0f, true, true, false }, Row{ "no side learned", 1.0f, true, false, false },
           Row{ "NOISE", 0.0f, true, true, false } })
    {
        auto s = settingsFor (r.choice);
        s.midSide = r.midSide;
        auto curves = learned;
        if (!r.sideLearned)
            curves.sideTrendDb.clear();
        const auto g = computeMatchGains (curves, twoProfiles, noReference, s, 48000.0);
        EXPECT_EQ (g.sideDb != MatchBandGainsDb{}, r.expectSide) << r.label;
        for (size_t k = 10; k < g.sideDb.size(); ++k)
            EXPECT_EQ (g.sideDb[k], 0.0f) << r.label << ": the side has ten bands";
    }

    // REFERENCE before any was loaded and nothing learned: zeros.
    EXPECT_EQ (computeMatchGains (learned, twoProfiles, noReference, settingsFor (3.0f), 48000.0).mainDb,
               MatchBandGainsDb{});
    // With nothing learned the gains are all zero, even when a profile and a valid reference are
    // present.
    EXPECT_EQ (computeMatchGains ({}, twoProfiles, validReference, settingsFor (1.0f, true), 48000.0).mainDb,
               MatchBandGainsDb{});
}
