/*
 * Fills a preset read-out label from a choice parameter: the name goes in as the label's text, the
 * position as its "counter" property.
 */
#include "editor/PresetChoiceRow.h"

namespace PresetChoiceRow
{
void show (juce::Label& readOut, const juce::AudioParameterChoice* choice)
{
    readOut.setText (choice != nullptr ? choice->getCurrentChoiceName() : juce::String(), juce::dontSendNotification);

    // The index counts from zero, so the third of five choices shows "3 / 5".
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
} // namespace PresetChoiceRow
