#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// What the MATCH band gains are computed from, reduced to what decides a recomputation.

// The values of matchTarget, matchLowHz, matchHighHz, matchMaxDb, matchProfile, matchMs,
// matchFine and matchSmooth, in this order.
using MatchParameterValues = std::array<float, 8>;

// One number for the reference revision, the LEARN revision and the eight parameters, each
// parameter to 1/1000 of its unit; a different number means the gains must be recomputed.
std::int64_t computeMatchCurveHash (std::int64_t referenceRevision, int learnRevision,
                                    const MatchParameterValues& values) noexcept;

// Side gains are fitted only with M/S on, a profile other than NOISE and a learned side trend
// as long as the learned trend.
bool matchSideGainsApply (bool midSideOn, float profileChoice, std::size_t trendPoints,
                          std::size_t sideTrendPoints) noexcept;
