// The AIR page's sub-tabs: one row each in the table below, with its build and its layout. A new
// control is one add call in its sub-tab's build, which records it there, and a place in its
// layout; no list names it again.

#include "panels/air/AirPanel.h"

#include "core/PlenwickAudioProcessor.h"
#include "panels/ResonancePanelStyle.h"
#include "panels/air/AirPanelStyle.h"
#include "ui_kit/ParameterBindings.h"

namespace
{
using namespace AirPanelStyle;
using KnobText = ResonancePanelStyle::KnobText;

// Each radio group gets its own id so that a button only turns off buttons of its own group; the
// three values need only differ from one another.
enum RadioGroup
{
    highPresetGroup = 4713,
    monitorGainGroup = 4714,
    humanizeGroup = 4715
};

// Height of every sub-tab's top row, and also the height of the FIND result area on the RING tab.
constexpr int topRowHeight = 26;

// The buttons of a radio group, for its binding.
template <size_t N>
std::vector<juce::Button*> buttonsOf (std::array<juce::TextButton, N>& buttons)
{
    // Pointers into the caller's array, in its order, so that array must stay alive as long as
    // whatever keeps them.
    std::vector<juce::Button*> pointers;
    for (auto& button : buttons)
        pointers.push_back (&button);
    return pointers;
}

// Each row gives a caption, a parameter ID and a tooltip; addKnobs pairs row i with knob i, so row
// order is knob order. MONITOR drives airMonitor, which the preset key table leaves out.
const KnobText ringKnobTexts[] = {
    { "FREQ", "airCutFreq", "Frequency of the metallic ring to notch out (7.5-12.5 kHz)" },
    { "DEPTH", "airCutDepth", "How deep the notch cuts" },
    { "Q", "airCutQ", "Width of the notch (higher = narrower)" },
    { "MONITOR", "airMonitor", "Level of the band you hear with BAND SOLO" },
};

// Eight rows, the count layoutFillTab passes for fillKnobs.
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

// TOP FILL drives airDrMakeup, the parameter applyAirPreset sets to 0 for presets that hold
// cutFreq without deringerMakeup.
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

// Ten rows, as layoutDeExcTab passes ten knobs; HUMANIZE sets the amount in airHumanize, while the
// SLOW and FAST buttons choose airHumanizeMode.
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
} // namespace

// Built once on first call, as a function-local static, and returned by reference; each row holds
// the tab, its button text, the description, the button width and member-function pointers to its
// build and layout.
const std::array<AirPanel::SubTabRow, AirPanel::subTabCount>& AirPanel::subTabs()
{
    using A = AirPanel;
    // clang-format off
    static const std::array<SubTabRow, subTabCount> table{ {
        // tab, text, description, button width, build, layout
        { ring, "RING",
          "notch on the metallic ring (typically 9.5-10.5 kHz, -8..-14 dB, Q 6-12) - FIND locks onto the worst peak now",
          54, &A::buildRingTab, &A::layoutRingTab },
        { fill, "FILL",
          "Adaptive Noise 2.0: refill of the notched hole so the highs don't sound dull (0 % = off, the exciter too)",
          54, &A::buildFillTab, &A::layoutFillTab },
        { high, "HIGH",
          "gentle high shelf + narrow shimmer notch + final low-pass, after the repair",
          54, &A::buildHighTab, &A::layoutHighTab },
        { deRing, "DE-RING",
          "pulls down narrow peaks standing above the spectral envelope",
          72, &A::buildDeRingTab, &A::layoutDeRingTab },
        { deRingPlus, "DE-RING+",
          "extras of the de-ringer (switch DE-RINGER on in the previous tab)",
          72, &A::buildDeRingPlusTab, &A::layoutDeRingPlusTab },
        { deExc, "DE-EXC",
          "dynamic attenuation of the top band above the crossover (+ HUMANIZE: gentle pitch drift of the whole mix)",
          72, &A::buildDeExcTab, &A::layoutDeExcTab },
        { frames, "FRAMES",
          "Suno frame artefacts from an analysed copy of the song file, synced to the playback",
          72, &A::buildFramesTab, &A::layoutFramesTab },
    } };
    // clang-format on
    return table;
}

// Takes N from both arrays, so a text table whose length differs from its knob array does not
// compile; the caption, ID and tooltip of row i go to knob i, with one reveal setting for all.
template <size_t N, typename Text>
void AirPanel::addKnobs (std::array<LabelledKnob, N>& knobs, const Text (&texts)[N], Reveal reveal)
{
    for (size_t i = 0; i < N; ++i)
        addKnob (knobs[i], texts[i].parameterID, texts[i].caption, texts[i].tooltip, reveal);
}

//==============================================================================
void AirPanel::buildRingTab()
{
    addKnobs (ringKnobs, ringKnobTexts);
    // Toggle colours follow one scheme across the tabs: optionBlue for options, listenYellow for
    // the solo, delta and monitor switches, and moduleGreen for the switches that turn HIGH
    // REPAIR, the de-ringer and the de-exciter on.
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
    // FIND and SET FROM DE-RING are plain buttons bound to no parameter; their clicks go to the
    // panel's handlers.
    addButton (findButton, "FIND", "Set FREQ to the worst peak between 7.5 and 12.5 kHz in what's playing now",
               [this] { onFindClicked(); });
    addButton (setFromDeRingButton, "SET FROM DE-RING",
               "Strongest repeating resonance in the de-ringer's artefact memory (learns while AIR runs, also with "
               "DE-RINGER off). Only inside the FREQ range - leave higher rings to the de-ringer.",
               [this] { onSetFromDeRingClicked(); });
}

void AirPanel::buildFillTab()
{
    addToggle (soloFillButton, "SOLO FILL", "airSoloFill",
               "Hear only the fill (turn FILL up to 40-80 % to hear its character)", soloFillAttachment,
               listenYellow());
    // Added with Reveal::oncePlaced, where the other tabs pass no reveal setting.
    addKnobs (fillKnobs, fillKnobTexts, Reveal::oncePlaced);
}

void AirPanel::buildHighTab()
{
    addToggle (highRepairButton, "HIGH REPAIR", "airHr",
               "Gentle high shelf, narrow shimmer notch and a final low-pass after the repair", highRepairAttachment,
               moduleGreen());
    // Both tables hold four entries and are indexed by the button index, so highPresetButtons may
    // hold at most four; the order matches the words safe, strong, ultrasonic and custom that
    // AirPresets uses for airHrPreset, and CUSTOM has no tooltip.
    const char* const highPresetTexts[] = { "SAFE", "STRONG", "ULTRA", "CUSTOM" };
    const char* const highPresetTips[] = { "Suno Safe", "Suno Strong",
                                           "Only Ultrasonic: just the final low-pass (no shelf, no shimmer notch)",
                                           "" };
    for (size_t i = 0; i < highPresetButtons.size(); ++i)
        addRadio (highPresetButtons[i], highPresetTexts[i], highPresetGroup, highPresetTips[i]);
    // The handler lambda captures this; keeping the binding in a panel member ends its life with
    // the panel's.
    highPresetBinding =
        ParameterBindings::bindRadioGroup (processor.apvts, "airHrPreset", buttonsOf (highPresetButtons),
                                           [this] (int i) { onHighRepairPresetClicked (i); });
    addToggle (removedSoloButton, "REMOVED SOLO", "airRemovedSolo", "Hear only what HIGH REPAIR takes away",
               removedSoloAttachment, listenYellow());
    addKnobs (highKnobs, highKnobTexts);
    // Set after addKnobs, so this assignment replaces any onDragStart that addKnob may have set on
    // these sliders.
    for (auto& knob : highKnobs)
        knob.slider.onDragStart = [this] { onHighKnobDragStart(); };
}

void AirPanel::buildDeRingTab()
{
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
    addKnobs (deRingKnobs, deRingKnobTexts);
}

// DE-RING+ has knobs only, which is why its layout has no top row.
void AirPanel::buildDeRingPlusTab() { addKnobs (deRingPlusKnobs, deRingPlusKnobTexts); }

void AirPanel::buildDeExcTab()
{
    addToggle (deExciterButton, "DE-EXCITER", "airDxOn",
               "Dynamic attenuation of the top band: breathing, density, transients, side HF, expansion",
               deExciterAttachment, moduleGreen());
    addToggle (deExcDeltaButton, "DELTA", "airDxDelta", "Hear only what the de-exciter removes", deExcDeltaAttachment,
               listenYellow());
    addToggle (deExcMsButton, "M/S", "airDxMs", "Detect and attenuate Mid and Side separately", deExcMsAttachment,
               optionBlue());
    addKnobs (deExcKnobs, deExcKnobTexts);
    // Listed slow then fast in the binding, the same order as the words "slow" (0) and "fast" (1)
    // in AirPresets.
    addRadio (slowButton, "SLOW", humanizeGroup, "HUMANIZE: slow drift 3-7 Hz (like tape)");
    addRadio (fastButton, "FAST", humanizeGroup, "HUMANIZE: fast micro-jitter 100-400 Hz (like a natural voice)");
    humanizeBinding =
        ParameterBindings::bindRadioGroup (processor.apvts, "airHumanizeMode", { &slowButton, &fastButton },
                                           [this] (int i) { onHumanizeModeClicked (i); });
}

void AirPanel::buildFramesTab()
{
    addButton (loadSongButton, "LOAD SONG FILE",
               "Load the same song file that's playing: it's analysed for Suno's 20 ms frame grid (standing k x 50 Hz "
               "tones + frame buzz) and the corrections are synced to the playing audio automatically",
               [this] { onLoadSongClicked(); });
    addButton (clearSongButton, "CLEAR", {}, [this] { onClearSongClicked(); });
    addKnobs (framesKnobs, framesKnobTexts);
    addToggle (framesMonitorButton, "MONITOR", "airFrMonitor",
               "Hear only what FRAMES removes (at 0 %/0 %: the full artefact), bypassing the rest of the plug-in",
               framesMonitorAttachment, listenYellow());
    // One label per monitor gain button, indexed like them, so there can be at most four; all
    // share one tooltip.
    const char* const gainTexts[] = { "+0", "+10", "+20", "+30" };
    for (size_t i = 0; i < monitorGainButtons.size(); ++i)
        addRadio (monitorGainButtons[i], gainTexts[i], monitorGainGroup, "Monitor gain (dB)");
    monitorGainBinding = ParameterBindings::bindRadioGroup (
        processor.apvts, "airFrMonGain", buttonsOf (monitorGainButtons), [this] (int i) { onMonitorGainClicked (i); });
}

//==============================================================================
void AirPanel::layoutRingTab (Rect area)
{
    auto top = takeTop (area, topRowHeight);
    // Right-hand slots are taken first so they keep their width; the left slots then fill in order
    // and shrink to 0 once the row runs out. At 400 px: BAND SOLO 92 leaves 308, FIND 60 leaves
    // 248, the result 76 leaves 172, CASCADE 100 leaves 72, ADAPT DEPTH gets those 72 and ADAPT Q
    // gets 0.
    bandSoloButton.setBounds (inset2 (takeRight (top, 92)));
    findButton.setBounds (inset1 (takeLeft (top, 60)));
    const auto result = takeLeft (top, 76);
    // The result area starts 6 px into its slot, both values clamped: a slot at x 60 and 76 wide
    // gives x 66 and 70 wide, a 4-wide slot gives width 0; its height is topRowHeight even if the
    // taken slot came out shorter.
    findResultArea = { result.getX() + juce::jmin (6, result.getWidth()), result.getY(),
                       juce::jmax (0, result.getWidth() - 6), topRowHeight };
    cascadeButton.setBounds (inset2 (takeLeft (top, 100)));
    adaptDepthButton.setBounds (inset2 (takeLeft (top, 100)));
    adaptQButton.setBounds (inset2 (takeLeft (top, 100)));

    takeTop (area, 10);
    // The bottom row is cut before the knob grid, so the knobs get only what lies between the two
    // rows.
    auto bottom = takeBottom (area, 26);
    setFromDeRingButton.setBounds (inset1 (takeLeft (bottom, 130)));
    // Measured from contentArea rather than the bottom row and stretching to its right edge, width
    // never below 0: with contentArea from x 10 to 710 the area starts at 148 and is 562 wide.
    const int memoryX = contentArea.getX() + 138;
    ringMemoryArea = { memoryX, bottom.getY(), juce::jmax (0, contentArea.getRight() - memoryX), 26 };
    // layoutKnobGrid receives only a pointer, so the count passed beside it must stay equal to the
    // knob array's size; the same holds for every tab below.
    layoutKnobGrid (ringKnobs.data(), 4, 4, area, area.getHeight());
}

void AirPanel::layoutFillTab (Rect area)
{
    auto top = takeTop (area, topRowHeight);
    soloFillButton.setBounds (inset2 (takeRight (top, 92)));
    takeTop (area, 8);
    layoutKnobGrid (fillKnobs.data(), 8, 4, area, area.getHeight() / 2);
}

void AirPanel::layoutHighTab (Rect area)
{
    auto top = takeTop (area, topRowHeight);
    removedSoloButton.setBounds (inset2 (takeRight (top, 100)));
    highRepairButton.setBounds (inset1 (takeLeft (top, 96)));
    // A 10 px gap, then four 84 px preset buttons, each shrinking to what is left.
    takeLeft (top, 10);
    for (auto& button : highPresetButtons)
        button.setBounds (inset1 (takeLeft (top, 84)));
    takeTop (area, 8);
    layoutKnobGrid (highKnobs.data(), 6, 3, area, area.getHeight() / 2);
}

void AirPanel::layoutDeRingTab (Rect area)
{
    auto top = takeTop (area, topRowHeight);
    deRingDeltaButton.setBounds (inset2 (takeRight (top, 80)));
    deRingerButton.setBounds (inset1 (takeLeft (top, 96)));
    takeLeft (top, 10);
    // The three option buttons each get a 60 px slot, in the order M/S, HD, HQ.
    for (auto* button : { &deRingMsButton, &deRingHdButton, &deRingHqButton })
        button->setBounds (inset1 (takeLeft (top, 60)));
    takeTop (area, 8);
    layoutKnobGrid (deRingKnobs.data(), 8, 4, area, area.getHeight() / 2);
}

void AirPanel::layoutDeRingPlusTab (Rect area)
{
    // No top row: the knobs start just under the content's top.
    takeTop (area, 4);
    layoutKnobGrid (deRingPlusKnobs.data(), 8, 4, area, area.getHeight() / 2);
}

void AirPanel::layoutDeExcTab (Rect area)
{
    auto top = takeTop (area, topRowHeight);
    deExcDeltaButton.setBounds (inset2 (takeRight (top, 80)));
    // Taken from the right: DELTA, a 10 px gap, then FAST and SLOW, so that SLOW ends up left of
    // FAST on screen.
    takeRight (top, 10);
    fastButton.setBounds (inset1 (takeRight (top, 52)));
    slowButton.setBounds (inset1 (takeRight (top, 52)));
    deExciterButton.setBounds (inset1 (takeLeft (top, 100)));
    takeLeft (top, 10);
    deExcMsButton.setBounds (inset1 (takeLeft (top, 60)));
    takeTop (area, 8);
    layoutKnobGrid (deExcKnobs.data(), 10, 5, area, area.getHeight() / 2);
}

void AirPanel::layoutFramesTab (Rect area)
{
    auto top = takeTop (area, topRowHeight);
    // Counting down while taking from the right puts button 0 leftmost, so the gains read +0, +10,
    // +20, +30 from left to right.
    for (int i = 3; i >= 0; --i)
        monitorGainButtons[(size_t) i].setBounds (inset1 (takeRight (top, 50)));
    framesMonitorButton.setBounds (inset1 (takeRight (top, 84)));
    loadSongButton.setBounds (inset1 (takeLeft (top, 130)));
    clearSongButton.setBounds (inset1 (takeLeft (top, 60)));
    takeTop (area, 6);
    // A 50 px strip kept in framesTextArea, between two 6 px gaps, before the knobs take the rest.
    framesTextArea = takeTop (area, 50);
    takeTop (area, 6);
    layoutKnobGrid (framesKnobs.data(), 2, 4, area, area.getHeight());
}
