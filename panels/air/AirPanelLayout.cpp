/*
 * Places and paints the AIR page and runs its 100 ms tick. resized cuts two rows from the top,
 * first the ENABLE and sub-tab buttons, then the preset row with the status area at its end, and
 * passes the rest to layoutSubTab as contentArea. layoutSubTab then shows the current sub-tab's
 * controls and calls that sub-tab's layout from the table. paint draws texts built by the static
 * text helpers from the source readings. timerCallback repaints what those readings feed, drives
 * the pending AUTO and FIND waits, clears old status messages and keeps the HIGH preset radios in
 * step with airHrPreset.
 */
#include "panels/air/AirPanel.h"

#include "air/AirFrames.h"
#include "core/PlenwickAudioProcessor.h"
#include "panels/air/AirPanelStyle.h"
#include "panels/air/AirPresets.h"
#include "ui_kit/ParameterBindings.h"
#include "ui_kit/UiClock.h"

#include <algorithm>
#include <cmath>

namespace
{
using namespace AirPanelStyle;

const char* const framesFootnote =
    "applied at the plug-in input (before the whole chain), only while AIR is on and the sync is locked";

juce::Colour baseText() { return juce::Colours::white.withAlpha ((juce::uint8) 0x73); }
juce::Colour statusColour() { return PanelControls::colour (0.45, 0.9, 1.0, 0.9); }
juce::Colour lockedGreen() { return PanelControls::colour (0.35, 0.95, 0.55, 0.9); }
} // namespace

// Knob i in column i % columns and row i / columns, each row rowHeight high: the caption over the
// top 13 px of the cell, the knob under it 8 px in from each side.
void layoutKnobGrid (LabelledKnob* knobs, int count, int columns, juce::Rectangle<int> area, int rowHeight)
{
    // Zero or negative columns place nothing. For example, 320 px and 4 columns give 80 px
    // columns, and with rowHeight 60 knob 5 sits one column right and one row down.
    const int columnWidth = columns > 0 ? area.getWidth() / columns : 0;
    const int row = juce::jmax (0, rowHeight);
    // The caption is never taller than the row, and the slider gets row - 13 px, floored at zero;
    // with rowHeight 60 and 80 px columns that is a 64 x 47 slider.
    const int captionHeight = juce::jmin (row, 13);
    for (int i = 0; i < count && columns > 0; ++i)
    {
        const int x = area.getX() + (i % columns) * columnWidth;
        const int y = area.getY() + (i / columns) * row;
        knobs[i].label.setBounds (x, y, columnWidth, captionHeight);
        knobs[i].slider.setBounds (x + 8, y + captionHeight, juce::jmax (0, columnWidth - 16),
                                   juce::jmax (0, row - 13));
    }
}

//==============================================================================
void AirPanel::resized()
{
    // Negative sizes are floored at zero, so every area below is at worst empty.
    Rect area (0, 0, juce::jmax (0, getWidth()), juce::jmax (0, getHeight()));

    // Row 1 is 26 px: ENABLE in 76 px, an 8 px gap, then each sub-tab button in its row's
    // buttonWidth.
    auto row1 = takeTop (area, 26);
    enableButton.setBounds (shrunk (takeLeft (row1, 76), 0, 2));
    takeLeft (row1, 8);
    for (const auto& row : subTabs())
        subTabButtons[(size_t) row.tab].setBounds (inset1 (takeLeft (row1, row.buttonWidth)));

    takeTop (area, 4);
    auto row2 = takeTop (area, 22);
    previousButton.setBounds (insetAll1 (takeLeft (row2, 22)));
    presetNameLabel.setBounds (insetAll1 (takeLeft (row2, 172)));
    nextButton.setBounds (insetAll1 (takeLeft (row2, 22)));
    takeLeft (row2, 6);
    saveButton.setBounds (insetAll1 (takeLeft (row2, 52)));
    deleteButton.setBounds (insetAll1 (takeLeft (row2, 36)));
    autoButton.setBounds (insetAll1 (takeLeft (row2, 52)));
    takeLeft (row2, 8);
    // The status area is what is left of row 2 after its 370 px of buttons and gaps, less 8 px at
    // the right, floored at zero width.
    statusArea = { row2.getX(), row2.getY(), juce::jmax (0, row2.getWidth() - 8), row2.getHeight() };

    takeTop (area, 4);
    // Everything under the two rows and their 4 px gaps; each sub-tab's layout receives this same
    // area.
    contentArea = area;

    // Called here too, so every resize re-places the current sub-tab.
    layoutSubTab();
}

void AirPanel::layoutSubTab()
{
    // 1. Only the current sub-tab's controls show; those revealed once placed wait for step 3.
    const auto waitsForPlace = [this] (const juce::Component* control)
    { return std::find (revealedOncePlaced.begin(), revealedOncePlaced.end(), control) != revealedOncePlaced.end(); };
    // Every control of every other sub-tab is hidden, and so is any current one still waiting to
    // be placed.
    for (int tab = 0; tab < subTabCount; ++tab)
        for (auto* control : controls[(size_t) tab])
            control->setVisible (tab == currentSubTab && !waitsForPlace (control));

    // Radio groups follow their parameters.
    for (auto* binding : { &highPresetBinding, &humanizeBinding, &monitorGainBinding })
        (*binding)->showValue();

    // 2. Nothing to place in an empty content area.
    if (contentArea.getWidth() < 1 || contentArea.getHeight() < 1)
        return;

    // 3. The sub-tab places its controls; the ones that waited show now.
    (this->*subTabs()[(size_t) currentSubTab].layout) (contentArea);
    // Shown only after the sub-tab's layout has set their bounds, so they never appear at their
    // old or default position.
    for (auto* control : controls[(size_t) currentSubTab])
        if (waitsForPlace (control))
            control->setVisible (true);
}

//==============================================================================
juce::String AirPanel::ringMemoryText (float ringHz)
{
    // The negated test covers zero, negative and NaN readings alike.
    if (!(ringHz > 0.0f))
        return "ring memory: nothing yet (it learns while AIR runs)";
    auto text = "ring in the de-ringer's memory ~ " + juce::String (ringHz / 1000.0, 2) + " kHz";
    // For example, 9500 Hz reads "~ 9.50 kHz" with no note, while 13000 Hz gets the outside-range
    // note; the bounds match the FIND band.
    if (ringHz < 7500.0f || ringHz > 12500.0f)
        text << "  (outside FREQ range)";
    return text;
}

juce::String AirPanel::deRingerReadout (float cutDb, float ringHz, float fillDb)
{
    // For example, (-4.0, 10000, 1.2) gives "cut -4.0 dB   ring ~ 10.00 kHz   fill +1.2 dB"; a
    // ring of 0 or a fill of 0.05 or less drops its part.
    auto text = "cut " + juce::String (cutDb, 1) + " dB";
    if (ringHz > 0.0f)
        text << "   ring ~ " << juce::String (ringHz / 1000.0, 2) << " kHz";
    if (fillDb > 0.05f)
        text << "   fill +" << juce::String (fillDb, 1) << " dB";
    return text;
}

juce::String AirPanel::framesLine1 (int loadState, const juce::String& status, float progress)
{
    if (loadState == AirFrames::loadNone)
        return "no song file loaded";
    // While analysing, progress 0.42 appends "  42 %"; any other loaded state shows the status
    // text alone.
    if (loadState == AirFrames::loadAnalysing)
        return status + "  " + juce::String (juce::roundToInt (progress * 100.0f)) + " %";
    return status;
}

juce::String AirPanel::framesLine2 (int loadState, int syncState, std::int64_t offset, double sampleRate)
{
    // Empty for every load state but ready, so sync is only reported for a fully loaded song.
    if (loadState != AirFrames::loadReady)
        return {};
    if (syncState == AirFrames::syncLocked)
    {
        // The offset is counted in samples: 48000 at 48000 Hz reads "1.000 s", and a non-positive
        // rate shows 0.
        const double seconds = sampleRate > 0.0 ? (double) offset / sampleRate : 0.0;
        return "SYNC: locked to the playing song (offset " + juce::String (seconds, 3) + " s)";
    }
    if (syncState == AirFrames::syncSearching)
        return "SYNC: searching - play the song (the same file)...";
    return "SYNC: off";
}

void AirPanel::paint (juce::Graphics& g)
{
    g.setColour (baseText());
    g.setFont (juce::Font (9.0f));

    if (currentSubTab == ring)
        g.drawText (ringMemoryText (source->ringMemoryHz()), ringMemoryArea, juce::Justification::centredLeft, true);

    // A status message takes statusArea; the live readouts below draw there only when no message
    // is shown.
    if (statusMessage.isNotEmpty())
    {
        g.setColour (statusColour());
        g.drawFittedText (statusMessage, statusArea, juce::Justification::centredLeft, 1);
        g.setColour (baseText());
    }

    if (currentSubTab == ring && findResult.isNotEmpty())
        g.drawText ("found: " + findResult, findResultArea, juce::Justification::centredLeft, true);

    if (statusMessage.isEmpty())
    {
        if (currentSubTab == deRing || currentSubTab == deRingPlus)
            g.drawText (deRingerReadout (source->deRingerCutDb(), source->ringMemoryHz(), source->topFillDb()),
                        statusArea, juce::Justification::centredRight, true);
        else if (currentSubTab == deExc)
            g.drawText ("cut " + juce::String (source->deExciterCutDb(), 1) + " dB", statusArea,
                        juce::Justification::centredRight, true);
    }

    // Three lines stacked 16, 16 and 14 px from the top of framesTextArea, the sync line green
    // only while locked.
    if (currentSubTab == frames)
    {
        const auto status = source->songStatus();
        const int loadState = source->loadState();
        auto lines = framesTextArea;
        g.setFont (juce::Font (10.0f));
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0xBF));
        g.drawFittedText (framesLine1 (loadState, status, source->progress()), takeTop (lines, 16),
                          juce::Justification::centredLeft, 1);
        const int syncState = source->syncState();
        g.setColour (syncState == AirFrames::syncLocked ? lockedGreen()
                                                        : juce::Colours::white.withAlpha ((juce::uint8) 0x8C));
        g.drawFittedText (framesLine2 (loadState, syncState, source->songOffset(), source->songSampleRate()),
                          takeTop (lines, 16), juce::Justification::centredLeft, 1);
        g.setFont (juce::Font (9.0f));
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x66));
        g.drawFittedText (framesFootnote, takeTop (lines, 14), juce::Justification::centredLeft, 1);
    }
}

void AirPanel::setStatus (const juce::String& text)
{
    statusMessage = text;
    // The time stamp starts the 12 s expiry that timerCallback checks.
    statusTime = ui::clock().millisecondCounter();
    repaint (statusArea);
}

void AirPanel::timerCallback()
{
    // These sub-tabs show readings that change while they are open, so their status area is
    // redrawn every tick.
    if (currentSubTab == deRing || currentSubTab == deRingPlus || currentSubTab == deExc || currentSubTab == frames)
        repaint (statusArea);
    if (currentSubTab == ring)
    {
        repaint (ringMemoryArea);
        // The module updates its display spectrum only while it is read: this read keeps it
        // running while RING is open, so FIND seldom has to wait for a fresh one.
        source->displayDb (0);
    }
    if (currentSubTab == frames)
        repaint();

    if (autoPending)
        autoWaitStep();
    if (findPending)
        findWaitStep();

    // A message older than 12 s is cleared, except while AUTO is pending, so its text stays up for
    // the whole wait.
    if (statusMessage.isNotEmpty() && !autoPending
        && ui::clock().millisecondCounter() - statusTime > (juce::uint32) 12000)
    {
        statusMessage.clear();
        repaint (statusArea);
    }

    if (statusMessage.isNotEmpty() && (currentSubTab == ring || currentSubTab == fill || currentSubTab == high))
        repaint (statusArea);

    // The cast truncates; lastHighRepairPreset starts at -1, so the first tick always refreshes
    // the radios, and later ticks refresh them only when the value changes, whatever changed it.
    const int preset = (int) ParameterBindings::readPlain (processor.apvts, "airHrPreset");
    if (preset != lastHighRepairPreset)
    {
        lastHighRepairPreset = preset;
        highPresetBinding->showValue();
    }
}
