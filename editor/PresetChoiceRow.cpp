#include "editor/PresetChoiceRow.h"

namespace PresetChoiceRow
{
void show (juce::Label& readOut, const juce::AudioParameterChoice* choice)
{
    readOut.setText (choice != nullptr ? choice->getCurrentChoiceName() : juce::String(), juce::dontSendNotification);

    const auto counter = choice != nullptr
                             ? juce::String (choice->getIndex() + 1) + " / " + juce::String (choice->choices.size())
                             : juce::String();
    auto& properties = readOut.getProperties();
    if (properties["counter"].toString() != counter)
    {
        properties.set ("counter", counter);
        readOut.repaint();
    }
}

void step (juce::AudioParameterChoice* choice, int delta)
{
    if (choice == nullptr || choice->choices.isEmpty())
        return;

    const int n = choice->choices.size();
    // Both remainders kept non-negative, so a step back from the first wraps to the last.
    *choice = ((delta + choice->getIndex()) % n + n) % n;
}
} // namespace PresetChoiceRow
