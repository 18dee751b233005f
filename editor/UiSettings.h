#pragma once

#include <juce_data_structures/juce_data_structures.h>

// The per-user settings file of the editor, ~/.config/OrvelBrask/OrvelBrask.settings on Linux
// (beside the presets): an XML properties file whose only key is "uiScale", the window scale the
// user chose last. Every read and write opens the file afresh, so the last editor to write wins.
// Message thread only.
namespace UiSettings
{
juce::PropertiesFile::Options options();

// Named outright: the framework's own choice on Linux would be a folder straight under the home.
juce::File file();

// 1.5 above 1.4, 1.25 above 1.1, else 1.0; something that is not a finite number gives 1.0.
float snapUiScale (double scale);

// The stored scale, snapped; 1.0 when the file or the key is missing. Writes nothing.
float readUiScale();

// Stores the scale, snapped, and saves the file at once. A failed save is ignored.
void writeUiScale (float scale);
} // namespace UiSettings
