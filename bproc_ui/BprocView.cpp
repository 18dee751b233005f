/*
 * Runs the band-processor window: a top row of module pills and tool pills, the parameter strip,
 * the spectrum, and under it the solo row or the per-band Haas row. Each pill click changes the
 * model's accessors or shared state and then calls syncFromModel. That call rereads everything,
 * enables or hides controls by the model's features, pushes state into the spectrum and strip, and
 * lays the window out again through resized. A 100 ms timer resyncs after a state restore and
 * repaints the spectrum, and a process-wide count tracks live windows.
 */
#include "bproc_ui/BprocView.h"

#include "bproc_ui/BprocDrawing.h"

#include <atomic>

namespace BandProcUi
{
namespace
{
struct ModuleRow
{
    const char* key;
    const char* text;
    const char* tooltip;
};

// In kind order: the pill of kind i carries key i.
const ModuleRow moduleRows[] = {
    { "EQ", "EQ", "Stereo equalizer" },
    { "EQ_MID", "EQ M", "EQ \xe2\x80\x94 Mid channel (M/S)" },
    { "EQ_SIDE", "EQ S", "EQ \xe2\x80\x94 Side channel (M/S)" },
    { "COMP", "COMP", "Stereo compressor" },
    { "COMP_MID", "CO M", "SC Comp \xe2\x80\x94 Mid channel (M/S)" },
    { "COMP_SIDE", "CO S", "SC Comp \xe2\x80\x94 Side channel (M/S)" },
    { "WIDE", "WIDE", "Stereo widener" },
    { "HAAS", "HAAS", "Micro delay added to the signal" },
    { "FILL", "FILL", "Adding noise to the signal" },
    { "TRAN", "TR", "Per-band transient designer: up = boost attack, down = suppress transients" },
    { "REV", "RV", "Per-band reverb \xe2\x80\x94 drag up to add reverb to the band" },
    { "SAT", "SAT",
      "Per-band saturation \xe2\x80\x94 warm tube below crossover, bright exciter above, drag up for drive" },
};

// The top row before closing up: x, y, width, height of the module pills, then the tool pills.
struct RowPlace
{
    int x, y, width, height;
};
// Indexed by kind, like modulePills, when resized builds the row.
const RowPlace modulePlaces[] = { { 105, 14, 30, 22 }, { 138, 14, 44, 22 }, { 185, 14, 41, 22 }, { 229, 14, 47, 22 },
                                  { 279, 14, 44, 22 }, { 326, 14, 41, 22 }, { 371, 14, 44, 22 }, { 418, 14, 45, 22 },
                                  { 466, 14, 38, 22 }, { 508, 14, 30, 22 }, { 540, 14, 30, 22 }, { 574, 14, 36, 22 } };

const char* const makerAddress = "https://kelvrin.com";

// Incremented in the constructor and decremented in the destructor, so liveCount gives the windows
// currently alive.
std::atomic<int> liveViews{ 0 };
} // namespace

int BprocView::liveCount() noexcept { return liveViews.load(); }

// Order matters here: strip controls are wired before they become hidden children, and the first
// syncFromModel runs only after every child exists, before the timer starts.
BprocView::BprocView (BprocUi::Model& bandModel, bool showLink, juce::String windowTitle, bool hideUnsupported)
    : model (bandModel)
    , showMakerLink (showLink)
    , title (std::move (windowTitle))
    , hideUnsupportedControls (hideUnsupported)
    , spectrum (&bandModel)
    , soloRow (&bandModel)
    , haasRow (&bandModel)
    , tooltipWindow (this, 600)
    , makerLink ("KELVRIN", juce::URL (makerAddress))
{
    ++liveViews;
    tip.setVisible (false);
    tip.setInterceptsMouseClicks (false, false);
    setOpaque (true);

    // moduleRows must have at least numModuleKinds entries in kind order, so pill i, moduleKeys[i]
    // and kind i all agree.
    for (int kind = 0; kind < BprocUi::Model::numModuleKinds; ++kind)
    {
        const auto& row = moduleRows[kind];
        auto* pill = modulePills.add (new PillBtn (row.text, 0));
        pill->setTooltip (utf8 (row.tooltip));
        moduleKeys.add (row.key);
        const juce::String key (row.key);
        pill->onClick = [this, key] { selectModule (key); };
        addAndMakeVisible (pill);
    }

    resetPill.setTooltip ("Reset band processor");
    resetPill.onClick = [this]
    {
        model.resetAll();
        syncFromModel();
        spectrum.repaint();
    };
    bypassPill.setTooltip ("Bypass band processor");
    bypassPill.onClick = [this]
    {
        // A toggle reads and writes the inverse: an empty getter reads false, so the click writes
        // true, and an empty setter is skipped.
        BprocUi::Model::write (model.bypassSetter, !BprocUi::Model::read (model.bypassGetter));
        syncFromModel();
    };
    soloPill.setTooltip ("Solo band processor output");
    soloPill.onClick = [this]
    {
        BprocUi::Model::write (model.soloSetter, !BprocUi::Model::read (model.soloGetter));
        syncFromModel();
    };
    monoPill.setTooltip (utf8 ("Mono input \xe2\x80\x94 monoize source before BPROC (HAAS check)"));
    monoPill.onClick = [this]
    {
        BprocUi::Model::write (model.monoInputSetter, !BprocUi::Model::read (model.monoInputGetter));
        syncFromModel();
    };
    lockPill.setTooltip (utf8 ("Lock frequencies \xe2\x80\x94 gain-only mode"));
    lockPill.onClick = [this]
    {
        model.lockFrequencies = !model.lockFrequencies;
        syncFromModel();
    };
    flatPill.setTooltip (utf8 ("Flat spectrum view \xe2\x80\x94 pink noise reference (\xe2\x88\x92"
                               "4.5 dB/oct)"));
    flatPill.onClick = [this]
    {
        model.flatView = !model.flatView;
        syncFromModel();
    };
    rangePill.setTooltip (utf8 ("Adjustment range: \xc2\xb1"
                                "20 dB (normaly) / \xc2\xb1"
                                "6 dB (mastering)"));
    rangePill.onClick = [this]
    {
        // Any value other than 20 switches to 20, so a stored 12 becomes 20.
        model.adjustRangeDb = model.adjustRangeDb == 20 ? 6 : 20;
        syncFromModel();
    };
    colourPill.setTooltip ("Change analyzer's color");
    colourPill.onClick = [this]
    {
        // Cycles through 0..5 and stores it in the model, so later windows start with it. No sync
        // is needed.
        spectrum.analyzerColour = (spectrum.analyzerColour + 1) % 6;
        model.analyzerColour = spectrum.analyzerColour;
        spectrum.overlayTicks = 55;
    };
    for (auto* pill : { &resetPill, &bypassPill, &soloPill, &monoPill, &lockPill, &flatPill, &rangePill, &colourPill })
        addAndMakeVisible (pill);

    makerLink.setColour (juce::HyperlinkButton::textColourId, juce::Colour (0xff65ef60));
    makerLink.setTooltip (makerAddress);
    if (showMakerLink)
        addAndMakeVisible (makerLink);

    installStripControls();
    haasRow.onActiveBandsChanged = [this]
    {
        syncFromModel();
        spectrum.repaint();
    };
    // Added hidden; rebuildParameterStrip shows only the current module's controls.
    for (auto* control : stripControls())
        addChildComponent (control);

    spectrum.onValueBubble = [this] (const juce::String& text, juce::Colour colour, juce::Point<int> anchor)
    { showTipBubble (text, colour, anchor); };
    spectrum.onHoverEnd = [this] { tip.setVisible (false); };
    spectrum.onBandMoved = [this] { soloRow.repaint(); };

    addAndMakeVisible (spectrum);
    addAndMakeVisible (soloRow);
    addChildComponent (haasRow);
    addChildComponent (tip);

    setSize (1280, 400);
    syncFromModel();
    startTimer (100);
}

// The timer stops before the count drops, so no tick runs on a window being destroyed.
BprocView::~BprocView()
{
    stopTimer();
    --liveViews;
}

// With per-band delays the HAAS module needs 424 px, the Haas row's 54 px below y 370; other
// modules need 376. Without them, 400 leaves room for the 30 px solo row.
int BprocView::getPreferredHeight()
{
    if (model.hasFeature (BprocFeature::PerBandHaasDelays))
        return model.currentModule == "HAAS" ? 424 : 376;
    if (hideUnsupportedControls && !model.hasFeature (BprocFeature::PerBandSolo))
        return 376;
    return 400;
}

// Unknown keys and kinds the model does not support are ignored and leave the selection as it was.
void BprocView::selectModule (const juce::String& key)
{
    const int index = moduleKeys.indexOf (key);
    if (index < 0 || !model.hasFeature ((int) BprocFeature::KindSupported, index))
        return;

    model.currentModule = key;
    syncFromModel();
}

void BprocView::syncFromModel()
{
    // An invalid or unsupported selection falls back to "EQ" without checking that EQ itself is
    // supported.
    const int current = moduleKeys.indexOf (model.currentModule);
    if (current < 0 || !model.hasFeature ((int) BprocFeature::KindSupported, current))
        model.currentModule = "EQ";

    for (int i = 0; i < modulePills.size(); ++i)
        modulePills[i]->setEnabled (model.hasFeature ((int) BprocFeature::KindSupported, i));
    bypassPill.setEnabled (model.hasFeature (BprocFeature::BypassPill));
    soloPill.setEnabled (model.hasFeature (BprocFeature::SoloPill));
    monoPill.setEnabled (model.hasFeature (BprocFeature::MonoInputPill));
    soloRow.setEnabled (model.hasFeature (BprocFeature::PerBandSolo));

    // Visibility reads isEnabled right after it was set above, so only supported controls stay
    // visible.
    if (hideUnsupportedControls)
    {
        for (auto* pill : modulePills)
            pill->setVisible (pill->isEnabled());
        for (juce::Component* c :
             std::initializer_list<juce::Component*>{ &bypassPill, &soloPill, &monoPill, &soloRow })
            c->setVisible (c->isEnabled());
    }

    for (int i = 0; i < modulePills.size(); ++i)
    {
        modulePills[i]->on = moduleKeys[i] == model.currentModule;
        modulePills[i]->repaint();
    }

    bypassPill.on = BprocUi::Model::read (model.bypassGetter);
    soloPill.on = BprocUi::Model::read (model.soloGetter);
    monoPill.on = BprocUi::Model::read (model.monoInputGetter);
    lockPill.on = model.lockFrequencies;
    flatPill.on = model.flatView;
    rangePill.on = model.adjustRangeDb == 6;
    rangePill.text = juce::String (juce::CharPointer_UTF8 ("\xc2\xb1")) + juce::String (model.adjustRangeDb);
    for (auto* pill : { &bypassPill, &soloPill, &monoPill, &lockPill, &flatPill, &rangePill })
        pill->repaint();

    spectrum.moduleKey = model.currentModule;
    spectrum.adjustRangeDb = (float) model.adjustRangeDb;
    spectrum.flatView = model.flatView;
    spectrum.lockFrequencies = model.lockFrequencies;
    // The model's colour is shared across windows, so it is clamped before the spectrum uses it.
    spectrum.analyzerColour = juce::jlimit (0, 5, model.analyzerColour);

    // The strip values must be current before resized, which rebuilds the strip and its value
    // texts from them.
    syncStripFromModel();
    const bool perBandDelays = model.hasFeature (BprocFeature::PerBandHaasDelays);
    haasRow.setVisible (perBandDelays && model.currentModule == "HAAS");
    haasRow.repaint();

    // The dialog window follows its content's height.
    if (perBandDelays && getHeight() != getPreferredHeight())
        setBounds (getX(), getY(), getWidth(), getPreferredHeight());

    resized();
    repaint();
    soloRow.repaint();
}

void BprocView::timerCallback()
{
    // Only inequality matters, so any change in the restore count, including a wrap, triggers a
    // reload.
    const int restores = model.getStateRestoreCount();
    if (restores != lastRestoreCount)
    {
        lastRestoreCount = restores;
        syncFromModel();
    }
    if (spectrum.isVisible())
        spectrum.repaint();
}

// The bubble sits 16 px right of and 36 px above the pointer, but never above y 10 and never past
// the parent's right edge. For anchor (1200, 100), spectrum at (18, 50) and text width 60: x =
// min(1234, 1280 - 84) = 1196 and y = 114.
void BprocView::showTipBubble (const juce::String& text, juce::Colour colour, juce::Point<int> anchor)
{
    tip.text = text;
    tip.colour = colour;
    const int w = (int) std::ceil (makeFont ("Courier New", 11.0f, juce::Font::bold, 0.0f).getStringWidthFloat (text));
    int x = anchor.x + spectrum.getX() + 16;
    if (auto* parent = tip.getParentComponent())
        x = juce::jmin (x, parent->getWidth() - w - 24);
    const int y = juce::jmax (10, anchor.y + spectrum.getY() - 36);
    tip.setBounds (x, y, w + 22, 22);
    tip.setVisible (true);
    tip.toFront (false);
    tip.repaint();
}

void BprocView::resized()
{
    const auto linkFont = makeFont ("Segoe UI", 9.0f, juce::Font::bold, 3.0f);
    const auto titleFont = makeFont ("Segoe UI Semibold", 9.0f, juce::Font::plain, 3.0f);
    const int linkW = (int) std::ceil (linkFont.getStringWidthFloat ("KELVRIN"));
    const int titleW = (int) std::ceil (titleFont.getStringWidthFloat ("VESKOR"));

    makerLink.setFont (linkFont, false, juce::Justification::centredLeft);
    makerLink.repaint();
    makerLink.setBounds (18, 14, linkW + 2, 22);

    if (showMakerLink)
    {
        // The title follows the link. The tool row is pushed right by as much as the title's end
        // passes x 95: link width 50 and title width 60 give titleX 80 and a shift of 45.
        titleX = (float) (linkW + 30);
        toolRowShift = juce::jmax (0, titleW + (int) titleX - 95);
    }
    else
    {
        titleX = 18.0f;
        toolRowShift = 0;
    }

    // Hidden pills close the row up; the gaps between the others stay as they are.
    struct Placed
    {
        juce::Component* component;
        RowPlace place;
    };
    std::vector<Placed> row;
    for (int i = 0; i < modulePills.size(); ++i)
        row.push_back ({ modulePills[i], modulePlaces[i] });
    row.push_back ({ &resetPill, { 616, 14, 22, 22 } });
    row.push_back ({ &bypassPill, { 645, 14, 24, 22 } });
    row.push_back ({ &soloPill, { 676, 14, 20, 22 } });
    row.push_back ({ &monoPill, { 703, 14, 23, 22 } });
    row.push_back ({ &lockPill, { 734, 17, 24, 16 } });
    row.push_back ({ &flatPill, { 768, 14, 45, 22 } });
    row.push_back ({ &rangePill, { 820, 14, model.adjustRangeDb == 20 ? 36 : 30, 22 } });

    // Hidden pills give up their width plus the gap before them. A hidden bypass pill removes 7 +
    // 24 = 31, so the solo pill moves from 676 to 645.
    int removed = 0, previousRight = -1;
    for (const auto& item : row)
    {
        const int gap = previousRight < 0 ? 0 : item.place.x - previousRight;
        previousRight = item.place.x + item.place.width;
        if (hideUnsupportedControls && !item.component->isVisible())
        {
            removed += gap + item.place.width;
            continue;
        }
        item.component->setBounds (toolRowShift + item.place.x - removed, item.place.y, item.place.width,
                                   item.place.height);
    }

    // The colour pill is fixed at the right and takes no part in the shift or the closing up.
    colourPill.setBounds (1224, 18, 38, 14);
    spectrum.setBounds (18, 50, 1244, 320);
    soloRow.setBounds (0, 370, 1280, 30);
    // Both rows share y 370; syncFromModel shows the Haas row only for HAAS with per-band delays.
    haasRow.setBounds (0, 370, 1280, 54);

    // Runs last because the strip starts at the range pill's new right edge.
    rebuildParameterStrip();
}

void BprocView::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff060608));

    g.setColour (juce::Colour (0xff9a9abf));
    g.setFont (makeFont ("Segoe UI Semibold", 9.0f, juce::Font::plain, 3.0f));
    g.drawText (showMakerLink ? juce::String ("VESKOR") : title, juce::Rectangle<float> (titleX, 18.0f, 120.0f, 13.0f),
                juce::Justification::centredLeft, false);

    // With no strip, only the background and title are drawn.
    if (stripX < 0.0f)
        return;

    g.setColour (juce::Colour (0x26ffffff));
    g.fillRect (juce::Rectangle<float> (stripX, 17.0f, 1.0f, 16.0f));

    const auto captionFont = makeFont ("Segoe UI", 7.0f, juce::Font::plain, 1.5f);
    const auto valueFont = makeFont ("Segoe UI", 7.0f, juce::Font::plain, 0.0f);
    for (const auto& label : stripLabels)
    {
        g.setColour (juce::Colour (label.isValue ? 0xffaaaaaa : 0xff888888));
        g.setFont (label.isValue ? valueFont : captionFont);
        g.drawText (label.text, label.bounds, juce::Justification::centredLeft, false);
    }
}
} // namespace BandProcUi
