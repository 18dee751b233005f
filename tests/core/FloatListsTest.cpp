/*
 * Tests the comma-separated float lists: joinFloatList writes each value in fixed notation with
 * six decimals and a point, and parseFloatList reads the pieces back into a vector it never
 * resizes. A list written with six decimals reads back to the same floats.
 */
#include "core/FloatLists.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST (FloatLists, JoinWritesSixDecimalsWithAPoint)
{
    EXPECT_EQ (joinFloatList ({ 0.5f, -12.25f, 0.0f, 1.0e-7f, 3.0f }),
               "0.500000,-12.250000,0.000000,0.000000,3.000000");
    EXPECT_EQ (joinFloatList ({ 480.123456f }), "480.123444"); // the float's own value, rounded
    EXPECT_EQ (joinFloatList ({}), "");
    // The largest float has 39 integer digits, so with the point and six decimals the text is 46
    // characters long.
    EXPECT_EQ (joinFloatList ({ std::numeric_limits<float>::max() }).length(), 46) << "fixed notation, never cut";
}

TEST (FloatLists, ParseKeepsTheVectorSizeAndReadsPiecesLikeNumbers)
{
    struct Case
    {
        const char* text;
        std::vector<float> before, after;
        const char* label;
    };
    // Each case parses into a copy of `before`. Only the first min(pieces, size) entries are
    // written: "1,2" into { 9, 9, 9, 9 } gives { 1, 2, 9, 9 }. A piece with no leading number
    // reads 0, leading white space is skipped, and characters after the number are ignored, so
    // "7x" reads 7.
    const Case cases[] = {
        { "1,2,3", { 9, 9, 9 }, { 1, 2, 3 }, "exact" },
        { "1,2", { 9, 9, 9, 9 }, { 1, 2, 9, 9 }, "short list keeps the rest" },
        { "1,2,3,4,5", { 9, 9 }, { 1, 2 }, "surplus ignored" },
        { "", { 9, 9 }, { 9, 9 }, "empty text has no pieces" },
        { "1,,3", { 9, 9, 9 }, { 1, 0, 3 }, "empty piece between commas reads 0" },
        { "1,", { 9, 9, 9 }, { 1, 0, 9 }, "trailing comma makes an empty piece" },
        { "abc,-2.5e1, +4 ,7x", { 9, 9, 9, 9 }, { 0, -25, 4, 7 }, "garbage 0, exponent, white space, prefix" },
        { "0.500000,-12.250000", { 9, 9 }, { 0.5f, -12.25f }, "what join writes" },
    };

    for (const auto& c : cases)
    {
        auto values = c.before;
        parseFloatList (c.text, values);
        EXPECT_EQ (values, c.after) << c.label;
    }
}

TEST (FloatLists, ParseReadsInfinityAndNanInAnyCase)
{
    std::vector<float> values (4, 0.0f);
    // 1e999 is beyond the float range, so it reads as infinity rather than failing.
    parseFloatList ("inf,-INF,NaN,1e999", values);
    EXPECT_TRUE (std::isinf (values[0]) && values[0] > 0.0f);
    EXPECT_TRUE (std::isinf (values[1]) && values[1] < 0.0f);
    EXPECT_TRUE (std::isnan (values[2]));
    EXPECT_TRUE (std::isinf (values[3])) << "too large for a float";
}

TEST (FloatLists, RoundTripOfSixDecimalValues)
{
    // Every value has at most six decimals, so the text join writes parses back to the identical
    // float.
    std::vector<float> values{ -1.0f, -0.333333f, 0.0f, 0.25f, 18.0f, -96.5f };
    std::vector<float> back (values.size(), 123.0f);
    parseFloatList (joinFloatList (values), back);
    EXPECT_EQ (back, values);
}
