#pragma once

#include "modules/match/LogFreqCurve.h"
#include "modules/match/MatchFit.h"
#include "modules/match/MatchProfile.h"

#include <array>
#include <cstdint>
#include <vector>

// What MATCH compares: the selected profile, the learned curve that stands for the music, the
// main and side targets and the top above which nothing is corrected. The processor's timer
// and the MATCH graph call the same functions, so what is drawn is what is corrected.

// The MATCH parameters the curves depend on, as raw values.
struct MatchCurveSettings
{
    float profileChoice = 0.0f;  // matchProfile: 0 NOISE, 1..N a profile, N + 1 REFERENCE
    float targetSlopeDb = -4.0f; // matchTarget, dB per octave (the NOISE line)
    float lowHz = 40.0f;         // matchLowHz
    float highHz = 16000.0f;     // matchHighHz
    float maxDb = 6.0f;          // matchMaxDb
    float smoothOctaves = 0.5f;  // matchSmooth
    bool fine = false;           // matchFine
    bool midSide = false;        // matchMs
};

// The learned curves (copies taken under the processor's spectra lock).
struct MatchLearnedCurves
{
    LogFreqCurve spectrumDb, trendDb, sideTrendDb;
};

struct MatchSelection
{
    const MatchProfile* profile = nullptr; // null: NOISE, or REFERENCE without a valid reference
    bool referenceSelected = false;
};

// The rate the curves are read at: the host's, or 48000 Hz while none is known.
double matchCurveSampleRate (double hostSampleRate) noexcept;

// The profile the choice selects among the loaded ones, or the reference when REFERENCE is
// selected and valid. The selection points into the arguments.
MatchSelection selectMatchProfile (const std::vector<MatchProfile>& profiles, const MatchProfile& reference,
                                   float profileChoice);

// The trend, or with fine on the learned spectrum prepared as a fine curve when it is as long.
LogFreqCurve matchLearnedCurve (const LogFreqCurve& trend, const LogFreqCurve& spectrum, bool fine, double sampleRate);

// The selected profile's curve (fineDb when fine and complete) at the learned curve's mean level
// over the MATCH range; the learned curve itself for REFERENCE without a reference; for NOISE a
// line of the target slope through 1 kHz at the learned level.
LogFreqCurve matchTargetCurve (const LogFreqCurve& learned, const MatchSelection& selection,
                               const MatchCurveSettings& settings);

// The lower of the profile's top and the learned spectrum's top, whichever exist; 0 for none.
float matchTopHz (const LogFreqCurve& spectrum, const MatchSelection& selection, double sampleRate);

// The profile's side curve moved by the same amount as its mid curve, so the profile's
// side-to-mid balance stays; the side curve itself (no correction) when the profile has no
// side curve or REFERENCE has no reference; for NOISE the target slope through the side level.
LogFreqCurve matchSideTargetCurve (const LogFreqCurve& mid, const LogFreqCurve& side, const MatchSelection& selection,
                                   const MatchCurveSettings& settings);

// The change test of the MATCH recomputation over the learn revision, the reference revision and
// the eight hashed parameters (each to a thousandth). Wraps in unsigned arithmetic.
std::uint64_t hashMatchCurveInputs (int learnRevision, std::int64_t referenceRevision,
                                    const MatchCurveSettings& settings);

// What the timer publishes: 29 main gains with their band mode and 29 side gains (10 bands).
struct MatchGainSet
{
    MatchBandGainsDb mainDb{};
    MatchBandGainsDb sideDb{};
    bool thirdOctave = false;
};

// The whole recomputation: learned and target curves, the main fit and, with mid/side on, a
// profile or REFERENCE selected and a side trend as long as the trend, the side fit.
MatchGainSet computeMatchGains (const MatchLearnedCurves& curves, const std::vector<MatchProfile>& profiles,
                                const MatchProfile& reference, const MatchCurveSettings& settings,
                                double hostSampleRate);
