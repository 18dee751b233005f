/*
 * Fixture for the AIR page tests. FakeAirSource replaces the module and the song loader: it
 * returns public fields that tests set by hand, and it records load and clear requests.
 * AirPanelAccess reaches the panel's private buttons, knobs, areas and state, and runs its timer
 * callback on demand. AirPanelTest builds the panel at 544×346 over a fresh fake, with a manual
 * clock and recorded dialogs. Because makePanel replaces both the panel and its fake, any hand-set
 * readings must be set again after calling it.
 */
#pragma once

#include "panels/ModulePanelFixture.h"
#include "panels/air/AirPanel.h"
#include "panels/air/AirPresets.h"
#include "support/RecordingUiDialogs.h"
#include "ui_kit/UiClock.h"

#include <limits>
#include <vector>

// Readings of the AIR module and the song file that a test sets by hand, and the song operations
// it asked for.
class FakeAirSource : public AirPanelSource
{
public:
    // Starts with a flat -60 dB spectrum over displayBins bins, which FIND tests raise single bins
    // above.
    FakeAirSource() { spectrum.assign ((size_t) displayBins, -60.0f); }

    double moduleSampleRate() const override { return rate; }
    // There is no bounds check, so bin must lie in [0, displayBins).
    float displayDb (int bin) const override { return spectrum[(size_t) bin]; }
    int displayUpdatesInARow() const override { return updatesInARow; }
    float ringMemoryHz() const override { return ringHz; }
    float deRingerCutDb() const override { return cutDb; }
    float topFillDb() const override { return fillDb; }
    float deExciterCutDb() const override { return deExcDb; }

    AirSongMeasurement measurement() const override { return summary; }
    int measurementCount() const override { return summaryCount; }
    juce::String songStatus() const override { return status; }
    int loadState() const override { return load; }
    int syncState() const override { return sync; }
    float progress() const override { return progressValue; }
    std::int64_t songOffset() const override { return offset; }
    double songSampleRate() const override { return songRate; }

    // Records the path, sets load to 1 and drops any earlier measurement, so a song being loaded
    // carries no old summary.
    void startLoad (const juce::String& path) override
    {
        loadsStarted.add (path);
        load = 1;
        summary = {};
    }
    // Counts the call and returns load, status and measurement to their empty state.
    void clearSong() override
    {
        ++clears;
        load = 0;
        status.clear();
        summary = {};
    }

    // A measurement arriving from the loader.
    void deliver (double top, double sideMid, double cliff, bool valid = true)
    {
        summary.valid = valid;
        summary.topOverNeutralDb = top;
        summary.sideMidDb = sideMid;
        summary.cliffHz = cliff;
        ++summaryCount;
        load = 2;
    }

    double rate = 48000.0;
    std::vector<float> spectrum;
    int updatesInARow = 1000; // long running: FIND answers at once
    float ringHz = 0.0f, cutDb = 0.0f, fillDb = 0.0f, deExcDb = 0.0f;
    AirSongMeasurement summary;
    int summaryCount = 0;
    juce::String status;
    int load = 0, sync = 0;
    float progressValue = 0.0f;
    std::int64_t offset = 0;
    double songRate = 0.0;
    juce::StringArray loadsStarted;
    int clears = 0;
};

struct AirPanelAccess
{
    AirPanel& panel;

    // Calls the timer callback directly. The ManualClock moves only on clock.advance, so any
    // timing the panel does depends on the test advancing it between ticks.
    void tick() { panel.timerCallback(); }
    juce::TextButton& enable() { return panel.enableButton; }
    juce::TextButton& subTab (int i) { return panel.subTabButtons[(size_t) i]; }
    juce::TextButton& find() { return panel.findButton; }
    juce::TextButton& setFromDeRing() { return panel.setFromDeRingButton; }
    juce::TextButton& highPreset (int i) { return panel.highPresetButtons[(size_t) i]; }
    juce::TextButton& monitorGain (int i) { return panel.monitorGainButtons[(size_t) i]; }
    juce::TextButton& slow() { return panel.slowButton; }
    juce::TextButton& fast() { return panel.fastButton; }
    juce::TextButton& previous() { return panel.previousButton; }
    juce::TextButton& next() { return panel.nextButton; }
    juce::TextButton& save() { return panel.saveButton; }
    juce::TextButton& del() { return panel.deleteButton; }
    juce::TextButton& autoButton() { return panel.autoButton; }
    juce::TextButton& loadSong() { return panel.loadSongButton; }
    juce::TextButton& clearSong() { return panel.clearSongButton; }
    juce::Label& presetLabel() { return panel.presetNameLabel; }
    LabelledKnob& highKnob (int i) { return panel.highKnobs[(size_t) i]; }
    LabelledKnob& fillKnob (int i) { return panel.fillKnobs[(size_t) i]; }
    LabelledKnob& ringKnob (int i) { return panel.ringKnobs[(size_t) i]; }

    const juce::String& findResult() const { return panel.findResult; }
    const juce::String& status() const { return panel.statusMessage; }
    bool autoPending() const { return panel.autoPending; }
    const juce::StringArray& presetNames() const { return panel.presetNames; }
    int selected() const { return panel.selectedPreset; }
    juce::Rectangle<int> contentArea() const { return panel.contentArea; }
    juce::Rectangle<int> statusArea() const { return panel.statusArea; }
    juce::Rectangle<int> ringMemoryArea() const { return panel.ringMemoryArea; }
    juce::Rectangle<int> findResultArea() const { return panel.findResultArea; }
    juce::Rectangle<int> framesTextArea() const { return panel.framesTextArea; }
};

// An AIR page at its size on the processors page, with hand-set readings, a clock that moves
// only when told and recorded dialogs.
class AirPanelTest : public ModulePanelFixture
{
protected:
    AirPanelTest()
    {
        // Clears the snapshot variable so that a value in the test's environment cannot change the
        // starting sub-tab.
        snapshotVariable.unset ("ORVEL_UI_SNAPSHOT_AIRTAB");
        makePanel();
    }

    void makePanel()
    {
        // The old panel is destroyed first, so two panels never exist at once over the same
        // processor.
        panel.reset();
        auto owned = std::make_unique<FakeAirSource>();
        // A raw pointer is kept before ownership moves to the panel. It stays valid only while
        // this panel lives, and it is repointed on every rebuild.
        fake = owned.get();
        panel = std::make_unique<AirPanel> (*processor, std::move (owned));
        panel->setSize (544, 346);
    }

    AirPanelAccess access() { return { *panel }; }

    // Every AIR parameter of the preset table with its current plain value.
    std::vector<float> presetParameterValues()
    {
        // One value per key-table entry, in table order, so two calls can be compared index by
        // index.
        std::vector<float> values;
        for (const auto& entry : AirPresets::airPresetKeyTable())
            values.push_back (plain (entry.parameterID));
        return values;
    }

    testing_support::ScopedEnvironment snapshotVariable{ "ORVEL_UI_SNAPSHOT_AIRTAB" };
    ui::ManualClock clock;
    ui::ScopedClock clockScope{ clock };
    testing_support::RecordingUiDialogs dialogs;
    FakeAirSource* fake = nullptr;
    // Declared last, so it is destroyed first, while the dialogs, clock scope and clock it was
    // built with still exist.
    std::unique_ptr<AirPanel> panel;
};
