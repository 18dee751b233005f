#pragma once

#include "panels/LabelledKnob.h"
#include "panels/air/AirPanelSource.h"
#include "ui_kit/UiDialogs.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class PlenwickAudioProcessor;

// The knob grid of the AIR page's sub-tabs: knob i in column i % columns and row i / columns of
// the area, each row rowHeight high.
void layoutKnobGrid (LabelledKnob* knobs, int count, int columns, juce::Rectangle<int> area, int rowHeight);

// The AIR page: the AIR repair module's controls in seven sub-tabs, a preset row with the
// built-in and own AIR presets and AUTO, FIND, and the FRAMES song loading. Message thread only.
class AirPanel
    : public juce::Component
    , private juce::Timer
{
public:
    enum SubTab
    {
        ring,
        fill,
        high,
        deRing,
        deRingPlus,
        deExc,
        frames,
        subTabCount
    };

    explicit AirPanel (PlenwickAudioProcessor&);
    // With other readings of the AIR module and the song file (tests).
    AirPanel (PlenwickAudioProcessor&, std::unique_ptr<AirPanelSource>);
    ~AirPanel() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    void setSubTab (int index);
    int getSubTab() const noexcept { return currentSubTab; }
    // Every control a sub-tab shows and no other does, as its build made them (empty for an index
    // outside the sub-tabs).
    const std::vector<juce::Component*>& subTabControls (int tab) const;

    // Saves a preset file; a replaceable step so a failing disk can be shown (tests).
    using PresetWriter = std::function<bool (const juce::File& target, const juce::String& text)>;
    void setPresetWriter (PresetWriter writer) { presetWriter = std::move (writer); }

    // The AUTO rules for a song's summary: what it writes on top of the full repair preset and the
    // texts it shows.
    struct AutoChoice
    {
        float topFill = 100.0f;  // airDrMakeup
        bool sideHf = false;     // airDxSideHf = 100
        float airRebuild = 0.0f; // airDrAir
        juce::String status, tooltip;
    };
    static AutoChoice chooseAutoExtras (double topOverNeutralDb, double sideMidDb, double cliffHz);

    static juce::String ringMemoryText (float ringHz);
    static juce::String deRingerReadout (float cutDb, float ringHz, float fillDb);
    static juce::String framesLine1 (int loadState, const juce::String& status, float progress);
    static juce::String framesLine2 (int loadState, int syncState, std::int64_t offset, double sampleRate);
    // The start sub-tab named by ORVEL_UI_SNAPSHOT_AIRTAB's value: its leading integer (none: 0),
    // held to 0..6.
    static int snapshotSubTab (const juce::String& variable);

private:
    friend struct AirPanelAccess;

    // One sub-tab: everything the panel needs to make, name and place it.
    struct SubTabRow
    {
        SubTab tab;              // its row's index in the table
        const char* text;        // its button's text
        const char* description; // its button's tooltip
        int buttonWidth;         // its button's slot in the first row
        // Makes the sub-tab's controls, each through addControl.
        void (AirPanel::*build)();
        // Places them in the content area (never empty when called).
        void (AirPanel::*layout) (juce::Rectangle<int> content);
    };

    // The sub-tab table, one row per SubTab, in order (AirSubTabs.cpp).
    static const std::array<SubTabRow, subTabCount>& subTabs();

    // When a sub-tab's control shows: with its sub-tab, or only once the layout has placed it
    // (an empty content area leaves it hidden).
    enum class Reveal
    {
        withSubTab,
        oncePlaced
    };

    void build();
    void timerCallback() override;
    void layoutSubTab();
    void setStatus (const juce::String& text);

    // The one way a control joins the sub-tab being built: a hidden child, recorded as that
    // sub-tab's, so that layoutSubTab shows it exactly while its sub-tab is current.
    void addControl (juce::Component&, Reveal = Reveal::withSubTab);
    void addToggle (juce::TextButton&, const juce::String& text, const juce::String& parameterID,
                    const juce::String& tooltip, ParameterBinding&, juce::Colour onColour);
    void addKnob (LabelledKnob&, const juce::String& parameterID, const juce::String& text, const juce::String& tooltip,
                  Reveal = Reveal::withSubTab);
    // Knob i bound and captioned from texts[i] ({caption, parameterID, tooltip}).
    template <size_t N, typename Text>
    void addKnobs (std::array<LabelledKnob, N>&, const Text (&texts)[N], Reveal = Reveal::withSubTab);
    void addRadio (juce::TextButton&, const juce::String& text, int group, const juce::String& tooltip);
    void addButton (juce::TextButton&, const juce::String& text, const juce::String& tooltip,
                    std::function<void()> onClick);

    // Each sub-tab's build and layout (AirSubTabs.cpp).
    void buildRingTab();
    void buildFillTab();
    void buildHighTab();
    void buildDeRingTab();
    void buildDeRingPlusTab();
    void buildDeExcTab();
    void buildFramesTab();
    void layoutRingTab (juce::Rectangle<int> content);
    void layoutFillTab (juce::Rectangle<int> content);
    void layoutHighTab (juce::Rectangle<int> content);
    void layoutDeRingTab (juce::Rectangle<int> content);
    void layoutDeRingPlusTab (juce::Rectangle<int> content);
    void layoutDeExcTab (juce::Rectangle<int> content);
    void layoutFramesTab (juce::Rectangle<int> content);

    void onFindClicked();
    void findWaitStep();
    void findPeak();
    void onSetFromDeRingClicked();
    void onHighRepairPresetClicked (int index);
    void onHighKnobDragStart();
    void onHumanizeModeClicked (int index);
    void onMonitorGainClicked (int index);

    // The preset row.
    void refreshAirPresetList (const juce::String& nameToSelect);
    void stepAirPreset (int delta);
    void showSelectedPreset();
    void onSaveClicked();
    void saveAirPreset (const juce::String& typedName);
    void onDeleteClicked();
    void deleteAirPreset (const juce::String& name);

    // AUTO and song loading.
    void onAutoClicked();
    void onAutoSongChosen (const juce::Array<juce::File>&);
    void autoWaitStep();
    void applyAutoAir();
    void onLoadSongClicked();
    void onFramesSongChosen (const juce::Array<juce::File>&);
    void onClearSongClicked();
    void openSongChooser (const juce::String& title, UiDialogs::FilesReply reply);

    PlenwickAudioProcessor& processor;
    std::unique_ptr<AirPanelSource> source;

    juce::TextButton enableButton;
    ParameterBinding enableAttachment;

    std::array<juce::TextButton, subTabCount> subTabButtons;

    int currentSubTab = ring;
    int lastHighRepairPreset = -1;
    juce::String findResult;
    bool findPending = false;
    int findSeenUpdates = -1;
    juce::uint32 findProgressTime = 0;

    juce::Rectangle<int> contentArea, findResultArea, statusArea, ringMemoryArea;

    juce::TextButton setFromDeRingButton, previousButton, nextButton, saveButton, deleteButton, autoButton;

    bool autoPending = false;
    int autoSummaryCount = -1;
    juce::String statusMessage;
    juce::uint32 statusTime = 0;

    juce::Label presetNameLabel;
    juce::StringArray presetNames;
    int selectedPreset = -1;
    int builtInCount = 0;
    PresetWriter presetWriter;

    std::unique_ptr<UiDialogs::FileChoice> songChooser;

    // RING
    std::array<LabelledKnob, 4> ringKnobs = LabelledKnobs::rotary<4>();
    juce::TextButton cascadeButton, adaptDepthButton, adaptQButton, bandSoloButton, findButton;
    ParameterBinding cascadeAttachment, adaptDepthAttachment, adaptQAttachment, bandSoloAttachment;

    // FILL
    juce::TextButton soloFillButton;
    ParameterBinding soloFillAttachment;
    std::array<LabelledKnob, 8> fillKnobs = LabelledKnobs::rotary<8>();

    // HIGH
    juce::TextButton highRepairButton, removedSoloButton;
    ParameterBinding highRepairAttachment, removedSoloAttachment;
    std::array<juce::TextButton, 4> highPresetButtons;
    std::array<LabelledKnob, 6> highKnobs = LabelledKnobs::rotary<6>();
    bool applyingHighRepairPreset = false;

    // DE-RING and DE-RING+
    std::array<LabelledKnob, 8> deRingKnobs = LabelledKnobs::rotary<8>();
    std::array<LabelledKnob, 8> deRingPlusKnobs = LabelledKnobs::rotary<8>();
    juce::TextButton deRingerButton, deRingDeltaButton, deRingMsButton, deRingHdButton, deRingHqButton;
    ParameterBinding deRingerAttachment, deRingDeltaAttachment, deRingMsAttachment, deRingHdAttachment,
        deRingHqAttachment;

    // FRAMES
    std::array<LabelledKnob, 2> framesKnobs = LabelledKnobs::rotary<2>();
    juce::TextButton loadSongButton, clearSongButton, framesMonitorButton;
    ParameterBinding framesMonitorAttachment;
    std::array<juce::TextButton, 4> monitorGainButtons;
    juce::Rectangle<int> framesTextArea;

    // DE-EXC
    std::array<LabelledKnob, 10> deExcKnobs = LabelledKnobs::rotary<10>();
    juce::TextButton slowButton, fastButton;
    juce::TextButton deExciterButton, deExcDeltaButton, deExcMsButton;
    ParameterBinding deExciterAttachment, deExcDeltaAttachment, deExcMsAttachment;
    // After their buttons, so that they go first.
    ParameterBinding highPresetBinding, humanizeBinding, monitorGainBinding;

    int subTabBeingBuilt = ring;                                     // whose controls addControl records
    std::array<std::vector<juce::Component*>, subTabCount> controls; // by sub-tab
    std::vector<const juce::Component*> revealedOncePlaced;          // of those, the ones placed first

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AirPanel)
};
