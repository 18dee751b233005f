/*
 * Turns the learned curves, the loaded profiles and the MATCH parameters into the published band
 * gains. computeMatchGains chains the other functions in a fixed order: sample rate, selection,
 * top frequency, learned curve, target curve, main fit, then the side fit only when its conditions
 * hold. The selection points into the profiles and reference it was given, so those must outlive
 * it. hashMatchCurveInputs gives the key that decides whether this recomputation needs to run
 * again.
 */
#include "modules/match/MatchTargets.h"

#include <algorithm>
#include <cmath>

namespace
{
// The length a profile's fineDb or curveSideDb must have to be treated as complete.
constexpr size_t gridPoints = (size_t) LogFreqGrid::points;

bool isNoiseSelection (const MatchSelection& selection) noexcept
{
    // REFERENCE without a valid reference also has a null profile, so the flag is what separates
    // it from NOISE.
    return selection.profile == nullptr && !selection.referenceSelected;
}

// A raw parameter value to a thousandth, rounded half away from zero; non-finite as 0 and huge
// values held where the conversion stays defined.
std::int64_t thousandths (float value) noexcept
{
    // Example: 1.2345 becomes 1234.5 and rounds to 1235; -0.0005 becomes -0.5 and rounds to -1.
    const float scaled = value * 1000.0f;
    if (!std::isfinite (scaled))
        return 0;
    return std::llround (std::clamp (scaled, -9.0e18f, 9.0e18f));
}
} // namespace

// A zero, negative or NaN rate fails the test and gives 48000 Hz.
double matchCurveSampleRate (double hostSampleRate) noexcept { return hostSampleRate > 0.0 ? hostSampleRate : 48000.0; }

MatchSelection selectMatchProfile (const std::vector<MatchProfile>& profiles, const MatchProfile& reference,
                                   float profileChoice)
{
    const long long count = (long long) profiles.size();
    // Non-finite choices act as 0 (NOISE). With 3 profiles, 2.4 rounds to 2 and selects
    // profiles[1], while 4 selects REFERENCE. Values of 5 or more, or negative ones, select
    // nothing and behave as NOISE.
    const long long index = std::isfinite (profileChoice) ? std::llround (profileChoice) : 0;

    MatchSelection selection;
    // The flag is set even when the reference is invalid, so matchTargetCurve then returns the
    // learned curve and nothing is corrected.
    selection.referenceSelected = index == count + 1;
    if (selection.referenceSelected)
        selection.profile = reference.isValid() ? &reference : nullptr;
    else if (index >= 1 && index <= count)
        selection.profile = &profiles[(size_t) (index - 1)];
    return selection;
}

LogFreqCurve matchLearnedCurve (const LogFreqCurve& trend, const LogFreqCurve& spectrum, bool fine, double sampleRate)
{
    // A spectrum whose length differs from the trend falls back to the trend even with fine on.
    if (fine && spectrum.size() == trend.size())
        return prepareFineCurve (spectrum, sampleRate);
    return trend;
}

LogFreqCurve matchTargetCurve (const LogFreqCurve& learned, const MatchSelection& selection,
                               const MatchCurveSettings& settings)
{
    if (const auto* p = selection.profile)
    {
        const auto& shape = settings.fine && p->fineDb.size() == gridPoints ? p->fineDb : p->curveDb;
        return alignCurveLevel (learned, shape, settings.lowHz, settings.highHz);
    }
    if (selection.referenceSelected)
        return learned;
    return tiltLineCurve (learned, settings.targetSlopeDb, settings.lowHz, settings.highHz);
}

float matchTopHz (const LogFreqCurve& spectrum, const MatchSelection& selection, double sampleRate)
{
    // With an empty spectrum there is no learned top, so only the profile's top can apply.
    const float learnedTop = spectrum.empty() ? 0.0f : findTopHz (spectrum, sampleRate);
    if (const auto* p = selection.profile; p != nullptr && p->topHz > 0.0f)
        return learnedTop > 0.0f ? std::min (p->topHz, learnedTop) : p->topHz;
    return learnedTop;
}

LogFreqCurve matchSideTargetCurve (const LogFreqCurve& mid, const LogFreqCurve& side, const MatchSelection& selection,
                                   const MatchCurveSettings& settings)
{
    if (const auto* p = selection.profile)
    {
        // An incomplete side curve, or a mid curve that cannot be aligned with curveDb, leaves the
        // side uncorrected.
        if (p->curveSideDb.size() != gridPoints || mid.size() != p->curveDb.size())
            return side;

        const auto aligned = alignCurveLevel (mid, p->curveDb, settings.lowHz, settings.highHz);
        // This is the shift alignCurveLevel gave curveDb, read at its first point and then added
        // to every side point.
        const float offset = aligned.empty() ? 0.0f : aligned[0] - p->curveDb[0];
        auto target = p->curveSideDb;
        for (auto& v : target)
            v += offset;
        return target;
    }
    if (isNoiseSelection (selection))
        return tiltLineCurve (side, settings.targetSlopeDb, settings.lowHz, settings.highHz);
    return side;
}

std::uint64_t hashMatchCurveInputs (int learnRevision, std::int64_t referenceRevision,
                                    const MatchCurveSettings& settings)
{
    constexpr std::uint64_t multiplier = 1000003u;
    // The revision product is taken in 32 bits (wrapping) and then sign-extended.
    const auto revisionProduct = (std::int32_t) ((std::uint32_t) learnRevision * (std::uint32_t) multiplier);
    // learnRevision is multiplied in 32 bits, so it wraps before the reference revision is added.
    std::uint64_t h = (std::uint64_t) (std::int64_t) revisionProduct + (std::uint64_t) referenceRevision;

    const float hashed[] = { settings.targetSlopeDb,
                             settings.lowHz,
                             settings.highHz,
                             settings.maxDb,
                             settings.profileChoice,
                             settings.midSide ? 1.0f : 0.0f,
                             settings.fine ? 1.0f : 0.0f,
                             settings.smoothOctaves };
    // The booleans enter as 0 or 1000. A change too small to move a value's rounded thousandth
    // leaves the hash unchanged.
    for (const float value : hashed)
        h = h * multiplier + (std::uint64_t) thousandths (value);
    return h;
}

MatchGainSet computeMatchGains (const MatchLearnedCurves& curves, const std::vector<MatchProfile>& profiles,
                                const MatchProfile& reference, const MatchCurveSettings& settings,
                                double hostSampleRate)
{
    const double rate = matchCurveSampleRate (hostSampleRate);
    const auto selection = selectMatchProfile (profiles, reference, settings.profileChoice);
    const float top = matchTopHz (curves.spectrumDb, selection, rate);

    MatchGainSet gains;
    gains.thirdOctave = settings.fine;
    const auto learned = matchLearnedCurve (curves.trendDb, curves.spectrumDb, settings.fine, rate);
    const auto target = matchTargetCurve (learned, selection, settings);
    gains.mainDb = fitMatchBandGains (learned, target, settings.lowHz, settings.highHz, settings.maxDb, top,
                                      settings.fine, settings.smoothOctaves);

    // The side is always fitted with the ten octave bands and no smoothing.
    const auto& trend = curves.trendDb;
    const auto& sideTrend = curves.sideTrendDb;
    // A choice of 0.5 or below (NOISE) gets no side fit, and sideDb stays all zero.
    if (settings.midSide && settings.profileChoice > 0.5f && !sideTrend.empty() && sideTrend.size() == trend.size())
    {
        // The side target is aligned against the trend rather than the learned curve, which
        // matches the octave-band side fit.
        const auto sideTarget = matchSideTargetCurve (trend, sideTrend, selection, settings);
        gains.sideDb = fitMatchBandGains (sideTrend, sideTarget, settings.lowHz, settings.highHz, settings.maxDb, top,
                                          false, 0.5f);
    }
    return gains;
}
