/*
 * Parses JSON text into a match profile (name, mid and side curves, top frequency and fine curve)
 * and collects profiles from the embedded resources and a user folder. Embedded texts count only
 * if tagged with a "matchProfile" key; both sources keep only profiles that pass isValid(). The
 * result lists the built-ins sorted by name, followed by the user profiles sorted by name, so a
 * name present in both appears twice.
 */
#include "modules/MatchProfile.h"

#include "bproc/JsonFiles.h"
#include "core/EmbeddedResources.h"

#include <algorithm>
#include <cmath>

namespace
{
// Non-finite numbers (1e999 parses as infinity) are stored as 0 so later curve maths stays finite.
float finiteOrZero (double v) noexcept
{
    // Narrowing to float first means doubles beyond float range, such as 1e39, also become
    // infinity and are stored as 0.
    const auto f = (float) v;
    return std::isfinite (f) ? f : 0.0f;
}

// A value that is not an array, including a missing property, gives an empty curve; otherwise one
// float per element, in order.
std::vector<float> readCurve (const juce::var& value)
{
    std::vector<float> curve;
    if (const auto* array = value.getArray())
    {
        curve.reserve ((size_t) array->size());
        for (const auto& element : *array)
            curve.push_back (finiteOrZero ((double) element));
    }
    return curve;
}
} // namespace

// Only the key's presence is tested, not its value.
bool isMatchProfileJson (const juce::String& text)
{
    const auto parsed = JsonFiles::parse (text);
    const auto* object = parsed.getDynamicObject();
    return parsed.isObject() && object != nullptr && object->hasProperty ("matchProfile");
}

MatchProfile readMatchProfile (const juce::String& text)
{
    MatchProfile profile;
    const auto parsed = JsonFiles::parse (text);
    // Unparsable or non-object text returns a default profile, which callers then drop through
    // isValid().
    if (!parsed.isObject() || parsed.getDynamicObject() == nullptr)
        return profile;

    profile.name = parsed.getProperty ("name", juce::var()).toString();
    profile.curveDb = readCurve (parsed.getProperty ("curveDb", juce::var()));
    profile.curveSideDb = readCurve (parsed.getProperty ("curveSideDb", juce::var()));
    profile.topHz = finiteOrZero ((double) parsed.getProperty ("topHz", juce::var()));
    profile.fineDb = readCurve (parsed.getProperty ("fineDb", juce::var()));
    return profile;
}

juce::File getMatchProfileFolder() { return JsonFiles::userSubfolder ("MatchProfiles", true); }

std::vector<MatchProfile> loadMatchProfiles() { return loadMatchProfiles (getMatchProfileFolder()); }

std::vector<MatchProfile> loadMatchProfiles (const juce::File& userFolder)
{
    // Orders case-insensitively and breaks ties case-sensitively, so "abc" and "ABC" always sort
    // the same way; the stable sort keeps identical names in the order they were read.
    const auto byName = [] (const MatchProfile& a, const MatchProfile& b)
    {
        const int folded = a.name.compareIgnoreCase (b.name);
        return folded != 0 ? folded < 0 : a.name.compare (b.name) < 0;
    };

    std::vector<MatchProfile> builtIn;
    for (const auto& resource : EmbeddedResources::jsonTexts())
        if (isMatchProfileJson (resource.text))
            if (auto profile = readMatchProfile (resource.text); profile.isValid())
                builtIn.push_back (std::move (profile));
    std::stable_sort (builtIn.begin(), builtIn.end(), byName);

    // User files need no "matchProfile" key: any object with a name and a full curve counts.
    std::vector<MatchProfile> user;
    for (const auto& file : JsonFiles::jsonFilesIn (userFolder))
    {
        juce::String text;
        if (JsonFiles::readUserFile (file, text))
            if (auto profile = readMatchProfile (text); profile.isValid())
                user.push_back (std::move (profile));
    }
    std::stable_sort (user.begin(), user.end(), byName);

    // Appended after the built-ins, not merged by name.
    for (auto& profile : user)
        builtIn.push_back (std::move (profile));
    return builtIn;
}
