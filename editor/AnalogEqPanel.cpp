#include "editor/AnalogEqPanel.h"

#include "editor/PanelDrawing.h"

AnalogEqPanel::AnalogEqPanel (PlenwickAudioProcessor& p)
    : processor (p)
{
}

void AnalogEqPanel::paint (juce::Graphics& g)
{
    drawPanelBox (g, getLocalBounds().toFloat(), true);
    drawPanelTitle (g, "ANALOG EQ", { 0, 0, getWidth(), juce::jmin (getHeight(), 26) }, 15.0f);
}

void AnalogEqPanel::setCaptureMode (bool shouldCapture)
{
    captureMode = shouldCapture;
    resized();
}
