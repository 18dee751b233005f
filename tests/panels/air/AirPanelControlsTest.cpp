/*
 * Checks what the AIR page's buttons write. Sub-tab toggles flip their parameters and carry their
 * on-colours. SET FROM DE-RING copies the fake's ring frequency into FREQ only inside the accepted
 * range. The HIGH presets write fixed value rows, while custom writes only the preset index, and a
 * hand drag switches to custom just once. Radio groups follow values set from the host, the
 * snapshot variable chooses the starting sub-tab, and a fresh panel preselects the built-in preset
 * that its parameters match. Each test runs on AirPanelTest and reaches the panel's private
 * members through AirPanelAccess.
 */
#include "panels/air/AirPanelFixture.h"

namespace
{
// Searches only the given sub-tab's controls because captions such as DELTA and M/S appear on more
// than one sub-tab; it returns the first match or nullptr, so the caller's ASSERT_NE stops a case
// whose button is absent instead of dereferencing null.
juce::TextButton* buttonWithText (const AirPanel& panel, int tab, const juce::String& text)
{
    for (auto* control : panel.subTabControls (tab))
        if (auto* button = dynamic_cast<juce::TextButton*> (control);
            button != nullptr && button->getButtonText() == text)
            return button;
    return nullptr;
}
} // namespace

TEST_F (AirPanelTest, TogglesBindTheirParametersWithTheirColours)
{
    // In the table below, green marks the module on-switches, yellow marks the solo, delta and
    // monitor toggles, and blue marks the mode options.
    const auto green = PanelControls::colour (0.1, 0.6, 0.42, 0.9);
    const auto yellow = PanelControls::colour (0.95, 0.8, 0.15, 0.95);
    const auto blue = PanelControls::colour (0.2, 0.45, 0.85, 0.9);
    struct Case
    {
        int tab;
        const char* text;
        const char* parameterID;
        juce::Colour on;
    };
    const Case cases[] = {
        { AirPanel::ring, "CASCADE", "airCascade", blue },
        { AirPanel::ring, "ADAPT DEPTH", "airAdaptDepth", blue },
        { AirPanel::ring, "ADAPT Q", "airAdaptQ", blue },
        { AirPanel::ring, "BAND SOLO", "airBandSolo", yellow },
        { AirPanel::fill, "SOLO FILL", "airSoloFill", yellow },
        { AirPanel::high, "HIGH REPAIR", "airHr", green },
        { AirPanel::high, "REMOVED SOLO", "airRemovedSolo", yellow },
        { AirPanel::deRing, "DE-RINGER", "airDrOn", green },
        { AirPanel::deRing, "DELTA", "airDrDelta", yellow },
        { AirPanel::deRing, "M/S", "airDrMs", blue },
        { AirPanel::deRing, "HD", "airDrHd", blue },
        { AirPanel::deRing, "HQ", "airDrHq", blue },
        { AirPanel::deExc, "DE-EXCITER", "airDxOn", green },
        { AirPanel::deExc, "DELTA", "airDxDelta", yellow },
        { AirPanel::deExc, "M/S", "airDxMs", blue },
        { AirPanel::frames, "MONITOR", "airFrMonitor", yellow },
    };
    for (const auto& c : cases)
    {
        // Each case opens its own sub-tab before searching it and clicking.
        panel->setSubTab (c.tab);
        auto* button = buttonWithText (*panel, c.tab, c.text);
        ASSERT_NE (button, nullptr) << c.text;
        EXPECT_EQ (button->findColour (juce::TextButton::buttonOnColourId), c.on) << c.text;
        // Only a change is required, not a particular value, so the check holds whether the toggle
        // starts on or off.
        const float before = plain (c.parameterID);
        testing_support::click (*button);
        EXPECT_NE (plain (c.parameterID), before) << c.text;
    }
    EXPECT_EQ (access().enable().findColour (juce::TextButton::buttonOnColourId), green);
    // AUTO is checked on its base colour (buttonColourId) rather than on an on-colour.
    EXPECT_EQ (access().autoButton().findColour (juce::TextButton::buttonColourId),
               PanelControls::colour (0.1, 0.45, 0.55, 0.9));
}

TEST_F (AirPanelTest, SetFromDeRingTakesOnlyRingsInsideTheFreqRange)
{
    // Each pair is a ring frequency and the FREQ it should produce. A ring of 0 (nothing learned)
    // leaves 8000, as do 7499 and 14000. The ends 7500 and 12500 are taken exactly, so both bounds
    // of the range are inclusive.
    const std::pair<float, float> cases[] = { { 0.0f, 8000.0f },
                                              { 7499.0f, 8000.0f },
                                              { 7500.0f, 7500.0f },
                                              { 12500.0f, 12500.0f },
                                              { 14000.0f, 8000.0f } };
    for (const auto& [ringHz, expected] : cases)
    {
        // FREQ is reset to 8000 each round, so a rejected ring shows up as the value staying at
        // 8000.
        setPlain ("airCutFreq", 8000.0f);
        fake->ringHz = ringHz;
        testing_support::click (access().setFromDeRing());
        EXPECT_FLOAT_EQ (plain ("airCutFreq"), expected) << ringHz;
    }
}

TEST_F (AirPanelTest, HighPresetsWriteTheirRowsAndCustomOnlyItself)
{
    const char* ids[] = {
        "airHrAmount", "airShelfFreq", "airShelfDepth", "airShimFreq", "airShimDepth", "airSmoothFreq"
    };
    // The expected values for preset indices 0 to 2, in the order of ids. Index 3 is custom and
    // has no row.
    const float rows[3][6] = { { 50, 8000, -1, 16000, -2.5f, 19500 },
                               { 65, 7000, -2, 15500, -4.5f, 18500 },
                               { 70, 12000, 0, 16000, 0, 18500 } };
    panel->setSubTab (AirPanel::high);
    for (int p = 0; p < 3; ++p)
    {
        testing_support::click (access().highPreset (p));
        EXPECT_EQ ((int) plain ("airHrPreset"), p);
        for (int i = 0; i < 6; ++i)
            EXPECT_FLOAT_EQ (plain (ids[i]), rows[p][i]) << p << " " << ids[i];
    }

    setPlain ("airShelfFreq", 9000.0f);
    host.clear();
    testing_support::click (access().highPreset (3));
    EXPECT_EQ ((int) plain ("airHrPreset"), 3);
    // Every value change the host saw must be for airHrPreset, so choosing custom writes no HIGH
    // knob at all.
    EXPECT_EQ (host.count (testing_support::HostRecorder::Kind::value),
               host.count (testing_support::HostRecorder::Kind::value, "airHrPreset"));
    EXPECT_FLOAT_EQ (plain ("airShelfFreq"), 9000.0f);
    // Choosing a preset by click reports no begin or end gesture to the host.
    EXPECT_EQ (host.gestures(), 0);

    // Preset 0 overwrites the hand-set 9000 with its row's 8000, so custom does not hold the
    // values in place.
    testing_support::click (access().highPreset (0));
    EXPECT_FLOAT_EQ (plain ("airShelfFreq"), 8000.0f);
}

TEST_F (AirPanelTest, OnlyAHandDragTurnsAPresetToCustomAndOnlyOnce)
{
    panel->setSubTab (AirPanel::high);
    testing_support::click (access().highPreset (0));

    // Automation of a HIGH knob leaves the preset alone.
    setPlain ("airShelfFreq", 9000.0f);
    // The tick lets the panel see the new value; the preset stays at 0, which shows that a value
    // change alone never switches to custom.
    access().tick();
    EXPECT_EQ ((int) plain ("airHrPreset"), 0);

    host.clear();
    auto& shelf = access().highKnob (1).slider;
    // onDragStart is called directly to start a drag without mouse events, so it must have been
    // set.
    ASSERT_TRUE (shelf.onDragStart != nullptr);
    shelf.onDragStart();
    EXPECT_EQ ((int) plain ("airHrPreset"), 3);
    EXPECT_TRUE (access().highPreset (3).getToggleState());
    EXPECT_FALSE (access().highPreset (0).getToggleState());
    // Exactly one host value change for airHrPreset, which switched it to custom (3).
    EXPECT_EQ (host.count (testing_support::HostRecorder::Kind::value, "airHrPreset"), 1);

    // A second drag start while already on custom writes nothing further, and the count stays at
    // 1.
    shelf.onDragStart();
    EXPECT_EQ (host.count (testing_support::HostRecorder::Kind::value, "airHrPreset"), 1);
}

TEST_F (AirPanelTest, RadioGroupsFollowTheHost)
{
    panel->setSubTab (AirPanel::high);
    setPlain ("airHrPreset", 2.0f);
    // A tick is needed here for the HIGH preset toggles to follow the host value.
    access().tick();
    EXPECT_TRUE (access().highPreset (2).getToggleState());
    EXPECT_FALSE (access().highPreset (0).getToggleState());

    setPlain ("airHumanizeMode", 1.0f);
    // For humanize mode, opening the DE-EXC sub-tab is enough to refresh FAST and SLOW; no tick is
    // called.
    panel->setSubTab (AirPanel::deExc);
    EXPECT_TRUE (access().fast().getToggleState());
    EXPECT_FALSE (access().slow().getToggleState());

    setPlain ("airFrMonGain", 1.0f);
    panel->setSubTab (AirPanel::frames);
    EXPECT_TRUE (access().monitorGain (1).getToggleState());
    EXPECT_FALSE (access().monitorGain (2).getToggleState());

    // And the buttons write their index.
    testing_support::click (access().monitorGain (3));
    panel->setSubTab (AirPanel::deExc);
    testing_support::click (access().slow());
    EXPECT_EQ ((int) plain ("airFrMonGain"), 3);
    EXPECT_EQ ((int) plain ("airHumanizeMode"), 0);
}

TEST_F (AirPanelTest, TheSnapshotVariableChoosesTheStartSubTab)
{
    // Text that is empty, negative or not a number gives 0, and 9 is held to 6, the last sub-tab.
    // Leading digits are read up to the first other character ("5x" gives 5), and a leading space
    // is skipped.
    const std::pair<const char*, int> cases[] = { { "", 0 },   { "0", 0 },   { "3", 3 },  { "9", 6 },
                                                  { "-2", 0 }, { "abc", 0 }, { "5x", 5 }, { " 4", 4 } };
    for (const auto& [text, tab] : cases)
        EXPECT_EQ (AirPanel::snapshotSubTab (text), tab) << text;

    snapshotVariable.set ("ORVEL_UI_SNAPSHOT_AIRTAB", "9");
    // The panel is rebuilt after setting the variable, so the new panel starts with it set.
    makePanel();
    EXPECT_EQ (panel->getSubTab(), AirPanel::frames);
    EXPECT_TRUE (access().subTab (AirPanel::frames).getToggleState());
    // LOAD SONG, a FRAMES control, is visible, so the starting sub-tab shows its controls and not
    // only its selected tab button.
    EXPECT_TRUE (access().loadSong().isVisible());
    EXPECT_EQ (access().subTab (AirPanel::ring).getTooltip().substring (0, 23), "notch on the metallic r");
}

TEST_F (AirPanelTest, AFreshInstancePreselectsTheMatchingBuiltIn)
{
    // With default parameters, built-in 2 matches; built-in names carry a leading "* ".
    EXPECT_EQ (access().presetLabel().getText(), "* Top breathing (B + anti-metal + expand)");
    EXPECT_EQ (access().selected(), 2);

    // Settings that match no built-in: the label keeps its placeholder.
    setPlain ("airDrAmount", 80.0f);
    makePanel();
    EXPECT_EQ (access().presetLabel().getText(), "- preset -");
    EXPECT_EQ (access().selected(), -1);
}
