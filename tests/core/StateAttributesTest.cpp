/*
 * Tests the text forms of saved state attributes: the processing chain order, the learn snapshot,
 * booleans, the maximizer's learned values and single parameter values. Each reader gets
 * well-formed text, a round trip through its writer where one exists, and malformed text. The
 * tests pin what the reader repairs, skips or rejects.
 */
#include "core/StateAttributes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST (StateAttributes, ChainOrderTextIsRepairedIntoAPermutation)
{
    struct Case
    {
        const char* text;
        ChainOrderList expected;
        const char* label;
    };
    const auto standard = defaultChainOrder();
    // Repair keeps the first valid occurrence of each index 0 to 12 in order, then appends the
    // missing ones ascending: "5,5,20,1" keeps 5 and 1, then fills 0, 2, 3, 4 and 6 to 12. More
    // than 13 pieces is refused outright and gives the default order, which differs from plain
    // ascending in places 3 to 9.
    const Case cases[] = {
        { "5,5,20,1", { 5, 1, 0, 2, 3, 4, 6, 7, 8, 9, 10, 11, 12 }, "repeat and out of range dropped, rest ascending" },
        { "0,1,2,8,3,4,7,9,5,6,10,11,12", standard, "the default order" },
        { "12,11,10,9,8,7,6,5,4,3,2,1,0", { 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0 }, "reversed" },
        { "1,2,3,4,5,6,7,8,9,10,11,12,0,4", standard, "14 pieces give the default" },
        { "", { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12 }, "nothing taken" },
        { " 3,+4,-1,x,99999999999999999999",
          { 3, 4, 0, 1, 2, 5, 6, 7, 8, 9, 10, 11, 12 },
          "white space, sign, no digits (0), overflow" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (chainOrderFromText (c.text), c.expected) << c.label;

    // The writer joins with commas and no spaces, and reading its output gives the same order
    // back.
    EXPECT_EQ (chainOrderToText (standard), "0,1,2,8,3,4,7,9,5,6,10,11,12");
    EXPECT_EQ (chainOrderFromText (chainOrderToText (cases[2].expected)), cases[2].expected);
}

TEST (StateAttributes, LearnSnapshotText)
{
    const LearnSnapshot snapshot{ { "mbRatio", 2.5f }, { "mbAttack", -1.0f }, { "mbB", 0.0f } };
    // Written sorted by ID, each value with six decimals, joined by ";" with no trailing
    // separator.
    EXPECT_EQ (learnSnapshotToText (snapshot), "mbAttack=-1.000000;mbB=0.000000;mbRatio=2.500000");
    EXPECT_EQ (learnSnapshotFromText (learnSnapshotToText (snapshot)), snapshot);
    EXPECT_EQ (learnSnapshotToText ({}), "");

    // A piece without "=" is skipped, the last of a repeated ID wins, a bad value reads 0, and
    // the value is everything after the first "=".
    const LearnSnapshot read = learnSnapshotFromText ("mbRatio=2;junk;mbAttack=5;mbRatio=3;mbX=abc;mbY=nan;mbZ=1=2;");
    const LearnSnapshot expected{ { "mbRatio", 3.0f },
                                  { "mbAttack", 5.0f },
                                  { "mbX", 0.0f },
                                  { "mbY", 0.0f },
                                  { "mbZ", 1.0f } };
    EXPECT_EQ (read, expected);
    EXPECT_TRUE (learnSnapshotFromText ("").empty());
}

TEST (StateAttributes, BooleanFromTheFirstCharacter)
{
    // Only the first non-blank character decides, and 1, t, T, y and Y are accepted. So "  t" is
    // true, while " 2", "no" and "on" are false.
    for (const char* yes : { "1", "true", "True", "yes", "Y", "  t" })
        EXPECT_TRUE (stateBooleanFromText (yes)) << yes;
    for (const char* no : { "0", "", "no", "false", " 2", "on" })
        EXPECT_FALSE (stateBooleanFromText (no)) << no;
}

TEST (StateAttributes, MaximizerLearnedNeedsAComma)
{
    // Text without a comma gives no value at all, even when it is a valid number.
    EXPECT_FALSE (maximizerLearnedFromText ("1.5").has_value());
    EXPECT_FALSE (maximizerLearnedFromText ("").has_value());

    using L = std::array<float, 6>;
    // Missing places are filled with 0, and places past the sixth are dropped.
    EXPECT_EQ (maximizerLearnedFromText ("1,2"), (L{ 1, 2, 0, 0, 0, 0 }));
    EXPECT_EQ (maximizerLearnedFromText ("1,2,3,4,5,6,7"), (L{ 1, 2, 3, 4, 5, 6 }));
    EXPECT_EQ (maximizerLearnedFromText ("x,,-14"), (L{ 0, 0, -14, 0, 0, 0 })) << "text that is no number reads 0";

    // Not made 0, which would pass for a learned loudness: the maximizer refuses such a set.
    const auto hostile = maximizerLearnedFromText ("nan,inf,1e30,-1e30,1e300,-inf");
    // Non-finite text is kept as such: NaN stays NaN and infinities keep their sign.
    ASSERT_TRUE (hostile.has_value());
    EXPECT_TRUE (std::isnan ((*hostile)[0]));
    EXPECT_EQ ((*hostile)[1], std::numeric_limits<float>::infinity());
    EXPECT_EQ ((*hostile)[2], 1.0e30f);
    EXPECT_EQ ((*hostile)[3], -1.0e30f);
    // 1e30 fits in a float and is kept, while 1e300 overflows to infinity rather than being
    // clamped.
    EXPECT_EQ ((*hostile)[4], std::numeric_limits<float>::infinity()) << "beyond a float";
    EXPECT_EQ ((*hostile)[5], -std::numeric_limits<float>::infinity());
}

TEST (StateAttributes, ParameterValueIsOneWholeFiniteNumber)
{
    // Accepted: surrounding blanks, a leading plus, exponent notation in either case, and a bare
    // leading point.
    const std::pair<const char*, double> readable[] = {
        { "0.5", 0.5 },      { "-6.0", -6.0 },  { " 3 ", 3.0 }, { "+2.25", 2.25 },
        { "1e-05", 1.0e-5 }, { "1E3", 1000.0 }, { "-0", 0.0 },  { ".5", 0.5 },
    };
    for (const auto& [text, value] : readable)
        EXPECT_EQ (parameterValueFromText (text), std::optional<double> (value)) << text;

    // Rejected: empty or blank text, non-finite words, values beyond a double (1e400), trailing
    // text or a second number, a comma decimal, hex, and a doubled sign.
    for (const char* unreadable : { "", " ", "abc", "nan", "NaN", "inf", "-inf", "infinity", "1e400", "1.5dB", "1,5",
                                    "0x10", "+-1", "--1", "1 2" })
        EXPECT_FALSE (parameterValueFromText (unreadable).has_value()) << '"' << unreadable << '"';
}
