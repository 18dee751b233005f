/*
 * Checks that three choice parameters in createParameterLayout list the same names, in the same
 * order, as the preset and profile loaders return while user files exist. ScopedUserFiles writes
 * named files into a user folder for the test's lifetime and deletes them in its destructor. The
 * expected lists are built from the loaders: built-in vibe and analog-EQ names come first, then
 * the user names. The profile list is framed by "NOISE" and "REFERENCE".
 */
#include "PresetTestSupport.h"

#include "bproc/AeqPresetLibrary.h"
#include "bproc/VibePresetLibrary.h"
#include "modules/match/MatchProfile.h"

#include <gtest/gtest.h>

namespace
{
// User files in the (sandboxed) user folders, removed again with the object so other tests
// see the built-in libraries alone.
struct ScopedUserFiles
{
    // Each pair is a file name and the text written into it.
    ScopedUserFiles (const juce::File& folderToUse, std::initializer_list<std::pair<const char*, juce::String>> files)
        : folder (folderToUse)
    {
        for (const auto& [name, text] : files)
        {
            // The file is recorded before writing, so the destructor deletes it too.
            created.add (folder.getChildFile (name));
            created.getReference (created.size() - 1).replaceWithText (text);
        }
    }
    // Deletes only the files this object created.
    ~ScopedUserFiles()
    {
        for (const auto& f : created)
            f.deleteFile();
    }

    juce::File folder;
    juce::Array<juce::File> created;
};

// The id must name a choice parameter, since the cast result is used directly.
juce::StringArray choicesOf (preset_tests::ParameterTreeHost& host, const char* id)
{
    return dynamic_cast<juce::AudioParameterChoice*> (host.apvts.getParameter (id))->choices;
}
} // namespace

// The layout and the processor read the same libraries, so choice i is library entry i.
TEST (LibraryChoiceLists, ChoicesAreTheLibrariesInOrder)
{
    // A curve of 480 zeros, so the user profile file loads as a match profile named "Mine".
    juce::String curve = "[0.0";
    for (int i = 1; i < 480; ++i)
        curve += ",0.0";
    curve += "]";

    // The vibe and analog-EQ user files hold only "{}"; the asserts show their names are taken
    // from the file name without its extension.
    const ScopedUserFiles vibe (getVibePresetFolder(),
                                { { "a.json", "{}" }, { "Z.json", "{}" }, { "01_My_Mix.json", "{}" } });
    const ScopedUserFiles aeq (getAeqPresetFolder(), { { "b.json", "{}" }, { "A.json", "{}" } });
    const ScopedUserFiles profiles (getMatchProfileFolder(),
                                    { { "mine.json", "{\"name\": \"Mine\", \"curveDb\": " + curve + "}" } });

    // The profile list starts with "NOISE", then the loaded profiles, then "REFERENCE", matching
    // the choice layout.
    juce::StringArray vibeNames, aeqNames, profileNames ("NOISE");
    for (const auto& p : loadVibePresets())
        vibeNames.add (p.name);
    for (const auto& p : loadAeqPresets())
        aeqNames.add (p.name);
    for (const auto& p : loadMatchProfiles())
        profileNames.add (p.name);
    profileNames.add ("REFERENCE");

    // Nine built-in presets plus three user files; the analog-EQ count below is nine plus two.
    ASSERT_EQ (vibeNames.size(), 12);
    EXPECT_EQ (vibeNames[0], "Grand Spectrum");
    // User names come after the built-ins sorted by character code: digit first, then uppercase,
    // then lowercase.
    EXPECT_EQ (juce::StringArray (vibeNames.begin() + 9, 3), juce::StringArray ("01_My_Mix", "Z", "a"));
    ASSERT_EQ (aeqNames.size(), 11);
    EXPECT_EQ (juce::StringArray (aeqNames.begin() + 9, 2), juce::StringArray ("A", "b"));
    EXPECT_EQ (profileNames,
               juce::StringArray ("NOISE", "EDM", "HIPHOP", "POP", "ROCK", "TECHNO", "Mine", "REFERENCE"));

    // The layout is built after the user files exist, so its choice lists include them.
    preset_tests::ParameterTreeHost host (createParameterLayout());
    EXPECT_EQ (choicesOf (host, "presetIndex"), vibeNames);
    EXPECT_EQ (choicesOf (host, "aeqPresetIndex"), aeqNames);
    EXPECT_EQ (choicesOf (host, "matchProfile"), profileNames);
}
