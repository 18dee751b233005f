/*
 * Tests the editor's zoom. A stored scale is snapped to 100, 125 or 150 %, and any other or
 * unreadable value opens at 100 % without rewriting the file. Each zoom click stores the new
 * choice, and a new editor reads it while an open one keeps its own. The host's display scale
 * multiplies the user's choice in the component transform, and only the user's choice is stored.
 * The logical size stays 1320 by 450 throughout.
 */
#include "editor/UiSettings.h"
#include "support/EditorFixture.h"

#include <gtest/gtest.h>

using testing_support::click;

namespace
{
juce::File settingsFile()
{
    return juce::File ("~/.config").getChildFile ("OrvelBrask").getChildFile ("OrvelBrask.settings");
}

// The value as another instance would find it: the file read afresh.
juce::String storedScale()
{
    // A fresh PropertiesFile reads the file from disk, so the check sees what was written and not
    // a value cached by the editor.
    juce::PropertiesFile settings (settingsFile(), PlenwickAudioProcessorEditor::makeUiSettingsOptions());
    return settings.getValue ("uiScale", "(none)");
}

// mat00 is the transform's x scale, which equals the drawing scale for a pure scale transform.
float transformScale (const juce::Component& c) { return c.getTransform().mat00; }
} // namespace

using EditorScale = EditorFixture;

TEST_F (EditorScale, StoredScaleOpensTheWindowSnappedAndWritesNothing)
{
    struct Case
    {
        const char* stored; // nullptr: no file
        float scale;
        const char* zoomText;
    };
    // Snapping goes to the nearest step: 1.3 is 0.05 from 1.25, and 1.45 is 0.05 from 1.5. 1.1 is
    // 0.1 from 1.0 but 0.15 from 1.25. 0.8 and non-numbers fall back to 1.0.
    for (const auto& c : { Case{ "1.3", 1.25f, "125%" }, Case{ "1.45", 1.5f, "150%" }, Case{ "1.1", 1.0f, "100%" },
                           Case{ "0.8", 1.0f, "100%" }, Case{ "abc", 1.0f, "100%" }, Case{ "nan", 1.0f, "100%" },
                           Case{ "inf", 1.0f, "100%" }, Case{ nullptr, 1.0f, "100%" } })
    {
        SCOPED_TRACE (c.stored != nullptr ? c.stored : "no file");
        // Removing the whole folder keeps one case's file from reaching the next.
        settingsFile().getParentDirectory().deleteRecursively();
        juce::String before;
        if (c.stored != nullptr)
        {
            before = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PROPERTIES>\n  <VALUE name=\"uiScale\" val=\""
                     + juce::String (c.stored) + "\"/>\n</PROPERTIES>\n";
            ASSERT_TRUE (settingsFile().getParentDirectory().createDirectory());
            ASSERT_TRUE (settingsFile().replaceWithText (before));
            // Reading the file back as stored makes the later comparison byte-for-byte against
            // what is actually on disk.
            before = settingsFile().loadFileAsString();
        }

        auto& e = openEditor();
        EXPECT_EQ (e.getUiScale(), c.scale);
        EXPECT_EQ (dynamic_cast<juce::Button&> (member ("zoomButton")).getButtonText(), c.zoomText);
        EXPECT_FLOAT_EQ (transformScale (e), c.scale);
        EXPECT_EQ (e.getWidth(), 1320);
        EXPECT_EQ (e.getHeight(), 450);
        closeEditor();

        // Opening and closing must not create a settings file where there was none.
        EXPECT_EQ (settingsFile().existsAsFile(), c.stored != nullptr);
        if (c.stored != nullptr)
        {
            EXPECT_EQ (settingsFile().loadFileAsString(), before);
        }
    }
}

TEST_F (EditorScale, ZoomClicksCycleAndStoreBesideThePresets)
{
    auto& e = openEditor();
    struct Step
    {
        const char* text;
        float scale;
        const char* stored;
    };
    // The button is found by its text, which changes with every click, so one pointer to it is
    // kept.
    auto* zoom = &button ("100%");
    for (const auto& s : { Step{ "125%", 1.25f, "1.25" }, Step{ "150%", 1.5f, "1.5" }, Step{ "100%", 1.0f, "1.0" } })
    {
        click (*zoom);
        EXPECT_EQ (zoom->getButtonText(), s.text);
        EXPECT_EQ (e.getUiScale(), s.scale);
        EXPECT_FLOAT_EQ (transformScale (e), s.scale);
        EXPECT_EQ (e.getWidth(), 1320);
        EXPECT_EQ (storedScale().getDoubleValue(), (double) s.scale) << storedScale();
    }

    const auto xml = juce::parseXML (settingsFile());
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("PROPERTIES"));
    ASSERT_NE (xml->getChildByName ("VALUE"), nullptr);
    EXPECT_EQ (xml->getChildByName ("VALUE")->getStringAttribute ("name"), "uiScale");
    EXPECT_FALSE (juce::File ("~/OrvelBrask").exists());
    EXPECT_EQ (settingsFile(), UiSettings::file());
}

// The host sets its display scale after the window opens, and again when it moves to another
// screen: the user's choice stays, and the window is drawn at their product.
TEST_F (EditorScale, HostScaleMultipliesTheUsersChoice)
{
    UiSettings::writeUiScale (1.5f);
    auto& e = openEditor();
    ASSERT_EQ (e.getUiScale(), 1.5f);

    e.setScaleFactor (1.25f);
    // 1.5 from the user times 1.25 from the host gives 1.875.
    EXPECT_FLOAT_EQ (transformScale (e), 1.875f);
    EXPECT_EQ (button ("150%").getButtonText(), "150%");
    EXPECT_EQ (e.getUiScale(), 1.5f);
    EXPECT_EQ (e.getWidth(), 1320);
    EXPECT_EQ (e.getHeight(), 450);
    EXPECT_EQ (storedScale(), "1.5") << "the host's scale is never stored";

    click (button ("150%"));
    // The click cycles 150 % to 100 %, so 1.0 × 1.25 = 1.25.
    EXPECT_FLOAT_EQ (transformScale (e), 1.25f);
    EXPECT_EQ (e.getHostScale(), 1.25f);

    e.setScaleFactor (2.0f);
    click (button ("100%"));
    // The click cycles 100 % to 125 %, and with the host at 2.0 the transform is 1.25 × 2 = 2.5.
    EXPECT_FLOAT_EQ (transformScale (e), 2.5f);
    EXPECT_EQ (storedScale(), "1.25");
}

// A new window opens at the last stored choice; one already open keeps its own.
TEST_F (EditorScale, OpenWindowsKeepTheirScaleAndNewOnesTakeTheStoredOne)
{
    PlenwickAudioProcessorEditor first (*processor);
    PlenwickAudioProcessorEditor second (*processor);
    // Two cycles go from 1.0 through 1.25 to 1.5. The second editor read the stored value before
    // these clicks and stays at 1.0.
    first.cycleUiScale();
    first.cycleUiScale();
    EXPECT_EQ (first.getUiScale(), 1.5f);
    EXPECT_EQ (second.getUiScale(), 1.0f);

    PlenwickAudioProcessor otherInstance;
    PlenwickAudioProcessorEditor third (otherInstance);
    // A different processor's new editor reads the stored 1.5.
    EXPECT_EQ (third.getUiScale(), 1.5f);
}
