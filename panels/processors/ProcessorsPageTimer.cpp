// The processors page's 33 ms tick and LEARN: the capture's button and progress, each page's own
// part of the tick (its meters and histories, the knobs that depend on other settings), the MATCH
// reference notice, and the repaints of the strip and the graph when what they draw has changed.

#include "panels/processors/ResonancePanel.h"

#include "core/PlenwickAudioProcessor.h"
#include "panels/processors/PageHashes.h"
#include "panels/processors/PageTicks.h"

#include <cmath>

using PageTicks::finiteOrZero;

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

    for (const auto& page : pages())
        if (page.tick != nullptr)
            (this->*page.tick)();
    updateLearnStatus (learning);

    // A LEARN finished above changes the learned curve: hash a fresh copy.
    processor.getResonanceSpectra (spectrumDb, trendDb);
    const auto hash = computePageGraphHash (processor, spectrumDb);
    const bool changed = hash != graphHash;
    graphHash = hash;
    if (changed || isDynamicResonanceActive() || !pages()[(size_t) currentTab].pictureHashed)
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
