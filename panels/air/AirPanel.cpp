/*
 * Builds the AIR page and handles the clicks that write parameters directly. build makes the
 * shared ENABLE switch and the sub-tab buttons. It then runs each sub-tab's build from the table,
 * with subTabBeingBuilt naming the owner so that addControl files every control under that
 * sub-tab. After that it sets up the preset row, selects a matching built-in preset, opens the
 * start sub-tab and starts a 100 ms timer. FIND spans a click and timer ticks: onFindClicked arms
 * findPending, findWaitStep runs on each tick until the spectrum is fresh or stalled, and findPeak
 * then reads it and may write airCutFreq.
 */
#include "panels/air/AirPanel.h"

#include "core/PlenwickAudioProcessor.h"
#include "panels/air/AirPanelStyle.h"
#include "panels/air/AirPresets.h"
#include "platform/Platform.h"
#include "shared/JsonFiles.h"
#include "ui_kit/ParameterBindings.h"
#include "ui_kit/UiClock.h"

#include <cmath>
#include <utility>

namespace
{
using namespace AirPanelStyle;
// The page's direct writes are whole edits of a click, told to the host without a change gesture.
using Gesture = ParameterBindings::Gesture;

// Radio group id given to every sub-tab button, so turning one on turns the others off.
constexpr int subTabGroup = 4711;

// The six values a HIGH repair preset writes, in the same order as the parameter list built in
// onHighRepairPresetClicked.
struct HighPresetValues
{
    float amount, shelfFreq, shelfDepth, shimmerFreq, shimmerDepth, smoothFreq;
};
// Rows 0 to 2, picked by the index onHighRepairPresetClicked receives; any other index has no row
// and writes only airHrPreset.
const HighPresetValues highPresetValues[] = {
    { 50.0f, 8000.0f, -1.0f, 16000.0f, -2.5f, 19500.0f }, // SAFE
    { 65.0f, 7000.0f, -2.0f, 15500.0f, -4.5f, 18500.0f }, // STRONG
    { 70.0f, 12000.0f, 0.0f, 16000.0f, 0.0f, 18500.0f },  // ULTRA
};

// The FIND search band in Hz; onSetFromDeRingClicked also accepts a learned ring only inside this
// band.
constexpr float findLowHz = 7500.0f, findHighHz = 12500.0f;
// Updates in a row after which a spectrum restarted from nothing lacks 0.72^16 (0.5 %) of the
// weight of one that ran all along.
constexpr int findFreshUpdates = 16;
// A spectrum that has not moved for this long gets no audio: FIND takes it as it stands.
constexpr juce::uint32 findStallMs = 1000;
} // namespace

//==============================================================================
AirPanel::AirPanel (PlenwickAudioProcessor& p)
    : AirPanel (p, std::make_unique<ProcessorAirSource> (p))
{
}

// source is initialised before build runs, which matters because build reaches setSubTab, and that
// reads the spectrum through source when the start sub-tab is RING. presetWriter saves through
// JsonFiles::replaceUserFile until setPresetWriter swaps it.
AirPanel::AirPanel (PlenwickAudioProcessor& p, std::unique_ptr<AirPanelSource> readings)
    : juce::Component ("AirPanel")
    , processor (p)
    , source (std::move (readings))
    , presetWriter ([] (const juce::File& target, const juce::String& text)
                    { return JsonFiles::replaceUserFile (target, text); })
{
    build();
}

// Stops the 100 ms tick before the members its callback reads are destroyed.
AirPanel::~AirPanel() { stopTimer(); }

void AirPanel::build()
{
    auto& tree = processor.apvts;

    // 1. ENABLE, the one parameter control on every sub-tab.
    PanelControls::setUpSwitch (enableButton, "ENABLE", moduleGreen(), "Switches AIR on/off");
    addAndMakeVisible (enableButton);
    enableAttachment = ParameterBindings::bind (tree, "airEnabled", enableButton);

    // 2. The sub-tab buttons.
    for (const auto& row : subTabs())
    {
        // Each row's tab must equal its index in the table, since tab picks both the button here
        // and the list addControl files controls into.
        jassert (&row == &subTabs()[(size_t) row.tab]);
        // The lambda below keeps a reference to this button, which stays valid because
        // subTabButtons is a fixed array member of the page.
        auto& button = subTabButtons[(size_t) row.tab];
        button.setButtonText (row.text);
        button.setClickingTogglesState (true);
        button.setRadioGroupId (subTabGroup);
        button.setColour (juce::TextButton::buttonOnColourId, radioAmber());
        // A radio button switched off by another is sent a click too: act only on the one turned on.
        button.onClick = [this, &button, tab = row.tab]
        {
            if (button.getToggleState())
                setSubTab (tab);
        };
        addAndMakeVisible (button);
    }

    // 3. The sub-tabs' controls, hidden until their sub-tab shows.
    for (const auto& row : subTabs())
    {
        // Set before each build so that every addControl that build makes is filed under this
        // row's sub-tab.
        subTabBeingBuilt = row.tab;
        (this->*row.build)();
    }

    // 4. The preset row.
    previousButton.setButtonText ("<");
    nextButton.setButtonText (">");
    saveButton.setButtonText ("SAVE");
    deleteButton.setButtonText ("DEL");
    autoButton.setButtonText ("AUTO");
    previousButton.onClick = [this] { stepAirPreset (-1); };
    nextButton.onClick = [this] { stepAirPreset (+1); };
    saveButton.onClick = [this] { onSaveClicked(); };
    deleteButton.onClick = [this] { onDeleteClicked(); };
    autoButton.onClick = [this] { onAutoClicked(); };
    saveButton.setTooltip ("Save the current AIR settings as your own preset");
    deleteButton.setTooltip ("Delete the selected own preset");
    autoButton.setTooltip ("Full Suno repair + extras chosen for THIS song: measures the whole song file (the one "
                           "loaded in FRAMES - asks for it if none) and adds TOP FILL 200 % to a dark top, SIDE HF "
                           "100 % to a too wide top, AIR REBUILD 50 % above a codec cliff (MP3)");
    autoButton.setColour (juce::TextButton::buttonColourId, autoTeal());
    for (auto* button : { &previousButton, &nextButton, &saveButton, &deleteButton, &autoButton })
        addAndMakeVisible (button);

    // 5. The preset label.
    presetNameLabel.setJustificationType (juce::Justification::centred);
    presetNameLabel.setFont (juce::Font (10.0f, juce::Font::bold));
    presetNameLabel.setColour (juce::Label::backgroundColourId, juce::Colours::black.withAlpha ((juce::uint8) 0x4C));
    presetNameLabel.setText ("- preset -", juce::dontSendNotification);
    presetNameLabel.setTooltip ("Built-in presets (*) change only their own settings, over what you have");
    addAndMakeVisible (presetNameLabel);

    // 6. The list, with the first built-in that matches the current settings selected.
    refreshAirPresetList ({});
    // Stops at the first built-in whose values match the current parameters; if none matches,
    // nothing here changes the selection.
    const auto& builtIns = AirPresets::builtInAirPresets();
    for (int i = 0; i < (int) builtIns.size(); ++i)
        if (AirPresets::airPresetMatchesCurrent (tree, JsonFiles::parse (builtIns[(size_t) i].json)))
        {
            selectedPreset = i;
            showSelectedPreset();
            break;
        }

    // 7. The start sub-tab (the UI snapshots pick one).
    const int start = snapshotSubTab (platform::environmentVariable ("ORVEL_UI_SNAPSHOT_AIRTAB"));
    // The toggle is set without notification so its onClick does not run; setSubTab is then called
    // once directly.
    subTabButtons[(size_t) start].setToggleState (true, juce::dontSendNotification);
    setSubTab (start);

    // The timer starts last, so no tick ever sees a half-built page.
    startTimer (100);
}

int AirPanel::snapshotSubTab (const juce::String& variable)
{
    // An unset variable gives 0 (RING), "3" gives 3, "9" is held to 6, and text with no leading
    // number reads as 0.
    const auto text = variable.isEmpty() ? juce::String ("0") : variable;
    return juce::jlimit (0, subTabCount - 1, text.getIntValue());
}

const std::vector<juce::Component*>& AirPanel::subTabControls (int tab) const
{
    // A shared empty list, returned by reference for any index outside 0..subTabCount-1.
    static const std::vector<juce::Component*> none;
    return tab >= 0 && tab < subTabCount ? controls[(size_t) tab] : none;
}

void AirPanel::addControl (juce::Component& control, Reveal reveal)
{
    // Added hidden; only layoutSubTab decides when it shows.
    addChildComponent (control);
    controls[(size_t) subTabBeingBuilt].push_back (&control);
    if (reveal == Reveal::oncePlaced)
        revealedOncePlaced.push_back (&control);
}

void AirPanel::addToggle (juce::TextButton& button, const juce::String& text, const juce::String& parameterID,
                          const juce::String& tooltip, ParameterBinding& attachment, juce::Colour onColour)
{
    PanelControls::setUpSwitch (button, text, onColour, tooltip);
    addControl (button);
    attachment = ParameterBindings::bind (processor.apvts, parameterID, button);
}

// Radio buttons get no parameter binding here; their clicks go to handlers such as
// onHumanizeModeClicked, and the page's radio-group bindings show the parameter values on them.
void AirPanel::addRadio (juce::TextButton& button, const juce::String& text, int group, const juce::String& tooltip)
{
    button.setButtonText (text);
    button.setClickingTogglesState (true);
    button.setRadioGroupId (group);
    button.setColour (juce::TextButton::buttonOnColourId, radioAmber());
    if (tooltip.isNotEmpty())
        button.setTooltip (tooltip);
    addControl (button);
}

void AirPanel::addButton (juce::TextButton& button, const juce::String& text, const juce::String& tooltip,
                          std::function<void()> onClick)
{
    button.setButtonText (text);
    if (tooltip.isNotEmpty())
        button.setTooltip (tooltip);
    button.onClick = std::move (onClick);
    addControl (button);
}

void AirPanel::addKnob (LabelledKnob& knob, const juce::String& parameterID, const juce::String& text,
                        const juce::String& tooltip, Reveal reveal)
{
    PanelControls::setUpKnob (knob.slider, 64, 14, tooltip);
    // Slider and caption are filed with the same reveal, so they always show and hide together.
    addControl (knob.slider, reveal);
    knob.attachment = ParameterBindings::bind (processor.apvts, parameterID, knob.slider);
    PanelControls::setUpCaption (knob.label, text, 9.0f, juce::Colours::white.withAlpha ((juce::uint8) 0xB2));
    addControl (knob.label, reveal);
}

//==============================================================================
void AirPanel::setSubTab (int index)
{
    // Out-of-range indexes are clamped, so -1 opens RING and 99 opens FRAMES.
    currentSubTab = juce::jlimit (0, subTabCount - 1, index);
    // The spectrum runs only while read: started now rather than at the next tick, FIND seldom waits.
    if (currentSubTab == ring)
        source->displayDb (0);
    for (const auto& row : subTabs())
        subTabButtons[(size_t) row.tab].setTooltip (row.description);
    // layoutSubTab shows this sub-tab's controls and hides all others before the repaint.
    layoutSubTab();
    repaint();
}

//==============================================================================
void AirPanel::onFindClicked()
{
    // After a pause the spectrum shows older input (the floor at first) until it runs again, and
    // then builds up from nothing: FIND waits for enough updates, on the timer, so that neither
    // thread is held up.
    if (findPending)
        return;
    findPending = true;
    // -1 matches no update count, so the first step always counts as progress and starts the stall
    // clock at once.
    findSeenUpdates = -1;
    // The first step runs in the click itself; if the spectrum already has 16 updates in a row,
    // the peak is found without waiting for a tick.
    findWaitStep();
}

void AirPanel::findWaitStep()
{
    source->displayDb (0); // keeps the spectrum running
    const int updates = source->displayUpdatesInARow();
    const auto now = ui::clock().millisecondCounter();
    // Any change in the count, up or down, restarts the stall clock.
    if (updates != findSeenUpdates)
    {
        findSeenUpdates = updates;
        findProgressTime = now;
    }
    // For example, a count stuck at 5 for just over 1000 ms ends the wait, and findPeak searches
    // the spectrum as it stands; the unsigned subtraction stays correct across a counter wrap.
    if (updates >= findFreshUpdates || now - findProgressTime > findStallMs)
    {
        findPending = false;
        findPeak();
    }
}

void AirPanel::findPeak()
{
    // Half the module's sample rate; a zero, negative or non-finite rate skips the search and
    // yields "no peak".
    const double nyquist = source->moduleSampleRate() * 0.5;
    constexpr int bins = AirPanelSource::displayBins;
    std::array<float, (size_t) bins> spectrum{};
    for (int k = 0; k < bins; ++k)
        spectrum[(size_t) k] = source->displayDb (k);

    int bestBin = -1;
    double bestProminence = 0.0;
    if (nyquist > 0.0 && std::isfinite (nyquist))
    {
        // Band edges and window widths in bins. For example, with 512 bins and a 24000 Hz Nyquist:
        // lo = 160, hi = 267, halfWidth = max(4, 5) = 5, guard = 1.
        const int lo = juce::jmax (0, (int) std::floor (findLowHz / nyquist * bins));
        const int hi = juce::jmin (bins - 1, (int) std::ceil (findHighHz / nyquist * bins));
        const int halfWidth = juce::jmax (4, (int) std::lround (220.0 / nyquist * bins));
        const int guard = juce::jmax (1, (int) std::lround (45.0 / nyquist * bins));

        // Each candidate's background is the mean of the bins within halfWidth of it but more than
        // guard away, clipped to the band; prominence is its level above that mean.
        for (int i = lo; i <= hi; ++i)
        {
            double sum = 0.0;
            int count = 0;
            for (int j = juce::jmax (lo, i - halfWidth); j <= juce::jmin (hi, i + halfWidth); ++j)
                if (std::abs (i - j) > guard)
                {
                    sum += spectrum[(size_t) j];
                    ++count;
                }
            // With no qualifying neighbour, the candidate is measured against a background of
            // -120.
            const double background = count > 0 ? sum / count : -120.0;
            const double prominence = spectrum[(size_t) i] - background;
            // The first bin is always taken, even with a negative prominence, so later bins
            // compete against a real value; the strict > keeps the earliest bin on a tie.
            if (bestBin < 0 || prominence > bestProminence)
            {
                bestBin = i;
                bestProminence = prominence;
            }
        }
    }

    // A best prominence of 1.5 or less, or one that is not a number, counts as no peak and leaves
    // airCutFreq unchanged.
    if (bestBin < 0 || !(bestProminence > 1.5))
    {
        findResult = "no peak";
    }
    else
    {
        // For example, bin 192 of 512 with a 24000 Hz Nyquist gives 9000 Hz, written to airCutFreq
        // and shown as "9.00 kHz".
        const double peakHz = bestBin / (double) bins * nyquist;
        ParameterBindings::writePlain (processor.apvts, "airCutFreq", (float) peakHz, Gesture::none);
        findResult = juce::String (peakHz / 1000.0, 2) + " kHz";
    }
    repaint();
}

void AirPanel::onSetFromDeRingClicked()
{
    const float ringHz = source->ringMemoryHz();
    // A zero or negative reading, or one outside the FIND band, leaves airCutFreq as it is.
    if (ringHz >= findLowHz && ringHz <= findHighHz)
        ParameterBindings::writePlain (processor.apvts, "airCutFreq", ringHz, Gesture::none);
}

void AirPanel::onHighRepairPresetClicked (int index)
{
    // Raised around the writes so that onHighKnobDragStart returns at once while the preset sets
    // its knob values.
    applyingHighRepairPreset = true;
    // The preset index itself is written first, for every index, including ones with no value row.
    ParameterBindings::writePlain (processor.apvts, "airHrPreset", (float) index, Gesture::none);
    if (index >= 0 && index < 3)
    {
        const auto& v = highPresetValues[index];
        const std::pair<const char*, float> values[] = {
            { "airHrAmount", v.amount },      { "airShelfFreq", v.shelfFreq },    { "airShelfDepth", v.shelfDepth },
            { "airShimFreq", v.shimmerFreq }, { "airShimDepth", v.shimmerDepth }, { "airSmoothFreq", v.smoothFreq },
        };
        for (const auto& [parameterID, value] : values)
            ParameterBindings::writePlain (processor.apvts, parameterID, value, Gesture::none);
    }
    applyingHighRepairPreset = false;
}

void AirPanel::onHighKnobDragStart()
{
    // Only a built-in preset 0 to 2 (read below 2.5) switches to 3 when a HIGH knob drag starts; a
    // value of 3 or above, or a NaN reading, returns here.
    if (applyingHighRepairPreset || !(ParameterBindings::readPlain (processor.apvts, "airHrPreset") < 2.5f))
        return;
    ParameterBindings::writePlain (processor.apvts, "airHrPreset", 3.0f, Gesture::none);
    // Toggled without notification, so button 3's click handler does not run and write the preset
    // again.
    highPresetButtons[3].setToggleState (true, juce::dontSendNotification);
}

void AirPanel::onHumanizeModeClicked (int index)
{
    // The radio index is written as the plain value; the humanize radio group shows it back
    // through its binding on the next layout.
    ParameterBindings::writePlain (processor.apvts, "airHumanizeMode", (float) index, Gesture::none);
}

void AirPanel::onMonitorGainClicked (int index)
{
    ParameterBindings::writePlain (processor.apvts, "airFrMonGain", (float) index, Gesture::none);
}
