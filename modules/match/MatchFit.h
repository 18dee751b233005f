#pragma once

#include "modules/match/LogFreqCurve.h"
#include "modules/match/MatchEq.h"

#include <array>
#include <vector>

using MatchBandGainsDb = std::array<float, MatchEq::maxBands>;

// Each band's dB response per dB of gain on the grid: the band designed at +1 dB, points x bands.
struct MatchFitBasis
{
    int points = 0;
    int bands = 0;
    std::vector<double> values; // row-major: point i, band k at i * bands + k

    double at (int point, int band) const noexcept { return values[(size_t) (point * bands + band)]; }
};

// The basis of the mode's bands on a grid of `points`, always designed at 48000 Hz so the
// result does not depend on the host rate.
MatchFitBasis makeMatchFitBasis (int points, bool thirdOctave);

// The band gains (dB) that turn the learned curve into the target: the difference is smoothed
// (fine only; smooth is a full width at half maximum in octaves, at least 0.1), faded out below
// lowHz, above highHz and under the top, clamped to +-maxDb, then fitted. 29 zeros for empty
// or mismatched curves or lowHz >= highHz. A point where either curve is not finite counts as
// no difference.
MatchBandGainsDb fitMatchBandGains (const LogFreqCurve& learned, const LogFreqCurve& target, float lowHz, float highHz,
                                    float maxDb, float topHz, bool fine, float smooth);

// Least-squares band gains for a weighted difference curve with a small ridge penalty, refined
// twice against the true responses of the gains found and clamped to +-(maxDb + 3). Entries
// beyond the mode's band count are 0.
MatchBandGainsDb solveMatchBandGains (const LogFreqCurve& weightedDifference, float maxDb, bool fine);

// Solves the ridge-regularised normal equations of the basis for the right-hand curve by
// Gauss-Jordan elimination with partial pivoting; a column with a pivot below 1e-12 is skipped.
MatchBandGainsDb solveBandNormalEquations (const MatchFitBasis& basis, const std::vector<double>& weights,
                                           int bandCount, const std::vector<double>& rightHand);
