/*
 * Builds the PUNCH FILTER panel: an enable switch, a four-type filter box, an UP/DOWN direction
 * toggle and eleven knobs, each bound to a punch parameter. resized places a row of those three
 * controls under a 30 px title strip and puts the knobs in a four-column grid. paint fills a dark
 * vertical gradient and draws the title and a subtitle into that strip.
 */
#include "panels/PunchFilterPanel.h"

#include "core/PlenwickAudioProcessor.h"
#include "panels/ResonancePanelStyle.h"
#include "ui_kit/EmbeddedFonts.h"

namespace
{
// Entry i sets knobs[i], which the grid places in column i % 4 and row i / 4, so the eleven knobs
// fill two rows and three cells of the third.
const ResonancePanelStyle::KnobText punchKnobTable[] = {
    { "BASE FREQ", "punchBaseFreqHz", "" },
    { "SWEEP", "punchSweepOctaves", "" },
    { "Q", "punchQ", "" },
    { "WET", "punchWetPct", "" },
    { "THRESHOLD", "punchThresholdDb", "" },
    { "GATE", "punchRatio", "" },
    { "ATTACK", "punchAttackMs", "" },
    { "RELEASE", "punchReleaseMs", "" },
    { "HOLD", "punchHoldMs", "" },
    { "DETECT FREQ", "punchDetectFreqHz", "" },
    { "DETECT LO-CUT", "punchDetectHpHz", "" },
};

const char* const filterTypes[] = { "Low-Pass", "High-Pass", "Band-Pass", "Notch" };
} // namespace

PunchFilterPanel::PunchFilterPanel (PlenwickAudioProcessor& p)
    : processor (&p)
{
    using namespace PanelControls;
    enableAttachment = ParameterBindings::bind (p.apvts, "punchEnabled", enableButton);
    setUpSwitch (enableButton, "ENABLE", switchOnColour());
    addAndMakeVisible (enableButton);

    // The items go in before the binding, so the box shows the current type at once.
    for (int i = 0; i < (int) std::size (filterTypes); ++i)
        filterTypeBox.addItem (filterTypes[i], i + 1);
    filterTypeAttachment = ParameterBindings::bind (p.apvts, "punchFilterType", filterTypeBox);
    addAndMakeVisible (filterTypeBox);

    // The binding moves the toggle with a click notification, so the text follows automation too.
    directionAttachment = ParameterBindings::bind (p.apvts, "punchDirectionUp", directionButton);
    setUpSwitch (directionButton, {}, switchOnColour());
    directionButton.onClick = [this] { showDirection(); };
    // Called once here because onClick has not fired yet, so the button shows its text from the
    // start.
    showDirection();
    addAndMakeVisible (directionButton);

    const KnobStyle style{ 60, 16, 9.5f, white (0.7) };
    for (size_t i = 0; i < knobs.size(); ++i)
        addKnob (*this, p.apvts, knobs[i], style, punchKnobTable[i].caption, punchKnobTable[i].parameterID);
}

void PunchFilterPanel::showDirection()
{
    directionButton.setButtonText (directionButton.getToggleState() ? "UP" : "DOWN");
}

void PunchFilterPanel::resized()
{
    const int W = juce::jmax (0, getWidth());
    const int H = juce::jmax (0, getHeight());
    const int t = juce::jmin (H, 30);
    const int iw = juce::jmax (0, W - 16);
    const int rh = juce::jmin (H - t, 30);
    // The title strip is up to 30 px tall, and under it a row of up to 30 px holds controls 4 px
    // shorter, 2 px below the row's top. An 8 px margin on each side leaves an inner width of W -
    // 16.
    const int ch = juce::jmax (0, rh - 4);

    // Top row: the switch on the left, the direction on the right, the type box between them.
    const int a = juce::jmin (iw, 64);
    enableButton.setBounds (8, t + 2, a, ch);
    const int g = juce::jmin (iw - a, 6);
    const int e = iw - a - g;
    const int dw = juce::jmin (e, 56);
    directionButton.setBounds (iw - dw + 8, t + 2, dw, ch);
    // With W 400 the switch is 64 wide at x 8 and the direction button is 56 wide at x 336. The
    // type box fills x 78 to 330, keeping 6 px from the direction button.
    filterTypeBox.setBounds (a + g + 8, t + 2, e - dw - juce::jmin (e - dw, 6), ch);

    // Knob grid: four columns, three rows.
    PanelControls::layoutKnobGrid (knobs.data(), (int) knobs.size(), t + rh, juce::jmax (0, W - 8) / 4,
                                   juce::jmax (0, H - t - rh - 8) / 3);
}

void PunchFilterPanel::paint (juce::Graphics& g)
{
    const int W = getWidth(), H = juce::jmax (0, getHeight());
    const float centre = (float) W / 2.0f;
    // The gradient runs straight down the panel's centre line, so the shading is the same across
    // any width.
    g.setGradientFill (juce::ColourGradient (PanelControls::colour (0.05, 0.05, 0.06, 1.0), centre, 0.0f,
                                             PanelControls::colour (0.01, 0.01, 0.012, 1.0), centre, (float) H, false));
    g.fillAll();

    g.setColour (PanelControls::white (0.9));
    g.setFont (EmbeddedFonts::sans (14.0f, true));
    g.drawText ("PUNCH FILTER", juce::Rectangle<int> (0, 0, W, juce::jmin (H, 24)), juce::Justification::centred,
                false);
    g.setColour (PanelControls::white (0.4));
    g.setFont (EmbeddedFonts::sans (8.5f));
    // The subtitle's box starts at y 15 and overlaps the title's 24 px box, so its centred line
    // sits below the title inside the title strip.
    g.drawText ("experimental - transient-triggered filter sweep", juce::Rectangle<int> (0, 15, W, juce::jmin (H, 24)),
                juce::Justification::centred, false);
}
