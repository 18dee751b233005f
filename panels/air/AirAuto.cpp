/*
 * Runs the AIR panel's AUTO and FRAMES song actions. AUTO applies straight away when the source
 * already holds a valid measurement. If a load is running it marks itself pending, and otherwise
 * it asks for a song, records the measurement count and starts a load. autoWaitStep then applies
 * once a new valid measurement arrives, or gives up when the file is unreadable. Applying loads
 * the matching built-in preset, writes three parameters chosen from the measurement over it, and
 * updates the status and tooltip.
 */
#include "panels/air/AirPanel.h"

#include "air/AirFrames.h"
#include "core/PlenwickAudioProcessor.h"
#include "panels/air/AirPresets.h"
#include "shared/JsonFiles.h"
#include "ui_kit/ParameterBindings.h"
#include "ui_kit/UiDialogs.h"

#include <cmath>

namespace
{
const char* const measuringText = "AUTO: measuring the song...";

juce::String signedOneDecimal (double value)
{
    // 2.34 gives "+2.3" and -0.5 gives "-0.5"; zero shows as "+0.0".
    return juce::String (value >= 0.0 ? "+" : "-") + juce::String (std::abs (value), 1);
}

// The first chosen path, when it names an existing file (not a folder).
juce::String chosenSongPath (const juce::Array<juce::File>& files)
{
    if (files.isEmpty() || !files.getFirst().existsAsFile())
        return {};
    return files.getFirst().getFullPathName();
}
} // namespace

AirPanel::AutoChoice AirPanel::chooseAutoExtras (double topOverNeutralDb, double sideMidDb, double cliffHz)
{
    AutoChoice choice;
    // A top end less than 1 dB over neutral doubles the fill: 0.4 gives 200 %, and 1.0 or more
    // gives 100 %.
    choice.topFill = topOverNeutralDb < 1.0 ? 200.0f : 100.0f;
    choice.sideHf = sideMidDb > -8.0; // false for minus infinity and NaN
    // Only a cliff found below 19 kHz turns on the rebuild; 0 means no cliff was found.
    choice.airRebuild = cliffHz > 0.0 && cliffHz < 19000.0 ? 50.0f : 0.0f;

    juce::StringArray extras;
    if (choice.topFill == 200.0f)
        extras.add ("TOP FILL 200 %");
    if (choice.sideHf)
        extras.add ("SIDE HF 100 %");
    if (choice.airRebuild == 50.0f)
        extras.add ("AIR 50 %");

    juce::StringArray measured;
    measured.add ((choice.topFill == 200.0f ? "top only " : "top ") + signedOneDecimal (topOverNeutralDb)
                  + " dB over neutral");
    if (std::isfinite (sideMidDb))
        measured.add ("Side/Mid " + signedOneDecimal (sideMidDb) + " dB");
    if (choice.airRebuild == 50.0f)
        measured.add ("codec cliff " + juce::String (cliffHz / 1000.0, 1) + " kHz");
    else if (cliffHz > 0.0)
        measured.add ("cliff " + juce::String (cliffHz / 1000.0, 1) + " kHz");
    else
        measured.add ("no codec cliff");

    // For top 0.4, side/mid -6 and a cliff at 16 kHz, the status is "AUTO + TOP FILL 200 %, SIDE
    // HF 100 %, AIR 50 %".
    choice.status =
        extras.isEmpty() ? juce::String ("AUTO: no extras needed") : "AUTO + " + extras.joinIntoString (", ");
    choice.tooltip = "Last AUTO: " + measured.joinIntoString (", ");
    return choice;
}

void AirPanel::openSongChooser (const juce::String& title, UiDialogs::FilesReply reply)
{
    UiDialogs::FileRequest request;
    request.mode = UiDialogs::FileRequest::Mode::openOne;
    request.title = title;
    request.patterns = songFilePatterns;
    // The old chooser is destroyed before the new one is created, so only one song dialog is open
    // at a time.
    songChooser.reset(); // a new chooser replaces the open one
    songChooser = UiDialogs::current().chooseFiles (request, std::move (reply));
}

void AirPanel::onAutoClicked()
{
    if (source->measurement().valid)
    {
        applyAutoAir();
        return;
    }

    const int loadState = source->loadState();
    if (loadState == AirFrames::loadLoading || loadState == AirFrames::loadAnalysing)
    {
        autoPending = true;
        setStatus (measuringText);
        return;
    }

    // The chooser dies with the panel and its reply with it, so the reply needs no check of its own.
    openSongChooser ("AUTO: the song file to measure (also used by FRAMES)",
                     [this] (const juce::Array<juce::File>& files) { onAutoSongChosen (files); });
}

void AirPanel::onAutoSongChosen (const juce::Array<juce::File>& files)
{
    const auto path = chosenSongPath (files);
    if (path.isEmpty())
        return;

    // The count taken before the load lets autoWaitStep ignore the measurement that was already
    // there.
    autoSummaryCount = source->measurementCount();
    autoPending = true;
    source->startLoad (path);
    setStatus (measuringText);
}

void AirPanel::autoWaitStep()
{
    // The measurement is used only after the count has changed since the load started and the new
    // result is valid.
    if (source->measurementCount() != autoSummaryCount && source->measurement().valid)
        applyAutoAir();
    else if (source->loadState() == AirFrames::loadUnreadable)
    {
        autoPending = false;
        setStatus ("AUTO: can't read the song file");
    }
}

void AirPanel::applyAutoAir()
{
    autoPending = false;
    const auto summary = source->measurement();
    if (!summary.valid)
    {
        setStatus ("AUTO: the song couldn't be measured");
        return;
    }

    const auto choice = chooseAutoExtras (summary.topOverNeutralDb, summary.sideMidDb, summary.cliffHz);

    const auto& builtIns = AirPresets::builtInAirPresets();
    // Every built-in whose name starts with the prefix is applied in turn, so the last match
    // decides selectedPreset.
    for (int i = 0; i < (int) builtIns.size(); ++i)
        if (juce::String (builtIns[(size_t) i].name).startsWith ("Full Suno repair"))
        {
            AirPresets::applyAirPreset (processor.apvts, JsonFiles::parse (builtIns[(size_t) i].json));
            selectedPreset = i;
            showSelectedPreset();
        }

    // These writes come after the preset so they override its values; Gesture::none writes without
    // a gesture.
    ParameterBindings::writePlain (processor.apvts, "airDrMakeup", choice.topFill, ParameterBindings::Gesture::none);
    if (choice.sideHf)
        ParameterBindings::writePlain (processor.apvts, "airDxSideHf", 100.0f, ParameterBindings::Gesture::none);
    ParameterBindings::writePlain (processor.apvts, "airDrAir", choice.airRebuild, ParameterBindings::Gesture::none);

    setStatus (choice.status);
    autoButton.setTooltip (choice.tooltip);
    layoutSubTab();
}

void AirPanel::onLoadSongClicked()
{
    openSongChooser ("Song file for FRAMES analysis",
                     [this] (const juce::Array<juce::File>& files) { onFramesSongChosen (files); });
}

void AirPanel::onFramesSongChosen (const juce::Array<juce::File>& files)
{
    const auto path = chosenSongPath (files);
    // Picking nothing, or a folder, leaves the current song as it is.
    if (path.isNotEmpty())
        source->startLoad (path);
}

// Returns at once: a running load is told to stop and the song goes when no reader holds it.
void AirPanel::onClearSongClicked()
{
    source->clearSong();
    repaint();
}
