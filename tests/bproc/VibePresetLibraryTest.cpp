/*
 * Tests the preset library end to end. Display names are derived from file names, and analog EQ
 * documents are recognised by their content. The loaded list puts factory presets first and user
 * files after them in byte order. A UI band snapshot is turned into a JSON document with doubled
 * values, and saving picks a free, cleaned-up file name. The helpers give the fixed factory order,
 * a Q array that counts as unchanged, and the "+6" step of the master band where every saved
 * setting lands.
 */
#include "PresetTestSupport.h"

#include "bproc/VibePresetLibrary.h"

#include <gtest/gtest.h>

using preset_tests::bytesOf;
using preset_tests::TemporaryFolder;

namespace
{
// The factory presets in the order loadVibePresets lists them, ahead of any user file; the first
// carries no bands.
const char* const factoryNames[] = { "Grand Spectrum",      "Fennic Polish",         "Fennic Warm Analog",
                                     "Fennic Club Punch",   "Fennic Wide Cinematic", "Fennic Vocal Forward",
                                     "Fennic Vintage Tape", "Fennic Deep Dark",      "Fennic Rock Energy" };

// With every Q at 1.2 a band's saved "q" is 0.0 (see the exact saved file below). A band set to
// 1.3 saves 0.2, twice the difference, even with no gain.
BandQValues neutralQ()
{
    BandQValues q;
    q.fill (1.2f);
    return q;
}

// The "+6" step of a saved or built document.
juce::var plusSixStep (const juce::var& document) { return document["bands"]["master"]["steps"]["+6"]; }
} // namespace

// Traced from the cases: one trailing lower-case ".json" is removed ("a.json.json" gives "a.json",
// and "01_x.JSON" keeps its suffix). A leading digits-only prefix with its underscore is dropped
// ("01_" is, "12a_" is not). Remaining underscores become spaces, so "_x.json" gives " x".
TEST (VibePresetLibrary, DisplayNames)
{
    const struct
    {
        const char* file;
        const char* shown;
    } cases[] = {
        { "01_Grand_Spectrum.json", "Grand Spectrum" },
        { "02_Fennic_Polish.json", "Fennic Polish" },
        { "Mix_A.json", "Mix A" },
        { "_x.json", " x" },
        { "12a_b.json", "12a b" },
        { "a.json.json", "a.json" },
        { "01_x.JSON", "x.JSON" },
        { "Plain", "Plain" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (presetDisplayName (c.file), juce::String (c.shown)) << c.file;
}

// A document counts only when it is a top-level object whose "bands" is an object without a
// "master" key, and an empty one qualifies. An array for "bands", a top-level array, a missing
// "bands" or truncated text all give false.
TEST (VibePresetLibrary, AnalogEqDocumentsAreToldApartByContent)
{
    const struct
    {
        const char* text;
        bool isAeq;
    } cases[] = {
        { R"({"bands": {}})", true },  { R"({"bands": {"40": {}}})", true }, { R"({"bands": {"master": {}}})", false },
        { R"({"bands": []})", false }, { R"([{"bands": {}}])", false },      { R"({"matchProfile": 1})", false },
        { "{\"bands\": ", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (isAeqPresetJson (c.text), c.isAeq) << c.text;
}

// Every ".json" entry is listed, whatever its extension's case or its content: empty, unparsable,
// nested 50000 levels deep, 2 MiB of zero bytes, or an analog EQ document. "notes.txt" and the
// directory "folder.json" are left out. Byte order puts digits before upper case before lower
// case.
TEST (VibePresetLibrary, FactoryPresetsFirstThenUserFilesByteOrdered)
{
    TemporaryFolder user;
    user.write ("a.json", R"({"bands": {"master": {"steps": {"+6": {"eq": [{"freq": 60.0, "gain": 2.0}]}}}}})");
    user.write ("Z.json", "{}");
    user.write ("01_My_Mix.json", "{}");
    user.write ("UPPER.JSON", "{}");
    user.write ("aeq.json", R"({"bands": {"40": {}}})"); // no format test for user files
    user.write ("broken.json", "{\"bands\": {\"master\"");
    user.write ("empty.json", {});
    user.write ("deep.json", juce::String::repeatedString ("{\"a\":", 50000));
    user.write ("notes.txt", "{}");
    user.file ("folder.json").createDirectory();
    // 2 << 20 is 2 MiB, all zero bytes.
    juce::MemoryBlock big (2 << 20, true);
    user.file ("big.json").replaceWithData (big.getData(), big.getSize());

    const auto presets = loadVibePresets (user.folder);

    const char* const userFiles[] = { "01_My_Mix.json", "UPPER.JSON",  "Z.json",    "a.json",    "aeq.json",
                                      "big.json",       "broken.json", "deep.json", "empty.json" };
    ASSERT_EQ (presets.size(), std::size (factoryNames) + std::size (userFiles));
    for (size_t i = 0; i < std::size (factoryNames); ++i)
    {
        EXPECT_EQ (presets[i].name, juce::String (factoryNames[i]));
        // Only "Grand Spectrum", at index 0, has no bands; every other factory preset has some.
        EXPECT_EQ (presets[i].bands.isEmpty(), i == 0) << factoryNames[i]; // Grand Spectrum changes nothing
    }
    EXPECT_EQ (presets[1].fileName, "02_Fennic_Polish.json");

    for (size_t i = 0; i < std::size (userFiles); ++i)
    {
        const auto& preset = presets[std::size (factoryNames) + i];
        EXPECT_EQ (preset.fileName, juce::String (userFiles[i]));
        EXPECT_EQ (preset.name, juce::File::createFileWithoutCheckingPath (userFiles[i]).getFileNameWithoutExtension());
        // Only "a.json" holds a readable master "+6" EQ step, so it is the only user file with
        // bands.
        EXPECT_EQ (preset.bands.isEmpty(), preset.fileName != "a.json") << userFiles[i];
    }
    EXPECT_EQ (presets[std::size (factoryNames)].name, "01_My_Mix"); // no display-name rule for user files

    // With no user folder the list is the factory presets alone.
    EXPECT_EQ (loadVibePresets (juce::File()).size(), std::size (factoryNames));
}

// The document doubles each snapshot value and keeps only bands that differ enough from flat. An
// all-flat snapshot gives a void document, which is what the save path reports as nothing to save.
// Each band index saves at a fixed frequency: band 3 at 60 Hz, 5 at 123, 9 at 527, 11 at 1091.
TEST (VibePresetLibrary, DocumentOfTheSnapshotDoublesValuesAndSkipsFlatBands)
{
    UiBandSnapshot snap{};
    EXPECT_TRUE (vibePresetDocument (snap, neutralQ()).isVoid());

    auto q = neutralQ();
    q[3] = 1.3f;           // Q only
    snap.eqDb[4] = 0.01f;  // doubled 0.02: not above 0.02
    snap.eqDb[5] = 0.011f; // doubled 0.022: saved
    snap.haas[6] = -0.3f;  // mirrored: delays swap
    snap.haasDelayLMs[6] = 10.0f;
    snap.haasDelayRMs[6] = 20.0f;
    snap.rev[7] = -0.2f;  // only a positive send is saved
    snap.tran[7] = -0.2f; // transient keeps its sign
    // Band 8's 0.002 is dropped while band 9's 0.003 is saved, as the single "wide" entry at 527
    // Hz.
    snap.wideDelta[8] = 0.002f;
    snap.wideDelta[9] = 0.003f;
    snap.compGainDb[10] = -6.0f; // the compressor's gain is no setting
    // Doubled to 0.04, so band 11 is saved as the one "comp" entry at 1091 Hz.
    snap.compTargetDb[11] = 0.02f;

    const auto step = plusSixStep (vibePresetDocument (snap, q));
    ASSERT_TRUE (step.isObject());

    const auto& eq = *step["eq"].getArray();
    ASSERT_EQ (eq.size(), 2);
    EXPECT_EQ ((double) eq[0]["freq"], 60.0);
    EXPECT_EQ ((double) eq[0]["gain"], 0.0);
    EXPECT_NEAR ((double) eq[0]["q"], 0.2, 1e-6);
    EXPECT_EQ ((double) eq[1]["freq"], 123.0);
    EXPECT_NEAR ((double) eq[1]["gain"], 0.022, 1e-6);

    const auto& haas = *step["haas"].getArray();
    ASSERT_EQ (haas.size(), 1);
    EXPECT_NEAR ((double) haas[0]["level"], -0.6, 1e-6);
    EXPECT_EQ ((double) haas[0]["delayL"], 20.0);
    EXPECT_EQ ((double) haas[0]["delayR"], 10.0);

    EXPECT_FALSE (step.hasProperty ("rev"));
    ASSERT_EQ (step["tran"].size(), 1);
    EXPECT_NEAR ((double) step["tran"][0]["level"], -0.4, 1e-6);
    ASSERT_EQ (step["wide"].size(), 1);
    EXPECT_EQ ((double) step["wide"][0]["freq"], 527.0);
    ASSERT_EQ (step["comp"].size(), 1);
    EXPECT_EQ ((double) step["comp"][0]["freq"], 1091.0);

    // Arrays in their fixed order, entries' keys in theirs.
    const auto& props = step.getDynamicObject()->getProperties();
    // The property order of the step object is checked, since the saved file's bytes follow it.
    juce::StringArray keys;
    for (int i = 0; i < props.size(); ++i)
        keys.add (props.getName (i).toString());
    EXPECT_EQ (keys, juce::StringArray ("eq", "comp", "haas", "wide", "tran"));
}

// The file is pretty-printed with two-space indents and CRLF line ends, and has no trailing
// newline. Band 0's 1.5 dB is stored as gain 3.0 at 20 Hz. A successful save returns an empty
// string and clears the message.
TEST (VibePresetLibrary, SavedFileIsTheExactDocument)
{
    TemporaryFolder tmp;
    UiBandSnapshot snap{};
    snap.eqDb[0] = 1.5f;
    juce::String message = "stale";

    EXPECT_EQ (saveVibePreset (snap, neutralQ(), message, "One", tmp.folder), "");
    EXPECT_TRUE (message.isEmpty());
    EXPECT_EQ (bytesOf (tmp.file ("One.json")),
               "{\r\n  \"bands\": {\r\n    \"master\": {\r\n      \"steps\": {\r\n        \"+6\": {\r\n"
               "          \"eq\": [\r\n            {\r\n              \"freq\": 20.0,\r\n"
               "              \"gain\": 3.0,\r\n              \"q\": 0.0\r\n            }\r\n          ]\r\n"
               "        }\r\n      }\r\n    }\r\n  }\r\n}");

    // A saved preset reads back as what the last block did, at VIBE's largest amount.
    const auto presets = loadVibePresets (tmp.folder);
    ASSERT_EQ (presets.back().name, "One");
    ASSERT_EQ (presets.back().bands.eq.size(), 1u);
    // Halving the stored 3.0 gives back the snapshot's 1.5 dB.
    EXPECT_FLOAT_EQ (presets.back().bands.eq[0].gain * 0.5f, 1.5f);
}

// Names are trimmed and stripped of "/" and "?". A taken name gets the next free number, so "Mix"
// and "Mix 2" existing leads to "Mix 3". A directory at "Dir.json" is not stepped past like a
// taken name, so that write fails. The return value and the message always match.
TEST (VibePresetLibrary, SaveNamesNeverOverwrite)
{
    TemporaryFolder tmp;
    UiBandSnapshot snap{};
    snap.sat[12] = 0.3f;
    tmp.write ("Mix.json", "keep");
    tmp.write ("Mix 2.json", "keep");
    tmp.file ("Dir.json").createDirectory();

    const struct
    {
        const char* typed;
        const char* message;
        const char* file;
    } cases[] = {
        { "  Mix  ", "", "Mix 3.json" },
        { "a/b", "", "ab.json" },
        { "~", "", "~.json" },                      // a leading "~" is no home folder
        { "???", "Name can't be empty.", nullptr }, // would be a hidden file no list shows
        { "   ", "Name can't be empty.", nullptr },
        { "Dir", "Could not write the preset file to disk.", nullptr },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        juce::String message;
        EXPECT_EQ (saveVibePreset (snap, neutralQ(), message, c.typed, tmp.folder), juce::String (c.message));
        EXPECT_EQ (message, juce::String (c.message));
        if (c.file != nullptr)
        {
            EXPECT_TRUE (tmp.file (c.file).existsAsFile());
        }
    }
    // The numbered save left both existing files byte for byte as they were.
    EXPECT_EQ (bytesOf (tmp.file ("Mix.json")), "keep");
    EXPECT_EQ (bytesOf (tmp.file ("Mix 2.json")), "keep");
    // The empty-name cases never produce a bare ".json".
    EXPECT_FALSE (tmp.file (".json").exists());
}

// A flat snapshot is refused before any folder is created. A default-constructed File fails the
// write. A folder that does not exist yet is created by the save.
TEST (VibePresetLibrary, FlatOrFolderlessSavesWriteNothing)
{
    TemporaryFolder tmp;
    const auto notYet = tmp.file ("VibePresets");
    juce::String message;

    EXPECT_EQ (saveVibePreset ({}, neutralQ(), message, "Mix", notYet),
               "Nothing to save - every band is currently flat.");
    EXPECT_FALSE (notYet.exists());

    UiBandSnapshot snap{};
    snap.fill[2] = 0.5f;
    EXPECT_EQ (saveVibePreset (snap, neutralQ(), message, "Mix", juce::File()),
               "Could not write the preset file to disk.");
    EXPECT_EQ (saveVibePreset (snap, neutralQ(), message, "Mix", notYet), "");
    EXPECT_TRUE (notYet.getChildFile ("Mix.json").existsAsFile());
}
