/*
 * Pins approximatelyEqualValues on edge cases. Values about one ulp apart relative to their size
 * are equal, but four ulps at 1 are not. Zero matches anything up to the smallest normal float,
 * infinities match only themselves, and NaN matches nothing, itself included.
 */
#include "dsp/FloatCompare.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

TEST (FloatCompare, RelativeAndAbsoluteTolerances)
{
    const float eps = std::numeric_limits<float>::epsilon();
    const float tiny = std::numeric_limits<float>::min();
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();

    struct Case
    {
        float a, b;
        bool equal;
        const char* label;
    };
    const Case cases[] = {
        { 1.0f, 1.0f, true, "identical" },
        { 1000.0f, std::nextafter (1000.0f, 2000.0f), true, "one ulp at 1000" },
        { 1.0f, 1.0f + 4.0f * eps, false, "four ulps" },
        { 0.0f, tiny, true, "within the smallest normal" },
        { 0.0f, 1.0e-30f, false, "1e-30 is not zero (relative to itself)" },
        { 0.0f, -0.0f, true, "signed zeros" },
        { inf, inf, true, "same infinity" },
        { inf, -inf, false, "opposite infinities" },
        { inf, 1.0e38f, false, "infinity against finite" },
        { nan, nan, false, "NaN never equals" },
        { nan, 1.0f, false, "NaN against a number" },
    };
    // 1e-30 is far above the smallest normal, about 1.18e-38, so the absolute tolerance does not
    // reach it.
    for (const auto& c : cases)
        EXPECT_EQ (approximatelyEqualValues (c.a, c.b), c.equal) << c.label;
}
