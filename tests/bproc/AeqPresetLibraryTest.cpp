/*
 * Tests the Analog EQ preset library: how factory presets and user JSON files are listed, how a
 * new empty preset is created, and how a knob step is captured, deleted and written.
 * UserPresetFixture creates one user preset, loads the list and builds a parameter tree whose
 * preset choice matches that list, so capture and remove act on the selected preset. A capture
 * must write the step into the file and into memory, then flatten the parameters it took. Any
 * failure must return a message and leave the file, memory and parameters unchanged.
 */
#include "PresetTestSupport.h"

#include "bproc/AeqPresetLibrary.h"
#include "shared/JsonFiles.h"

#include <gtest/gtest.h>

#include <memory>

using preset_tests::bytesOf;
using preset_tests::ParameterTreeHost;
using preset_tests::TemporaryFolder;

namespace
{
// Expected when no parameter is past its capture threshold.
const char* const nothingToCapture =
    "Nothing to capture - BPROC is flat.\n\nTo copy a sound made with Analog EQ knobs or "
    "VIBE, press TO BPROC first - it moves the current sound into BPROC.";
// Shared by every failing create, capture and delete case below.
const char* const writeFailed = "Could not write the preset file to disk.";

// Returns property names in the object's own order, so tests can check the key order of written
// JSON. Anything that is not an object gives an empty list.
juce::StringArray keysOf (const juce::var& object)
{
    juce::StringArray keys;
    if (auto* o = object.getDynamicObject())
        for (int i = 0; i < o->getProperties().size(); ++i)
            keys.add (o->getProperties().getName (i).toString());
    return keys;
}

juce::var readJson (const juce::File& f) { return JsonFiles::parse (f.loadFileAsString()); }

// The user folder with one empty preset "Mine", the preset list loaded from it and a parameter
// tree whose "Analog EQ Preset" choice lists the same presets, with "Mine" selected.
struct UserPresetFixture
{
    // Creating the file before loading lets "Mine" follow the nine factory presets at index 9.
    // Building the choice from the same names keeps parameter indices equal to vector indices.
    UserPresetFixture()
    {
        juce::String message;
        createAeqPreset (message, "Mine", user.folder);
        presets = loadAeqPresets (user.folder);
        juce::StringArray names;
        for (const auto& p : presets)
            names.add (p.name);
        host = std::make_unique<ParameterTreeHost> (createParameterLayout ({}, names, {}));
        select ("Mine");
    }

    // Sets the parameter to the index of the matching name. An unknown name leaves the selection
    // unchanged.
    void select (const juce::String& name)
    {
        for (size_t i = 0; i < presets.size(); ++i)
            if (presets[i].name == name)
                host->set ("aeqPresetIndex", (float) i);
    }

    // The out-message is dropped; tests compare the returned string, which is empty on success.
    juce::String capture (int knob, bool plus6)
    {
        juce::String message;
        return captureBprocToAeqKnob (host->apvts, presets, lock, message, knob, plus6);
    }

    juce::String remove (int knob, bool plus6)
    {
        juce::String message;
        return deleteAeqKnobStep (host->apvts, presets, lock, message, knob, plus6);
    }

    // The last entry is "Mine", since the user folder holds no other preset.
    AeqPreset& mine() { return presets.back(); }
    juce::File mineFile() const { return user.file ("Mine.json"); }

    TemporaryFolder user;
    std::vector<AeqPreset> presets;
    std::unique_ptr<ParameterTreeHost> host;
    juce::CriticalSection lock;
};
} // namespace

// The nine factory presets come first and are read-only. User files follow, sorted without regard
// to case, which also matches the ".JSON" extension; a file that is not JSON is still listed. Band
// key "125" fills knob 2, while "master" fills no knob, so vibe's knob 0 stays empty. With no
// folder, only the factory presets load.
TEST (AeqPresetLibrary, FactoryPresetsFirstThenUserFilesIgnoringCase)
{
    TemporaryFolder user;
    user.write ("b.json", "{}");
    user.write ("A.json", R"({"bands": {"125": {"steps": {"+6": {"sat": [{"freq": 123, "level": 0.2}]}}}}})");
    user.write ("c.JSON", "not json");
    user.write ("vibe.json", R"({"bands": {"master": {"steps": {"+6": {}}}}})");

    const auto presets = loadAeqPresets (user.folder);
    const char* const expected[] = { "Default",
                                     "Fennic Master Macro",
                                     "Fennic Trance EDM",
                                     "Fennic Club Techno",
                                     "Fennic Pop Gloss",
                                     "Fennic Rock Power",
                                     "Fennic HipHop Knock",
                                     "Fennic Fix Problems",
                                     "Fennic Fix Lifeless Mix",
                                     "A",
                                     "b",
                                     "c",
                                     "vibe" };
    ASSERT_EQ (presets.size(), std::size (expected));
    for (size_t i = 0; i < presets.size(); ++i)
    {
        EXPECT_EQ (presets[i].name, juce::String (expected[i]));
        EXPECT_EQ (presets[i].isReadOnly(), i < 9) << expected[i];
    }
    EXPECT_EQ (presets[0].fileName, "00_Default.json");
    EXPECT_EQ (presets[9].filePath, user.file ("A.json").getFullPathName());
    EXPECT_EQ (presets[9].knobs[2].plus6.sat.size(), 1u);
    EXPECT_TRUE (presets[11].knobs[0].plus6.isEmpty());

    EXPECT_EQ (loadAeqPresets (juce::File()).size(), 9u);
}

TEST (AeqPresetLibrary, NewPresetIsAnEmptyDocumentUnderAFreshName)
{
    TemporaryFolder user;
    user.file ("Dir.json").createDirectory();
    const struct
    {
        const char* typed;
        const char* message;
    } cases[] = {
        { "  Bass  ", "" },
        { "Bass", "A user preset called \"Bass\" already exists." },
        { "???", "Name can't be empty." },
        { "Dir", writeFailed }, // a folder of the name is no preset, but blocks the write
    };
    for (const auto& c : cases)
    {
        juce::String message;
        EXPECT_EQ (createAeqPreset (message, c.typed, user.folder), juce::String (c.message)) << c.typed;
        EXPECT_EQ (message, juce::String (c.message));
    }
    EXPECT_EQ (bytesOf (user.file ("Bass.json")), "{\r\n  \"bands\": {\r\n  }\r\n}");

    juce::String message;
    EXPECT_EQ (createAeqPreset (message, "Bass", juce::File()), writeFailed);
}

// Selecting a built-in preset makes capture and delete fail with the selection message before any
// parameter is flattened. An empty list has no selection. Valid knobs run 0 to 11, so -1 and 12
// are refused.
TEST (AeqPresetLibrary, OnlyASelectedUserPresetCanBeEdited)
{
    UserPresetFixture fx;
    juce::String message;
    EXPECT_EQ (selectedUserAeqPreset (fx.host->apvts, fx.presets, message), 9);

    fx.select ("Default");
    fx.host->set ("directEq3", 4.0f);
    const juce::String builtIn = "\"Default\" is a built-in preset (read-only). Select one of your own presets, or "
                                 "create one with NEW.";
    EXPECT_EQ (selectedUserAeqPreset (fx.host->apvts, fx.presets, message), -1);
    EXPECT_EQ (message, builtIn);
    EXPECT_EQ (fx.capture (0, true), builtIn);
    EXPECT_EQ (fx.remove (0, true), builtIn);
    EXPECT_FLOAT_EQ (fx.host->raw ("directEq3"), 4.0f); // nothing flattened

    const std::vector<AeqPreset> none;
    EXPECT_EQ (selectedUserAeqPreset (fx.host->apvts, none, message), -1);
    EXPECT_EQ (message, "No Analog EQ preset selected.");

    fx.select ("Mine");
    for (int knob : { -1, 12 })
    {
        EXPECT_EQ (fx.capture (knob, true), "Invalid knob.");
        EXPECT_EQ (fx.remove (knob, false), "Invalid knob.");
    }
}

// Knob 4 writes under band key "500". Band 7 appears as the integer freq 255, and its Q is stored
// as 1.5 - 1.2 = 0.3, the difference from the value the parameter is flattened back to. A new band
// key is appended after the existing one, so "500" stays first.
TEST (AeqPresetLibrary, CaptureWritesTheStepKeepsMemoryInStepAndFlattens)
{
    UserPresetFixture fx;
    EXPECT_EQ (fx.capture (4, true), nothingToCapture);

    fx.host->set ("directQ7", 1.5f);
    fx.host->set ("directScTgt7", 500.0f);
    ASSERT_EQ (fx.capture (4, true), "");

    const auto file = readJson (fx.mineFile());
    const auto eq = file["bands"]["500"]["steps"]["+6"]["eq"];
    ASSERT_EQ (eq.size(), 1);
    EXPECT_TRUE (eq[0]["freq"].isInt()); // written as 255, not 255.0
    EXPECT_EQ ((int) eq[0]["freq"], 255);
    EXPECT_EQ ((double) eq[0]["gain"], 0.0);
    EXPECT_NEAR ((double) eq[0]["q"], 0.3, 1e-5);

    ASSERT_EQ (fx.mine().knobs[4].plus6.eq.size(), 1u);
    EXPECT_NEAR (fx.mine().knobs[4].plus6.eq[0].q, 0.3f, 1e-5f);

    // Flattened, but the sidechain target is no part of the capture or the flattening.
    EXPECT_NEAR (fx.host->raw ("directQ7"), 1.2f, 1e-5f);
    EXPECT_FLOAT_EQ (fx.host->raw ("directScTgt7"), 500.0f);

    // Compression needs 0.01, width only 0.001.
    fx.host->set ("directComp3", 0.005f);
    // 0.005 is under the 0.01 compression threshold but over the 0.001 width threshold, so only
    // the second capture writes, and only a "wide" list.
    EXPECT_EQ (fx.capture (0, false), nothingToCapture);
    fx.host->set ("directWide3", 0.005f);
    ASSERT_EQ (fx.capture (0, false), "");
    const auto second = readJson (fx.mineFile());
    EXPECT_EQ (keysOf (second["bands"]), juce::StringArray ("500", "40"));
    EXPECT_EQ (keysOf (second["bands"]["40"]["steps"]["-6"]), juce::StringArray ("wide"));
    EXPECT_EQ (fx.mine().knobs[0].minus6.wide.size(), 1u);
}

// Settings are applied in the reverse of the expected file order, so the key order comes from the
// writer, not from the parameters. Knob 6 is band key "2000", and band 2 is written as the integer
// freq 41 followed by CRLF. EXPECT_NE checks only that each value moved, not where it landed.
TEST (AeqPresetLibrary, CapturedStepHoldsEveryKindUnscaledInItsOrder)
{
    UserPresetFixture fx;
    const std::pair<const char*, float> settings[] = {
        { "directFill2", 0.2f },  { "directSat2", 0.1f },   { "directTran2", -0.3f },  { "directRev2", 0.2f },
        { "directHaas2", -0.3f }, { "directHaasL2", 4.0f }, { "directHaasR2", 12.0f }, { "directWide2", 0.5f },
        { "directComp2", 2.0f },  { "directEq2", 1.0f },
    };
    for (const auto& [id, value] : settings)
        fx.host->set (id, value);

    ASSERT_EQ (fx.capture (6, true), "");
    const auto text = fx.mineFile().loadFileAsString();
    const auto step = JsonFiles::parse (text)["bands"]["2000"]["steps"]["+6"];
    EXPECT_EQ (keysOf (step), juce::StringArray ("eq", "comp", "wide", "haas", "rev", "tran", "sat", "fill"));
    EXPECT_NEAR ((double) step["haas"][0]["level"], -0.3, 1e-6); // delays as they are, whatever the sign
    EXPECT_NEAR ((double) step["haas"][0]["delayL"], 4.0, 1e-5);
    EXPECT_NEAR ((double) step["haas"][0]["delayR"], 12.0, 1e-5);
    EXPECT_NEAR ((double) step["comp"][0]["value"], 2.0, 1e-6);
    EXPECT_TRUE (text.contains ("\"freq\": 41,\r\n"));

    // Everything the capture took is flat again.
    for (const auto& [id, value] : settings)
        EXPECT_NE (fx.host->raw (id), value) << id;
}

// Deleting clears the step in memory and in the file but leaves the live parameter at 2.
TEST (AeqPresetLibrary, DeleteRemovesTheStepFromFileAndMemory)
{
    UserPresetFixture fx;
    fx.host->set ("directEq11", 3.0f);
    ASSERT_EQ (fx.capture (5, true), "");
    ASSERT_FALSE (fx.mine().knobs[5].plus6.isEmpty());

    fx.host->set ("directEq11", 2.0f);
    ASSERT_EQ (fx.remove (5, true), "");
    EXPECT_TRUE (fx.mine().knobs[5].plus6.isEmpty());
    EXPECT_FLOAT_EQ (fx.host->raw ("directEq11"), 2.0f); // delete flattens nothing

    const auto file = readJson (fx.mineFile());
    // The band key and an empty "steps" object stay behind in the file.
    EXPECT_TRUE (file["bands"]["1000"]["steps"].isObject());
    EXPECT_TRUE (keysOf (file["bands"]["1000"]["steps"]).isEmpty()); // "steps": {}

    // A step that is not in the file: the file is still written, and the answer is success.
    ASSERT_EQ (fx.remove (9, false), "");
    EXPECT_TRUE (readJson (fx.mineFile())["bands"]["8000"]["steps"].isObject());
}

// A truncated object, an array and a string cannot be read back as an object. Both calls must fail
// before touching the file, memory or parameters.
TEST (AeqPresetLibrary, AFileThatCannotBeReadBackIsLeftAlone)
{
    for (const char* content : { "{\"bands\": {\"40\": ", "[1, 2]", "\"text\"" })
    {
        SCOPED_TRACE (content);
        UserPresetFixture fx;
        fx.mineFile().replaceWithText (content);
        fx.host->set ("directEq0", 3.0f);

        EXPECT_EQ (fx.capture (0, true), writeFailed);
        EXPECT_EQ (fx.remove (0, true), writeFailed);
        EXPECT_EQ (bytesOf (fx.mineFile()), std::string (content));
        EXPECT_TRUE (fx.mine().knobs[0].plus6.isEmpty());
        EXPECT_FLOAT_EQ (fx.host->raw ("directEq0"), 3.0f); // not flattened after a failed write
    }
}

// A missing file and an empty one are handled alike: a capture builds a file with only "bands",
// here knob 11's "14000" key holding band 20 at freq 20000.
TEST (AeqPresetLibrary, AMissingOrEmptyFileIsCreatedWithTheStep)
{
    for (bool deleted : { true, false })
    {
        UserPresetFixture fx;
        if (deleted)
            fx.mineFile().deleteFile();
        else
            fx.mineFile().replaceWithText ({});

        fx.host->set ("directSat20", 0.4f);
        ASSERT_EQ (fx.capture (11, false), "");
        const auto file = readJson (fx.mineFile());
        EXPECT_EQ (keysOf (file), juce::StringArray ("bands"));
        EXPECT_EQ (keysOf (file["bands"]), juce::StringArray ("14000"));
        EXPECT_EQ ((int) file["bands"]["14000"]["steps"]["-6"]["sat"][0]["freq"], 20000);
    }
}

// Unrelated keys at every level survive a write: "note", the knob's "extra" key and the order of
// existing keys. The non-object value 5 under "250" becomes a knob object holding the step. Knob
// 12, a relative path and a "~" path are all refused.
TEST (AeqPresetLibrary, WritingAStepKeepsEveryOtherKey)
{
    TemporaryFolder tmp;
    const auto path =
        tmp.write ("p.json", R"({"note": "mine", "bands": {"40": {"steps": {"+6": {"eq": []}}, "extra": 1},
                                               "250": 5}})")
            .getFullPathName();

    const auto step = JsonFiles::makeObject ({ { "rev", juce::Array<juce::var>{ juce::var (1) } } });
    ASSERT_TRUE (writeAeqKnobStep (path, 0, false, step));
    ASSERT_TRUE (writeAeqKnobStep (path, 0, true, step)); // an existing key keeps its place
    ASSERT_TRUE (writeAeqKnobStep (path, 3, true, step)); // a non-object knob entry is replaced

    const auto file = readJson (juce::File (path));
    EXPECT_EQ (file["note"].toString(), "mine");
    EXPECT_EQ (keysOf (file["bands"]["40"]), juce::StringArray ("steps", "extra"));
    EXPECT_EQ (keysOf (file["bands"]["40"]["steps"]), juce::StringArray ("+6", "-6"));
    EXPECT_TRUE (file["bands"]["40"]["steps"]["+6"].hasProperty ("rev"));
    EXPECT_TRUE (file["bands"]["250"]["steps"]["+6"].isObject());

    EXPECT_FALSE (writeAeqKnobStep (path, 12, true, step));
    EXPECT_FALSE (writeAeqKnobStep ("relative.json", 0, true, step));
    EXPECT_FALSE (writeAeqKnobStep ("~/x.json", 0, true, step));
}
