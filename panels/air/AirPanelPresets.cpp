/*
 * Keeps the AIR page's preset list and acts on it: built-in presets come first, each listed with a
 * "* " prefix, then the own preset files in the per-user folder. selectedPreset indexes that list
 * and builtInCount splits it, so lower indexes load built-in JSON text and higher ones read a
 * file. Stepping applies the chosen preset to the processor's parameters, while saving and
 * deleting ask through asynchronous dialogs and then rebuild the list from the folder.
 */
#include "panels/air/AirPanel.h"

#include "core/PlenwickAudioProcessor.h"
#include "panels/air/AirPresets.h"
#include "shared/JsonFiles.h"

namespace
{
const char* const noPresetText = "- preset -";
}

void AirPanel::refreshAirPresetList (const juce::String& nameToSelect)
{
    presetNames.clear();
    for (const auto& builtIn : AirPresets::builtInAirPresets())
        presetNames.add (juce::String ("* ") + builtIn.name);
    // With four built-ins this is 4, so indexes 0-3 are built-ins and 4 onward are own files.
    builtInCount = presetNames.size();
    presetNames.addArray (AirPresets::ownPresetNames (AirPresets::getAirPresetFolder()));

    if (nameToSelect.isEmpty())
        return;
    selectedPreset = presetNames.indexOf (nameToSelect, false);
    showSelectedPreset();
}

void AirPanel::showSelectedPreset()
{
    const bool selected = juce::isPositiveAndBelow (selectedPreset, presetNames.size());
    presetNameLabel.setText (selected ? presetNames[selectedPreset] : juce::String (noPresetText),
                             juce::dontSendNotification);
}

void AirPanel::stepAirPreset (int delta)
{
    const int n = presetNames.size();
    if (n == 0)
        return;

    if (selectedPreset >= 0)
        selectedPreset = ((n + selectedPreset + delta) % n + n) % n;
    else
        selectedPreset = delta <= 0 ? n - 1 : 0;
    showSelectedPreset();

    juce::String text;
    // Built-ins are fetched by index, so their "* " prefix never reaches a file name; if the text
    // parses to no object, applyAirPreset writes nothing.
    if (selectedPreset < builtInCount)
        text = AirPresets::builtInAirPresets()[(size_t) selectedPreset].json;
    else
        JsonFiles::readUserFile (AirPresets::presetFile (AirPresets::getAirPresetFolder(), presetNames[selectedPreset]),
                                 text);
    AirPresets::applyAirPreset (processor.apvts, JsonFiles::parse (text));
    layoutSubTab();
}

void AirPanel::onSaveClicked()
{
    UiDialogs::NameRequest request;
    request.title = "Save AIR preset";
    request.message = "Name of the preset:";
    request.confirmText = "Save";
    if (selectedPreset >= builtInCount && selectedPreset < presetNames.size())
        request.initialName = presetNames[selectedPreset];

    // The answer comes later; the SafePointer reads null if the panel was deleted meanwhile, and
    // only result 1 saves.
    juce::Component::SafePointer<AirPanel> panel (this);
    UiDialogs::current().askForName (request,
                                     [panel] (int result, const juce::String& name)
                                     {
                                         if (panel != nullptr && result == 1)
                                             panel->saveAirPreset (name);
                                     });
}

void AirPanel::saveAirPreset (const juce::String& typedName)
{
    const auto name = AirPresets::presetNameFromTyped (typedName);
    const auto folder = AirPresets::getAirPresetFolder();
    // Without a usable per-user folder there is nowhere to save: never the working directory.
    if (name.isEmpty() || folder.getFullPathName().isEmpty())
        return;

    if (presetWriter (AirPresets::presetFile (folder, name), AirPresets::presetFileText (processor.apvts)))
        refreshAirPresetList (name);
}

void AirPanel::onDeleteClicked()
{
    if (selectedPreset < builtInCount || selectedPreset >= presetNames.size())
        return;

    const auto name = presetNames[selectedPreset];
    UiDialogs::Question question;
    question.icon = juce::MessageBoxIconType::QuestionIcon;
    question.title = "Delete preset";
    question.message = "Delete \"" + name + "\"?";
    question.associatedComponent = this;

    juce::Component::SafePointer<AirPanel> panel (this);
    UiDialogs::current().askOkCancel (question,
                                      [panel, name] (bool ok)
                                      {
                                          if (panel != nullptr && ok)
                                              panel->deleteAirPreset (name);
                                      });
}

void AirPanel::deleteAirPreset (const juce::String& name)
{
    const auto folder = AirPresets::getAirPresetFolder();
    if (folder.getFullPathName().isNotEmpty())
        AirPresets::presetFile (folder, name).deleteFile();
    // Cleared before the rebuild because an empty name leaves the selection untouched there.
    selectedPreset = -1;
    showSelectedPreset();
    refreshAirPresetList ({});
}
