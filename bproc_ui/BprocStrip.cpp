/*
 * Builds the parameter strip that follows the range pill in the window's top row. The formatters
 * turn slider values into short value texts. The BprocView methods here do four jobs: wire the
 * strip's sliders and checks to the model's accessors, copy model values into them, choose the
 * items for the current module, and place those items. The constructor calls installStripControls.
 * syncStripFromModel only writes control state, so nothing is sent back to the model.
 * rebuildParameterStrip turns the result of stripItemsFor into placed controls and the stripLabels
 * that paint draws, and leaves stripX at -1 when the module has no strip.
 */
#include "bproc_ui/BprocStrip.h"

#include "bproc_ui/BprocDrawing.h"
#include "bproc_ui/BprocView.h"

#include <cmath>

namespace BandProcUi
{
// One decimal: 4 gives "4.0", 0.75 gives "0.8".
juce::String formatQ (float q) { return juce::String (q, 1); }

juce::String formatSeconds (float seconds) { return juce::String (seconds, 1) + "s"; }

// With logScale the text comes from formatDelayMs; otherwise the value is rounded to whole
// milliseconds, so 12.4 gives "12ms".
juce::String formatDelay (float ms, bool logScale)
{
    return (logScale ? formatDelayMs (ms) : juce::String (juce::roundToInt (ms))) + "ms";
}

// The test uses the rounded value, so 999.6 rounds to 1000 and shows as "1.0s" rather than
// "1000ms"; 980 stays "980ms".
juce::String formatReverbTime (float ms)
{
    const int n = juce::roundToInt (ms);
    return n < 1000 ? juce::String (n) + "ms" : juce::String ((float) n / 1000.0f, 1) + "s";
}

// Same split as the reverb time: 700 gives "700Hz", 2500 gives "2.5k", and 999.7 rounds to 1000
// and gives "1.0k".
juce::String formatCrossover (float hz)
{
    const int n = juce::roundToInt (hz);
    return n < 1000 ? juce::String (n) + "Hz" : juce::String ((float) n / 1000.0f, 1) + "k";
}

namespace
{
using Model = BprocUi::Model;

// Per-band delays: 0.1 ms steps below 10 ms, whole milliseconds from there.
float snapDelayMs (float ms) { return ms < 10.0f ? std::round (ms * 10.0f) / 10.0f : std::round (ms); }
} // namespace

// Every strip control, sliders and checks alike. It is used to add them as hidden children, to
// hide them all before a layout and to repaint them after a sync.
std::vector<juce::Component*> BprocView::stripControls()
{
    return { &detectQSlider,    &targetQSlider,      &fillReleaseSlider, &haasDelayLSlider,    &haasDelayRSlider,
             &reverbTimeSlider, &satCrossoverSlider, &fillDriveCheck,    &randomizeDelaysCheck };
}

void BprocView::installStripControls()
{
    detectQSlider.setTooltip (juce::CharPointer_UTF8 ("Detection BPF Q \xe2\x80\x94 how selective detects source"));
    targetQSlider.setTooltip (juce::CharPointer_UTF8 ("Target filter Q \xe2\x80\x94 duck/boost frequency range"));
    fillReleaseSlider.setTooltip ("Noise release time after gate closes");
    haasDelayLSlider.setTooltip (juce::CharPointer_UTF8 ("Left channel delay time (1\xe2\x80\x93"
                                                         "30 ms)"));
    haasDelayRSlider.setTooltip (juce::CharPointer_UTF8 ("Right channel delay time (1\xe2\x80\x93"
                                                         "30 ms)"));
    reverbTimeSlider.setTooltip (juce::CharPointer_UTF8 ("Reverb decay time (20 ms \xe2\x80\x93 2 s)"));
    satCrossoverSlider.setTooltip ("Frequency where character crosses from tube (below) to exciter (above)");
    fillDriveCheck.setTooltip ("Tape saturation drive (40%) with auto volume compensation");
    randomizeDelaysCheck.setTooltip ("Randomize per-band delay times while dragging slider");

    // Per-band models get log-scaled delay sliders snapped to 0.1 ms below 10 ms. This matches the
    // tenths syncStripFromModel reads back. The tooltips set above are replaced with ones about
    // the active bands.
    if (model.hasFeature (BprocFeature::PerBandHaasDelays))
    {
        for (auto* slider : { &haasDelayLSlider, &haasDelayRSlider })
        {
            slider->logScale = true;
            slider->snap = snapDelayMs;
        }
        haasDelayLSlider.setTooltip ("Left channel delay (1-30 ms) of the active bands (the keys under the bars) - "
                                     "none active = every band");
        haasDelayRSlider.setTooltip ("Right channel delay (1-30 ms) of the active bands (the keys under the bars) - "
                                     "none active = every band");
    }

    // Each slider writes through its accessor (empty ones are skipped) and relays the strip, whose
    // value text changed.
    const auto bind = [this] (MiniSlider& slider, std::function<void (float)>& setter, float toModel)
    {
        // The setter is captured by reference to the model's member, so a setter installed on the
        // model later is still the one called. toModel turns slider units into model units: 7.5 ms
        // times 0.001 writes 0.0075 s.
        slider.onChange = [this, &setter, toModel] (float v)
        {
            Model::write (setter, v * toModel);
            // The value text beside the slider is rebuilt from the new value, and its width can
            // change.
            rebuildParameterStrip();
        };
    };
    bind (detectQSlider, model.detectQSetter, 1.0f);
    bind (targetQSlider, model.targetQSetter, 1.0f);
    bind (fillReleaseSlider, model.fillReleaseSetter, 1.0f);
    bind (haasDelayLSlider, model.haasDelayLSetter, 0.001f);
    bind (haasDelayRSlider, model.haasDelayRSetter, 0.001f);
    bind (reverbTimeSlider, model.reverbTimeSetter, 0.001f);
    bind (satCrossoverSlider, model.satCrossoverSetter, 1.0f);

    // The checks have no value text, so they skip the rebuild. The randomize check goes through
    // setRandomizeDelays, not randomizeDelaysSetter.
    fillDriveCheck.onChange = [this] (bool on) { Model::write (model.fillDriveSetter, on); };
    randomizeDelaysCheck.onChange = [this] (bool on) { model.setRandomizeDelays (on); };
}

void BprocView::syncStripFromModel()
{
    // Values only: the change handlers would write them straight back to the parameters.
    const auto clampTo = [] (const MiniSlider& s, float v) { return juce::jlimit (s.minValue, s.maxValue, v); };
    detectQSlider.value = clampTo (detectQSlider, Model::read (model.detectQGetter));
    targetQSlider.value = clampTo (targetQSlider, Model::read (model.targetQGetter));
    fillReleaseSlider.value = clampTo (fillReleaseSlider, Model::read (model.fillReleaseGetter));
    fillDriveCheck.on = Model::read (model.fillDriveGetter);

    // Model delays are in seconds. With per-band delays they are rounded to tenths of a
    // millisecond (0.00754 s gives 75.4, rounded to 75, so 7.5 ms); otherwise to whole
    // milliseconds (8). Both are then clamped to 1..30, so 0.0004 s shows as 1 ms.
    const bool tenths = model.hasFeature (BprocFeature::PerBandHaasDelays);
    const auto delayMs = [tenths] (float seconds)
    {
        const float ms = tenths ? std::round (seconds * 10000.0f) / 10.0f : std::round (seconds * 1000.0f);
        return juce::jlimit (1.0f, 30.0f, ms);
    };
    haasDelayLSlider.value = delayMs (Model::read (model.haasDelayLGetter));
    haasDelayRSlider.value = delayMs (Model::read (model.haasDelayRGetter));
    randomizeDelaysCheck.on = Model::read (model.randomizeDelaysGetter);

    // Reverb time is read in seconds and shown in ms: 0.98 gives 980, and anything outside
    // 20..2000 is clamped. The crossover is already in Hz.
    reverbTimeSlider.value = juce::jlimit (20.0f, 2000.0f, Model::read (model.reverbTimeGetter) * 1000.0f);
    satCrossoverSlider.value = juce::jlimit (100.0f, 5000.0f, Model::read (model.satCrossoverGetter));

    // The values were written directly, so the controls do not know they changed and must be
    // repainted.
    for (auto* control : stripControls())
        control->repaint();
}

// Value texts are built from the sliders' current values, so this must run after
// syncStripFromModel. A width of 12 marks a check box for the layout.
std::vector<BprocStripItem> BprocView::stripItemsFor (const juce::String& module)
{
    const auto caption = [] (const char* text, float gap = 0.0f) {
        return BprocStripItem{ nullptr, 0, text, false, gap };
    };
    const auto valueOf = [] (const juce::String& text) { return BprocStripItem{ nullptr, 0, text, true, 0.0f }; };
    const auto control = [] (juce::Component& c, int width, float gap = 0.0f) {
        return BprocStripItem{ &c, width, {}, false, gap };
    };

    // startsWith lets COMP_MID and COMP_SIDE share the COMP strip. Keys with no branch, such as EQ
    // or WIDE, fall through to an empty strip.
    if (module.startsWith ("COMP"))
        return { caption ("DET"),       control (detectQSlider, 42), valueOf (formatQ (detectQSlider.value)),
                 caption ("TGT", 3.0f), control (targetQSlider, 42), valueOf (formatQ (targetQSlider.value)) };
    if (module == "FILL")
        return { caption ("REL"), control (fillReleaseSlider, 56), valueOf (formatSeconds (fillReleaseSlider.value)),
                 caption ("DRIVE", 6.0f), control (fillDriveCheck, 12, 4.0f) };
    if (module == "HAAS")
    {
        // Per-band models use 180 px sliders and drop the randomize check. Otherwise the sliders
        // are 52 px and the RND check follows.
        const bool perBand = model.hasFeature (BprocFeature::PerBandHaasDelays);
        const int width = perBand ? 180 : 52;
        std::vector<BprocStripItem> items{
            caption ("L"),
            control (haasDelayLSlider, width),
            valueOf (formatDelay (haasDelayLSlider.value, haasDelayLSlider.logScale)),
            caption ("R", perBand ? 6.0f : 3.0f),
            control (haasDelayRSlider, width),
            valueOf (formatDelay (haasDelayRSlider.value, haasDelayRSlider.logScale)),
        };
        if (!perBand)
        {
            items.push_back (caption ("RND", 6.0f));
            items.push_back (control (randomizeDelaysCheck, 12, 4.0f));
        }
        return items;
    }
    // REV's decay time has no other control in the window, so REV keeps its strip.
    if (module == "REV")
        return { caption ("TIME"), control (reverbTimeSlider, 64),
                 valueOf (formatReverbTime (reverbTimeSlider.value)) };
    if (module == "SAT")
        return { caption ("XOVER"), control (satCrossoverSlider, 64),
                 valueOf (formatCrossover (satCrossoverSlider.value)) };
    return {};
}

// Everything is hidden and cleared first, so a module with no strip leaves no control visible and
// stripX at -1, which paint reads as "no strip".
void BprocView::rebuildParameterStrip()
{
    for (auto* control : stripControls())
        control->setVisible (false);
    stripLabels.clear();
    stripX = -1.0f;

    const auto captionFont = makeFont ("Segoe UI", 7.0f, juce::Font::plain, 1.5f);
    const auto valueFont = makeFont ("Segoe UI", 7.0f, juce::Font::plain, 0.0f);
    auto items = stripItemsFor (model.currentModule);
    if (items.empty())
    {
        // Only the top 50 px, which hold the row, are repainted.
        repaint (0, 0, getWidth(), 50);
        return;
    }

    // The strip starts 8 px right of the range pill, so the pill must already be placed. The
    // divider is drawn at stripX and the first item sits 9 px after it: a pill ending at 850 gives
    // stripX 858 and a first item at 867.
    stripX = (float) rangePill.getRight() + 8.0f;
    float x = stripX + 9.0f;
    for (auto& item : items)
    {
        x += item.gap;
        if (item.control != nullptr)
        {
            // Checks are 12x12 at y 19 and sliders 16 high at y 17, so both are centred on y 25.
            if (item.width == 12)
                item.control->setBounds ((int) x, 19, 12, 12);
            else
                item.control->setBounds ((int) x, 17, item.width, 16);
            item.control->setVisible (true);
        }
        else
        {
            const auto& font = item.isValue ? valueFont : captionFont;
            // Text is measured with the same font paint uses. Value texts take at least 22 px, and
            // each label box is 4 px wider than its text.
            item.width = (int) std::ceil (font.getStringWidthFloat (item.text));
            if (item.isValue)
                item.width = juce::jmax (item.width, 22);
            stripLabels.push_back ({ item.text, { x, 20.0f, (float) item.width + 4.0f, 9.0f }, item.isValue });
        }
        // Every item, control or text, advances x by its width plus 4 px, after its own gap.
        x += (float) item.width + 4.0f;
    }
    repaint (0, 0, getWidth(), 50);
}
} // namespace BandProcUi
