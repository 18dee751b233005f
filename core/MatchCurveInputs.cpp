/*
 * Reduces the MATCH inputs to one hash and decides whether side gains are fitted.
 */
#include "core/MatchCurveInputs.h"

#include <cmath>

std::int64_t computeMatchCurveHash (std::int64_t referenceRevision, int learnRevision,
                                    const MatchParameterValues& values) noexcept
{
    // Unsigned arithmetic wraps where signed would overflow; the LEARN term wraps in 32 bits.
    constexpr std::uint64_t multiplier = 1000003u;
    // The 32-bit product is read as signed and then sign-extended into the 64-bit sum.
    const auto learnTerm = (std::int32_t) ((std::uint32_t) learnRevision * (std::uint32_t) multiplier);
    auto h = (std::uint64_t) referenceRevision + (std::uint64_t) (std::int64_t) learnTerm;

    for (float value : values)
    {
        const float scaled = value * 1000.0f;
        // Values that are not finite or are too large add 0. A change smaller than 0.0005 usually
        // rounds to the same step.
        const auto step = std::isfinite (scaled) && std::abs (scaled) < 9.0e18f ? std::llround (scaled) : 0;
        h = h * multiplier + (std::uint64_t) step;
    }
    return (std::int64_t) h;
}

bool matchSideGainsApply (bool midSideOn, float profileChoice, std::size_t trendPoints,
                          std::size_t sideTrendPoints) noexcept
{
    return midSideOn && profileChoice > 0.5f && trendPoints != 0 && sideTrendPoints == trendPoints;
}
