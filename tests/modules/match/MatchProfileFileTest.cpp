/*
 * Tests the JSON form of match profiles and how they are loaded from folders.
 * writeMatchProfileJson is checked byte for byte: CRLF line ends, two-space indent and a fixed key
 * order. It is then round-tripped through readMatchProfile. loadMatchProfiles is checked for which
 * user files it accepts and how they sort after the five built-in profiles. getMatchProfileFolder
 * is checked for its location and for recreating the folder on each call.
 */
#include "modules/match/MatchProfile.h"
#include "support/TemporaryFolder.h"

#include "platform/Platform.h"

#include <gtest/gtest.h>

namespace
{
// Builds a JSON array of points copies of the same literal.
juce::String valuesJson (int points, const char* value)
{
    juce::StringArray values;
    for (int i = 0; i < points; ++i)
        values.add (value);
    return "[" + values.joinIntoString (", ") + "]";
}

// withKey adds the "matchProfile": 1 marker. Trailing spaces pad the file to a chosen size. The
// name is inserted without escaping.
juce::String userFileJson (const juce::String& name, int points, bool withKey, int paddingBytes = 0)
{
    return juce::String ("{") + (withKey ? "\"matchProfile\": 1, " : "") + "\"name\": \"" + name
           + "\", \"curveDb\": " + valuesJson (points, "-1.5") + juce::String::repeatedString (" ", paddingBytes) + "}";
}

juce::StringArray namesOf (const std::vector<MatchProfile>& profiles)
{
    juce::StringArray names;
    for (const auto& p : profiles)
        names.add (p.name);
    return names;
}

std::vector<float> ramp (int points, float start, float step)
{
    std::vector<float> v ((size_t) points);
    for (int i = 0; i < points; ++i)
        v[(size_t) i] = start + step * (float) i;
    return v;
}

using testing_support::TemporaryFolder;
} // namespace

TEST (MatchProfileFile, ExactBytes)
{
    MatchProfile p;
    p.name = "Mini \"1\"";
    p.curveDb = { -2.2249f, 0.0f, 20.0f, 0.5f, 0.1f };
    // The curveDb with five values is still written, so only the side curve is dropped for a
    // length other than 480.
    p.curveSideDb = ramp (479, 0.0f, 1.0f); // not 480 values: left out
    p.topHz = 16109.5791015625f;

    // Values are stored to hundredths and then printed as doubles: -2.2249 becomes -2.22, shown as
    // -2.220000028610229. topHz keeps full precision. With no fine curve there is no fineDb key.
    const juce::String expected = "{\r\n"
                                  "  \"matchProfile\": 1,\r\n"
                                  "  \"name\": \"Mini \\\"1\\\"\",\r\n"
                                  "  \"files\": [\r\n"
                                  "    \"a.wav\",\r\n"
                                  "    \"B side.FLAC\"\r\n"
                                  "  ],\r\n"
                                  "  \"curveDb\": [\r\n"
                                  "    -2.220000028610229,\r\n"
                                  "    0.0,\r\n"
                                  "    20.0,\r\n"
                                  "    0.5,\r\n"
                                  "    0.100000001490116\r\n"
                                  "  ],\r\n"
                                  "  \"topHz\": 16109.5791015625\r\n"
                                  "}";
    EXPECT_EQ (writeMatchProfileJson (p, { "a.wav", "B side.FLAC" }), expected);

    MatchProfile empty;
    // An empty profile still writes every key, with empty arrays and a topHz of 0.0.
    EXPECT_EQ (writeMatchProfileJson (empty, {}),
               "{\r\n  \"matchProfile\": 1,\r\n  \"name\": \"\",\r\n  \"files\": [],\r\n"
               "  \"curveDb\": [],\r\n  \"topHz\": 0.0\r\n}");
}

TEST (MatchProfileFile, RoundTripKeepsCurvesToHundredths)
{
    MatchProfile p;
    p.name = "Round";
    p.curveDb = ramp (480, -20.0f, 0.0123f);
    p.curveSideDb = ramp (480, -35.004f, 0.017f);
    p.fineDb = ramp (480, 5.0f, -0.031f);
    p.topHz = 15651.5771484375f;

    const auto text = writeMatchProfileJson (p, {});
    EXPECT_TRUE (isMatchProfileJson (text));
    EXPECT_TRUE (text.contains ("\"curveSideDb\"") && text.contains ("\"fineDb\""));
    // The keys go in the order curveSideDb, then topHz, then fineDb.
    EXPECT_LT (text.indexOf ("\"curveSideDb\""), text.indexOf ("\"topHz\""));
    EXPECT_LT (text.indexOf ("\"topHz\""), text.indexOf ("\"fineDb\""));

    const auto back = readMatchProfile (text);
    EXPECT_EQ (back.name, p.name);
    // topHz survives exactly. The curves keep only hundredths.
    EXPECT_EQ (back.topHz, p.topHz);
    // Rounds to hundredths in float, the precision the curves keep.
    const auto hundredths = [] (const std::vector<float>& v)
    {
        auto r = v;
        for (auto& x : r)
            x = std::round (100.0f * x) / 100.0f;
        return r;
    };
    EXPECT_EQ (back.curveDb, hundredths (p.curveDb));
    EXPECT_EQ (back.curveSideDb, hundredths (p.curveSideDb));
    EXPECT_EQ (back.fineDb, hundredths (p.fineDb));
    // Writing the read-back profile reproduces the same text, so rounding happens once.
    EXPECT_EQ (writeMatchProfileJson (back, {}), text) << "a second round changes nothing";

    // Non-finite values are written as 0, never as a token other readers choke on.
    p.curveDb[3] = std::numeric_limits<float>::infinity();
    p.topHz = std::numeric_limits<float>::quiet_NaN();
    const auto damaged = readMatchProfile (writeMatchProfileJson (p, {}));
    EXPECT_EQ (damaged.curveDb[3], 0.0f);
    EXPECT_EQ (damaged.topHz, 0.0f);
}

TEST (MatchProfileFile, UserFolderLoading)
{
    TemporaryFolder user;
    // Creates parent folders first. The ASSERT inside the lambda leaves only the lambda.
    const auto write = [&] (const juce::String& relativePath, const juce::String& text)
    {
        const auto file = user.folder.getChildFile (relativePath);
        file.getParentDirectory().createDirectory();
        ASSERT_TRUE (file.replaceWithText (text));
    };
    // Accepted: a .JSON extension in any case, a missing marker, and 2 << 20 = 2,097,152 bytes of
    // padding. Rejected: 479 points, a top-level array, broken JSON, an empty name, a subfolder, a
    // .txt extension, and 5 << 20 = 5,242,880 bytes.
    write ("edm.json", userFileJson ("edm", 480, true));
    write ("Upper.JSON", userFileJson ("Upper", 480, true));
    write ("nokey.json", userFileJson ("nokey", 480, false));
    write ("short.json", userFileJson ("Short", 479, true));
    write ("array.json", "[" + userFileJson ("InArray", 480, true) + "]");
    write ("broken.json", "{\"name\": \"Broken\", \"curveDb\": [");
    write ("nameless.json", userFileJson ("", 480, true));
    write ("sub/nested.json", userFileJson ("Nested", 480, true));
    write ("notes.txt", userFileJson ("Text", 480, true));
    write ("big.json", userFileJson ("Big", 480, true, 2 << 20));
    write ("huge.json", userFileJson ("Huge", 480, true, 5 << 20));

    // User names sort without regard to case (Big, edm, nokey, Upper), and the user edm is kept
    // beside the built-in EDM.
    EXPECT_EQ (namesOf (loadMatchProfiles (user.folder)),
               juce::StringArray ("EDM", "HIPHOP", "POP", "ROCK", "TECHNO", "Big", "edm", "nokey", "Upper"))
        << "built-in first; a user edm after the built-in EDM; 2 MB is read, 5 MB is not";

    // A missing folder still yields the five built-in profiles.
    EXPECT_EQ (namesOf (loadMatchProfiles (user.folder.getChildFile ("missing"))),
               juce::StringArray ("EDM", "HIPHOP", "POP", "ROCK", "TECHNO"));
}

TEST (MatchProfileFile, FolderIsCreatedOnEveryCall)
{
    const auto folder = getMatchProfileFolder();
    EXPECT_EQ (folder, platform::userDataFolder().getChildFile ("OrvelBrask").getChildFile ("MatchProfiles"));
    EXPECT_TRUE (folder.isDirectory());
    // Deleting the parent folder as well shows that the next call recreates the whole path, not
    // just the last folder.
    ASSERT_TRUE (folder.getParentDirectory().deleteRecursively());
    EXPECT_TRUE (getMatchProfileFolder().isDirectory());
}
