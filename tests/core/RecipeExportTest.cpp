/*
 * Exercises the recipe export. The export writes the parameters, the selected preset names, the
 * band frequencies, the SURPRISE sweeps and the last block's resolved bands as a JSON file.
 * exportRecipe returns the written path, or an empty string when writing fails, and the tests
 * reread that file. recipeDocument builds a document from a RecipeContents alone. writeRecipeFile
 * names the file from a time and puts it in a recipes subfolder of the given parent. Key order,
 * CRLF line ends and number formatting are checked on the raw text as well as on the parsed tree.
 */
#include "core/RecipeExport.h"

#include "platform/Platform.h"
#include "shared/JsonFiles.h"
#include "support/StreamRender.h"

#include <gtest/gtest.h>

#include <regex>

using namespace testing_support;

namespace
{
// Returns an object's property names in the order its dynamic object holds them, so key order can
// be compared; anything that is not an object gives an empty list.
juce::StringArray keysOf (const juce::var& object)
{
    juce::StringArray keys;
    if (auto* o = object.getDynamicObject())
        for (const auto& property : o->getProperties())
            keys.add (property.name.toString());
    return keys;
}

// Every line feed comes right after a carriage return, and no carriage return stands alone.
bool onlyCrlf (const juce::MemoryBlock& bytes)
{
    const auto* data = static_cast<const char*> (bytes.getData());
    for (size_t i = 0; i < bytes.getSize(); ++i)
    {
        // A \n at index 0 has no byte before it for a \r, so it fails at once; a \r as the last
        // byte fails for the same reason on the other side. For the bytes a, \r, \n both checks
        // pass.
        if (data[i] == '\n' && (i == 0 || data[i - 1] != '\r'))
            return false;
        if (data[i] == '\r' && (i + 1 == bytes.getSize() || data[i + 1] != '\n'))
            return false;
    }
    return true;
}

// Holds one export in three forms: the file on disk, its parsed tree and its raw text, which keeps
// the spacing and number format that parsing loses.
struct Exported
{
    juce::File file;
    juce::var root;
    juce::String text;
};

Exported exportFrom (PlenwickAudioProcessor& p)
{
    Exported e;
    // An empty path marks a failed export, and EXPECT reports it without stopping the test.
    const auto path = p.exportRecipe();
    EXPECT_TRUE (path.isNotEmpty());
    e.file = juce::File (path);
    e.text = e.file.loadFileAsString();
    e.root = JsonFiles::parse (e.text);
    return e;
}

std::unique_ptr<PlenwickAudioProcessor> makeExportingProcessor()
{
    auto p = std::make_unique<PlenwickAudioProcessor>();
    p->prepareToPlay (48000.0, 512);
    return p;
}

void processOneBlock (PlenwickAudioProcessor& p)
{
    auto block = makeNoise (2, 512, 0.1f);
    juce::MidiBuffer midi;
    p.processBlock (block, midi);
}
} // namespace

TEST (RecipeExport, WritesItsKeysInOrderWithCrlfLineEnds)
{
    auto p = makeExportingProcessor();
    setParam (p->apvts, "presetIndex", 1.0f);
    setParam (p->apvts, "vibeAmount", 0.4f);
    // The export needs one processed block first, because resolvedBands reports the bands of the
    // last block, compared below with getUiBandSnapshot.
    processOneBlock (*p);
    const auto e = exportFrom (*p);

    EXPECT_EQ (e.file.getParentDirectory().getFullPathName(),
               platform::documentsFolder().getChildFile ("OrvelBrask Recipes").getFullPathName());
    EXPECT_TRUE (
        std::regex_match (e.file.getFileName().toStdString(), std::regex (R"(recipe_\d{4}-\d\d-\d\d_\d{6}\.json)")))
        << e.file.getFileName();

    juce::MemoryBlock bytes;
    ASSERT_TRUE (e.file.loadFileAsData (bytes));
    EXPECT_TRUE (onlyCrlf (bytes));
    EXPECT_TRUE (e.text.contains ("\r\n  \"parameters\": {\r\n")) << "two spaces per level";

    EXPECT_EQ (keysOf (e.root), juce::StringArray ({ "exportedAt", "parameters", "vibePresetName", "aeqPresetName",
                                                     "bprocBandFrequenciesHz", "surprise", "resolvedBands" }));
    EXPECT_TRUE (std::regex_match (e.root["exportedAt"].toString().toStdString(),
                                   std::regex (R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}(Z|[+-]\d\d:\d\d))")))
        << e.root["exportedAt"].toString();
    EXPECT_EQ (e.root["vibePresetName"].toString(), "Fennic Polish");
    EXPECT_EQ (e.root["aeqPresetName"].toString(), "Default");
    EXPECT_EQ (keysOf (e.root["surprise"]),
               juce::StringArray ({ "surpriseModeOn", "appliesUnderAeqPreset", "sweeps" }));
    EXPECT_EQ (keysOf (e.root["resolvedBands"]),
               juce::StringArray ({ "eqDb", "compTargetDb", "haas", "wideDelta", "rev", "tran", "sat", "fill", "q" }));

    // The resolved bands are those of the last block.
    const auto snapshot = p->getUiBandSnapshot();
    const auto* eq = e.root["resolvedBands"]["eqDb"].getArray();
    ASSERT_NE (eq, nullptr);
    ASSERT_EQ (eq->size(), 21);
    for (int b = 0; b < 21; ++b)
        EXPECT_NEAR ((double) (*eq)[b], snapshot.eqDb[(size_t) b], 1.0e-6) << b;
    // With presetIndex 1 and vibeAmount 0.4, band 2 resolves to 2.4 dB scaled by the amount: 2.4 ×
    // 0.4 = 0.96.
    EXPECT_NEAR ((double) e.root["resolvedBands"]["eqDb"][2], 0.96, 1.0e-6) << "2.4 dB at 0.4";
    EXPECT_NEAR ((double) e.root["bprocBandFrequenciesHz"][20], 20000.0, 0.01);
}

TEST (RecipeExport, ParametersCarryTheirRealValuesInOrder)
{
    auto p = makeExportingProcessor();
    setParam (p->apvts, "directEq3", -4.5f);
    setParam (p->apvts, "bypass", 1.0f);
    setParam (p->apvts, "aeqPresetIndex", 2.0f);
    setParam (p->apvts, "maxCeiling", -0.3f);
    const auto e = exportFrom (*p);

    const auto keys = keysOf (e.root["parameters"]);
    juce::StringArray expected;
    // The expected order is the processor's own parameter order, keeping only the ranged
    // parameters.
    for (auto* parameter : p->getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            expected.add (ranged->getParameterID());
    EXPECT_EQ (keys, expected);

    const auto& params = e.root["parameters"];
    EXPECT_NEAR ((double) params["directEq3"], -4.5, 1.0e-5);
    EXPECT_EQ ((double) params["bypass"], 1.0);
    EXPECT_EQ ((double) params["stackedMode"], 0.0);
    EXPECT_EQ ((double) params["aeqPresetIndex"], 2.0) << "a choice is its index";
    EXPECT_NEAR ((double) params["maxCeiling"], -0.3, 1.0e-5);
    EXPECT_TRUE (e.text.contains ("\"bypass\": 1.0,")) << "whole numbers written with one decimal";
}

TEST (RecipeExport, SweepsListOnlySweepingKnobsWithTheirUnitEffect)
{
    auto p = makeExportingProcessor();
    auto e = exportFrom (*p);
    EXPECT_TRUE (e.text.contains ("\"sweeps\": []"));
    EXPECT_EQ ((bool) e.root["surprise"]["surpriseModeOn"], false);
    EXPECT_EQ (e.root["surprise"]["appliesUnderAeqPreset"].toString(), "Default");

    p->setSurpriseMode (true); // knob 5 (1 kHz) sweeps
    e = exportFrom (*p);
    EXPECT_EQ ((bool) e.root["surprise"]["surpriseModeOn"], true);
    // Under the default Analog EQ preset only knob 5 sweeps, so the list holds exactly one entry.
    const auto* sweeps = e.root["surprise"]["sweeps"].getArray();
    ASSERT_NE (sweeps, nullptr);
    ASSERT_EQ (sweeps->size(), 1);

    const auto& sweep = (*sweeps)[0];
    EXPECT_EQ (keysOf (sweep), juce::StringArray ({ "aeqBand", "halfPeriodSeconds", "amplitude", "phaseSeconds",
                                                    "plusUnit", "minusUnit" }));
    EXPECT_TRUE (sweep["aeqBand"].isInt());
    EXPECT_EQ ((int) sweep["aeqBand"], 5);
    EXPECT_EQ ((double) sweep["halfPeriodSeconds"], 2.0);
    EXPECT_EQ ((double) sweep["amplitude"], 1.0);
    EXPECT_EQ ((double) sweep["phaseSeconds"], 1.0) << "a centred knob is half-way up its rise";

    EXPECT_EQ (keysOf (sweep["plusUnit"]), juce::StringArray ({ "eqDb", "compTargetDb", "haas", "wideDelta", "rev" }));
    for (int b = 0; b < 21; ++b)
    {
        // The unit effects move band 11 alone and mirror each other at ±5.9904 dB; every other
        // band and the width stay at zero.
        EXPECT_NEAR ((double) sweep["plusUnit"]["eqDb"][b], b == 11 ? 5.9904 : 0.0, 1.0e-3) << b;
        EXPECT_NEAR ((double) sweep["minusUnit"]["eqDb"][b], b == 11 ? -5.9904 : 0.0, 1.0e-3) << b;
        EXPECT_EQ ((double) sweep["plusUnit"]["wideDelta"][b], 0.0) << b;
    }
}

// The document alone: a VIBE index past the library leaves out its name, and without a selected
// Analog EQ preset the sweeps carry no unit effects.
TEST (RecipeExport, KeysThatDependOnTheSelectedPresets)
{
    // The parameters are an empty object and the one sweep sets only its knob, so every other
    // field keeps its default.
    RecipeContents c;
    c.parameters = JsonFiles::makeObject ({});
    RecipeSweep sweep;
    sweep.knob = 3;
    c.sweeps.push_back (sweep);

    const auto document = recipeDocument (c);
    // vibePresetName is missing from the keys, while aeqPresetName stays as an empty string: a
    // missing VIBE name drops its key, but a missing Analog EQ name does not.
    EXPECT_EQ (keysOf (document), juce::StringArray ({ "exportedAt", "parameters", "aeqPresetName",
                                                       "bprocBandFrequenciesHz", "surprise", "resolvedBands" }));
    EXPECT_EQ (document["aeqPresetName"].toString(), "");
    EXPECT_EQ (keysOf (document["surprise"]["sweeps"][0]),
               juce::StringArray ({ "aeqBand", "halfPeriodSeconds", "amplitude", "phaseSeconds" }));
}

TEST (RecipeExport, SameSecondReplacesAndFailuresGiveAnEmptyPath)
{
    const auto folder = juce::File::createTempFile ("recipes");
    ASSERT_TRUE (folder.createDirectory());
    // juce::Time counts months from zero, so month 2 here is the third month, which is why the
    // expected file name shows 03.
    const auto time = juce::Time (2024, 2, 3, 4, 5, 6);

    const auto first = writeRecipeFile (JsonFiles::makeObject ({ { "n", 1 } }), folder, time);
    const auto second = writeRecipeFile (JsonFiles::makeObject ({ { "n", 2 } }), folder, time);
    // Two writes in the same second get one name, so the second replaces the first, as the n of 2
    // read back shows.
    EXPECT_EQ (first, second);
    EXPECT_TRUE (first.endsWith ("OrvelBrask Recipes/recipe_2024-03-03_040506.json")) << first;
    EXPECT_EQ (JsonFiles::parse (juce::File (second).loadFileAsString())["n"].toString(), "2");

    // A plain file where the recipe folder belongs: nothing can be written.
    const auto blocked = juce::File::createTempFile ("blocked");
    ASSERT_TRUE (blocked.createDirectory());
    ASSERT_TRUE (blocked.getChildFile ("OrvelBrask Recipes").replaceWithText ("not a folder"));
    // A parent whose recipe folder is a plain file and an empty File both give an empty path
    // instead of a file.
    EXPECT_EQ (writeRecipeFile (JsonFiles::makeObject ({}), blocked, time), "");
    EXPECT_EQ (writeRecipeFile (JsonFiles::makeObject ({}), juce::File(), time), "");

    folder.deleteRecursively();
    blocked.deleteRecursively();
}
