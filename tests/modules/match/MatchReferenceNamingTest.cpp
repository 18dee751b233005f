/*
 * Tests the helpers that name a reference profile after the songs it was built from. songFileName
 * keeps the part after the last / or \, and songBaseName drops the last extension unless the name
 * is only an extension. matchReferenceName chooses between one song's base name and a count of
 * songs. makeMatchReferenceResult combines these with the built profile, the error texts and the
 * written JSON.
 */
#include "modules/match/MatchReferenceNaming.h"

#include <gtest/gtest.h>

TEST (MatchReferenceNaming, FileAndBaseNames)
{
    const struct
    {
        const char* path;
        const char* fileName;
        const char* baseName;
    } cases[] = {
        { "/music/My Song.wav", "My Song.wav", "My Song" },
        { "C:\\Users\\me\\Music\\Old Song.flac", "Old Song.flac", "Old Song" },
        { "/mixed\\dirs/x\\take.mp3", "take.mp3", "take" },
        { "/music/a.b.c.flac", "a.b.c.flac", "a.b.c" },
        { "/music/.wav", ".wav", ".wav" },
        { "/music/noextension", "noextension", "noextension" },
        { "/music/trailing.", "trailing.", "trailing" },
        { "/music/", "", "" },
        { "plain.aiff", "plain.aiff", "plain" },
    };
    for (const auto& c : cases)
    {
        // Both separator kinds split the path, so Windows paths and mixed paths give the same file
        // name on any system.
        EXPECT_EQ (songFileName (c.path), c.fileName) << c.path;
        EXPECT_EQ (songBaseName (songFileName (c.path)), c.baseName) << c.path;
    }
}

// The name comes from which files the build used, never from searching names in the errors.
TEST (MatchReferenceNaming, ReferenceNameFromTheUsedFiles)
{
    const struct
    {
        const char* label;
        juce::StringArray paths;
        std::vector<bool> used;
        const char* name;
    } cases[] = {
        { "one usable song", { "/m/My Song.wav" }, { true }, "My Song" },
        { "two usable songs", { "/m/a.wav", "/m/b.flac" }, { true, true }, "2 songs" },
        { "a.wav beside a failing drama.wav", { "/m/a.wav", "/m/drama.wav" }, { true, false }, "a" },
        { "three songs, one unusable", { "/m/x.wav", "/m/y.wav", "/m/z.mp3" }, { true, false, true }, "2 songs" },
        { "a name of only an extension", { "/m/.wav" }, { true }, ".wav" },
        { "dots in the name", { "/m/a.b.c.flac" }, { true }, "a.b.c" },
        { "a Windows path", { "D:\\Refs\\Club Mix.aiff" }, { true }, "Club Mix" },
        { "none used", { "/m/a.wav" }, { false }, "1 songs" },
    };
    // With exactly one used song the name is its base name, and with several it is the count of
    // used songs followed by "songs". With none used, the count covers all paths.
    for (const auto& c : cases)
        EXPECT_EQ (matchReferenceName (c.paths, c.used), c.name) << c.label;
}

TEST (MatchReferenceNaming, JobResult)
{
    const juce::StringArray paths{ "/m/My Song.wav", "C:\\m\\drama.wav" };
    const juce::StringArray errors{ "drama.wav: too short or too quiet." };

    MatchProfile built;
    built.name = "REF";
    built.curveDb.assign (480, -1.0f);
    built.topHz = 16000.0f;
    // drama.wav failed, so the profile takes the only used song's name in place of "REF" and keeps
    // the built curves.
    const auto result = makeMatchReferenceResult (paths, true, built, errors, { true, false });
    EXPECT_EQ (result.profile.name, "My Song");
    EXPECT_EQ (result.profile.curveDb, built.curveDb);
    EXPECT_EQ (result.message, "drama.wav: too short or too quiet.");
    // The JSON lists the file names of every chosen path, used or not, with the Windows path split
    // at its backslash.
    EXPECT_EQ (result.json, writeMatchProfileJson (result.profile, { "My Song.wav", "drama.wav" }))
        << "the document lists every chosen song";
    EXPECT_EQ (readMatchProfile (result.json).name, "My Song");

    const struct
    {
        const char* label;
        juce::StringArray errors;
        const char* message;
    } failures[] = {
        { "every file unusable",
          { "a.wav: too short or too quiet.", "b.mp3: analysis failed." },
          "a.wav: too short or too quiet.\nb.mp3: analysis failed." },
        { "no error text (cancelled)", {}, "No usable files." },
    };
    for (const auto& f : failures)
    {
        // When the build fails the result holds a default profile and no JSON, whatever curves
        // `built` carried. The message joins the errors with newlines, or reads "No usable files."
        // when there are none.
        const auto failed = makeMatchReferenceResult (paths, false, built, f.errors, { false, false });
        EXPECT_EQ (failed.message, f.message) << f.label;
        EXPECT_FALSE (failed.profile.isValid()) << f.label;
        EXPECT_TRUE (failed.profile.curveDb.empty()) << f.label;
        EXPECT_TRUE (failed.json.isEmpty()) << f.label;
    }
}
