/*
 * Reads and writes MATCH profiles as JSON, and lists the profiles built into the plug-in followed
 * by those in the user's folder. Curves are read through readCurve and written through curveVar,
 * so a non-finite value becomes 0 both ways. Built-in texts must carry the "matchProfile" key.
 * User files are first checked by readProfileFile for type and size. Both sources keep a profile
 * only when isValid holds.
 */
#include "modules/match/MatchProfile.h"

#include "shared/EmbeddedResources.h"
#include "shared/JsonFiles.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace
{
// Non-finite numbers (1e999 parses as infinity) are stored as 0 so later curve maths stays finite.
float finiteOrZero (double v) noexcept
{
    // The narrowing to float comes first, so a double too large for float (1e39, say) becomes
    // infinity here and is then stored as 0.
    const auto f = (float) v;
    return std::isfinite (f) ? f : 0.0f;
}

std::vector<float> readCurve (const juce::var& value)
{
    std::vector<float> curve;
    // A value that is not an array gives an empty curve, which makes curveDb fail isValid.
    if (const auto* array = value.getArray())
    {
        curve.reserve ((size_t) array->size());
        for (const auto& element : *array)
            curve.push_back (finiteOrZero ((double) element));
    }
    return curve;
}
// Each value rounded to hundredths in single precision and written as that float widened to
// double (-2.22 becomes -2.220000028610229); a non-finite value as 0.
juce::var curveVar (const std::vector<float>& curve)
{
    juce::Array<juce::var> values;
    values.ensureStorageAllocated ((int) curve.size());
    for (const float v : curve)
    {
        // For example, -2.2249 gives round(-222.49) = -222, then -2.22; a non-finite input stays
        // non-finite through this, hence the check on rounded.
        const float rounded = std::round (100.0f * v) / 100.0f;
        values.add ((double) (std::isfinite (rounded) ? rounded : 0.0f));
    }
    return values;
}

// The whole text of a regular file up to the size cap (FIFOs and devices would block).
bool readProfileFile (const juce::File& file, juce::String& text)
{
    std::error_code error;
    // The type and size are checked on the path before any read, so nothing is opened that could
    // block or is over the cap.
    const std::filesystem::path path (file.getFullPathName().toStdString());
    if (!std::filesystem::is_regular_file (path, error))
        return false;
    const auto size = std::filesystem::file_size (path, error);
    // The cap is 4 << 20 = 4194304 bytes; a failed size query sets error and is refused as well.
    if (error || size > (std::uintmax_t) maxMatchProfileFileBytes)
        return false;
    text = file.loadFileAsString();
    return true;
}
} // namespace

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
    if (!parsed.isObject() || parsed.getDynamicObject() == nullptr)
        return profile;

    // A missing name reads as an empty string, which leaves the profile invalid.
    profile.name = parsed.getProperty ("name", juce::var()).toString();
    profile.curveDb = readCurve (parsed.getProperty ("curveDb", juce::var()));
    profile.curveSideDb = readCurve (parsed.getProperty ("curveSideDb", juce::var()));
    // A missing topHz reads as 0, which means no cliff.
    profile.topHz = finiteOrZero ((double) parsed.getProperty ("topHz", juce::var()));
    profile.fineDb = readCurve (parsed.getProperty ("fineDb", juce::var()));
    return profile;
}

juce::String writeMatchProfileJson (const MatchProfile& profile, const juce::StringArray& fileNames)
{
    juce::Array<juce::var> files;
    for (const auto& name : fileNames)
        files.add (name);

    // curveDb is written whatever its length; the side and fine curves only when they hold all 480
    // points.
    auto document = JsonFiles::makeObject ({ { "matchProfile", 1 },
                                             { "name", profile.name },
                                             { "files", files },
                                             { "curveDb", curveVar (profile.curveDb) } });
    auto* object = document.getDynamicObject();
    const auto complete = [] (const std::vector<float>& curve)
    { return (int) curve.size() == MatchProfile::curvePoints; };
    if (complete (profile.curveSideDb))
        object->setProperty ("curveSideDb", curveVar (profile.curveSideDb));
    // topHz is always written, with a non-finite value as 0.
    object->setProperty ("topHz", (double) (std::isfinite (profile.topHz) ? profile.topHz : 0.0f));
    if (complete (profile.fineDb))
        object->setProperty ("fineDb", curveVar (profile.fineDb));
    return JsonFiles::toText (document);
}

juce::File getMatchProfileFolder() { return JsonFiles::userSubfolder ("MatchProfiles", true); }

std::vector<MatchProfile> loadMatchProfiles() { return loadMatchProfiles (getMatchProfileFolder()); }

std::vector<MatchProfile> loadMatchProfiles (const juce::File& userFolder)
{
    // Names are compared ignoring case, and ties are broken case-sensitively so the order is
    // fixed: "Rock" sorts before "rock" because 'R' is below 'r'.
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
    // A stable sort keeps the resource order of profiles whose names are identical.
    std::stable_sort (builtIn.begin(), builtIn.end(), byName);

    // User files need no "matchProfile" key: any object with a name and a full curve counts.
    std::vector<MatchProfile> user;
    for (const auto& file : JsonFiles::jsonFilesIn (userFolder))
    {
        juce::String text;
        if (readProfileFile (file, text))
            if (auto profile = readMatchProfile (text); profile.isValid())
                user.push_back (std::move (profile));
    }
    std::stable_sort (user.begin(), user.end(), byName);

    // User profiles follow every built-in one; a user profile with a built-in's name is kept as a
    // second entry.
    for (auto& profile : user)
        builtIn.push_back (std::move (profile));
    return builtIn;
}
