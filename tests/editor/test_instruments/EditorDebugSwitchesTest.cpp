/*
 * Tests the environment switches the editor reads when it opens. ORVEL_UI_SNAPSHOT gates every
 * ORVEL_UI_SNAPSHOT_* setting and schedules an image 1500 ms later, while the ORVEL_DEBUG_*
 * switches act without it. Values go through the three EditorDebugSwitches readers, whose parsing
 * rules the last test pins down. Each test sets variables in a scoped environment, opens the
 * editor from the fixture and advances the fake clock. It then checks stored parameters, the
 * resonance panel tab, the vibe curve or files on disk.
 */
#include "editor/test_instruments/EditorDebugSwitches.h"
#include "editor/UiSettings.h"
#include "platform/Platform.h"
#include "support/EditorFixture.h"
#include "support/Renders.h"

#include <functional>
#include <gtest/gtest.h>

using testing_support::HostRecorder;

namespace
{
// The folder is shared with the band-processor tests; only whether its parent exists varies
// between tests here.
juce::File snapshotFile() { return juce::File ("~/shots").getChildFile ("editor.png"); }

// Recipes land in a fixed subfolder of the platform documents folder, so counts are compared
// before and after rather than from zero.
juce::File exportedRecipesFolder() { return platform::documentsFolder().getChildFile ("OrvelBrask Recipes"); }

int recipeCount() { return exportedRecipesFolder().getNumberOfChildFiles (juce::File::findFiles, "*.json"); }
} // namespace

using EditorSwitches = EditorFixture;

TEST_F (EditorSwitches, SwitchesSetTheirStateWhenTheEditorOpens)
{
    ASSERT_TRUE (snapshotFile().getParentDirectory().createDirectory());
    const juce::String shot = snapshotFile().getFullPathName();

    struct Case
    {
        const char* name;
        std::vector<std::pair<const char*, juce::String>> variables;
        std::function<void()> arrange;
        std::function<void()> check;
    };
    // startAt, expectPlain and expectTab return closures, so each case carries its own arrange and
    // check, run later against that case's fresh processor.
    const auto startAt = [this] (const char* id, float value) { return [this, id, value] { setPlain (id, value); }; };
    const auto expectPlain = [this] (const char* id, float value)
    { return [this, id, value] { EXPECT_NEAR (plain (id), value, 1.0e-5f) << id; }; };
    const auto expectTab = [this] (int tab) { return [this, tab] { EXPECT_EQ (resonancePanel().getTab(), tab); }; };
    const auto nothing = [] {};

    // Rules the cases pin down: VIBE stays within 0..1, the band shifts stop at −1, and PAGE is
    // kept within 0..13. A non-finite number becomes 0 rather than leaving the old setting, which
    // is why those cases first move the parameter to 0.5. FAKEDYN and FORCE_SURPRISE turn on only
    // for exactly 1. LABGLUE overrides PAGE with tab 2, and of two LAB switches the later,
    // LABMATCH, wins with tab 8.
    const std::vector<Case> cases{
        { "VIBE 0.8",
          { { "ORVEL_UI_SNAPSHOT", shot }, { "ORVEL_UI_SNAPSHOT_VIBE", "0.8" } },
          nothing,
          expectPlain ("vibeAmount", 0.8f) },
        { "VIBE nan reads 0",
          { { "ORVEL_UI_SNAPSHOT", shot }, { "ORVEL_UI_SNAPSHOT_VIBE", "nan" } },
          startAt ("vibeAmount", 0.5f),
          expectPlain ("vibeAmount", 0.0f) },
        { "VIBE 7 is clamped",
          { { "ORVEL_UI_SNAPSHOT", shot }, { "ORVEL_UI_SNAPSHOT_VIBE", "7" } },
          nothing,
          expectPlain ("vibeAmount", 1.0f) },
        { "SHIFTLOW -3 is clamped",
          { { "ORVEL_UI_SNAPSHOT", shot }, { "ORVEL_UI_SNAPSHOT_SHIFTLOW", "-3" } },
          nothing,
          expectPlain ("bandShiftLow", -1.0f) },
        { "SHIFTHIGH inf reads 0",
          { { "ORVEL_UI_SNAPSHOT", shot }, { "ORVEL_UI_SNAPSHOT_SHIFTHIGH", "inf" } },
          startAt ("bandShiftHigh", 0.5f),
          expectPlain ("bandShiftHigh", 0.0f) },
        { "SHIFTHIGH -inf reads 0",
          { { "ORVEL_UI_SNAPSHOT", shot }, { "ORVEL_UI_SNAPSHOT_SHIFTHIGH", "-inf" } },
          startAt ("bandShiftHigh", 0.5f),
          expectPlain ("bandShiftHigh", 0.0f) },
        { "PRESET 3",
          { { "ORVEL_UI_SNAPSHOT", shot }, { "ORVEL_UI_SNAPSHOT_PRESET", "3" } },
          nothing,
          expectPlain ("presetIndex", 3.0f) },
        { "unset variables leave their settings",
          { { "ORVEL_UI_SNAPSHOT", shot } },
          startAt ("vibeAmount", 0.4f),
          [this]
          {
              // vibeAmount still at the arranged 0.4 shows that an unset VIBE writes nothing.
              EXPECT_NEAR (plain ("vibeAmount"), 0.4f, 1.0e-5f);
              EXPECT_FALSE (vibeCurve().forcedDynamics);
              EXPECT_EQ (resonancePanel().getTab(), ResonancePanel::MATCH) << "the page it opens on";
          } },
        { "nothing without ORVEL_UI_SNAPSHOT",
          { { "ORVEL_UI_SNAPSHOT_VIBE", "0.8" },
            { "ORVEL_UI_SNAPSHOT_PAGE", "5" },
            { "ORVEL_UI_SNAPSHOT_FAKEDYN", "1" } },
          nothing,
          [this]
          {
              // Without ORVEL_UI_SNAPSHOT, every ORVEL_UI_SNAPSHOT_* variable is ignored and no
              // snapshot timer is scheduled.
              EXPECT_EQ (plain ("vibeAmount"), 0.0f);
              EXPECT_EQ (resonancePanel().getTab(), ResonancePanel::MATCH) << "the page it opens on";
              EXPECT_FALSE (vibeCurve().forcedDynamics);
              EXPECT_EQ (clock.pendingCalls(), 0);
          } },
        { "FAKEDYN 1",
          { { "ORVEL_UI_SNAPSHOT", shot }, { "ORVEL_UI_SNAPSHOT_FAKEDYN", "1" } },
          nothing,
          [this] { EXPECT_TRUE (vibeCurve().forcedDynamics); } },
        { "FAKEDYN true is off",
          { { "ORVEL_UI_SNAPSHOT", shot }, { "ORVEL_UI_SNAPSHOT_FAKEDYN", "true" } },
          nothing,
          [this] { EXPECT_FALSE (vibeCurve().forcedDynamics); } },
        { "FAKEDYN 01 is off",
          { { "ORVEL_UI_SNAPSHOT", shot }, { "ORVEL_UI_SNAPSHOT_FAKEDYN", "01" } },
          nothing,
          [this] { EXPECT_FALSE (vibeCurve().forcedDynamics); } },
        { "FORCE_SURPRISE 1",
          { { "ORVEL_DEBUG_FORCE_SURPRISE", "1" } },
          nothing,
          [this] { EXPECT_TRUE (processor->isSurpriseModeOn()); } },
        { "FORCE_SURPRISE true is off",
          { { "ORVEL_DEBUG_FORCE_SURPRISE", "true" } },
          nothing,
          [this] { EXPECT_FALSE (processor->isSurpriseModeOn()); } },
        { "PAGE 5", { { "ORVEL_UI_SNAPSHOT", shot }, { "ORVEL_UI_SNAPSHOT_PAGE", "5" } }, nothing, expectTab (5) },
        { "PAGE 5 with LABGLUE",
          { { "ORVEL_UI_SNAPSHOT", shot }, { "ORVEL_UI_SNAPSHOT_PAGE", "5" }, { "ORVEL_UI_SNAPSHOT_LABGLUE", "1" } },
          nothing,
          expectTab (2) },
        { "the last LAB switch wins",
          { { "ORVEL_UI_SNAPSHOT", shot }, { "ORVEL_UI_SNAPSHOT_LABNY", "1" }, { "ORVEL_UI_SNAPSHOT_LABMATCH", "1" } },
          nothing,
          expectTab (8) },
        { "PAGE 99 is the last page",
          { { "ORVEL_UI_SNAPSHOT", shot }, { "ORVEL_UI_SNAPSHOT_PAGE", "99" } },
          nothing,
          expectTab (13) },
        { "PAGE -4 is the first page",
          { { "ORVEL_UI_SNAPSHOT", shot }, { "ORVEL_UI_SNAPSHOT_PAGE", "-4" } },
          nothing,
          expectTab (0) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A fresh processor per case, so a setting written by one case cannot satisfy the next
        // case's check.
        processor = std::make_unique<PlenwickAudioProcessor>();
        {
            // The scope restores the variables before the check runs, so each check sees only the
            // state written while the editor opened.
            testing_support::ScopedEnvironment variables;
            for (const auto& [name, value] : c.variables)
                variables.set (name, value.toStdString());
            c.arrange();
            HostRecorder host (*processor);
            openEditor();
            // Zero gestures means switches set parameters without the begin and end gesture calls
            // a user edit would send.
            EXPECT_EQ (host.gestures(), 0) << "switches write as automation does";
        }
        c.check();
        closeEditor();
        clock.advance (2000); // a snapshot due for the closed editor does nothing
    }
}

TEST_F (EditorSwitches, ExportRecipeWritesOneRecipeAndShowsNothing)
{
    const int windowsBefore = juce::Desktop::getInstance().getNumComponents();
    // "true" is not an on value, so it writes no recipe, while "1" writes exactly one.
    for (const auto& [value, written] : { std::pair{ "true", 0 }, std::pair{ "1", 1 } })
    {
        SCOPED_TRACE (value);
        const int before = recipeCount();
        environment.set ("ORVEL_DEBUG_EXPORT_RECIPE", value);
        openEditor();
        EXPECT_EQ (recipeCount(), before + written);
        EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), windowsBefore);
        EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
        closeEditor();
    }
}

TEST_F (EditorSwitches, SnapshotWritesTheEditorAtItsBaseSizeAfterADelay)
{
    ASSERT_TRUE (snapshotFile().getParentDirectory().createDirectory());
    environment.set ("ORVEL_UI_SNAPSHOT", snapshotFile().getFullPathName().toStdString());

    // Two stored UI scales: the editor opens at the stored one, yet both images come out 1320×450.
    for (const float stored : { 1.0f, 1.5f })
    {
        SCOPED_TRACE (stored);
        UiSettings::writeUiScale (stored);
        // A placeholder file shows the old picture survives until the deadline and is then
        // replaced.
        ASSERT_TRUE (snapshotFile().replaceWithText ("an older picture"));

        auto& e = openEditor();
        EXPECT_EQ (e.getUiScale(), stored);
        // One tick before the deadline; the image appears at exactly 1500 ms.
        clock.advance (1499);
        EXPECT_EQ (snapshotFile().loadFileAsString(), "an older picture");

        clock.advance (1);
        const auto image = renders::readPng (snapshotFile());
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getWidth(), 1320);
        EXPECT_EQ (image.getHeight(), 450);
        // More than 60 bright pixels in the top-left 420×22 strip count as the title being drawn.
        EXPECT_GT (renders::brightPixels (image.getClippedImage ({ 0, 0, 420, 22 })), 60) << "the title";
        EXPECT_EQ (snapshotFile().getParentDirectory().getNumberOfChildFiles (juce::File::findFiles), 1)
            << "no temporary file left";
        closeEditor();
    }
}

TEST_F (EditorSwitches, SnapshotOfAClosedEditorOrToAMissingFolderWritesNothing)
{
    environment.set ("ORVEL_UI_SNAPSHOT", snapshotFile().getFullPathName().toStdString());
    // First round: the folder does not exist, and closing the editor before the deadline leaves it
    // uncreated.
    openEditor();
    closeEditor();
    clock.advance (2000);
    EXPECT_FALSE (snapshotFile().getParentDirectory().exists());

    // Second round: the folder exists, but closing first still leaves no image.
    ASSERT_TRUE (snapshotFile().getParentDirectory().createDirectory());
    openEditor();
    closeEditor();
    clock.advance (2000);
    EXPECT_FALSE (snapshotFile().exists()) << "the editor was closed first";

    // A folder that does not exist: skipped, nothing else happens.
    environment.set ("ORVEL_UI_SNAPSHOT", juce::File ("~/missing/editor.png").getFullPathName().toStdString());
    openEditor();
    clock.advance (2000);
    EXPECT_FALSE (juce::File ("~/missing").exists());
    // Skipping the missing folder leaves no timer pending either.
    EXPECT_EQ (clock.pendingCalls(), 0);
}

TEST_F (EditorSwitches, NumbersAndSwitchesReadAsDocumented)
{
    struct Case
    {
        const char* value;
        bool on;
        int integer;
        float number;
    };
    // isOn is true only for the exact text 1. readInteger takes a leading integer part, so 5abc
    // reads 5 and 0.8 reads 0. readNumber reads decimals. nan, inf, true and the empty string read
    // as 0 for both numeric readers.
    for (const auto& c :
         { Case{ "1", true, 1, 1.0f }, Case{ "01", false, 1, 1.0f }, Case{ "true", false, 0, 0.0f },
           Case{ "5abc", false, 5, 5.0f }, Case{ "-3", false, -3, -3.0f }, Case{ "0.8", false, 0, 0.8f },
           Case{ "nan", false, 0, 0.0f }, Case{ "inf", false, 0, 0.0f }, Case{ "", false, 0, 0.0f } })
    {
        SCOPED_TRACE (c.value);
        environment.set ("ORVEL_TEST_SWITCH", c.value);
        EXPECT_EQ (EditorDebugSwitches::isOn ("ORVEL_TEST_SWITCH"), c.on);
        EXPECT_EQ (EditorDebugSwitches::readInteger ("ORVEL_TEST_SWITCH"), c.integer);
        EXPECT_FLOAT_EQ (EditorDebugSwitches::readNumber ("ORVEL_TEST_SWITCH"), c.number);
    }
}
