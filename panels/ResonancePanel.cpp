/*
 * Draws the processors page's framed box and title, and keeps which of its pages was last asked
 * for, repainting only when that choice changes.
 */
#include "panels/ResonancePanel.h"

#include "editor/PanelDrawing.h"

ResonancePanel::ResonancePanel (PlenwickAudioProcessor& p)
    : processor (p)
{
}

void ResonancePanel::paint (juce::Graphics& g)
{
    drawPanelBox (g, getLocalBounds().toFloat(), true);
    drawPanelTitle (g, "PROCESSORS", { 0, 0, getWidth(), juce::jmin (getHeight(), 26) }, 14.0f);
}

void ResonancePanel::setTab (int index)
{
    // A clamped index such as 20 becomes MAX and -3 becomes RES, so currentTab always stays inside
    // the enum.
    const int tab = juce::jlimit (0, tabCount - 1, index);
    if (tab == currentTab)
        return;
    currentTab = tab;
    repaint();
}
