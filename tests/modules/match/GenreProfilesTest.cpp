/*
 * Checks the genre match profiles shipped as embedded JSON. The files must be exactly what
 * GenreProfiles generates, each profile must be complete at 480 points, normalised to a mean of 0
 * dB from 100 Hz to 10 kHz and with a narrower side curve, and the genres must differ in the
 * designed directions. embeddedProfiles gathers what loadMatchProfiles returns for a default File,
 * keyed by name. valueAt reads curves between grid points.
 */
#include "tools/profiles/GenreProfiles.h"
#include "shared/EmbeddedResources.h"

#include <gtest/gtest.h>
#include <map>

namespace
{
using LogFreqGrid::frequencyHz;

// The curve between grid points, linear over log frequency.
float valueAt (const LogFreqCurve& c, double hz)
{
    // Computes a fractional grid index with 479 steps over three decades from 20 Hz. So 20 Hz is
    // 0, 200 Hz is 159.67, and 1 kHz is 479·log10(50)/3, about 271.3.
    const double position = 479.0 * std::log10 (hz / 20.0) / 3.0;
    // The clamp keeps i+1 in range. Outside the grid t leaves 0..1, so the line through the first
    // or last two points is extended.
    const int i = std::clamp ((int) std::floor (position), 0, (int) c.size() - 2);
    const double t = position - i;
    return (float) ((1.0 - t) * c[(size_t) i] + t * c[(size_t) i + 1]);
}

// Subtracting the 1 kHz value removes overall level, so curves are compared by shape alone.
float relativeTo1k (const LogFreqCurve& c, double hz) { return valueAt (c, hz) - valueAt (c, 1000.0); }

std::map<juce::String, MatchProfile> embeddedProfiles()
{
    std::map<juce::String, MatchProfile> profiles;
    for (const auto& p : loadMatchProfiles (juce::File()))
        profiles[p.name] = p;
    return profiles;
}
} // namespace

TEST (GenreProfiles, ShippedFilesAreTheGeneratorsOutput)
{
    std::map<juce::String, juce::String> embedded;
    juce::StringArray order;
    for (const auto& resource : EmbeddedResources::jsonTexts())
        if (isMatchProfileJson (resource.text))
        {
            embedded[resource.sourceFileName] = resource.text;
            order.add (resource.sourceFileName);
        }
    // Also pins down the set of profile resources and the order in which they are listed.
    EXPECT_EQ (order, juce::StringArray ("EDM.json", "HIPHOP.json", "POP.json", "ROCK.json", "TECHNO.json"));

    for (const auto& genre : GenreProfiles::genres())
        EXPECT_TRUE (embedded[juce::String (genre.name) + ".json"] == GenreProfiles::profileFileText (genre))
            << genre.name << ": run orvel_genre_profiles on resources/ after changing the design";
}

TEST (GenreProfiles, EachIsACompleteNormalisedProfile)
{
    const auto profiles = embeddedProfiles();
    ASSERT_EQ (profiles.size(), 5u);
    for (const auto& [name, p] : profiles)
    {
        SCOPED_TRACE (name);
        ASSERT_EQ (p.curveDb.size(), 480u);
        ASSERT_EQ (p.curveSideDb.size(), 480u);
        ASSERT_EQ (p.fineDb.size(), 480u);
        // The top frequency is compared as an exact float.
        EXPECT_EQ (p.topHz, name == "TECHNO" ? 15651.5771484375f : 16109.5791015625f);

        double sum = 0.0;
        int count = 0;
        for (int i = 0; i < 480; ++i)
            if (frequencyHz (i) >= 100.0f && frequencyHz (i) <= 10000.0f)
            {
                sum += p.curveDb[(size_t) i];
                ++count;
            }
        EXPECT_NEAR (sum / count, 0.0, 0.005) << "mean 0 over 100 Hz..10 kHz";

        // The side is narrower than the mid everywhere, most of all in the bass.
        for (const double hz : { 60.0, 150.0, 1000.0, 8000.0 })
            EXPECT_LT (valueAt (p.curveSideDb, hz), valueAt (p.curveDb, hz) - 4.0f) << hz << " Hz";
        // The side-minus-mid difference must be more negative at 60 Hz than at 8 kHz.
        EXPECT_LT (valueAt (p.curveSideDb, 60.0) - valueAt (p.curveDb, 60.0),
                   valueAt (p.curveSideDb, 8000.0) - valueAt (p.curveDb, 8000.0));

        // The fine curve follows the trend within a few dB below the top.
        for (const double hz : { 100.0, 1000.0, 10000.0 })
            EXPECT_NEAR (valueAt (p.fineDb, hz), valueAt (p.curveDb, hz), 3.0) << hz << " Hz";
    }
}

TEST (GenreProfiles, GenresDifferAsDesigned)
{
    auto profiles = embeddedProfiles();
    const auto at = [&] (const char* name, double hz) { return relativeTo1k (profiles[name].curveDb, hz); };

    for (const char* heavy : { "EDM", "HIPHOP", "TECHNO" })
    {
        EXPECT_GE (at (heavy, 60.0), at ("POP", 60.0) + 3.0f) << heavy << " has more low end than POP";
        EXPECT_GE (at (heavy, 60.0), at ("ROCK", 60.0) + 6.0f) << heavy << " has more low end than ROCK";
    }
    for (const char* darker : { "TECHNO", "HIPHOP" })
        EXPECT_GE (at ("EDM", 10000.0), at (darker, 10000.0) + 2.0f) << "EDM is brighter than " << darker;

    // Any two are at least 2 dB apart somewhere between 40 Hz and 14 kHz.
    const char* names[] = { "EDM", "HIPHOP", "POP", "ROCK", "TECHNO" };
    for (size_t a = 0; a < 5; ++a)
        for (size_t b = a + 1; b < 5; ++b)
        {
            float widest = 0.0f;
            // Only grid points from 40 Hz to 14 kHz are scanned for the largest difference in
            // shape between the two genres.
            for (int i = 0; i < 480; ++i)
                if (frequencyHz (i) >= 40.0f && frequencyHz (i) <= 14000.0f)
                    widest = std::max (widest, std::abs (relativeTo1k (profiles[names[a]].curveDb, frequencyHz (i))
                                                         - relativeTo1k (profiles[names[b]].curveDb, frequencyHz (i))));
            EXPECT_GE (widest, 2.0f) << names[a] << " and " << names[b];
        }
}
