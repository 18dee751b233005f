/*
 * Turns song paths into file and base names, and names a reference by its used songs. It also
 * builds a job's message and, on success, the named profile with its JSON.
 */
#include "modules/match/MatchReferenceNaming.h"

juce::String songFileName (const juce::String& path)
{
    // The later of either separator is taken, so both '/' and '\' paths work; with neither, -1 + 1
    // keeps the whole string.
    const int separator = std::max (path.lastIndexOfChar ('/'), path.lastIndexOfChar ('\\'));
    return path.substring (separator + 1);
}

juce::String songBaseName (const juce::String& fileName)
{
    const int dot = fileName.lastIndexOfChar ('.');
    // dot > 0 leaves a name such as ".wav" whole instead of emptying it.
    return dot > 0 ? fileName.substring (0, dot) : fileName;
}

juce::String matchReferenceName (const juce::StringArray& paths, const std::vector<bool>& used)
{
    int count = 0;
    juce::String onlyName;
    for (int i = 0; i < paths.size(); ++i)
    {
        const auto fileName = songFileName (paths[i]);
        if ((size_t) i < used.size() && used[(size_t) i] && fileName.isNotEmpty())
        {
            ++count;
            onlyName = songBaseName (fileName);
        }
    }

    if (count == 1)
        return onlyName;
    // With no used song, count is 0 and this gives "1 songs".
    return juce::String (std::max (count, 1)) + " songs";
}

juce::String matchJobMessage (bool built, const juce::StringArray& errors)
{
    if (!built && errors.isEmpty())
        return "No usable files.";
    // When built with no errors, the message is empty.
    return errors.joinIntoString ("\n");
}

MatchReferenceResult makeMatchReferenceResult (const juce::StringArray& paths, bool built, MatchProfile profile,
                                               const juce::StringArray& errors, const std::vector<bool>& used)
{
    MatchReferenceResult result;
    result.message = matchJobMessage (built, errors);
    if (!built)
        return result;

    juce::StringArray fileNames;
    for (const auto& path : paths)
        fileNames.add (songFileName (path));

    // The name counts only the used paths with a file name, while the "files" list holds every
    // path.
    profile.name = matchReferenceName (paths, used);
    result.json = writeMatchProfileJson (profile, fileNames);
    result.profile = std::move (profile);
    return result;
}
