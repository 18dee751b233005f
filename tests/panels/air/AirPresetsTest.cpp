/*
 * Tests AIR preset handling. It covers the key table that maps JSON keys to parameters, and
 * applying JSON that is partial, malformed or out of range. It also covers saving and reloading
 * through the panel's SAVE, < and > buttons, the exact bytes written, the order of built-in and
 * own presets in the list, and deletion behind a question dialog. The fixture adds the preset
 * folder, a helper that writes preset files directly, and a save that scripts the name dialog.
 * Files written behind the panel's back are only listed after makePanel builds a new panel.
 */
#include "panels/air/AirPanelFixture.h"

#include "platform/Platform.h"
#include "shared/JsonFiles.h"
#include "support/TemporaryFolder.h"

#include <filesystem>
#include <set>

namespace
{
// Reads the raw file data into a String, so the checks can see line endings and any leading bytes
// exactly as written.
juce::String bytesOf (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return block.toString();
}
} // namespace

class AirPresetsTest : public AirPanelTest
{
protected:
    juce::File folder = AirPresets::getAirPresetFolder();

    juce::File writePreset (const juce::String& name, const juce::String& text)
    {
        const auto file = AirPresets::presetFile (folder, name);
        file.replaceWithText (text, false, false, nullptr);
        return file;
    }

    // Parses the text and applies it straight to the parameter tree, without the panel.
    void apply (const juce::String& json) { AirPresets::applyAirPreset (processor->apvts, JsonFiles::parse (json)); }

    void save (const juce::String& typedName)
    {
        // The name dialog's reply is scripted before the click: 1 accepts with typedName, 0 (used
        // further down) cancels. The reply only arrives when answerPending is called.
        dialogs.scriptName (1, typedName);
        testing_support::click (access().save());
        dialogs.answerPending();
    }
};

TEST_F (AirPresetsTest, TheKeyTableNamesEveryParameterOnce)
{
    std::set<juce::String> keys, ids;
    for (const auto& entry : AirPresets::airPresetKeyTable())
    {
        EXPECT_NE (processor->apvts.getParameter (entry.parameterID), nullptr) << entry.parameterID;
        keys.insert (entry.key);
        ids.insert (entry.parameterID);
    }
    // Each set holds 57 entries, and the loop above has checked that every ID exists in the
    // parameter tree.
    EXPECT_EQ (keys.size(), 57u);
    EXPECT_EQ (ids.size(), 57u);
    for (const auto& builtIn : AirPresets::builtInAirPresets())
        EXPECT_TRUE (JsonFiles::parse (builtIn.json).isObject()) << builtIn.name;
}

TEST_F (AirPresetsTest, ApplyingChangesOnlyThePresentKeys)
{
    struct Case
    {
        const char* json;
        std::vector<std::pair<const char*, float>> changed; // everything else stays
    };
    // Each case lists only the parameters expected to change. cutFreq without deringerMakeup also
    // sets airDrMakeup to 0. fillMethod "fft" leaves airFill at 0, while "FFT" or no method takes
    // the 50. "Strong" and "FAST" both end at 0, replacing the 1 set beforehand. A non-object
    // root, or keys that differ only in case, change nothing.
    const Case cases[] = {
        { R"({"deringerAmount": 80})", { { "airDrAmount", 80.0f } } },
        { R"({"cutFreq": 9000, "deringerMakeup": 50})", { { "airCutFreq", 9000.0f }, { "airDrMakeup", 50.0f } } },
        { R"({"cutFreq": 9000})", { { "airCutFreq", 9000.0f }, { "airDrMakeup", 0.0f } } },
        { R"({"fill": 50, "fillMethod": "fft"})", { { "airFill", 0.0f } } },
        { R"({"fill": 50, "fillMethod": "FFT"})", { { "airFill", 50.0f } } },
        { R"({"fill": 50})", { { "airFill", 50.0f } } },
        { R"({"highRepairPreset": "ultrasonic", "humanizeMode": "fast"})",
          { { "airHrPreset", 2.0f }, { "airHumanizeMode", 1.0f } } },
        { R"({"highRepairPreset": "Strong", "humanizeMode": "FAST"})",
          { { "airHrPreset", 0.0f }, { "airHumanizeMode", 0.0f } } },
        { R"({"highRepair": 2, "deringerHd": "true", "cascadedNotch": [1]})",
          { { "airHr", 1.0f }, { "airDrHd", 0.0f }, { "airCascade", 0.0f } } },
        // Out of range is held to the range; no number at all is skipped.
        { R"({"deringerAmount": 1e9, "fill": null, "cutQ": [3], "exciter": {"a": 1}, "safeGap": 1e999})",
          { { "airDrAmount", 150.0f } } },
        { R"([{"deringerAmount": 80}])", {} },
        { R"({"unknownKey": 3, "DeringerAmount": 80})", {} },
    };
    for (const auto& c : cases)
    {
        // Every case starts from defaults, and then four parameters are moved off them, so a key
        // that writes a default or zero shows up as a change.
        for (const auto& entry : AirPresets::airPresetKeyTable())
        {
            auto* parameter = processor->apvts.getParameter (entry.parameterID);
            parameter->setValueNotifyingHost (parameter->getDefaultValue());
        }
        setPlain ("airHrPreset", 1.0f);
        setPlain ("airHumanizeMode", 1.0f);
        setPlain ("airDrMakeup", 120.0f);
        setPlain ("airDrHd", 0.0f);
        auto expected = presetParameterValues();
        const auto& table = AirPresets::airPresetKeyTable();
        // The expected vector is the current values with each listed change patched in at the
        // table index whose ID matches.
        for (const auto& [id, value] : c.changed)
            for (size_t i = 0; i < table.size(); ++i)
                if (juce::String (table[i].parameterID) == id)
                    expected[i] = value;

        apply (c.json);
        const auto actual = presetParameterValues();
        // Every table parameter is compared, so any change not listed in the case fails.
        for (size_t i = 0; i < table.size(); ++i)
            EXPECT_FLOAT_EQ (actual[i], expected[i]) << c.json << ": " << table[i].parameterID;
    }
}

TEST_F (AirPresetsTest, AllValuesRoundTripThroughASavedFile)
{
    // Every parameter away from its default, on its own step grid.
    for (const auto& entry : AirPresets::airPresetKeyTable())
    {
        auto* parameter = processor->apvts.getParameter (entry.parameterID);
        // Picks a normalised value well away from the default: 0.83 when the default is below one
        // half, otherwise 0.21.
        parameter->setValueNotifyingHost (parameter->getDefaultValue() < 0.5f ? 0.83f : 0.21f);
    }
    const auto saved = presetParameterValues();
    save ("Round trip");
    ASSERT_TRUE (AirPresets::presetFile (folder, "Round trip").existsAsFile());
    EXPECT_EQ (access().presetLabel().getText(), "Round trip");

    for (const auto& entry : AirPresets::airPresetKeyTable())
    {
        auto* parameter = processor->apvts.getParameter (entry.parameterID);
        parameter->setValueNotifyingHost (parameter->getDefaultValue());
    }
    testing_support::click (access().previous()); // the last built-in
    testing_support::click (access().next());     // back to the own preset
    const auto loaded = presetParameterValues();
    for (size_t i = 0; i < saved.size(); ++i)
        EXPECT_NEAR (loaded[i], saved[i], 1.0e-4f * std::max (1.0f, std::abs (saved[i])))
            << AirPresets::airPresetKeyTable()[i].key;
}

TEST_F (AirPresetsTest, TheFileIsUtf8WithCrLfInTableOrder)
{
    setPlain ("airBoost", 1.35f);
    setPlain ("airDrOn", 0.0f);
    save ("Bytes");
    const auto bytes = bytesOf (AirPresets::presetFile (folder, "Bytes"));

    // The file opens with "{", a CRLF and the first table key, cutFreq, written with one decimal
    // (10000.0).
    EXPECT_TRUE (bytes.startsWith ("{\r\n  \"cutFreq\": 10000.0,\r\n"));
    EXPECT_FALSE (bytes.startsWith ("\xef\xbb\xbf"));
    // After removing every CRLF pair, no lone LF or CR remains, so every line ends in CRLF.
    EXPECT_EQ (bytes.replace ("\r\n", "").indexOfChar ('\n'), -1);
    EXPECT_EQ (bytes.replace ("\r\n", "").indexOfChar ('\r'), -1);
    EXPECT_TRUE (bytes.contains ("\"adaptiveBoost\": 1.35,"));
    // The airDrOn value 0 is written as false, and the choice parameters are written as their
    // names.
    EXPECT_TRUE (bytes.contains ("\"deringer\": false,"));
    EXPECT_TRUE (bytes.contains ("\"highRepairPreset\": \"safe\","));
    EXPECT_TRUE (bytes.contains ("\"humanizeMode\": \"slow\","));
    int position = 0;
    for (const auto& entry : AirPresets::airPresetKeyTable())
    {
        const int at = bytes.indexOf ("\"" + juce::String (entry.key) + "\":");
        // Each key must come strictly after the previous one. A missing key gives -1, which also
        // fails, so all keys are present and in table order.
        EXPECT_GT (at, position) << entry.key;
        position = at;
    }

    // Rounding gives 8.123456 → 8.1235 and -0.00005 → -0.0001, and toText writes the rounded value
    // with its four decimals.
    EXPECT_DOUBLE_EQ (AirPresets::roundToFourDecimals (8.123456), 8.1235);
    EXPECT_DOUBLE_EQ (AirPresets::roundToFourDecimals (-0.00005), -0.0001);
    EXPECT_EQ (JsonFiles::toText (JsonFiles::makeObject ({ { "cutQ", AirPresets::roundToFourDecimals (8.123456) } })),
               "{\r\n  \"cutQ\": 8.1235\r\n}");
}

TEST_F (AirPresetsTest, TheListStepsAndWraps)
{
    writePreset ("b10", R"({"deringerAmount": 10})");
    writePreset ("b9", R"({"deringerAmount": 9})");
    folder.getChildFile ("sub").createDirectory();
    AirPresets::presetFile (folder.getChildFile ("sub"), "nested").replaceWithText ("{}");
    folder.getChildFile ("notes.txt").replaceWithText ("{}");
    folder.getChildFile ("x.JSON").replaceWithText ("{}"); // not "x" plus ".json": it would never load
    makePanel();
    // Own presets follow the four built-ins in number-aware order, b9 before b10. The subfolder,
    // the .txt file and the upper-case .JSON file are not listed.
    EXPECT_EQ (access().presetNames().joinIntoString ("|"),
               "* Cymbal ringing (B)|* Anti-metal (B + noise)|* Top breathing (B + anti-metal + expand)|"
               "* Full Suno repair (frames + top breathing)|b9|b10");

    // "<" with nothing selected: the last own preset.
    setPlain ("airDrAmount", 77.0f);
    // Rebuilding with airDrAmount at 77 matches no built-in, so nothing is selected.
    makePanel();
    ASSERT_EQ (access().selected(), -1);
    testing_support::click (access().previous());
    EXPECT_EQ (access().presetLabel().getText(), "b10");
    EXPECT_FLOAT_EQ (plain ("airDrAmount"), 10.0f);
    // > from the last own preset wraps to the first built-in, which sets airDrAmount to 45.
    testing_support::click (access().next());
    EXPECT_EQ (access().presetLabel().getText(), "* Cymbal ringing (B)");
    EXPECT_FLOAT_EQ (plain ("airDrAmount"), 45.0f);
    // Four more steps pass the three remaining built-ins and land on b9.
    for (int i = 0; i < 4; ++i)
        testing_support::click (access().next());
    EXPECT_EQ (access().presetLabel().getText(), "b9");
    EXPECT_FLOAT_EQ (plain ("airDrAmount"), 9.0f);

    // A file deleted outside the program: its name shows and nothing changes.
    AirPresets::presetFile (folder, "b10").deleteFile();
    // > reaches b10, whose file is gone. The label shows its name, but airDrAmount keeps b9's 9.
    testing_support::click (access().next());
    EXPECT_EQ (access().presetLabel().getText(), "b10");
    EXPECT_FLOAT_EQ (plain ("airDrAmount"), 9.0f);
}

TEST_F (AirPresetsTest, HostileFilesChangeNothingAndNeverHang)
{
    setPlain ("airDrAmount", 77.0f); // no built-in matches, so nothing is selected
    juce::String deep;
    // 100000 nested brackets, so deep nesting must be rejected without exhausting the stack.
    for (int i = 0; i < 100000; ++i)
        deep << "[";
    const std::pair<const char*, juce::String> files[] = {
        { "a-not-json", "this is not JSON" },
        { "b-array", "[1, 2, 3]" },
        { "c-deep", "{\"deringerAmount\": " + deep },
        { "d-latin1", juce::String::fromUTF8 ("{\"deringerAmount\": 80, \"x\": \"\xe9\"}") },
        { "e-empty", "" },
    };
    for (const auto& [name, text] : files)
        writePreset (name, text);
    // Not UTF-8: a raw byte that no UTF-8 text holds.
    const char notUtf8[] = "{\"fill\": \xff\xfe 5}";
    AirPresets::presetFile (folder, "f-bytes").replaceWithData (notUtf8, sizeof (notUtf8) - 1);
    // Far over the size cap, yet quick: a sparse file.
    const auto huge = AirPresets::presetFile (folder, "g-huge");
    huge.replaceWithText ("{\"deringerAmount\": 80, \"pad\": \"");
    std::filesystem::resize_file (huge.getFullPathName().toStdString(), 100u * 1024u * 1024u);

    makePanel();
    // The a- to g- prefixes fix the list order, so seven < clicks visit every file once, from
    // g-huge down to a-not-json.
    for (int step = 0; step < 7; ++step)
    {
        const auto before = presetParameterValues();
        testing_support::click (access().previous()); // from nothing selected: the last own preset
        const auto name = access().presetLabel().getText();
        const auto now = presetParameterValues();
        if (name == "d-latin1")
            continue; // readable, so it applies
        for (size_t i = 0; i < now.size(); ++i)
            EXPECT_FLOAT_EQ (now[i], before[i]) << name << ": " << AirPresets::airPresetKeyTable()[i].key;
    }
    EXPECT_FLOAT_EQ (plain ("airDrAmount"), 80.0f); // the one readable file applied
}

TEST_F (AirPresetsTest, SaveLegalisesTheNameAndReplacesWhole)
{
    // Colons are removed, surrounding spaces are trimmed, and inner runs of spaces are reduced to
    // one: "  Top: Bright  " becomes "Top Bright".
    const std::pair<const char*, const char*> names[] = { { "  Top: Bright  ", "Top Bright" }, { "abc :", "abc" } };
    for (const auto& [typed, stored] : names)
    {
        save (typed);
        EXPECT_TRUE (AirPresets::presetFile (folder, stored).existsAsFile()) << typed;
        EXPECT_EQ (access().presetLabel().getText(), stored);
    }
    EXPECT_EQ (dialogs.namesAsked.back().request.title, "Save AIR preset");
    EXPECT_EQ (dialogs.namesAsked.back().request.message, "Name of the preset:");
    EXPECT_EQ (dialogs.namesAsked.back().request.initialName, "Top Bright"); // an own preset selected

    // Blank and cancelled saves write nothing.
    const auto count = AirPresets::ownPresetNames (folder).size();
    // A name made only of spaces and colons is empty once made legal, so nothing is saved; the
    // next save is cancelled with answer 0.
    save ("  :  ");
    dialogs.scriptName (0, "cancelled");
    testing_support::click (access().save());
    dialogs.answerPending();
    EXPECT_EQ (AirPresets::ownPresetNames (folder).size(), count);

    // A write that fails leaves the old file as it was, no temporary and no message.
    const auto file = AirPresets::presetFile (folder, "abc");
    const auto oldBytes = bytesOf (file);
    setPlain ("airDrAmount", 99.0f);
    // A writer that always reports failure makes the save fail at the point of writing.
    panel->setPresetWriter ([] (const juce::File&, const juce::String&) { return false; });
    save ("abc");
    EXPECT_EQ (bytesOf (file), oldBytes);
    // The count of visible files and the count including hidden files both equal the earlier
    // count, so no temporary file was left behind.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles),
               (int) count);
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), (int) count); // no hidden ones
    EXPECT_TRUE (dialogs.notices.empty());
}

TEST_F (AirPresetsTest, DeleteAsksAndOnlyOkDeletes)
{
    testing_support::click (access().del()); // a built-in is selected
    EXPECT_TRUE (dialogs.questionsAsked.empty());

    writePreset ("mine", "{}");
    setPlain ("airDrAmount", 77.0f); // no built-in matches: nothing selected
    makePanel();
    testing_support::click (access().previous());
    ASSERT_EQ (access().presetLabel().getText(), "mine");

    // The first answer is No, and the file is kept.
    dialogs.scriptQuestion (false);
    testing_support::click (access().del());
    dialogs.answerPending();
    ASSERT_EQ (dialogs.questionsAsked.size(), 1u);
    EXPECT_EQ (dialogs.questionsAsked[0].question.title, "Delete preset");
    EXPECT_EQ (dialogs.questionsAsked[0].question.message, "Delete \"mine\"?");
    EXPECT_TRUE (AirPresets::presetFile (folder, "mine").existsAsFile());

    // Yes deletes the file. The label returns to the placeholder, and only the four built-ins
    // remain in the list.
    dialogs.scriptQuestion (true);
    testing_support::click (access().del());
    dialogs.answerPending();
    EXPECT_FALSE (AirPresets::presetFile (folder, "mine").existsAsFile());
    EXPECT_EQ (access().presetLabel().getText(), "- preset -");
    EXPECT_EQ (access().presetNames().size(), 4);

    // A reply that comes after the panel went does nothing.
    writePreset ("late", "{}");
    makePanel();
    testing_support::click (access().previous());
    testing_support::click (access().del());
    panel.reset();
    dialogs.scriptQuestion (true);
    dialogs.answerPending();
    EXPECT_TRUE (AirPresets::presetFile (folder, "late").existsAsFile());
}

TEST_F (AirPresetsTest, AnUnusableHomeShowsBuiltInsOnlyAndWritesNothing)
{
    testing_support::TemporaryFolder workingFolder ("orvel-air-cwd");
    const auto previousDirectory = juce::File::getCurrentWorkingDirectory();
    // The working directory is moved to an empty temporary folder, so any file written relative to
    // it would show up in the count below.
    workingFolder.folder.setAsCurrentWorkingDirectory();

    for (const char* home : { "", "relative-home" })
    {
        // An empty HOME and a relative HOME both make the user data folder empty. The panel then
        // lists only the built-ins, and both save and delete must write nothing.
        environment.set ("HOME", home);
        EXPECT_TRUE (platform::userDataFolder().getFullPathName().isEmpty()) << home;
        makePanel();
        EXPECT_EQ (access().presetNames().size(), 4) << home;
        save ("Nowhere");
        dialogs.scriptQuestion (true);
        testing_support::click (access().del());
        dialogs.answerPending();
    }
    // The old working directory is restored before counting, so the count sees the folder as the
    // loop left it.
    previousDirectory.setAsCurrentWorkingDirectory();
    EXPECT_EQ (workingFolder.folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
    // Nothing was written under the root either, which is where a path built from an empty HOME
    // would point.
    EXPECT_FALSE (juce::File ("/.config/OrvelBrask/AirPresets").exists());
}
