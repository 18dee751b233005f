/*
 * Reads and writes the editor's window scale in a per-user XML properties file. Each call builds a
 * fresh PropertiesFile from file() and options(), so nothing is cached between calls, and every
 * value read or stored passes through snapUiScale.
 */
#include "editor/UiSettings.h"

#include "platform/Platform.h"

#include <cmath>

namespace UiSettings
{
namespace
{
const juce::Identifier uiScaleKey ("uiScale");
}

juce::PropertiesFile::Options options()
{
    juce::PropertiesFile::Options o;
    o.applicationName = "OrvelBrask";
    o.filenameSuffix = "settings";
    o.folderName = "OrvelBrask";
    o.osxLibrarySubFolder = "Application Support";
    o.commonToAllUsers = false;
    o.ignoreCaseOfKeyNames = false;
    o.doNotSave = false;
    // The save delay hardly matters here, because writeUiScale saves at once.
    o.millisecondsBeforeSaving = 3000;
    o.storageFormat = juce::PropertiesFile::storeAsXML;
    o.processLock = nullptr;
    return o;
}

juce::File file()
{
    return platform::userDataFolder().getChildFile ("OrvelBrask").getChildFile ("OrvelBrask.settings");
}

// Example: 1.3 gives 1.25, 1.45 gives 1.5, and 0.8 or exactly 1.1 give 1.0.
float snapUiScale (double scale)
{
    if (!std::isfinite (scale))
        return 1.0f;
    if (scale > 1.4)
        return 1.5f;
    if (scale > 1.1)
        return 1.25f;
    return 1.0f;
}

float readUiScale()
{
    juce::PropertiesFile settings (file(), options());
    const juce::ScopedLock lock (settings.getLock());
    if (!settings.containsKey (uiScaleKey.toString()))
        return 1.0f;
    return snapUiScale (settings.getDoubleValue (uiScaleKey.toString()));
}

void writeUiScale (float scale)
{
    juce::PropertiesFile settings (file(), options());
    // Snapping before storing means a hand-edited value is normalised on the next write.
    settings.setValue (uiScaleKey.toString(), (double) snapUiScale (scale));
    const juce::ScopedLock lock (settings.getLock());
    if (settings.needsToBeSaved())
        settings.save();
}
} // namespace UiSettings
