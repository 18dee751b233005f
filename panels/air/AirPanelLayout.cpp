#include "panels/air/AirPanel.h"

#include "air/AirFrames.h"
#include "core/PlenwickAudioProcessor.h"
#include "panels/air/AirPresets.h"
#include "ui_kit/ParameterBindings.h"
#include "ui_kit/UiClock.h"

#include <cmath>

namespace
{
using Rect = juce::Rectangle<int>;

// A slot of this width from the left or right of a row, never more than the row has left.
Rect takeLeft (Rect& row, int width) { return row.removeFromLeft (juce::jlimit (0, row.getWidth(), width)); }
Rect takeRight (Rect& row, int width) { return row.removeFromRight (juce::jlimit (0, row.getWidth(), width)); }
Rect takeTop (Rect& area, int height) { return area.removeFromTop (juce::jlimit (0, area.getHeight(), height)); }
Rect takeBottom (Rect& area, int height) { return area.removeFromBottom (juce::jlimit (0, area.getHeight(), height)); }

// A slot shrunk by dx on the left and right and dy at top and bottom, never below 0 x 0.
Rect shrunk (Rect slot, int dx, int dy)
{
    return { slot.getX() + dx, slot.getY() + dy, juce::jmax (0, slot.getWidth() - 2 * dx),
             juce::jmax (0, slot.getHeight() - 2 * dy) };
}
Rect inset1 (Rect slot) { return shrunk (slot, 1, 2); }
Rect inset2 (Rect slot) { return shrunk (slot, 2, 2); }
Rect insetAll1 (Rect slot) { return shrunk (slot, 1, 1); }

constexpr int topRowHeight = 26;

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
    const int columnWidth = columns > 0 ? area.getWidth() / columns : 0;
    const int row = juce::jmax (0, rowHeight);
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
    Rect area (0, 0, juce::jmax (0, getWidth()), juce::jmax (0, getHeight()));

    auto row1 = takeTop (area, 26);
    enableButton.setBounds (shrunk (takeLeft (row1, 76), 0, 2));
    takeLeft (row1, 8);
    const int subTabWidths[] = { 54, 54, 54, 72, 72, 72, 72 };
    for (int i = 0; i < subTabCount; ++i)
        subTabButtons[(size_t) i].setBounds (inset1 (takeLeft (row1, subTabWidths[i])));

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
    statusArea = { row2.getX(), row2.getY(), juce::jmax (0, row2.getWidth() - 8), row2.getHeight() };

    takeTop (area, 4);
    contentArea = area;

    layoutSubTab();
}

std::vector<juce::Component*> AirPanel::subTabControls (int tab)
{
    std::vector<juce::Component*> controls;
    auto addKnobs = [&controls] (auto& knobs)
    {
        for (auto& knob : knobs)
        {
            controls.push_back (&knob.slider);
            controls.push_back (&knob.label);
        }
    };
    switch (tab)
    {
        case ring:
            addKnobs (ringKnobs);
            controls.insert (controls.end(), { &cascadeButton, &adaptDepthButton, &adaptQButton, &bandSoloButton,
                                               &findButton, &setFromDeRingButton });
            break;
        case fill: controls.push_back (&soloFillButton); break; // the knobs show once placed
        case high:
            addKnobs (highKnobs);
            controls.insert (controls.end(), { &highRepairButton, &removedSoloButton });
            for (auto& button : highPresetButtons)
                controls.push_back (&button);
            break;
        case deRing:
            addKnobs (deRingKnobs);
            controls.insert (controls.end(), { &deRingerButton, &deRingDeltaButton, &deRingMsButton, &deRingHdButton,
                                               &deRingHqButton });
            break;
        case deRingPlus: addKnobs (deRingPlusKnobs); break;
        case deExc:
            addKnobs (deExcKnobs);
            controls.insert (controls.end(),
                             { &deExciterButton, &deExcDeltaButton, &deExcMsButton, &slowButton, &fastButton });
            break;
        case frames:
            addKnobs (framesKnobs);
            controls.insert (controls.end(), { &loadSongButton, &clearSongButton, &framesMonitorButton });
            for (auto& button : monitorGainButtons)
                controls.push_back (&button);
            break;
        default: break;
    }
    return controls;
}

void AirPanel::layoutSubTab()
{
    // 1. Only the current sub-tab's controls show (the FILL knobs once they are placed).
    for (int tab = 0; tab < subTabCount; ++tab)
    {
        const bool current = tab == currentSubTab;
        for (auto* control : subTabControls (tab))
            control->setVisible (current);
    }
    for (auto& knob : fillKnobs)
    {
        knob.slider.setVisible (false);
        knob.label.setVisible (false);
    }

    // Radio groups follow their parameters.
    for (auto* binding : { &highPresetBinding, &humanizeBinding, &monitorGainBinding })
        (*binding)->showValue();

    // 2. Nothing to place in an empty content area.
    if (contentArea.getWidth() < 1 || contentArea.getHeight() < 1)
        return;

    auto area = contentArea;
    auto top = currentSubTab == deRingPlus ? Rect() : takeTop (area, topRowHeight);

    switch (currentSubTab)
    {
        case ring:
        {
            bandSoloButton.setBounds (inset2 (takeRight (top, 92)));
            findButton.setBounds (inset1 (takeLeft (top, 60)));
            const auto result = takeLeft (top, 76);
            findResultArea = { result.getX() + juce::jmin (6, result.getWidth()), result.getY(),
                               juce::jmax (0, result.getWidth() - 6), topRowHeight };
            cascadeButton.setBounds (inset2 (takeLeft (top, 100)));
            adaptDepthButton.setBounds (inset2 (takeLeft (top, 100)));
            adaptQButton.setBounds (inset2 (takeLeft (top, 100)));

            takeTop (area, 10);
            auto bottom = takeBottom (area, 26);
            setFromDeRingButton.setBounds (inset1 (takeLeft (bottom, 130)));
            const int memoryX = contentArea.getX() + 138;
            ringMemoryArea = { memoryX, bottom.getY(), juce::jmax (0, contentArea.getRight() - memoryX), 26 };
            layoutKnobGrid (ringKnobs.data(), 4, 4, area, area.getHeight());
            break;
        }
        case fill:
        {
            soloFillButton.setBounds (inset2 (takeRight (top, 92)));
            takeTop (area, 8);
            layoutKnobGrid (fillKnobs.data(), 8, 4, area, area.getHeight() / 2);
            for (auto& knob : fillKnobs)
            {
                knob.slider.setVisible (true);
                knob.label.setVisible (true);
            }
            break;
        }
        case high:
        {
            removedSoloButton.setBounds (inset2 (takeRight (top, 100)));
            highRepairButton.setBounds (inset1 (takeLeft (top, 96)));
            takeLeft (top, 10);
            for (auto& button : highPresetButtons)
                button.setBounds (inset1 (takeLeft (top, 84)));
            takeTop (area, 8);
            layoutKnobGrid (highKnobs.data(), 6, 3, area, area.getHeight() / 2);
            break;
        }
        case deRing:
        {
            deRingDeltaButton.setBounds (inset2 (takeRight (top, 80)));
            deRingerButton.setBounds (inset1 (takeLeft (top, 96)));
            takeLeft (top, 10);
            for (auto* button : { &deRingMsButton, &deRingHdButton, &deRingHqButton })
                button->setBounds (inset1 (takeLeft (top, 60)));
            takeTop (area, 8);
            layoutKnobGrid (deRingKnobs.data(), 8, 4, area, area.getHeight() / 2);
            break;
        }
        case deRingPlus:
        {
            takeTop (area, 4);
            layoutKnobGrid (deRingPlusKnobs.data(), 8, 4, area, area.getHeight() / 2);
            break;
        }
        case deExc:
        {
            deExcDeltaButton.setBounds (inset2 (takeRight (top, 80)));
            takeRight (top, 10);
            fastButton.setBounds (inset1 (takeRight (top, 52)));
            slowButton.setBounds (inset1 (takeRight (top, 52)));
            deExciterButton.setBounds (inset1 (takeLeft (top, 100)));
            takeLeft (top, 10);
            deExcMsButton.setBounds (inset1 (takeLeft (top, 60)));
            takeTop (area, 8);
            layoutKnobGrid (deExcKnobs.data(), 10, 5, area, area.getHeight() / 2);
            break;
        }
        case frames:
        {
            for (int i = 3; i >= 0; --i)
                monitorGainButtons[(size_t) i].setBounds (inset1 (takeRight (top, 50)));
            framesMonitorButton.setBounds (inset1 (takeRight (top, 84)));
            loadSongButton.setBounds (inset1 (takeLeft (top, 130)));
            clearSongButton.setBounds (inset1 (takeLeft (top, 60)));
            takeTop (area, 6);
            framesTextArea = takeTop (area, 50);
            takeTop (area, 6);
            layoutKnobGrid (framesKnobs.data(), 2, 4, area, area.getHeight());
            break;
        }
        default: break;
    }
}

//==============================================================================
juce::String AirPanel::ringMemoryText (float ringHz)
{
    if (!(ringHz > 0.0f))
        return "ring memory: nothing yet (it learns while AIR runs)";
    auto text = "ring in the de-ringer's memory ~ " + juce::String (ringHz / 1000.0, 2) + " kHz";
    if (ringHz < 7500.0f || ringHz > 12500.0f)
        text << "  (outside FREQ range)";
    return text;
}

juce::String AirPanel::deRingerReadout (float cutDb, float ringHz, float fillDb)
{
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
    if (loadState == AirFrames::loadAnalysing)
        return status + "  " + juce::String (juce::roundToInt (progress * 100.0f)) + " %";
    return status;
}

juce::String AirPanel::framesLine2 (int loadState, int syncState, std::int64_t offset, double sampleRate)
{
    if (loadState != AirFrames::loadReady)
        return {};
    if (syncState == AirFrames::syncLocked)
    {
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
    statusTime = ui::clock().millisecondCounter();
    repaint (statusArea);
}

void AirPanel::timerCallback()
{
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

    if (statusMessage.isNotEmpty() && !autoPending
        && ui::clock().millisecondCounter() - statusTime > (juce::uint32) 12000)
    {
        statusMessage.clear();
        repaint (statusArea);
    }

    if (statusMessage.isNotEmpty() && (currentSubTab == ring || currentSubTab == fill || currentSubTab == high))
        repaint (statusArea);

    const int preset = (int) ParameterBindings::readPlain (processor.apvts, "airHrPreset");
    if (preset != lastHighRepairPreset)
    {
        lastHighRepairPreset = preset;
        highPresetBinding->showValue();
    }
}
