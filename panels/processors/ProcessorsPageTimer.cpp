// The processors page's 33 ms tick and LEARN: the capture's button and progress, the meters and
// their histories, the knobs that depend on other settings, the MATCH reference notice, and the
// repaints of the strip and the graph when what they draw has changed.

#include "panels/ResonancePanel.h"

#include "core/PlenwickAudioProcessor.h"
#include "panels/PageHashes.h"

#include <cmath>

namespace
{
// A value the audio thread left as NaN or infinity never sticks in a meter or a history.
float finiteOrZero (float value) { return std::isfinite (value) ? value : 0.0f; }

void pushHistory (std::vector<float>& history, float value)
{
    if (!history.empty())
        history.erase (history.begin());
    history.push_back (finiteOrZero (value));
}

void setEnabledWithAlpha (juce::Component& component, bool enabled)
{
    if (component.isEnabled() == enabled)
        return;
    component.setEnabled (enabled);
    component.setAlpha (enabled ? 1.0f : 0.35f);
}
} // namespace

//==============================================================================
void ResonancePanel::onLearnClicked()
{
    if (processor.getLearnState() == LearnState::learning)
    {
        processor.requestLearnStop();
        return;
    }
    // Resets the 28 resonance parameters, the learned curves and the learn histories, then
    // starts the capture.
    processor.startLearn();
    res.learnMessage = {};
}

void ResonancePanel::timerCallback()
{
    const bool learning = processor.getLearnState() == LearnState::learning;
    res.learnButton.setButtonText (learning ? "STOP" : "LEARN");
    res.learnButton.setToggleState (learning, juce::dontSendNotification);

    std::vector<float> spectrumDb, trendDb;
    processor.getResonanceSpectra (spectrumDb, trendDb);

    // The phase wraps so that it keeps its precision over a long session.
    res.learnPulsePhase = std::fmod (res.learnPulsePhase + 0.21f, juce::MathConstants<float>::twoPi);
    res.learnPulse = std::sin (res.learnPulsePhase) * 0.5f + 0.5f;

    updateLearnButton (learning, spectrumDb.empty());

    const auto chainHash = computeChainStripHash (processor);
    if (chainHash != chainStrip.chainOrderHash)
    {
        chainStrip.chainOrderHash = chainHash;
        chainStrip.repaint();
    }

    juce::String message;
    if (processor.learnModule (message))
        res.learnMessage = message;

    updateMeters();
    updateEnablement();
    refreshMatchProfileLabel();
    showReferenceMessage();
    updateLearnStatus (learning);
    updatePointColours();

    // A LEARN finished above changes the learned curve: hash a fresh copy.
    processor.getResonanceSpectra (spectrumDb, trendDb);
    const auto hash = computePageGraphHash (processor, spectrumDb);
    const bool changed = hash != graphHash;
    graphHash = hash;
    if (changed || isDynamicResonanceActive() || currentTab > MATCH)
        graph.repaint();
}

void ResonancePanel::updateLearnButton (bool learning, bool nothingLearned)
{
    const bool learnPage = tabHasLearn (currentTab);
    const bool tint = nothingLearned && !learning && learnPage;
    if (tint)
    {
        const auto nag = PanelControls::colour (1.0, 0.55, 0.1, res.learnPulse * 0.55 + 0.35);
        res.learnButton.getProperties().set ("nagColour", (int) nag.getARGB());
    }
    else
        res.learnButton.getProperties().remove ("nagColour");
    res.learnButton.repaint();

    if ((tint || (learning && learnPage)) && graph.isVisible())
        graph.repaint();
}

void ResonancePanel::updateMeters()
{
    const float glueDb = finiteOrZero (processor.getGlueComp().getGainReductionDb());
    glue.meter.setValue (glueDb);
    pushHistory (ny.glueGrHistory, glueDb);

    const float nyDb = finiteOrZero (processor.getNyComp().getGainReductionDb());
    ny.meter.setValue (nyDb);
    pushHistory (ny.nyGrHistory, nyDb);

    const auto transMeters = processor.takeTransMeters();
    pushHistory (trans.liftHistory, transMeters.liftDb);
    pushHistory (trans.boostHistory, transMeters.boostDb);
    pushHistory (trans.limitHistory, transMeters.limiterMinGainDb);
}

void ResonancePanel::updateEnablement()
{
    trans.knobs.sliders[2].setEnabled (plainValue ("scLimit") > 0.5f);        // CEILING
    glue.knobs.sliders[3].setEnabled (plainValue ("glueAutoRelease") < 0.5f); // RELEASE
    match.knobs.sliders[0].setEnabled (plainValue ("matchProfile") < 0.5f);   // TARGET
    match.knobs.sliders[5].setEnabled (plainValue ("matchFine") > 0.5f);      // SMOOTH
    setEnabledWithAlpha (match.msButton, plainValue ("matchProfile") > 0.5f);
}

void ResonancePanel::showReferenceMessage()
{
    const int count = processor.getMatchReferenceNoticeCount();
    if (count == match.lastReferenceMessageCount)
        return;
    match.lastReferenceMessageCount = count;

    const auto text = processor.getMatchReferenceMessage();
    if (text.isEmpty())
        return;
    UiDialogs::Notice notice;
    notice.kind = UiDialogs::Notice::Kind::information;
    notice.title = "MATCH reference";
    notice.message = "Some files could not be used:\n\n" + text;
    UiDialogs::current().showNotice (notice);
}

void ResonancePanel::updateLearnStatus (bool learning)
{
    const auto text = learning
                          ? "Learning... " + juce::String (finiteOrZero ((float) processor.getLearnSecondsCounted()), 1)
                                + " s of " + juce::String (30) + " s (silence is skipped)"
                          : res.learnMessage;
    res.learnStatusLabel.setText (text, juce::dontSendNotification);
}

void ResonancePanel::updatePointColours()
{
    for (int j = 0; j < pointCount; ++j)
        res.pointButtons[(size_t) j].setColour (juce::TextButton::textColourOffId,
                                                getPointInfo (j).on ? PanelControls::colour (1.0, 0.6, 0.2, 1.0)
                                                                    : PanelControls::white (0.45));
}
