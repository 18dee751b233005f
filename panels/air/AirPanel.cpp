#include "panels/air/AirPanel.h"

#include "core/PlenwickAudioProcessor.h"
#include "panels/ResonancePanelStyle.h"
#include "panels/air/AirPresets.h"
#include "platform/Platform.h"
#include "shared/JsonFiles.h"
#include "ui_kit/ParameterBindings.h"
#include "ui_kit/UiClock.h"

#include <cmath>

namespace
{
using KnobText = ResonancePanelStyle::KnobText;

juce::Colour moduleGreen() { return PanelControls::colour (0.1, 0.6, 0.42, 0.9); }
juce::Colour listenYellow() { return PanelControls::colour (0.95, 0.8, 0.15, 0.95); }
juce::Colour optionBlue() { return PanelControls::colour (0.2, 0.45, 0.85, 0.9); }
juce::Colour radioAmber() { return PanelControls::colour (0.85, 0.55, 0.1, 0.9); }

// The four buttons of a radio group, for its binding.
std::vector<juce::Button*> buttonsOf (std::array<juce::TextButton, 4>& buttons)
{
    return { &buttons[0], &buttons[1], &buttons[2], &buttons[3] };
}

juce::Colour autoTeal() { return PanelControls::colour (0.1, 0.45, 0.55, 0.9); }

enum RadioGroup
{
    subTabGroup = 4711,
    highPresetGroup = 4713,
    monitorGainGroup = 4714,
    humanizeGroup = 4715
};

const char* const subTabTexts[] = { "RING", "FILL", "HIGH", "DE-RING", "DE-RING+", "DE-EXC", "FRAMES" };
const char* const subTabDescriptions[] = {
    "notch on the metallic ring (typically 9.5-10.5 kHz, -8..-14 dB, Q 6-12) - FIND locks onto the worst peak now",
    "Adaptive Noise 2.0: refill of the notched hole so the highs don't sound dull (0 % = off, the exciter too)",
    "gentle high shelf + narrow shimmer notch + final low-pass, after the repair",
    "pulls down narrow peaks standing above the spectral envelope",
    "extras of the de-ringer (switch DE-RINGER on in the previous tab)",
    "dynamic attenuation of the top band above the crossover (+ HUMANIZE: gentle pitch drift of the whole mix)",
    "Suno frame artefacts from an analysed copy of the song file, synced to the playback",
};

const KnobText ringKnobTexts[] = {
    { "FREQ", "airCutFreq", "Frequency of the metallic ring to notch out (7.5-12.5 kHz)" },
    { "DEPTH", "airCutDepth", "How deep the notch cuts" },
    { "Q", "airCutQ", "Width of the notch (higher = narrower)" },
    { "MONITOR", "airMonitor", "Level of the band you hear with BAND SOLO" },
};

const KnobText fillKnobTexts[] = {
    { "FILL", "airFill", "How much of the hole is refilled" },
    { "FILL Q", "airFillQ", "Width of the refilled band (higher = narrower)" },
    { "BOOST", "airBoost", "Sensitivity of the fill level to the energy of the neighbouring highs" },
    { "SAFE GAP", "airSafeGap", "Gap left unfilled around the ring itself" },
    { "AIR GLOSS", "airGloss", "Air band 12-18 kHz" },
    { "TRANSIENT", "airTransient", "Lift of the fill on transients" },
    { "WIDTH", "airWidth", "Stereo width of the fill noise" },
    { "EXCITER", "airExciter", "Subtle harmonics made from the original highs" },
};

const KnobText highKnobTexts[] = {
    { "AMOUNT", "airHrAmount", "Overall strength of the shelf and the shimmer notch" },
    { "SHELF FREQ", "airShelfFreq", "High shelf frequency" },
    { "SHELF DEPTH", "airShelfDepth", "High shelf cut" },
    { "SHIMMER FREQ", "airShimFreq", "Frequency of the narrow shimmer notch" },
    { "SHIMMER DEPTH", "airShimDepth", "Depth of the shimmer notch" },
    { "SMOOTH", "airSmoothFreq", "Final 24 dB/oct low-pass" },
};

const KnobText deRingKnobTexts[] = {
    { "AMOUNT", "airDrAmount", "Up to 100 % = a peak flattened to the envelope; above = cut below it" },
    { "THRESHOLD", "airDrThresh", "How many dB a peak must stick out above the spectral envelope" },
    { "LOW", "airDrLow", "Lower edge of the working range" },
    { "HIGH", "airDrHigh", "Upper edge of the working range" },
    { "STATIONARITY", "airDrStation",
      "How long a peak must stand still before it's pulled down (higher = safer for cymbals)" },
    { "MAX CUT", "airDrMaxCut", "Largest cut per bin" },
    { "CONTOUR", "airDrContour", "Pulls the top above 10 kHz down to the natural slope of the spectrum" },
    { "TOP FILL", "airDrMakeup",
      "Gives back, as smooth noise, the top-end energy the ring and cymbal cuts took (at most 3 dB over the "
      "background): 100 % = what was taken, 200 % = strong. OFF at 0" },
};

const KnobText deRingPlusKnobTexts[] = {
    { "AIR REBUILD", "airDrAir", "Synthesises the missing top above a codec cliff (only when a cliff is detected)" },
    { "AIR WIDTH", "airDrAirWidth", "Stereo width of the rebuilt air (0 = mono)" },
    { "DENOISE", "airDrDenoise", "Removes broadband codec noise / swish on sustains" },
    { "CYMBAL", "airDrCymbal", "Removes short, narrow metallic lines the codec glues onto cymbal tails" },
    { "ANTI-METAL", "airDrMetal", "Tames glassy narrow lines 2-12 kHz and gives their energy back to the background" },
    { "GLUE NOISE", "airDrGlue", "Very quiet noise following the music 1.5-16 kHz, masks glassiness like tape hiss" },
    { "NEUTRAL", "airDrNeutral",
      "Slow tonal-balance corrector 2-16 kHz toward a neutral curve (darkens - start at 20-40 %)" },
    { "RESYNTH", "airDrResynth",
      "Experimental: in harsh episodes 5-14 kHz part of the signal is replaced by smooth noise" },
};

const KnobText deExcKnobTexts[] = {
    { "AMOUNT", "airDxAmount", "Overall strength" },
    { "BREATH", "airDxBreath", "More top attenuation when the song gets quieter" },
    { "DENSITY", "airDxDensity", "Cut of top-band energy above its natural ratio (static exciter signature)" },
    { "CROSSOVER", "airDxXover", "Where the top band starts" },
    { "MAX CUT", "airDxMaxCut", "Largest cut" },
    { "RELEASE", "airDxRelease", "How fast the cut comes back" },
    { "TRANSIENT", "airDxTransient", "Ducks sharp HF attack spikes (leave at 0 on busy hi-hats)" },
    { "SIDE HF", "airDxSideHf", "Narrows a too-wide top (only the Side above the crossover)" },
    { "EXPAND", "airDxExpand", "Lets the top breathe: quieter between hits and phrases" },
    { "HUMANIZE", "airHumanize",
      "Gentle random pitch drift of the whole mix (Suno sings too evenly): ~4-5 c = clearly less mechanical, more "
      "starts to wobble. Adds 6 ms latency. OFF at 0" },
};

const KnobText framesKnobTexts[] = {
    { "COMB", "airFrComb", "Removes the standing tones on the k x 50 Hz frame grid (the glassy layer). 0 % = off" },
    { "BUZZ", "airFrBuzz", "Undoes the 20 ms frame buzz (periodic loudness wobble of the highs). 0 % = off" },
};

struct HighPresetValues
{
    float amount, shelfFreq, shelfDepth, shimmerFreq, shimmerDepth, smoothFreq;
};
const HighPresetValues highPresetValues[] = {
    { 50.0f, 8000.0f, -1.0f, 16000.0f, -2.5f, 19500.0f }, // SAFE
    { 65.0f, 7000.0f, -2.0f, 15500.0f, -4.5f, 18500.0f }, // STRONG
    { 70.0f, 12000.0f, 0.0f, 16000.0f, 0.0f, 18500.0f },  // ULTRA
};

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

AirPanel::AirPanel (PlenwickAudioProcessor& p, std::unique_ptr<AirPanelSource> readings)
    : juce::Component ("AirPanel")
    , processor (p)
    , source (std::move (readings))
    , presetWriter ([] (const juce::File& target, const juce::String& text)
                    { return JsonFiles::replaceUserFile (target, text); })
{
    build();
}

AirPanel::~AirPanel() { stopTimer(); }

void AirPanel::build()
{
    auto& tree = processor.apvts;

    // 1. ENABLE, the one parameter control on every sub-tab.
    addToggle (enableButton, "ENABLE", "airEnabled", "Switches AIR on/off", enableAttachment, moduleGreen());
    enableButton.setVisible (true);

    // 2. The sub-tab buttons.
    for (int i = 0; i < subTabCount; ++i)
    {
        auto& button = subTabButtons[(size_t) i];
        button.setButtonText (subTabTexts[i]);
        button.setClickingTogglesState (true);
        button.setRadioGroupId (subTabGroup);
        button.setColour (juce::TextButton::buttonOnColourId, radioAmber());
        // A radio button switched off by another is sent a click too: act only on the one turned on.
        button.onClick = [this, i]
        {
            if (subTabButtons[(size_t) i].getToggleState())
                setSubTab (i);
        };
        addAndMakeVisible (button);
    }

    // 3. The sub-tabs' controls, hidden until their sub-tab shows.
    for (size_t i = 0; i < ringKnobs.size(); ++i)
        addKnob (ringKnobs[i], ringKnobTexts[i].parameterID, ringKnobTexts[i].caption, ringKnobTexts[i].tooltip);
    addToggle (cascadeButton, "CASCADE", "airCascade",
               "Two notches of half the depth each: same cut, gentler phase at high Q", cascadeAttachment,
               optionBlue());
    addToggle (adaptDepthButton, "ADAPT DEPTH", "airAdaptDepth", "Depth follows how strongly the ring rings right now",
               adaptDepthAttachment, optionBlue());
    addToggle (adaptQButton, "ADAPT Q", "airAdaptQ", "Width follows how narrow the ring is right now", adaptQAttachment,
               optionBlue());
    addToggle (bandSoloButton, "BAND SOLO", "airBandSolo",
               "Hear only the ring band (before any repair/fill) - for tuning FREQ", bandSoloAttachment,
               listenYellow());
    findButton.setButtonText ("FIND");
    findButton.setTooltip ("Set FREQ to the worst peak between 7.5 and 12.5 kHz in what's playing now");
    findButton.onClick = [this] { onFindClicked(); };
    addChildComponent (findButton);

    addToggle (soloFillButton, "SOLO FILL", "airSoloFill",
               "Hear only the fill (turn FILL up to 40-80 % to hear its character)", soloFillAttachment,
               listenYellow());
    for (size_t i = 0; i < fillKnobs.size(); ++i)
        addKnob (fillKnobs[i], fillKnobTexts[i].parameterID, fillKnobTexts[i].caption, fillKnobTexts[i].tooltip);

    addToggle (highRepairButton, "HIGH REPAIR", "airHr",
               "Gentle high shelf, narrow shimmer notch and a final low-pass after the repair", highRepairAttachment,
               moduleGreen());
    const char* const highPresetTexts[] = { "SAFE", "STRONG", "ULTRA", "CUSTOM" };
    const char* const highPresetTips[] = { "Suno Safe", "Suno Strong",
                                           "Only Ultrasonic: just the final low-pass (no shelf, no shimmer notch)",
                                           "" };
    for (int i = 0; i < 4; ++i)
        addRadio (highPresetButtons[(size_t) i], highPresetTexts[i], highPresetGroup, highPresetTips[i]);
    highPresetBinding =
        ParameterBindings::bindRadioGroup (processor.apvts, "airHrPreset", buttonsOf (highPresetButtons),
                                           [this] (int i) { onHighRepairPresetClicked (i); });
    addToggle (removedSoloButton, "REMOVED SOLO", "airRemovedSolo", "Hear only what HIGH REPAIR takes away",
               removedSoloAttachment, listenYellow());
    for (size_t i = 0; i < highKnobs.size(); ++i)
    {
        addKnob (highKnobs[i], highKnobTexts[i].parameterID, highKnobTexts[i].caption, highKnobTexts[i].tooltip);
        highKnobs[i].slider.onDragStart = [this] { onHighKnobDragStart(); };
    }

    addToggle (deRingerButton, "DE-RINGER", "airDrOn",
               "Spectral suppressor of narrow, standing resonances (adds 43 ms latency; HD 85 ms)", deRingerAttachment,
               moduleGreen());
    addToggle (deRingDeltaButton, "DELTA", "airDrDelta", "Hear only what the de-ringer removes", deRingDeltaAttachment,
               listenYellow());
    addToggle (deRingMsButton, "M/S", "airDrMs", "Detect and cut Mid and Side separately", deRingMsAttachment,
               optionBlue());
    addToggle (deRingHdButton, "HD", "airDrHd",
               "Twice the frequency resolution (FFT 4096): latency 85 ms instead of 43", deRingHdAttachment,
               optionBlue());
    addToggle (deRingHqButton, "HQ", "airDrHq", "Denser STFT overlap (87.5 %): smoother on busy material, ~2x CPU",
               deRingHqAttachment, optionBlue());
    for (size_t i = 0; i < deRingKnobs.size(); ++i)
        addKnob (deRingKnobs[i], deRingKnobTexts[i].parameterID, deRingKnobTexts[i].caption,
                 deRingKnobTexts[i].tooltip);
    for (size_t i = 0; i < deRingPlusKnobs.size(); ++i)
        addKnob (deRingPlusKnobs[i], deRingPlusKnobTexts[i].parameterID, deRingPlusKnobTexts[i].caption,
                 deRingPlusKnobTexts[i].tooltip);

    addToggle (deExciterButton, "DE-EXCITER", "airDxOn",
               "Dynamic attenuation of the top band: breathing, density, transients, side HF, expansion",
               deExciterAttachment, moduleGreen());
    addToggle (deExcDeltaButton, "DELTA", "airDxDelta", "Hear only what the de-exciter removes", deExcDeltaAttachment,
               listenYellow());
    addToggle (deExcMsButton, "M/S", "airDxMs", "Detect and attenuate Mid and Side separately", deExcMsAttachment,
               optionBlue());
    for (size_t i = 0; i < deExcKnobs.size(); ++i)
        addKnob (deExcKnobs[i], deExcKnobTexts[i].parameterID, deExcKnobTexts[i].caption, deExcKnobTexts[i].tooltip);
    addRadio (slowButton, "SLOW", humanizeGroup, "HUMANIZE: slow drift 3-7 Hz (like tape)");
    addRadio (fastButton, "FAST", humanizeGroup, "HUMANIZE: fast micro-jitter 100-400 Hz (like a natural voice)");
    humanizeBinding =
        ParameterBindings::bindRadioGroup (processor.apvts, "airHumanizeMode", { &slowButton, &fastButton },
                                           [this] (int i) { onHumanizeModeClicked (i); });

    loadSongButton.setButtonText ("LOAD SONG FILE");
    loadSongButton.setTooltip ("Load the same song file that's playing: it's analysed for Suno's 20 ms frame grid "
                               "(standing k x 50 Hz tones + frame buzz) and the corrections are synced to the playing "
                               "audio automatically");
    loadSongButton.onClick = [this] { onLoadSongClicked(); };
    addChildComponent (loadSongButton);
    clearSongButton.setButtonText ("CLEAR");
    clearSongButton.onClick = [this] { onClearSongClicked(); };
    addChildComponent (clearSongButton);
    for (size_t i = 0; i < framesKnobs.size(); ++i)
        addKnob (framesKnobs[i], framesKnobTexts[i].parameterID, framesKnobTexts[i].caption,
                 framesKnobTexts[i].tooltip);
    addToggle (framesMonitorButton, "MONITOR", "airFrMonitor",
               "Hear only what FRAMES removes (at 0 %/0 %: the full artefact), bypassing the rest of the plug-in",
               framesMonitorAttachment, listenYellow());
    const char* const gainTexts[] = { "+0", "+10", "+20", "+30" };
    for (int i = 0; i < 4; ++i)
        addRadio (monitorGainButtons[(size_t) i], gainTexts[i], monitorGainGroup, "Monitor gain (dB)");
    monitorGainBinding = ParameterBindings::bindRadioGroup (
        processor.apvts, "airFrMonGain", buttonsOf (monitorGainButtons), [this] (int i) { onMonitorGainClicked (i); });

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
    const auto& builtIns = AirPresets::builtInAirPresets();
    for (int i = 0; i < (int) builtIns.size(); ++i)
        if (AirPresets::airPresetMatchesCurrent (tree, JsonFiles::parse (builtIns[(size_t) i].json)))
        {
            selectedPreset = i;
            showSelectedPreset();
            break;
        }

    // 7. SET FROM DE-RING.
    setFromDeRingButton.setButtonText ("SET FROM DE-RING");
    setFromDeRingButton.setTooltip (
        "Strongest repeating resonance in the de-ringer's artefact memory (learns while AIR "
        "runs, also with DE-RINGER off). Only inside the FREQ range - leave higher rings "
        "to the de-ringer.");
    setFromDeRingButton.onClick = [this] { onSetFromDeRingClicked(); };
    addChildComponent (setFromDeRingButton);

    // 8. The start sub-tab (the UI snapshots pick one).
    const int start = snapshotSubTab (platform::environmentVariable ("ORVEL_UI_SNAPSHOT_AIRTAB"));
    subTabButtons[(size_t) start].setToggleState (true, juce::dontSendNotification);
    setSubTab (start);

    startTimer (100);
}

int AirPanel::snapshotSubTab (const juce::String& variable)
{
    const auto text = variable.isEmpty() ? juce::String ("0") : variable;
    return juce::jlimit (0, subTabCount - 1, text.getIntValue());
}

void AirPanel::addToggle (juce::TextButton& button, const juce::String& text, const juce::String& parameterID,
                          const juce::String& tooltip, ParameterBinding& attachment, juce::Colour onColour)
{
    PanelControls::setUpSwitch (button, text, onColour, tooltip);
    addChildComponent (button);
    attachment = ParameterBindings::bind (processor.apvts, parameterID, button);
}

void AirPanel::addRadio (juce::TextButton& button, const juce::String& text, int group, const juce::String& tooltip)
{
    button.setButtonText (text);
    button.setClickingTogglesState (true);
    button.setRadioGroupId (group);
    button.setColour (juce::TextButton::buttonOnColourId, radioAmber());
    if (tooltip.isNotEmpty())
        button.setTooltip (tooltip);
    addChildComponent (button);
}

void AirPanel::addKnob (LabelledKnob& knob, const juce::String& parameterID, const juce::String& text,
                        const juce::String& tooltip)
{
    PanelControls::setUpKnob (knob.slider, 64, 14, tooltip);
    addChildComponent (knob.slider);
    knob.attachment = ParameterBindings::bind (processor.apvts, parameterID, knob.slider);
    PanelControls::setUpCaption (knob.label, text, 9.0f, juce::Colours::white.withAlpha ((juce::uint8) 0xB2));
    addChildComponent (knob.label);
}

//==============================================================================
void AirPanel::setSubTab (int index)
{
    currentSubTab = juce::jlimit (0, subTabCount - 1, index);
    // The spectrum runs only while read: started now rather than at the next tick, FIND seldom waits.
    if (currentSubTab == ring)
        source->displayDb (0);
    for (int i = 0; i < subTabCount; ++i)
        subTabButtons[(size_t) i].setTooltip (subTabDescriptions[i]);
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
    findSeenUpdates = -1;
    findWaitStep();
}

void AirPanel::findWaitStep()
{
    source->displayDb (0); // keeps the spectrum running
    const int updates = source->displayUpdatesInARow();
    const auto now = ui::clock().millisecondCounter();
    if (updates != findSeenUpdates)
    {
        findSeenUpdates = updates;
        findProgressTime = now;
    }
    if (updates >= findFreshUpdates || now - findProgressTime > findStallMs)
    {
        findPending = false;
        findPeak();
    }
}

void AirPanel::findPeak()
{
    const double nyquist = source->moduleSampleRate() * 0.5;
    constexpr int bins = AirPanelSource::displayBins;
    std::array<float, (size_t) bins> spectrum{};
    for (int k = 0; k < bins; ++k)
        spectrum[(size_t) k] = source->displayDb (k);

    int bestBin = -1;
    double bestProminence = 0.0;
    if (nyquist > 0.0 && std::isfinite (nyquist))
    {
        const int lo = juce::jmax (0, (int) std::floor (findLowHz / nyquist * bins));
        const int hi = juce::jmin (bins - 1, (int) std::ceil (findHighHz / nyquist * bins));
        const int halfWidth = juce::jmax (4, (int) std::lround (220.0 / nyquist * bins));
        const int guard = juce::jmax (1, (int) std::lround (45.0 / nyquist * bins));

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
            const double background = count > 0 ? sum / count : -120.0;
            const double prominence = spectrum[(size_t) i] - background;
            if (bestBin < 0 || prominence > bestProminence)
            {
                bestBin = i;
                bestProminence = prominence;
            }
        }
    }

    if (bestBin < 0 || !(bestProminence > 1.5))
    {
        findResult = "no peak";
    }
    else
    {
        const double peakHz = bestBin / (double) bins * nyquist;
        ParameterBindings::writePlain (processor.apvts, "airCutFreq", (float) peakHz);
        findResult = juce::String (peakHz / 1000.0, 2) + " kHz";
    }
    repaint();
}

void AirPanel::onSetFromDeRingClicked()
{
    const float ringHz = source->ringMemoryHz();
    if (ringHz >= findLowHz && ringHz <= findHighHz)
        ParameterBindings::writePlain (processor.apvts, "airCutFreq", ringHz);
}

void AirPanel::onHighRepairPresetClicked (int index)
{
    applyingHighRepairPreset = true;
    ParameterBindings::writePlain (processor.apvts, "airHrPreset", (float) index);
    if (index >= 0 && index < 3)
    {
        const auto& v = highPresetValues[index];
        ParameterBindings::writePlain (processor.apvts, "airHrAmount", v.amount);
        ParameterBindings::writePlain (processor.apvts, "airShelfFreq", v.shelfFreq);
        ParameterBindings::writePlain (processor.apvts, "airShelfDepth", v.shelfDepth);
        ParameterBindings::writePlain (processor.apvts, "airShimFreq", v.shimmerFreq);
        ParameterBindings::writePlain (processor.apvts, "airShimDepth", v.shimmerDepth);
        ParameterBindings::writePlain (processor.apvts, "airSmoothFreq", v.smoothFreq);
    }
    applyingHighRepairPreset = false;
}

void AirPanel::onHighKnobDragStart()
{
    if (applyingHighRepairPreset || !(ParameterBindings::readPlain (processor.apvts, "airHrPreset") < 2.5f))
        return;
    ParameterBindings::writePlain (processor.apvts, "airHrPreset", 3.0f);
    highPresetButtons[3].setToggleState (true, juce::dontSendNotification);
}

void AirPanel::onHumanizeModeClicked (int index)
{
    ParameterBindings::writePlain (processor.apvts, "airHumanizeMode", (float) index);
}

void AirPanel::onMonitorGainClicked (int index)
{
    ParameterBindings::writePlain (processor.apvts, "airFrMonGain", (float) index);
}
