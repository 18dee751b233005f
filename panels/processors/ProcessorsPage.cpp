// The processors page's frame: construction, the page switch, the layout, the header's drawing,
// the controls' one door and the services the graph uses. What each page holds is in its row of
// the page table.

#include "panels/processors/ResonancePanel.h"

#include "core/PlenwickAudioProcessor.h"
#include "panels/LabelledKnob.h"
#include "ui_kit/EmbeddedFonts.h"
#include "ui_kit/PanelDrawing.h"

#include <cmath>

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
    res.learnButton.setButtonText ("LEARN");
    res.learnButton.setClickingTogglesState (false);
    res.learnButton.setColour (juce::TextButton::buttonOnColourId, PanelControls::colour (0.85, 0.25, 0.2, 0.9));
    res.learnButton.onClick = [this] { onLearnClicked(); };
    res.learnButton.setTooltip ("LEARN for all learning processors (RESONANCE, MATCH, GLUE, MULTI, TRANS, M/S, NY): "
                                "play the densest part 15-30 s, press LEARN, then STOP (or wait 30 s). RESONANCE's "
                                "curve is reset first.");
    addAndMakeVisible (res.learnButton);
    PanelControls::setUpCaption (res.learnStatusLabel, {}, 10.0f, PanelControls::white (0.65),
                                 juce::Justification::centredLeft);
    addAndMakeVisible (res.learnStatusLabel);
    addAndMakeVisible (graph);

    // The embedded mode is applied before the page loop, and resized and repaint run right away so
    // the reverse panel's own layout and drawing already reflect that mode.
    reversePanel.setEmbedded (true);
    reversePanel.resized();
    reversePanel.repaint();

    // Each row of the page table builds its own controls; lookups elsewhere index pages() by tab,
    // so the assertion checks that every row sits at the index of its own tab.
    for (const auto& page : pages())
    {
        jassert (&page == &pages()[(size_t) page.tab]);
        // addControl files every control the build method adds under pageBeingBuilt, so this has
        // to be set before the row's build member runs.
        pageBeingBuilt = page.tab;
        (this->*page.build)();
    }

    // A click on a module in the chain strip opens the page whose row names that module; modules
    // without a row fall back to RES.
    chainStrip.onModuleClicked = [this] (int module) { setTab (chainModuleToTab (module)); };
    addAndMakeVisible (chainStrip);
    // The de-esser panel is added hidden, and setTab hides it again on every page switch.
    addChildComponent (deEsserPanel);

    // The label was added before the graph and would sit under it; toFront brings it above the
    // graph without taking keyboard focus.
    res.learnStatusLabel.toFront (false);
    selectPoint (0);
    startTimer (33);
    // The first page is chosen last, once every page's controls exist, so the hide and show pass
    // in setTab covers all of them.
    setTab (MATCH);
}

// The timer is stopped first so no tick runs while members are being destroyed.
ResonancePanel::~ResonancePanel() { stopTimer(); }

//==============================================================================
int ResonancePanel::chainModuleToTab (int module)
{
    // The first row whose chainModule matches wins.
    for (const auto& page : pages())
        if (page.chainModule == module)
            return page.tab;
    return RES;
}

int ResonancePanel::tabToChainModule (int tab)
{
    // An out-of-range tab maps to module 0.
    return tab >= 0 && tab < tabCount ? pages()[(size_t) tab].chainModule : 0;
}

bool ResonancePanel::tabHasLearn (int tab) { return tab >= 0 && tab < tabCount && pages()[(size_t) tab].learns; }

juce::String ResonancePanel::pageTitle (int tab)
{
    return tab >= 0 && tab < tabCount ? juce::String (pages()[(size_t) tab].title) : juce::String();
}

const std::vector<juce::Component*>& ResonancePanel::pageControls (int tab) const
{
    // A static empty list lets an out-of-range tab still get a valid reference back.
    static const std::vector<juce::Component*> none;
    return tab >= 0 && tab < tabCount ? controls[(size_t) tab] : none;
}

//==============================================================================
void ResonancePanel::addControl (juce::Component& control)
{
    // Controls start hidden; setTab shows only those of the current page. pageBeingBuilt is only
    // meaningful during the constructor's page loop.
    addChildComponent (control);
    controls[(size_t) pageBeingBuilt].push_back (&control);
}

void ResonancePanel::addSwitch (juce::TextButton& button, ParameterBinding& attachment, const juce::String& text,
                                const juce::String& parameterID, juce::Colour onColour, const juce::String& tooltip)
{
    PanelControls::setUpSwitch (button, text, onColour, tooltip);
    addControl (button);
    // An empty parameter ID leaves the control unbound and the attachment untouched.
    if (parameterID.isNotEmpty())
        attachment = ParameterBindings::bind (processor.apvts, parameterID, button);
}

void ResonancePanel::addKnob (juce::Slider& slider, ParameterBinding& attachment, const juce::String& parameterID,
                              int textBoxWidth, int textBoxHeight, const juce::String& tooltip)
{
    PanelControls::setUpKnob (slider, textBoxWidth, textBoxHeight, tooltip);
    addControl (slider);
    if (parameterID.isNotEmpty())
        attachment = ParameterBindings::bind (processor.apvts, parameterID, slider);
}

void ResonancePanel::addLabel (juce::Label& label, const juce::String& text, float fontHeight, juce::Colour textColour,
                               juce::Justification justification, bool bold)
{
    PanelControls::setUpCaption (label, text, fontHeight, textColour, justification, bold);
    addControl (label);
}

//==============================================================================
void ResonancePanel::setTab (int index)
{
    // Out-of-range indices are clamped, so setTab (99) opens the last page and setTab (-1) the
    // first.
    currentTab = juce::jlimit (0, tabCount - 1, index);
    chainStrip.setSelectedModule (tabToChainModule (currentTab));

    const auto& shown = pages()[(size_t) currentTab];
    // The graph shows only on pages that have a picture, and the learn status label additionally
    // needs a page that learns.
    graph.setVisible (shown.picture != nullptr);
    res.learnStatusLabel.setVisible (shown.picture != nullptr && shown.learns);
    deEsserPanel.setVisible (false);

    // Hide the other pages first, so no two pages' controls ever show together.
    for (int tab = 0; tab < tabCount; ++tab)
        if (tab != currentTab)
            for (auto* control : controls[(size_t) tab])
                control->setVisible (false);
    for (auto* control : controls[(size_t) currentTab])
        control->setVisible (true);

    // Pages differ in strip height, so the layout is redone on every switch before the graph and
    // title are repainted.
    resized();
    graph.repaint();
    repaint (pageTitleArea);
}

//==============================================================================
ResonancePanel::Geometry ResonancePanel::computeGeometry() const
{
    // Each band is taken from what is left, top down, so none goes negative. For H = 400: titleY =
    // 26 + 52 + 4 = 82, E = 318, knobY = 288, rowY = 260, buttons at 263 and 22 high,
    // graphAreaHeight = 318 - 112 - 28 - 4 = 174, panelY = 100. For H = 100 the knobs take all 18
    // px of E and the row and graph area are 0.
    const int H = juce::jmax (0, getHeight());
    Geometry g;
    // The inner width leaves an 8 px margin on each side.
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

    const int titleHeight = juce::jmin (E, 18);
    g.panelY = g.titleY + titleHeight;
    g.panelHeight = E - titleHeight;
    return g;
}

void ResonancePanel::resized()
{
    const auto geometry = computeGeometry();
    const int Wi = geometry.innerWidth;

    // The learn button is 76 x 20, flush with the right edge of the inner width.
    res.learnButton.setBounds (8 + Wi - 76, 4, 76, 20);
    chainStrip.setBounds (8, 26, Wi, juce::jmin (juce::jmax (0, getHeight() - 26), 52));
    pageTitleArea = { 8, geometry.titleY, Wi, geometry.panelY - geometry.titleY };
    const int rest = geometry.panelHeight;
    // The de-esser panel is a fixed 340 x 230, centred in the panel area.
    deEsserPanel.setBounds (8 + (Wi - 340) / 2, geometry.panelY + (rest - 230) / 2, 340, 230);

    // The page's strip under the graph, on the pages that have one.
    const int Hg = geometry.graphAreaHeight;
    const int stripMaximum = pages()[(size_t) currentTab].stripHeight;
    const int pageStrip = juce::jmin (Hg, stripMaximum);
    // The strip takes up to its maximum from the graph area, with a 2 px gap. For Hg = 174 and a
    // 40 px strip, the graph area is 174 - 40 - 2 = 132 and the graph 128 high.
    const int graphArea = stripMaximum > 0 ? Hg - pageStrip - juce::jmin (Hg - pageStrip, 2) : Hg;

    graph.setBounds (8, geometry.titleY + 2, Wi, juce::jmax (0, graphArea - 4));
    res.learnStatusLabel.setBounds (graph.getX() + 6, graph.getY(), juce::jmax (0, graph.getWidth() - 42),
                                    juce::jmin (graph.getHeight(), 16));

    // Hidden pages are placed too, all but their strips.
    for (const auto& page : pages())
        (this->*page.layout) (geometry, page.tab == currentTab ? pageStrip : -1);
}

juce::Rectangle<int> ResonancePanel::rowPlace (const Geometry& g, int x, int width) const
{
    // The width is cut at the inner right edge. With innerWidth 500, x = 480 and width 60, the
    // place is 28 wide.
    return { x, g.buttonY, juce::jmin (width, juce::jmax (0, 8 + g.innerWidth - x)), g.buttonHeight };
}

juce::Rectangle<int> ResonancePanel::rowRest (const Geometry& g, int x) const
{
    return { x, g.buttonY, juce::jmax (0, 8 + g.innerWidth - x), g.buttonHeight };
}

juce::Rectangle<int> ResonancePanel::meterPlace (const Geometry& g, int x) const
{
    // The meter sits inside the row with 5 px of inset top and bottom.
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

    // A page whose row has no title draws no title line.
    if (const auto* title = pages()[(size_t) currentTab].title)
    {
        g.setColour (PanelControls::white (0.55));
        g.setFont (EmbeddedFonts::sans (10.0f, true));
        g.drawText (title, pageTitleArea, juce::Justification::centredLeft, true);
    }
}

//==============================================================================
float ResonancePanel::freqToX (float frequency, float width)
{
    // Three decades from 20 Hz to 20 kHz are spread logarithmically over the width, so 632 Hz
    // lands at half the width. Frequencies outside that range are clamped to the edges.
    return std::log (juce::jlimit (20.0f, 20000.0f, frequency) / 20.0f) / std::log (1000.0f) * width;
}

float ResonancePanel::xToFreq (float x, float width)
{
    // This inverts freqToX; a zero or negative width gives 20 Hz.
    const float position = width > 0.0f ? juce::jlimit (0.0f, 1.0f, x / width) : 0.0f;
    return 20.0f * std::pow (1000.0f, position);
}

float ResonancePanel::plainValue (const juce::String& parameterID) const
{
    const float value = ParameterBindings::readPlain (processor.apvts, parameterID);
    // NaN becomes 0 so tests such as > 0.5 always give a defined answer; an infinite value passes
    // through unchanged.
    return std::isnan (value) ? 0.0f : value;
}

ResonancePanel::PointInfo ResonancePanel::getPointInfo (int point) const
{
    const juce::String digit (point);
    // Each point's four parameters are named by the point's index, as in resOn3 and resFreq3; a
    // point counts as on above 0.5.
    return { plainValue ("resOn" + digit) > 0.5f, plainValue ("resFreq" + digit), plainValue ("resGain" + digit),
             plainValue ("resQ" + digit) };
}

bool ResonancePanel::isDynamicResonanceActive() const
{
    // Dynamic cutting shows only while both the dynamic switch and RESO's enable switch are on.
    return plainValue ("resDynamic") > 0.5f && plainValue ("resEnabled") > 0.5f;
}
