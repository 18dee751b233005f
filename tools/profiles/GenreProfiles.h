#pragma once

// The design of the five built-in MATCH genre profiles. Each genre is a handful of anchor
// levels (mid, and side minus mid) that become the mean power spectrum a long analysis of such
// music would sum to; that spectrum goes through the same analysis, normalisation and writer as
// a profile built from songs, so the shipped files are exactly what the plug-in's own profile
// builder would make of such a spectrum. Header-only, so the test can compare its output with
// the embedded files.

#include "modules/match/LogFreqCurve.h"
#include "modules/match/MatchProfile.h"
#include "modules/match/RecordingAnalysis.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace GenreProfiles
{
struct Anchor
{
    double hz;
    double db;
};

// Levels in dB at anchor frequencies; linear over log frequency between anchors, -12 dB per
// octave below the first, the last segment's slope continued above the last.
using AnchorCurve = std::vector<Anchor>;

struct Genre
{
    const char* name;
    AnchorCurve mid;
    AnchorCurve sideMinusMid;
    int cliffBelowPoint; // the codec cliff lies halfway between this grid point and the next
};

constexpr double analysisRate = 44100.0;
constexpr double cliffDb = -40.0;

inline double levelAt (const AnchorCurve& anchors, double hz)
{
    const auto segmentSlope = [&] (size_t i) // dB per octave from anchor i to i + 1
    { return (anchors[i + 1].db - anchors[i].db) / std::log2 (anchors[i + 1].hz / anchors[i].hz); };

    if (hz <= anchors.front().hz)
        return anchors.front().db - 12.0 * std::log2 (anchors.front().hz / hz);
    for (size_t i = 0; i + 1 < anchors.size(); ++i)
        if (hz <= anchors[i + 1].hz)
            return anchors[i].db + segmentSlope (i) * std::log2 (hz / anchors[i].hz);

    const size_t last = anchors.size() - 2;
    return anchors.back().db + segmentSlope (last) * std::log2 (hz / anchors.back().hz);
}

// The anchors with delta added from lowHz to highHz, with anchors put at both ends first (at
// the level the curve had there) so the change begins and ends where it is said to.
inline AnchorCurve withChange (AnchorCurve anchors, double lowHz, double highHz, double delta)
{
    for (const double edge : { lowHz, highHz })
    {
        const bool present =
            std::any_of (anchors.begin(), anchors.end(), [&] (const Anchor& a) { return a.hz == edge; });
        if (!present && edge > anchors.front().hz && edge < anchors.back().hz)
        {
            const Anchor inserted{ edge, levelAt (anchors, edge) };
            anchors.insert (std::upper_bound (anchors.begin(), anchors.end(), edge,
                                              [] (double hz, const Anchor& a) { return hz < a.hz; }),
                            inserted);
        }
    }
    for (auto& a : anchors)
        if (a.hz >= lowHz && a.hz <= highHz)
            a.db += delta;
    return anchors;
}

inline std::vector<Genre> genres()
{
    const AnchorCurve side{ { 60, -30 }, { 150, -20 }, { 500, -12 }, { 2000, -9 }, { 8000, -7 }, { 16000, -8 } };
    const auto widerAbove2k = withChange (side, 2000, 1.0e9, 2.0);

    return {
        { "EDM",
          { { 20, -14 },
            { 30, -3 },
            { 45, 2 },
            { 60, 3 },
            { 90, 2 },
            { 150, 0 },
            { 300, -4.5 },
            { 1000, -12.5 },
            { 2500, -18 },
            { 5000, -21.5 },
            { 10000, -25 },
            { 14000, -28 } },
          widerAbove2k,
          464 },
        { "HIPHOP",
          { { 20, -9 },
            { 30, 1 },
            { 45, 5 },
            { 60, 4 },
            { 90, 1.5 },
            { 150, 0 },
            { 300, -5 },
            { 1000, -11.5 },
            { 2500, -17.5 },
            { 5000, -24.5 },
            { 10000, -30.5 },
            { 14000, -34 } },
          withChange (side, 300, 3000, -2.0),
          464 },
        { "POP",
          { { 20, -18 },
            { 30, -8 },
            { 45, -2 },
            { 60, 0 },
            { 90, 0.5 },
            { 150, 0 },
            { 300, -4 },
            { 1000, -11.5 },
            { 2500, -16.5 },
            { 5000, -22 },
            { 10000, -26.5 },
            { 14000, -29.5 } },
          side,
          464 },
        { "ROCK",
          { { 20, -22 },
            { 30, -14 },
            { 45, -7 },
            { 60, -3 },
            { 90, -0.5 },
            { 150, 0 },
            { 300, -3 },
            { 1000, -10 },
            { 2500, -15.5 },
            { 5000, -21.5 },
            { 10000, -28 },
            { 14000, -32 } },
          withChange (side, 1000, 5000, 2.0),
          464 },
        { "TECHNO",
          { { 20, -18 },
            { 30, -7 },
            { 45, -1 },
            { 60, 3 },
            { 90, 4 },
            { 150, 1 },
            { 300, -5 },
            { 1000, -13 },
            { 2500, -20 },
            { 5000, -25 },
            { 10000, -29 },
            { 14000, -32 } },
          widerAbove2k,
          462 },
    };
}

// The mean power per bin (4097 bins of an 8192-point transform at 44.1 kHz) of music with this
// level (dB at a frequency), cut by the cliff above the geometric middle of the two grid points.
template <typename Level>
std::vector<double> powerSpectrum (Level level, int cliffBelowPoint)
{
    const double cliffHz = std::sqrt ((double) LogFreqGrid::frequencyHz (cliffBelowPoint)
                                      * (double) LogFreqGrid::frequencyHz (cliffBelowPoint + 1));
    std::vector<double> power (4097);
    for (size_t k = 0; k < power.size(); ++k)
    {
        // The DC bin takes the first bin's level: the -12 dB per octave roll-off has no value at 0 Hz.
        const double hz = (double) std::max<size_t> (k, 1) * analysisRate / 8192.0;
        const double db = level (hz) + (hz > cliffHz ? cliffDb : 0.0);
        power[k] = std::pow (10.0, db / 10.0);
    }
    return power;
}

inline MatchProfile makeProfile (const Genre& genre)
{
    const auto midLevel = [&] (double hz) { return levelAt (genre.mid, hz); };
    const auto sideLevel = [&] (double hz) { return levelAt (genre.mid, hz) + levelAt (genre.sideMinusMid, hz); };

    const auto mid = analyseRecordingSpectrum (powerSpectrum (midLevel, genre.cliffBelowPoint), 1, analysisRate);
    const auto side = analyseRecordingSpectrum (powerSpectrum (sideLevel, genre.cliffBelowPoint), 1, analysisRate);

    MatchProfile profile;
    profile.name = genre.name;
    profile.curveDb = mid.trendDb;
    profile.curveSideDb = side.trendDb;
    profile.fineDb = mid.smoothSpectrumDb;
    profile.topHz = mid.topHz;
    normaliseCurves (profile.curveDb, &profile.curveSideDb, &profile.fineDb);
    return profile;
}

// The file text of a genre: no song went into it, so "files" is empty.
inline juce::String profileFileText (const Genre& genre) { return writeMatchProfileJson (makeProfile (genre), {}); }
} // namespace GenreProfiles
