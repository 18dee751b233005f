/*
 * Builds the VIBE preset list from embedded factory JSON texts and a user folder, and saves new
 * user presets from a band snapshot. Loading skips embedded texts recognised as Analog EQ presets
 * or match profiles, parses the rest with loadVibePresetBands, and places the sorted user files
 * after the sorted factory ones. Saving turns the snapshot and band Qs into a document with
 * vibePresetDocument, picks a file name no existing file uses, and writes it. Every outcome goes
 * through answer, so the caller's message and the return value always agree.
 */
#include "bproc/VibePresetLibrary.h"

#include "bproc/PresetMessages.h"
#include "dsp/BandGrid.h"
#include "modules/match/MatchProfile.h"
#include "shared/EmbeddedResources.h"
#include "shared/JsonFiles.h"

#include <algorithm>
#include <cmath>

using JsonFiles::makeObject;
using PresetMessages::answer;

namespace
{
const char* const vibeFolderName = "VibePresets";

// juce::String::compare orders names case-sensitively, and stable_sort keeps equal names in their
// read order.
bool byFileName (const VibePreset& a, const VibePreset& b) { return a.fileName.compare (b.fileName) < 0; }

} // namespace

juce::File getVibePresetFolder() { return JsonFiles::userSubfolder (vibeFolderName, true); }

std::vector<VibePreset> loadVibePresets() { return loadVibePresets (getVibePresetFolder()); }

std::vector<VibePreset> loadVibePresets (const juce::File& userFolder)
{
    std::vector<VibePreset> factory;
    for (const auto& resource : EmbeddedResources::jsonTexts())
    {
        if (isAeqPresetJson (resource.text) || isMatchProfileJson (resource.text))
            continue;
        factory.push_back ({ presetDisplayName (resource.sourceFileName), loadVibePresetBands (resource.text),
                             resource.sourceFileName });
    }
    std::stable_sort (factory.begin(), factory.end(), byFileName);

    // User files get no format test: whatever they hold is read as a VIBE document.
    std::vector<VibePreset> user;
    for (const auto& file : JsonFiles::jsonFilesIn (userFolder))
    {
        juce::String text;
        JsonFiles::readUserFile (file, text);
        // User presets show their file name with only the extension removed; presetDisplayName's
        // number and underscore rules apply only to factory files.
        user.push_back ({ file.getFileNameWithoutExtension(), loadVibePresetBands (text), file.getFileName() });
    }
    std::stable_sort (user.begin(), user.end(), byFileName);

    for (auto& preset : user)
        factory.push_back (std::move (preset));
    return factory;
}

juce::String presetDisplayName (const juce::String& fileName)
{
    auto name = fileName;
    // For example, "03_Warm_Air.json" becomes "03_Warm_Air", then "Warm_Air", then "Warm Air".
    const int extension = name.lastIndexOf (".json");
    if (extension >= 0)
        name = name.substring (0, extension);

    const int underscore = name.indexOfChar ('_');
    // underscore > 0 needs at least one character before it. "_Air" keeps its underscore and shows
    // as " Air", and a prefix such as "v2" is kept because it holds a letter.
    if (underscore > 0 && name.substring (0, underscore).containsOnly ("0123456789"))
        name = name.substring (underscore + 1);

    return name.replaceCharacter ('_', ' ');
}

bool isAeqPresetJson (const juce::String& text)
{
    const auto root = JsonFiles::parse (text);
    const auto bands = root.getProperty ("bands", juce::var());
    const auto* bandsObject = bands.getDynamicObject();
    // A text that fails to parse, or whose "bands" is not an object, gives false and so is read as
    // a VIBE preset.
    return root.getDynamicObject() != nullptr && bandsObject != nullptr && !bandsObject->hasProperty ("master");
}

juce::var vibePresetDocument (const UiBandSnapshot& snapshot, const BandQValues& bandQ)
{
    juce::Array<juce::var> eq, comp, haas, wide, rev, tran, sat, fill;
    const auto& grid = bandGridFrequencies();

    for (size_t b = 0; b < grid.size(); ++b)
    {
        // Doubled, so that VIBE's largest amount, 0.5, plays the saved values.
        const double f = grid[b];
        const float gain = snapshot.eqDb[b] * 2.0f;
        // Q is stored as its offset from the flat 1.2, doubled; for example, a band Q of 2.0 saves
        // 1.6.
        const float q = (bandQ[b] - 1.2f) * 2.0f;
        const float compTarget = snapshot.compTargetDb[b] * 2.0f;
        const float haasLevel = snapshot.haas[b] * 2.0f;
        const float spread = snapshot.wideDelta[b] * 2.0f;
        const float send = snapshot.rev[b] * 2.0f;
        const float transient = snapshot.tran[b] * 2.0f;
        const float saturation = snapshot.sat[b] * 2.0f;
        const float fillLevel = snapshot.fill[b] * 2.0f;

        // Values inside these small thresholds count as flat and are left out. An EQ entry is
        // still written when only its Q moved.
        if (std::abs (gain) > 0.02f || std::abs (q) >= 0.01f)
            eq.add (makeObject ({ { "freq", f }, { "gain", gain }, { "q", q } }));
        if (std::abs (compTarget) > 0.02f)
            comp.add (makeObject ({ { "freq", f }, { "value", compTarget } }));
        if (std::abs (haasLevel) > 0.005f)
        {
            // A negative level is the mirrored side: its delays swap with it.
            const bool mirrored = haasLevel < 0.0f;
            // For example, level -0.4 with L 10 ms and R 20 ms saves delayL 20 and delayR 10.
            const double delayL = mirrored ? snapshot.haasDelayRMs[b] : snapshot.haasDelayLMs[b];
            const double delayR = mirrored ? snapshot.haasDelayLMs[b] : snapshot.haasDelayRMs[b];
            haas.add (
                makeObject ({ { "freq", f }, { "level", haasLevel }, { "delayL", delayL }, { "delayR", delayR } }));
        }
        if (std::abs (spread) > 0.005f)
            wide.add (makeObject ({ { "freq", f }, { "spread", spread } }));
        // Only a positive send is written, since the reverb send starts at 0.
        if (send > 0.005f)
            rev.add (makeObject ({ { "freq", f }, { "level", send } }));
        if (std::abs (transient) > 0.005f)
            tran.add (makeObject ({ { "freq", f }, { "level", transient } }));
        if (std::abs (saturation) > 0.005f)
            sat.add (makeObject ({ { "freq", f }, { "level", saturation } }));
        if (std::abs (fillLevel) > 0.005f)
            fill.add (makeObject ({ { "freq", f }, { "level", fillLevel } }));
    }

    const auto step = JsonFiles::objectOfNonEmptyLists ({ { "eq", eq },
                                                          { "comp", comp },
                                                          { "haas", haas },
                                                          { "wide", wide },
                                                          { "rev", rev },
                                                          { "tran", tran },
                                                          { "sat", sat },
                                                          { "fill", fill } });
    // A void step is how the document reports that every band fell inside its threshold.
    if (step.isVoid())
        return {};

    // The step sits at bands.master.steps["+6"]; that "master" key is what isAeqPresetJson uses to
    // tell a VIBE document from an Analog EQ one.
    return makeObject (
        { { "bands", makeObject ({ { "master", makeObject ({ { "steps", makeObject ({ { "+6", step } }) } }) } }) } });
}

juce::String saveVibePreset (const UiBandSnapshot& snapshot, const BandQValues& bandQ, juce::String& message,
                             const juce::String& name)
{
    return saveVibePreset (snapshot, bandQ, message, name, JsonFiles::userSubfolder (vibeFolderName, false));
}

juce::String saveVibePreset (const UiBandSnapshot& snapshot, const BandQValues& bandQ, juce::String& message,
                             const juce::String& name, const juce::File& folder)
{
    // A name made only of characters a file name cannot hold would be saved as a hidden ".json"
    // that the preset list never shows: refuse it as the Analog EQ save does.
    const auto base = JsonFiles::legalFileName (name.trim());
    // A name made only of whitespace or characters a file name cannot hold ends up empty here.
    if (base.isEmpty())
        return answer (message, PresetMessages::emptyName);

    const auto document = vibePresetDocument (snapshot, bandQ);
    if (document.isVoid())
        return answer (message, "Nothing to save - every band is currently flat.");

    // An invalid folder, such as the one returned when the system names no data folder, fails as a
    // write error before any directory is created.
    if (folder.getFullPathName().isEmpty())
        return answer (message, PresetMessages::writeFailed);
    folder.createDirectory();

    // Never overwrite: "Mix.json", then "Mix 2.json", "Mix 3.json" and so on. Only files
    // count; a folder of the name stops the search and the write then fails.
    auto target = JsonFiles::fileInFolder (folder, base + ".json");
    // For example, if "Mix.json" and "Mix 2.json" exist, the loop stops at n = 3 and writes "Mix
    // 3.json".
    for (int n = 2; target.existsAsFile(); ++n)
        target = JsonFiles::fileInFolder (folder, base + " " + juce::String (n) + ".json");

    if (!JsonFiles::replaceUserFile (target, JsonFiles::toText (document)))
        return answer (message, PresetMessages::writeFailed);
    // An empty message signals success.
    return answer (message, {});
}
