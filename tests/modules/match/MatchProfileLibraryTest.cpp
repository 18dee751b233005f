/*
 * Checks how loadMatchProfiles merges the built-in genre profiles with JSON profiles from a user
 * folder. The built-ins come first in name order, and accepted user profiles follow in name order.
 * An empty juce::File gives no folder, so only the built-ins come back. profileJson writes minimal
 * profiles whose curve length, name and marker can be varied to produce files that should be
 * turned away.
 */
#include "modules/match/MatchProfile.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

namespace
{
// Fills curveDb with `points` copies of 0.5; withKey adds the "matchProfile" marker, so files can
// differ by one property only.
juce::String profileJson (const juce::String& name, int points, bool withKey)
{
    juce::StringArray values;
    for (int i = 0; i < points; ++i)
        values.add ("0.5");
    return juce::String ("{") + (withKey ? "\"matchProfile\": 1, " : "") + "\"name\": \"" + name + "\", \"curveDb\": ["
           + values.joinIntoString (",") + "]}";
}

juce::StringArray libraryNames (const std::vector<MatchProfile>& profiles)
{
    juce::StringArray names;
    for (const auto& p : profiles)
        names.add (p.name);
    return names;
}
} // namespace

TEST (MatchProfileLibrary, BuiltInGenreProfilesAreValidAndSorted)
{
    const auto profiles = loadMatchProfiles (juce::File());
    // Passing no folder gives exactly the five built-ins, in this order.
    EXPECT_EQ (libraryNames (profiles), juce::StringArray ("EDM", "HIPHOP", "POP", "ROCK", "TECHNO"));
    for (const auto& p : profiles)
    {
        SCOPED_TRACE (p.name);
        EXPECT_EQ (p.curveDb.size(), 480u);
        EXPECT_EQ (p.curveSideDb.size(), 480u);
        EXPECT_EQ (p.fineDb.size(), 480u);
        // TECHNO's top frequency differs from the other four built-ins, which share one value.
        EXPECT_EQ (p.topHz, p.name == "TECHNO" ? 15651.5771484375f : 16109.5791015625f);
    }
}

TEST (MatchProfileLibrary, UserProfilesFollowTheBuiltInOnes)
{
    const testing_support::TemporaryFolder scratch ("orvel-profiles");
    const auto& folder = scratch.folder;
    const std::pair<const char*, juce::String> files[] = {
        { "edm.json", profileJson ("edm", 480, true) },
        { "Beta.JSON", profileJson ("beta", 480, false) }, // no "matchProfile" key needed
        { "alpha.json", profileJson ("Alpha", 480, true) },
        { "short.json", profileJson ("Short", 479, true) },
        { "nameless.json", profileJson ("", 480, true) },
        { "array.json", "[1, 2]" },
        { "broken.json", "{\"name\": " },
        { "profile.txt", profileJson ("Text", 480, true) },
    };
    for (const auto& [name, text] : files)
        folder.getChildFile (name).replaceWithText (text);

    // The user "edm" appears beside the built-in "EDM", so names that differ only in case are both
    // kept. "Beta.JSON" is accepted, so the extension check ignores case and the marker key is
    // optional. The 479-point, nameless, array, broken and .txt files are all left out.
    EXPECT_EQ (libraryNames (loadMatchProfiles (folder)),
               juce::StringArray ("EDM", "HIPHOP", "POP", "ROCK", "TECHNO", "Alpha", "beta", "edm"));
}
