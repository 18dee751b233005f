/*
 * Builds the SWEEP panel's controls and lays them out. Two table-driven sections, the flanger and
 * the phaser, each get a caption, an ON switch and three knobs. Parameter IDs are built by joining
 * a section prefix with a suffix. resized stacks the sections in two equal bands under the header.
 */
#include "panels/SweepPanel.h"

#include "core/PlenwickAudioProcessor.h"
#include "panels/ResonancePanelStyle.h"
#include "ui_kit/EmbeddedFonts.h"

namespace
{
// A section's parameters are its prefix followed by "On", "Mix", "Bars" and "Sweep".
struct Section
{
    const char* prefix;
    const char* name;
    const char* title;
};
// The flanger's dry/wet parameter, for example, is "phxFl" + "Mix" = "phxFlMix".
const Section sections[] = { { "phxFl", "flanger", "FLANGER" }, { "phxPh", "phaser", "PHASER" } };

const ResonancePanelStyle::KnobText sweepKnobTexts[] = {
    { "DRY/WET", "Mix", "Dry/wet: 0 % = dry, 50 % = classic, 100 % = wet only" },
    { "BARS", "Bars", "How long one sweep takes, locked to the tempo (4 bars .. 1/4 triplet)" },
    { "SWEEP", "Sweep", "How far the LFO sweeps: 0 % = standing still, 100 % = the full range" },
};
} // namespace

SweepPanel::SweepPanel (PlenwickAudioProcessor& p)
    : processor (&p)
{
    using namespace PanelControls;
    setUpSwitch (enableButton, "ENABLE", switchOnColour(), "Switches SWEEP (flanger > phaser) on/off");
    addAndMakeVisible (enableButton);
    enableAttachment = ParameterBindings::bind (p.apvts, "sweepEnabled", enableButton);

    setUpSubtitle (subtitle,
                   "LFOs follow the song position (bar 1 = start of the sweep); flanger runs into the phaser");
    addAndMakeVisible (subtitle);

    for (size_t s = 0; s < 2; ++s)
    {
        const juce::String prefix = sections[s].prefix;
        setUpCaption (sectionLabels[s], sections[s].title, 10.0f, colour (0.75, 0.55, 1.0, 0.9),
                      juce::Justification::centredLeft, true);
        addAndMakeVisible (sectionLabels[s]);

        setUpSwitch (sectionButtons[s], "ON", switchOnColour(),
                     "Switches the " + juce::String (sections[s].name) + " on/off");
        addAndMakeVisible (sectionButtons[s]);
        sectionAttachments[s] = ParameterBindings::bind (p.apvts, prefix + "On", sectionButtons[s]);

        const KnobStyle style{ 64, 15, 9.0f, white (0.7) };
        // Section s owns knobs 3s..3s+2, so the flanger's are 0..2 and the phaser's 3..5.
        for (size_t j = 0; j < 3; ++j)
            addKnob (*this, p.apvts, knobs[3 * s + j], style, sweepKnobTexts[j].caption,
                     prefix + sweepKnobTexts[j].parameterID, sweepKnobTexts[j].tooltip);
    }
}

void SweepPanel::resized()
{
    const int W = juce::jmax (0, getWidth());
    const int H = juce::jmax (0, getHeight());
    enableButton.setBounds (PanelControls::headerSwitchBounds (W, H));
    subtitle.setBounds (PanelControls::headerSubtitleBounds (W, H));

    const int c = juce::jmin (H, 28);
    const int g = juce::jmin (H - c, 8);
    // For H = 200: c = 28, g = 8 and e = 164, so each section gets half = 82.
    int e = H - c - g;
    const int half = e / 2;

    // The left column holds the section's name and switch; three knob columns share the rest.
    const int L = juce::jmin (W, 84);
    const int k = (W - L) / 3;
    const int kw = juce::jmax (0, k - 12);

    int base = c + g;
    for (size_t s = 0; s < 2; ++s)
    {
        // The band is capped at half of the original space, so an odd e such as 165 leaves one
        // pixel unused under the second section.
        const int u = juce::jmin (e, half);
        e -= u;
        const int t = base + 4;
        base += u;
        const int v = juce::jmax (0, u - 8);

        const int lw = juce::jmin (v, 24);
        sectionLabels[s].setBounds (0, t, L, lw);
        // The 22-pixel switch is centred in up to 26 pixels under the caption: with v = 74, it
        // sits at t + 24 + 2.
        sectionButtons[s].setBounds (0, t + lw + (juce::jmin (v - lw, 26) - 22) / 2, 56, 22);

        const int ch = juce::jmin (v, 14);
        // At v = 74 the knob gets 74 − 14 − 4 = 56; bands under 5 pixels give it no height.
        const int kh = v - ch < 5 ? 0 : v - ch - 4;
        for (int j = 0; j < 3; ++j)
        {
            auto& knob = knobs[3 * s + (size_t) j];
            knob.label.setBounds (L + j * k, t, k, ch);
            knob.slider.setBounds (L + j * k + 6, t + ch + 2, kw, kh);
        }
    }
}
