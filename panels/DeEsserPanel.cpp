/*
 * Builds a small de-esser box: an on/off switch and FREQ and THRESH knobs bound to the processor's
 * parameters, under a painted title. resized divides a 3 px-inset area into a title band, a switch
 * band and two knob columns, each size clamped so a small panel gives zero sizes rather than
 * negative ones.
 */
#include "panels/DeEsserPanel.h"

#include "core/PlenwickAudioProcessor.h"
#include "panels/LabelledKnob.h"
#include "ui_kit/EmbeddedFonts.h"

DeEsserPanel::DeEsserPanel (PlenwickAudioProcessor& p)
    : processor (&p)
{
    using namespace PanelControls;
    enableAttachment = ParameterBindings::bind (p.apvts, "deesserEnabled", enableButton);
    freqAttachment = ParameterBindings::bind (p.apvts, "deesserFreqHz", freqKnob);
    threshAttachment = ParameterBindings::bind (p.apvts, "deesserThresholdDb", threshKnob);

    setUpSwitch (enableButton, "DE-ESS", switchOnColour());
    addAndMakeVisible (enableButton);

    // Both knob and caption pairs get the same setup; the loop holds pointers to the members.
    for (auto [knob, caption, text] :
         { std::tuple (&freqKnob, &freqCaption, "FREQ"), std::tuple (&threshKnob, &threshCaption, "THRESH") })
    {
        setUpKnob (*knob, 44, 14);
        addAndMakeVisible (*knob);
        setUpCaption (*caption, text, 9.0f, white (0.6));
        addAndMakeVisible (*caption);
    }
}

void DeEsserPanel::resized()
{
    const int W = juce::jmax (0, getWidth());
    const int H = juce::jmax (0, getHeight());
    const int iw = juce::jmax (0, W - 6);
    const int ih = juce::jmax (0, H - 6);
    // Example: H = 100 gives ih 94, t 12, s 18, leaving r 64 for a 12 px caption and a 48 px knob;
    // H = 20 gives ih 14, t 12, s 2, so captions and knobs get 0.
    const int t = juce::jmin (ih, 12);     // title band
    const int s = juce::jmin (ih - t, 18); // switch band

    // The switch is 64 x 16, shrunk to its band so that a tiny panel keeps it inside.
    const int sw = juce::jmin (iw, 64), sh = juce::jmin (s, 16);
    enableButton.setBounds (3 + (iw - sw) / 2, 3 + t + (s - sh) / 2, sw, sh);

    // The right column takes iw - cw, so an odd pixel of width goes to it; each knob is inset 2 px
    // more than its caption and 4 px narrower.
    const int cw = iw / 2;
    const int r = ih - t - s;
    const int ch = juce::jmin (r, 12);
    const int kh = juce::jmax (0, r - ch - 4);
    freqCaption.setBounds (3, 3 + t + s, cw, ch);
    freqKnob.setBounds (5, 5 + t + s + ch, juce::jmax (0, cw - 4), kh);
    threshCaption.setBounds (cw + 3, 3 + t + s, iw - cw, ch);
    threshKnob.setBounds (cw + 5, 5 + t + s + ch, juce::jmax (0, iw - cw - 4), kh);
}

void DeEsserPanel::paint (juce::Graphics& g)
{
    const int W = juce::jmax (0, getWidth());
    const int H = juce::jmax (0, getHeight());
    // A 1 px margin keeps the 1 px outline inside the component's bounds.
    const juce::Rectangle<float> box (1.0f, 1.0f, (float) juce::jmax (0, W - 2), (float) juce::jmax (0, H - 2));
    g.setColour (PanelControls::white (0.04));
    g.fillRoundedRectangle (box, 4.0f);
    g.setColour (PanelControls::white (0.12));
    g.drawRoundedRectangle (box, 4.0f, 1.0f);

    g.setColour (PanelControls::white (0.5));
    g.setFont (EmbeddedFonts::sans (8.5f, true));
    g.drawText ("DE-ESSER", juce::Rectangle<int> (0, 0, W, juce::jmin (H, 12)), juce::Justification::centred, false);
}
