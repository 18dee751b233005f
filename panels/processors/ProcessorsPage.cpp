// The processors page's frame: construction, the page switch, the layout, the header's drawing
// and the services the graph uses.

#include "panels/ResonancePanel.h"

#include "core/PlenwickAudioProcessor.h"
#include "panels/LabelledKnob.h"
#include "ui_kit/EmbeddedFonts.h"
#include "ui_kit/PanelDrawing.h"

#include <cmath>

namespace
{
// Strip module number -> page, by module number 0..13.
constexpr int moduleTabs[] = { ResonancePanel::MATCH, ResonancePanel::RES,     ResonancePanel::MULTI,
                               ResonancePanel::TRANS, ResonancePanel::VERB,    ResonancePanel::NY,
                               ResonancePanel::GLUE,  ResonancePanel::CRUSH,   ResonancePanel::MS,
                               ResonancePanel::COMP,  ResonancePanel::REVERSE, ResonancePanel::AIR,
                               ResonancePanel::SWEEP, ResonancePanel::MAX };

const char* const moduleTitles[] = {
    "COMP  -  feedback compressor: THRESH / ATTACK / RELEASE / RATIO",
    "REVERSE VERB  -  tempo-synced swell triggered by transients",
    "AIR  -  cleans Suno artefacts: ring notch, refill, high repair",
    "SWEEP  -  flanger > phaser, tempo-synced",
    "MAX  -  level maximizer, always the last stage: 5-band peak trim + PUNCH / CLEAN limiter",
};

// The pages whose bottom strip joins the graph area: how high the strip is at most.
constexpr int multiStripHeight = 42, msStripHeight = 46, verbStripHeight = 68;
} // namespace

//==============================================================================
ResonancePanel::ResonancePanel (PlenwickAudioProcessor& p)
    : processor (p)
    , graph (*this)
    , chainStrip (p)
    , compPanel (p)
    , reversePanel (p)
    , deEsserPanel (p)
    , airPanel (p)
    , sweepPanel (p)
    , maxPanel (p)
{
    buildResSection();
    PanelControls::setUpCaption (res.learnStatusLabel, {}, 10.0f, PanelControls::white (0.65),
                                 juce::Justification::centredLeft);
    addAndMakeVisible (res.learnStatusLabel);
    addAndMakeVisible (graph);

    buildMatchSection();
    buildGlueSection();
    buildCrushSection();
    buildMultiSection();
    buildTransSection();
    buildVerbSection();
    buildMsSection();
    buildNySection();

    chainStrip.onModuleClicked = [this] (int module) { setTab (chainModuleToTab (module)); };
    addAndMakeVisible (chainStrip);

    reversePanel.setEmbedded (true);
    reversePanel.resized();
    reversePanel.repaint();

    for (juce::Component* panel : std::initializer_list<juce::Component*>{ &compPanel, &reversePanel, &airPanel,
                                                                           &sweepPanel, &maxPanel, &deEsserPanel })
        addChildComponent (panel);

    res.learnStatusLabel.toFront (false);
    selectPoint (0);
    startTimer (33);
    setTab (MATCH);
}

ResonancePanel::~ResonancePanel() { stopTimer(); }

//==============================================================================
int ResonancePanel::chainModuleToTab (int module)
{
    return module >= 0 && module < (int) std::size (moduleTabs) ? moduleTabs[module] : RES;
}

int ResonancePanel::tabToChainModule (int tab)
{
    for (int module = 0; module < (int) std::size (moduleTabs); ++module)
        if (moduleTabs[module] == tab)
            return module;
    return 0;
}

bool ResonancePanel::tabHasLearn (int tab)
{
    return tab == RES || tab == MATCH || tab == GLUE || tab == MULTI || tab == MS || tab == NY;
}

juce::String ResonancePanel::pageTitle (int tab)
{
    return tab >= COMP && tab <= MAX ? juce::String (moduleTitles[tab - COMP]) : juce::String();
}

//==============================================================================
void ResonancePanel::setTab (int index)
{
    currentTab = juce::jlimit (0, tabCount - 1, index);
    chainStrip.setSelectedModule (tabToChainModule (currentTab));

    graph.setVisible (currentTab < COMP);
    res.learnStatusLabel.setVisible (currentTab < COMP && tabHasLearn (currentTab));

    compPanel.setVisible (currentTab == COMP);
    reversePanel.setVisible (currentTab == REVERSE);
    airPanel.setVisible (currentTab == AIR);
    sweepPanel.setVisible (currentTab == SWEEP);
    maxPanel.setVisible (currentTab == MAX);
    deEsserPanel.setVisible (false);

    // Hide the other pages first, so no two pages' controls ever show together.
    for (int tab = 0; tab < COMP; ++tab)
        if (tab != currentTab)
            for (auto* control : pageControls (tab))
                control->setVisible (false);
    if (currentTab < COMP)
        for (auto* control : pageControls (currentTab))
            control->setVisible (true);

    resized();
    graph.repaint();
    repaint (pageTitleArea);
}

std::vector<juce::Component*> ResonancePanel::pageControls (int tab)
{
    std::vector<juce::Component*> list;
    const auto addRow = [&list] (auto& row)
    {
        for (auto& slider : row.sliders)
            list.push_back (&slider);
        for (auto& caption : row.captions)
            list.push_back (&caption);
    };
    const auto addAll = [&list] (auto& array)
    {
        for (auto& component : array)
            list.push_back (&component);
    };

    switch (tab)
    {
        case RES:
            list = { &res.enableButton, &res.dynamicButton, &res.pointLabel, &res.onButton };
            addAll (res.pointButtons);
            addRow (res.knobs);
            break;
        case MATCH:
            list = { &match.enableButton,   &match.msButton,   &match.fineButton,   &match.targetLabel,
                     &match.previousButton, &match.nextButton, &match.profileLabel, &match.loadButton };
            addRow (match.knobs);
            break;
        case GLUE:
            list = { &glue.enableButton, &glue.autoReleaseButton, &glue.meter };
            addRow (glue.knobs);
            break;
        case CRUSH:
            list = { &crush.enableButton, &crush.himidButton, &crush.highButton, &crush.soloButton };
            addRow (crush.knobs);
            break;
        case MULTI:
            list = { &multi.enableButton, &multi.resetButton, &multi.captionLine, &multi.dynamicsHeader };
            for (auto* array : { &multi.bandNames, &multi.rangeLabels, &multi.upLabels })
                addAll (*array);
            addAll (multi.rangeKnobs);
            addAll (multi.upKnobs);
            addAll (multi.soloButtons);
            addRow (multi.globals);
            break;
        case TRANS:
            list = { &trans.enableButton, &trans.limitButton, &trans.captionLine };
            addRow (trans.knobs);
            break;
        case VERB:
            list = { &verb.enableButton, &verb.captionLine };
            addRow (verb.knobs);
            addAll (verb.modulationKnobs);
            addAll (verb.amountLabels);
            addAll (verb.nameLabels);
            break;
        case MS:
            list = { &ms.enableButton, &ms.resetButton, &ms.captionLine,
                     &ms.pumpHeader,   &ms.widthHeader, &ms.bandReverbHeader };
            for (auto* array : { &ms.bandNames, &ms.pumpLabels, &ms.releaseLabels })
                addAll (*array);
            addAll (ms.pumpKnobs);
            addAll (ms.releaseKnobs);
            addAll (ms.soloButtons);
            addAll (ms.globalKnobs);
            addAll (ms.globalCaptions);
            break;
        case NY:
            list = { &ny.enableButton, &ny.meter };
            addRow (ny.knobs);
            break;
        default: break;
    }
    return list;
}

//==============================================================================
ResonancePanel::Geometry ResonancePanel::computeGeometry() const
{
    const int H = juce::jmax (0, getHeight());
    Geometry g;
    g.innerWidth = juce::jmax (0, getWidth() - 16);

    int rest = H;
    const int header = juce::jmin (rest, 26);
    rest -= header;
    const int strip = juce::jmin (rest, 52);
    rest -= strip;
    g.titleY = header + strip + juce::jmin (rest, 4);

    const int E = H - g.titleY;
    g.knobHeight = juce::jmin (E, 112);
    g.knobY = H - g.knobHeight;
    g.rowHeight = juce::jmin (E - g.knobHeight, 28);
    g.rowY = g.knobY - g.rowHeight;
    g.buttonY = g.rowY + 3;
    g.buttonHeight = juce::jmax (0, g.rowHeight - 6);
    const int above = E - g.knobHeight - g.rowHeight;
    g.graphAreaHeight = above - juce::jmin (above, 4);
    return g;
}

void ResonancePanel::resized()
{
    const int H = juce::jmax (0, getHeight());
    const auto geometry = computeGeometry();
    const int Wi = geometry.innerWidth;

    res.learnButton.setBounds (8 + Wi - 76, 4, 76, 20);

    int rest = H;
    rest -= juce::jmin (rest, 26);
    const int stripHeight = juce::jmin (rest, 52);
    chainStrip.setBounds (8, 26, Wi, stripHeight);
    rest -= stripHeight;
    rest -= juce::jmin (rest, 4);

    const int titleHeight = juce::jmin (rest, 18);
    pageTitleArea = { 8, geometry.titleY, Wi, titleHeight };
    rest -= titleHeight;
    const int panelY = geometry.titleY + titleHeight;
    for (juce::Component* panel : std::initializer_list<juce::Component*>{ &compPanel, &reversePanel, &sweepPanel })
        panel->setBounds (8, panelY, Wi, rest);
    for (juce::Component* panel : std::initializer_list<juce::Component*>{ &airPanel, &maxPanel })
        panel->setBounds (8, panelY, Wi, juce::jmax (0, rest - 4));
    deEsserPanel.setBounds (8 + (Wi - 340) / 2, panelY + (rest - 230) / 2, 340, 230);

    // The page's strip under the graph, on the pages that have one.
    const int Hg = geometry.graphAreaHeight;
    const int stripMaximum = currentTab == MULTI  ? multiStripHeight
                             : currentTab == MS   ? msStripHeight
                             : currentTab == VERB ? verbStripHeight
                                                  : 0;
    const int pageStrip = juce::jmin (Hg, stripMaximum);
    const int graphArea = stripMaximum > 0 ? Hg - pageStrip - juce::jmin (Hg - pageStrip, 2) : Hg;

    graph.setBounds (8, geometry.titleY + 2, Wi, juce::jmax (0, graphArea - 4));
    res.learnStatusLabel.setBounds (graph.getX() + 6, graph.getY(), juce::jmax (0, graph.getWidth() - 42),
                                    juce::jmin (graph.getHeight(), 16));

    layoutResSection (geometry);
    layoutMatchSection (geometry);
    layoutGlueSection (geometry);
    layoutCrushSection (geometry);
    layoutTransSection (geometry);
    layoutNySection (geometry);
    layoutVerbStrip (geometry, currentTab == VERB ? pageStrip : -1);
    if (currentTab == MULTI)
        layoutMultiSection (geometry, pageStrip);
    if (currentTab == MS)
        layoutMsSection (geometry, pageStrip);
}

juce::Rectangle<int> ResonancePanel::rowPlace (const Geometry& g, int x, int width) const
{
    return { x, g.buttonY, juce::jmin (width, juce::jmax (0, 8 + g.innerWidth - x)), g.buttonHeight };
}

juce::Rectangle<int> ResonancePanel::rowRest (const Geometry& g, int x) const
{
    return { x, g.buttonY, juce::jmax (0, 8 + g.innerWidth - x), g.buttonHeight };
}

juce::Rectangle<int> ResonancePanel::meterPlace (const Geometry& g, int x) const
{
    return { x, g.rowY + 5, juce::jmax (0, 8 + g.innerWidth - x), juce::jmax (0, g.rowHeight - 10) };
}

//==============================================================================
void ResonancePanel::paint (juce::Graphics& g)
{
    const int W = juce::jmax (0, getWidth());
    const int headerHeight = juce::jmin (juce::jmax (0, getHeight()), 26);

    drawPanelBox (g, getLocalBounds().toFloat(), true);
    drawPanelTitle (g, "PROCESSORS", { 0, 0, W, headerHeight }, 14.0f);

    g.setColour (PanelControls::white (0.35));
    g.setFont (EmbeddedFonts::sans (8.5f));
    g.drawText ("signal order - drag to reorder, click the dot to switch on/off", 10, 0, juce::jmax (0, W - 10),
                headerHeight, juce::Justification::centredLeft, true);

    if (currentTab >= COMP)
    {
        g.setColour (PanelControls::white (0.55));
        g.setFont (EmbeddedFonts::sans (10.0f, true));
        g.drawText (pageTitle (currentTab), pageTitleArea, juce::Justification::centredLeft, true);
    }
}

//==============================================================================
float ResonancePanel::freqToX (float frequency, float width)
{
    return std::log (juce::jlimit (20.0f, 20000.0f, frequency) / 20.0f) / std::log (1000.0f) * width;
}

float ResonancePanel::xToFreq (float x, float width)
{
    const float position = width > 0.0f ? juce::jlimit (0.0f, 1.0f, x / width) : 0.0f;
    return 20.0f * std::pow (1000.0f, position);
}

float ResonancePanel::plainValue (const juce::String& parameterID) const
{
    const float value = ParameterBindings::readPlain (processor.apvts, parameterID);
    return std::isnan (value) ? 0.0f : value;
}

ResonancePanel::PointInfo ResonancePanel::getPointInfo (int point) const
{
    const juce::String digit (point);
    return { plainValue ("resOn" + digit) > 0.5f, plainValue ("resFreq" + digit), plainValue ("resGain" + digit),
             plainValue ("resQ" + digit) };
}

bool ResonancePanel::isDynamicResonanceActive() const
{
    return plainValue ("resDynamic") > 0.5f && plainValue ("resEnabled") > 0.5f;
}

void ResonancePanel::setParameterValue (const juce::String& parameterID, float value)
{
    ParameterBindings::writePlain (processor.apvts, parameterID, value);
}
