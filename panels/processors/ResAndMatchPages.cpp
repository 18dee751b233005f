// The RES and MATCH pages of the processors page: their controls, the point selection, the
// profile read-out, and LOAD with its reference chooser.

#include "panels/processors/ResonancePanel.h"

#include "core/PlenwickAudioProcessor.h"
#include "panels/LabelledKnob.h"
#include "panels/ResonancePanelStyle.h"
#include "panels/processors/PageTicks.h"
#include "ui_kit/EmbeddedFonts.h"
#include "ui_kit/UiSymbols.h"

namespace
{
using namespace ResonancePanelStyle;

// The seven POINT buttons share this radio group id, so switching one on switches the others off.
constexpr int pointRadioGroup = 4711;

// FREQ, GAIN and Q have no parameter ID: addKnobRow passes an empty ID for them, and selectPoint
// later binds them to the selected point's own parameters. DEPTH is bound once, to "resDepth".
constexpr KnobText resKnobs[] = {
    { "FREQ", nullptr, "" },
    { "GAIN", nullptr, "" },
    { "Q", nullptr, "" },
    { "DEPTH", "resDepth", "How much of every cut is applied: 100% = flatten each resonance to the trend" },
};

// The order is relied on by position: tickMatchPage enables sliders[0] as TARGET and sliders[5] as
// SMOOTH, so moving a row here moves which knob those rules reach.
constexpr KnobText matchKnobs[] = {
    { "TARGET", "matchTarget", "Target slope: -6 dB/oct = brown noise, -3 dB/oct = pink noise" },
    { "AMOUNT", "matchAmount", "How much of the match is applied" },
    { "MAX", "matchMaxDb", "Largest boost/cut the match may use" },
    { "LOW", "matchLowHz", "Below this the match fades out (over one octave)" },
    { "HIGH", "matchHighHz", "Above this the match fades out (over one octave)" },
    { "SMOOTH", "matchSmooth",
      "FINE only: how finely the correction follows the curves (width in octaves) - 0.25 = very detailed, 1.0 = "
      "broad" },
};
} // namespace

//==============================================================================
void ResonancePanel::buildResPage()
{
    addSwitch (res.enableButton, res.enableAttachment, "ENABLE", "resEnabled", green(),
               "Switches the resonance cuts on/off (LEARN works either way)");

    addSwitch (res.dynamicButton, res.dynamicAttachment, "DYNAMIC", "resDynamic", violet(),
               "OFF = static cuts. ON = each cut only follows how far its resonance sticks out at the moment (never "
               "deeper than GAIN x DEPTH) - transparent when it isn't ringing.");

    addLabel (res.pointLabel, "POINT", 9.0f, PanelControls::white (0.6), juce::Justification::centredRight, false);
    for (int j = 0; j < pointCount; ++j)
    {
        auto& button = res.pointButtons[(size_t) j];
        // The caption counts from 1 while the index j, and the parameter suffix selectPoint builds
        // from it, count from 0.
        PanelControls::setUpSwitch (button, juce::String (j + 1), orange());
        button.setRadioGroupId (pointRadioGroup);
        // The radio group also "clicks" the button it switches off: only the one switched on selects.
        button.onClick = [this, j]
        {
            if (res.pointButtons[(size_t) j].getToggleState())
                selectPoint (j);
        };
        // Every point button is recorded as a RES control, so setTab shows all seven only with
        // that page.
        addControl (button);
    }
    // Bound to the selected point by selectPoint.
    addSwitch (res.onButton, res.onAttachment, "ON", {}, orange(), "Switch the selected point's cut on/off");

    // Captions and tooltips come from resKnobs; the first three knobs stay unbound here.
    addKnobRow (res.knobs, resKnobs, 70, 16);
}

void ResonancePanel::buildMatchPage()
{
    addSwitch (match.enableButton, match.enableAttachment, "ENABLE", "matchEnabled", green(),
               "Switches the tonal match on/off");
    addSwitch (match.msButton, match.msAttachment, "M/S", "matchMs", blue(),
               "Match Mid and Side separately (the Side keeps the reference's width). Only with a genre profile (not "
               "NOISE); needs a LEARN and a profile made with this version");

    addLabel (match.targetLabel, "TARGET:", 9.0f, PanelControls::white (0.45), juce::Justification::centredRight,
              false);

    match.previousButton.setButtonText (UiSymbols::leftTriangle());
    addControl (match.previousButton);
    match.nextButton.setButtonText (UiSymbols::rightTriangle());
    addControl (match.nextButton);
    // The arrows step "matchProfile" through this binding, and after each step the callback
    // rewrites the read-out's text and counter.
    match.profileStepper = ParameterBindings::bindStepper (processor.apvts, "matchProfile", match.previousButton,
                                                           match.nextButton, [this] { refreshMatchProfileLabel(); });

    match.profileLabel.setComponentID ("presetDisplay");
    match.profileLabel.setFont (EmbeddedFonts::sans (12.0f));
    match.profileLabel.setColour (juce::Label::textColourId, PanelControls::colour (1.0, 1.0, 1.0, 0.8));
    match.profileLabel.setJustificationType (juce::Justification::centred);
    match.profileLabel.setTooltip ("What MATCH aims for: NOISE = the TARGET slope (pink..brown), or a genre profile "
                                   "(the average tonal balance of reference songs)");
    addControl (match.profileLabel);

    match.loadButton.setButtonText ("LOAD");
    match.loadButton.setTooltip ("Load one or more reference songs (WAV, AIFF, FLAC, MP3). They are analysed in the "
                                 "background and become the REFERENCE target - several songs = their average. Saved "
                                 "with the project.");
    match.loadButton.onClick = [this] { onLoadReferenceClicked(); };
    addControl (match.loadButton);
    // Fills the read-out once at build time, before the first tick refreshes it.
    refreshMatchProfileLabel();

    // An old message is not shown again.
    match.lastReferenceMessageCount = processor.getMatchReferenceNoticeCount();

    // Six MATCH knobs with 96-pixel text boxes, each bound to its own parameter.
    addKnobRow (match.knobs, matchKnobs, 96, 16);

    addSwitch (match.fineButton, match.fineAttachment, "FINE", "matchFine", amber(),
               "FINE: a much more detailed match - 29 third-octave points instead of 10 octave ones, following the "
               "song's real spectrum; SMOOTH sets how fine. Use with care: very fine settings also copy things that "
               "belong to the reference songs (bass notes, voices).");
}

//==============================================================================
void ResonancePanel::layoutResPage (const Geometry& g, int)
{
    res.enableButton.setBounds (rowPlace (g, 8, 70));
    res.dynamicButton.setBounds (rowPlace (g, 83, 76));
    res.pointLabel.setBounds (rowPlace (g, 167, 38));
    for (int j = 0; j < pointCount; ++j)
        res.pointButtons[(size_t) j].setBounds (rowPlace (g, 210 + 30 * j, 27));
    // ON follows the last point button with a 6 px gap: 210 + 30 * 7 + 6 = 426.
    res.onButton.setBounds (rowPlace (g, 210 + 30 * pointCount + 6, 40));

    // The knob block is four equal columns; with innerWidth 400 each is 100 px wide.
    const int columnWidth = g.innerWidth / 4;
    // This places all four knobs, and the lines below then move DEPTH (index 3) 10 px right of its
    // column.
    layoutKnobColumns (g, res.knobs, 8, columnWidth, 6);
    // DEPTH stands a little apart from the three knobs of the selected point.
    const int depthX = 8 + 3 * columnWidth + 10;
    // DEPTH is 10 px narrower than a column and cut at the inner right edge. With innerWidth 400:
    // depthX = 318, width = min(90, 408 - 318) = 90, and its slider is 78 px wide at x = 324.
    const int depthWidth = juce::jmin (juce::jmax (0, columnWidth - 10), juce::jmax (0, 8 + g.innerWidth - depthX));
    const int captionHeight = juce::jmin (g.knobHeight, 14);
    res.knobs.captions[3].setBounds (depthX, g.knobY, depthWidth, captionHeight);
    // The slider's height is the block's height under the caption, capped at 92 as in
    // layoutKnobColumns.
    res.knobs.sliders[3].setBounds (depthX + 6, g.knobY + captionHeight, juce::jmax (0, depthWidth - 12),
                                    juce::jlimit (0, 92, g.knobHeight - captionHeight));
}

void ResonancePanel::layoutMatchPage (const Geometry& g, int)
{
    match.enableButton.setBounds (rowPlace (g, 8, 76));
    match.msButton.setBounds (rowPlace (g, 90, 44));
    match.fineButton.setBounds (rowPlace (g, 140, 48));
    match.targetLabel.setBounds (rowPlace (g, 194, 50));

    // "◀", the read-out and "▶" share one box; LOAD follows it.
    const int boxX = 250;
    // The box is at most 232 px and ends at the inner right edge. With innerWidth 400 it is 158
    // px, so ◀ is at 250, ▶ at 382 and the read-out 98 px wide at 280.
    const int boxWidth = juce::jmin (232, juce::jmax (0, 8 + g.innerWidth - boxX));
    match.previousButton.setBounds (rowPlace (g, boxX, juce::jmin (26, boxWidth)));
    // ▶ takes the box's last 26 px; in a box narrower than 26 px both arrows start at boxX.
    match.nextButton.setBounds (rowPlace (g, boxX + juce::jmax (0, boxWidth - 26), juce::jmin (26, boxWidth)));
    match.profileLabel.setBounds (rowPlace (g, boxX + 30, juce::jmax (0, boxWidth - 60)));
    // LOAD starts 6 px past the box; rowPlace cuts its width at the inner edge.
    match.loadButton.setBounds (rowPlace (g, boxX + boxWidth + 6, 56));

    // Six equal columns, one per MATCH knob, with a 4 px inset.
    layoutKnobColumns (g, match.knobs, 8, g.innerWidth / 6, 4);
}

void ResonancePanel::tickResPage()
{
    // Runs on each 33 ms tick: a point whose cut is on gets orange numbers, the others dim white,
    // whichever point is selected.
    for (int j = 0; j < pointCount; ++j)
        res.pointButtons[(size_t) j].setColour (juce::TextButton::textColourOffId,
                                                getPointInfo (j).on ? PanelControls::colour (1.0, 0.6, 0.2, 1.0)
                                                                    : PanelControls::white (0.45));
}

void ResonancePanel::tickMatchPage()
{
    // plainValue of the choice parameter is its index, so TARGET works only while the first
    // profile choice is selected and SMOOTH only while FINE is on.
    match.knobs.sliders[0].setEnabled (plainValue ("matchProfile") < 0.5f); // TARGET
    match.knobs.sliders[5].setEnabled (plainValue ("matchFine") > 0.5f);    // SMOOTH
    PageTicks::setEnabledWithAlpha (match.msButton, plainValue ("matchProfile") > 0.5f);
    // Refreshed every tick so that a running reference job's ANALYSING count and a new reference
    // name appear without any click.
    refreshMatchProfileLabel();
    // Shows a notice only when the processor's notice count has moved since the last one.
    showReferenceMessage();
}

//==============================================================================
void ResonancePanel::selectPoint (int point)
{
    // Out-of-range points are clamped: 9 selects point 6, -1 selects point 0.
    selectedPoint = juce::jlimit (0, pointCount - 1, point);
    // Without a notification this does not run onClick, so selectPoint does not call itself again;
    // the radio group still switches the other buttons off.
    res.pointButtons[(size_t) selectedPoint].setToggleState (true, juce::dontSendNotification);

    // Each old binding goes before the new one takes the control.
    const juce::String digit (selectedPoint);
    res.onAttachment.reset();
    res.onAttachment = ParameterBindings::bind (processor.apvts, "resOn" + digit, res.onButton);
    const char* families[] = { "resFreq", "resGain", "resQ" };
    for (size_t k = 0; k < std::size (families); ++k)
    {
        res.knobs.attachments[k].reset();
        res.knobs.attachments[k] = ParameterBindings::bind (processor.apvts, families[k] + digit, res.knobs.sliders[k]);
    }
    // The graph marks the selected point, so it is redrawn at once.
    graph.repaint();
}

juce::String ResonancePanel::analysingText (int filesDone, int filesTotal)
{
    // The job counts a file as done before it reports idle: after the last one the next file
    // number would run past the count.
    const int shown = juce::jmin (filesDone + 1, filesTotal);
    // With 3 files and 1 done this reads "ANALYSING 2 / 3..."; with 3 done it stays at 3 / 3.
    return "ANALYSING " + juce::String (shown) + " / " + juce::String (filesTotal) + "...";
}

void ResonancePanel::refreshMatchProfileLabel()
{
    auto* choice = dynamic_cast<juce::AudioParameterChoice*> (processor.apvts.getParameter ("matchProfile"));
    // Without a choice parameter of that ID, the read-out keeps its old text.
    if (choice == nullptr)
        return;
    const int index = choice->getIndex();
    const int n = choice->choices.size();
    // REFERENCE is the choice at the profile count plus one: with 4 profiles, index 5.
    const int referenceIndex = (int) processor.getMatchProfiles().size() + 1;

    juce::String text;
    // A running job takes the read-out over, whatever profile is selected.
    if (processor.isMatchReferenceJobBusy())
        text = analysingText (processor.getMatchJobFilesDone(), processor.getMatchJobFilesTotal());
    else if (index == referenceIndex)
    {
        const auto name = processor.getMatchReferenceName();
        text = name.isNotEmpty() ? "REF: " + name : juce::String ("REFERENCE - press LOAD");
    }
    else
        text = choice->choices[index];

    // Compared first because this runs on every tick.
    if (match.profileLabel.getText() != text)
        match.profileLabel.setText (text, juce::dontSendNotification);

    // The counter is 1-based: index 2 of 12 choices gives "3 / 12". It is kept as a component
    // property, which does not repaint by itself, hence the explicit repaint on change.
    const juce::String counter = juce::String (index + 1) + " / " + juce::String (n);
    if (match.profileLabel.getProperties()["counter"].toString() != counter)
    {
        match.profileLabel.getProperties().set ("counter", counter);
        match.profileLabel.repaint();
    }
}

void ResonancePanel::onLoadReferenceClicked()
{
    // While a job runs, LOAD opens no chooser.
    if (processor.isMatchReferenceJobBusy())
        return;

    UiDialogs::FileRequest request;
    // Several files may be picked, and their analysis gives one averaged target.
    request.mode = UiDialogs::FileRequest::Mode::openSeveral;
    request.title = matchReferenceChooserTitle;
    request.patterns = songFilePatterns;
    // The chooser is dropped with the page, and its reply with it; the safe pointer covers a
    // reply already on its way.
    match.referenceChooser = UiDialogs::current().chooseFiles (
        request,
        [page = juce::Component::SafePointer<ResonancePanel> (this)] (const juce::Array<juce::File>& files)
        {
            if (page == nullptr)
                return;
            juce::StringArray paths;
            for (const auto& file : files)
                paths.add (file.getFullPathName());
            page->onMatchReferenceChosen (paths);
        });
}

void ResonancePanel::onMatchReferenceChosen (const juce::StringArray& paths)
{
    // Checked again because a job may have started between the click and the reply; an empty
    // selection starts nothing.
    if (!paths.isEmpty() && !processor.isMatchReferenceJobBusy())
        processor.startMatchReferenceAnalysis (paths);
    // Refreshing here shows ANALYSING at once instead of on the next tick.
    refreshMatchProfileLabel();
}
