/*
 * Tests readMatchProfile, isMatchProfileJson and MatchProfile::isValid on hand-written JSON. A
 * valid profile must read back every field. A missing or wrongly typed field leaves only that
 * member empty or zero. Text that is not a JSON object gives a default profile, and non-finite
 * numbers read as 0. isMatchProfileJson follows the presence of the "matchProfile" key whatever
 * its value, while validity depends on a name and a full 480-point curveDb and not on that key.
 */
#include "modules/match/MatchProfile.h"

#include <gtest/gtest.h>

namespace
{
// Values step by 0.01 from `value` and are printed with two decimals, so point i reads back as
// value + 0.01 i; curveJson (480, -2) ends at 2.79 on point 479.
juce::String curveJson (int points, float value)
{
    juce::StringArray values;
    for (int i = 0; i < points; ++i)
        values.add (juce::String (value + 0.01f * (float) i, 2));
    return "[" + values.joinIntoString (",") + "]";
}
} // namespace

TEST (MatchProfile, ReadsEveryFieldOfAValidProfile)
{
    // CRLF line breaks and a "files" array lie between the fields read back, so the reader must
    // take both in its stride.
    const auto text = "{\r\n  \"matchProfile\": 1,\r\n  \"name\": \"EDM\",\r\n  \"files\": [\"a.wav\"],\r\n"
                      "  \"curveDb\": "
                      + curveJson (480, -2.0f)
                      + ",\r\n"
                        "  \"curveSideDb\": "
                      + curveJson (480, -12.0f)
                      + ",\r\n"
                        "  \"topHz\": 16109.5791015625,\r\n"
                        "  \"fineDb\": "
                      + curveJson (480, 1.0f) + "\r\n}";

    EXPECT_TRUE (isMatchProfileJson (text));
    const auto p = readMatchProfile (text);
    EXPECT_EQ (p.name, "EDM");
    ASSERT_EQ (p.curveDb.size(), 480u);
    ASSERT_EQ (p.curveSideDb.size(), 480u);
    ASSERT_EQ (p.fineDb.size(), 480u);
    EXPECT_FLOAT_EQ (p.curveDb[0], -2.0f);
    EXPECT_FLOAT_EQ (p.curveDb[479], -2.0f + 4.79f);
    EXPECT_FLOAT_EQ (p.curveSideDb[1], -11.99f);
    EXPECT_FLOAT_EQ (p.fineDb[2], 1.02f);
    EXPECT_FLOAT_EQ (p.topHz, 16109.5791015625f);
    EXPECT_TRUE (p.isValid());

    // Copies are whole.
    MatchProfile copy;
    // Assigning over a default-constructed profile exercises copy assignment rather than the copy
    // constructor.
    copy = p;
    EXPECT_EQ (copy.name, p.name);
    EXPECT_EQ (copy.curveDb, p.curveDb);
    EXPECT_EQ (copy.fineDb, p.fineDb);
    EXPECT_EQ (copy.topHz, p.topHz);
}

TEST (MatchProfile, MissingFieldsStayEmpty)
{
    struct Case
    {
        const char* name;
        size_t curve, side, fine;
        float topHz;
        bool isProfile;
        bool valid;
    };
    const auto curve = curveJson (480, 0.0f);
    const auto shortCurve = curveJson (479, 0.0f);
    // Each case changes one thing: marker 0, no marker, 479 points, no name, and wrong types for
    // curveDb, topHz and fineDb.
    const juce::String cases[] = {
        "{\"matchProfile\": 0, \"name\": \"Zero\", \"curveDb\": " + curve + "}",
        "{\"name\": \"NoKey\", \"curveDb\": " + curve + "}",
        "{\"matchProfile\": 1, \"name\": \"Short\", \"curveDb\": " + shortCurve + "}",
        "{\"matchProfile\": 1, \"curveDb\": " + curve + "}",
        "{\"matchProfile\": 1, \"name\": \"Odd\", \"curveDb\": \"not an array\", \"topHz\": \"abc\", \"fineDb\": [1, "
        "\"x\", null, {}]}",
    };
    // Rows pair with cases by index; in the "Odd" case curveDb is not an array and reads as empty,
    // while fineDb keeps all four of its entries.
    const Case expected[] = {
        { "Zero", 480, 0, 0, 0.0f, true, true },   { "NoKey", 480, 0, 0, 0.0f, false, true },
        { "Short", 479, 0, 0, 0.0f, true, false }, { "", 480, 0, 0, 0.0f, true, false },
        { "Odd", 0, 0, 4, 0.0f, true, false },
    };

    for (size_t i = 0; i < std::size (cases); ++i)
    {
        const auto& e = expected[i];
        const auto p = readMatchProfile (cases[i]);
        EXPECT_EQ (p.name, juce::String (e.name)) << "case " << i;
        EXPECT_EQ (p.curveDb.size(), e.curve) << "case " << i;
        EXPECT_EQ (p.curveSideDb.size(), e.side) << "case " << i;
        EXPECT_EQ (p.fineDb.size(), e.fine) << "case " << i;
        EXPECT_EQ (p.topHz, e.topHz) << "case " << i;
        EXPECT_EQ (p.isValid(), e.valid) << "case " << i;
        EXPECT_EQ (isMatchProfileJson (cases[i]), e.isProfile) << "case " << i;
    }

    // The non-numbers "x", null and {} each read as 0 in place, so the array keeps its length.
    const auto odd = readMatchProfile (cases[4]);
    EXPECT_EQ (odd.fineDb, (std::vector<float>{ 1.0f, 0.0f, 0.0f, 0.0f }));
}

TEST (MatchProfile, GarbageGivesAnEmptyProfile)
{
    // 200000 unclosed brackets test that extreme nesting ends in the same empty profile as any
    // other malformed text.
    const auto deep = juce::String::repeatedString ("[", 200000);

    // Well-formed JSON that is not an object (array, number, string, null) must be refused, and so
    // must a profile object inside an array.
    const juce::String texts[] = { "",
                                   "   ",
                                   "not json",
                                   "{",
                                   "{\"matchProfile\": 1,",
                                   "[1, 2, 3]",
                                   "[{\"matchProfile\": 1, \"name\": \"InArray\"}]",
                                   "42",
                                   "\"matchProfile\"",
                                   "null",
                                   deep,
                                   "{\"a\": " + deep + "}" };
    for (const auto& t : texts)
    {
        const auto p = readMatchProfile (t);
        // Only the first 40 characters go into the failure message, so the deep cases stay
        // readable.
        EXPECT_TRUE (p.name.isEmpty()) << t.substring (0, 40);
        EXPECT_TRUE (p.curveDb.empty());
        EXPECT_TRUE (p.curveSideDb.empty());
        EXPECT_TRUE (p.fineDb.empty());
        EXPECT_EQ (p.topHz, 0.0f);
        EXPECT_FALSE (isMatchProfileJson (t)) << t.substring (0, 40);
    }

    const MatchProfile empty;
    EXPECT_FALSE (empty.isValid());
}

TEST (MatchProfile, NonFiniteNumbersReadAsZero)
{
    // 1e999 overflows to infinity; either sign must read as 0, and finite neighbours keep their
    // values.
    const auto p = readMatchProfile ("{\"name\": \"Huge\", \"curveDb\": [1e999, -1e999, 2.5], \"topHz\": 1e999}");
    EXPECT_EQ (p.curveDb, (std::vector<float>{ 0.0f, 0.0f, 2.5f }));
    EXPECT_EQ (p.topHz, 0.0f);
}
