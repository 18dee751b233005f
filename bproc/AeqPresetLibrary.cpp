/*
 * Loads Analog EQ presets and edits user preset files one knob step at a time. Factory presets
 * come from embedded JSON texts; the user's JSON files from a folder follow them. Capture reads
 * the band processor's per-band parameters from the value tree state into a step object and writes
 * it into the selected user preset's file. It then swaps the parsed step into the in-memory preset
 * under the caller's lock and flattens the band processor. Deletion takes the same path with a
 * void step. Each path returns before touching memory when the file write fails.
 */
#include "bproc/AeqPresetLibrary.h"

#include "bproc/BandMacroReset.h"
#include "bproc/PresetMessages.h"
#include "bproc/VibePresetLibrary.h"
#include "dsp/BandGrid.h"
#include "shared/EmbeddedResources.h"
#include "shared/JsonFiles.h"

#include <algorithm>
#include <cmath>

using JsonFiles::makeObject;
using PresetMessages::answer;

namespace
{
// Subfolder name handed to JsonFiles::userSubfolder; getAeqPresetFolder asks for it to be created
// when missing.
const char* const aeqFolderName = "AeqPresets";

// The object stored at key, replacing a value there that is not an object; a new key goes
// after the existing ones.
juce::DynamicObject& objectAt (juce::DynamicObject& parent, const juce::Identifier& key)
{
    auto child = parent.getProperty (key);
    if (auto* object = child.getDynamicObject())
        return *object;

    // The var holding the new object is stored in parent, so the returned reference stays usable
    // for as long as that property keeps it.
    auto* fresh = new juce::DynamicObject();
    parent.setProperty (key, juce::var (fresh));
    return *fresh;
}

float rawValue (const juce::AudioProcessorValueTreeState& apvts, const char* prefix, int band, float fallback)
{
    // The parameter ID is prefix followed by the band number, e.g. "directEq" and band 3 give
    // "directEq3"; a state without that parameter yields the fallback.
    const auto* value = apvts.getRawParameterValue (juce::String (prefix) + juce::String (band));
    return value != nullptr ? value->load() : fallback;
}

BandSet& knobStep (AeqPreset& preset, int knob, bool plus6)
{
    // The knob is not range-checked here; both shown callers reach this only after editablePreset
    // has accepted it.
    auto& steps = preset.knobs[(size_t) knob];
    return plus6 ? steps.plus6 : steps.minus6;
}

// Swaps the step in under the lock; the old lists are freed after it, outside.
void replaceKnobStep (AeqPreset& preset, juce::CriticalSection& lock, int knob, bool plus6, BandSet step)
{
    {
        const juce::ScopedLock hold (lock);
        // The swap leaves the old BandSet in the local `step`, so its destructor runs after the
        // lock scope ends. The revision rises together with the swap, under the same lock.
        std::swap (knobStep (preset, knob, plus6), step);
        ++preset.revision;
    }
}

bool isValidKnob (int knob) noexcept { return knob >= 0 && knob < aeqKnobCount; }

// The selected user preset when the knob is valid; else -1 with the reason in the message.
int editablePreset (const juce::AudioProcessorValueTreeState& apvts, const std::vector<AeqPreset>& presets,
                    juce::String& message, int knob)
{
    // The knob is checked before the preset, so an invalid knob reports "Invalid knob." even when
    // no user preset is selected.
    if (!isValidKnob (knob))
    {
        message = "Invalid knob.";
        return -1;
    }
    return selectedUserAeqPreset (apvts, presets, message);
}
} // namespace

juce::File getAeqPresetFolder() { return JsonFiles::userSubfolder (aeqFolderName, true); }

std::vector<AeqPreset> loadAeqPresets() { return loadAeqPresets (getAeqPresetFolder()); }

std::vector<AeqPreset> loadAeqPresets (const juce::File& userFolder)
{
    // Factory entries take their display name from the embedded source file name and leave the
    // file path empty.
    std::vector<AeqPreset> factory;
    for (const auto& resource : EmbeddedResources::jsonTexts())
        if (isAeqPresetJson (resource.text))
            factory.push_back ({ presetDisplayName (resource.sourceFileName),
                                 loadAeqPresetKnobs (resource.text),
                                 resource.sourceFileName,
                                 {} });

    // Case-sensitive order by file name; stable_sort keeps embedded order for equal names.
    std::stable_sort (factory.begin(), factory.end(),
                      [] (const AeqPreset& a, const AeqPreset& b) { return a.fileName.compare (b.fileName) < 0; });

    std::vector<AeqPreset> user;
    for (const auto& file : JsonFiles::jsonFilesIn (userFolder))
    {
        juce::String text;
        JsonFiles::readUserFile (file, text);
        // The name drops the extension; fileName keeps it; filePath is the full path that the
        // write functions later use.
        user.push_back ({ file.getFileNameWithoutExtension(), loadAeqPresetKnobs (text), file.getFileName(),
                          file.getFullPathName() });
    }

    // Ignoring case; names equal but for case keep a fixed order.
    std::stable_sort (user.begin(), user.end(),
                      [] (const AeqPreset& a, const AeqPreset& b)
                      {
                          const int folded = a.fileName.compareIgnoreCase (b.fileName);
                          return folded != 0 ? folded < 0 : a.fileName.compare (b.fileName) < 0;
                      });

    // User presets are appended after all factory presets. The aeqPresetIndex choice indexes this
    // combined order in selectedUserAeqPreset.
    for (auto& preset : user)
        factory.push_back (std::move (preset));
    return factory;
}

juce::String createAeqPreset (juce::String& message, const juce::String& name)
{
    return createAeqPreset (message, name, getAeqPresetFolder());
}

juce::String createAeqPreset (juce::String& message, const juce::String& name, const juce::File& folder)
{
    const auto legal = JsonFiles::legalFileName (name);
    // A name that legalFileName reduces to nothing is refused before any file is touched.
    if (legal.isEmpty())
        return answer (message, PresetMessages::emptyName);

    // An invalid folder (the header's case of no data folder) has an empty path and is reported as
    // a write failure.
    if (folder.getFullPathName().isEmpty())
        return answer (message, PresetMessages::writeFailed);

    const auto target = JsonFiles::fileInFolder (folder, legal + ".json");
    // An existing file is refused, so creating never overwrites a preset.
    if (target.existsAsFile())
        return answer (message, "A user preset called \"" + legal + "\" already exists.");

    // A new preset is {"bands": {}}, which holds no knob steps yet.
    const auto document = makeObject ({ { "bands", makeObject ({}) } });
    if (!JsonFiles::replaceUserFile (target, JsonFiles::toText (document)))
        return answer (message, PresetMessages::writeFailed);
    // An empty answer marks success and clears the message.
    return answer (message, {});
}

int selectedUserAeqPreset (const juce::AudioProcessorValueTreeState& apvts, const std::vector<AeqPreset>& presets,
                           juce::String& message)
{
    const auto* choice = dynamic_cast<const juce::AudioParameterChoice*> (apvts.getParameter ("aeqPresetIndex"));
    // A missing parameter, or one that is not a choice, gives -1. Like an index past the end of
    // the list, it is reported as nothing selected.
    const int index = choice != nullptr ? choice->getIndex() : -1;
    if (index < 0 || index >= (int) presets.size())
    {
        message = "No Analog EQ preset selected.";
        return -1;
    }

    const auto& preset = presets[(size_t) index];
    if (preset.isReadOnly())
    {
        message = "\"" + preset.name
                  + "\" is a built-in preset (read-only). Select one of your own presets, or create one with NEW.";
        return -1;
    }
    return index;
}

bool writeAeqKnobStep (const juce::String& filePath, int knob, bool plus6, const juce::var& step)
{
    // Relative paths and paths starting with '~' are refused before any file access, as is a knob
    // outside 0..aeqKnobCount-1.
    if (!isValidKnob (knob) || !juce::File::isAbsolutePath (filePath) || filePath.startsWithChar ('~'))
        return false;

    const juce::File file (filePath);
    // Starts as an empty object, so a missing or blank file gets a fresh document.
    juce::var root (new juce::DynamicObject());
    if (file.exists())
    {
        // Rewriting a file we cannot read, or whose content is no object, would lose what it
        // holds: leave such a file alone. An empty file holds nothing to lose.
        juce::String text;
        if (!JsonFiles::readUserFile (file, text))
            return false;
        if (text.trim().isNotEmpty())
        {
            root = JsonFiles::parse (text);
            if (root.getDynamicObject() == nullptr)
                return false;
        }
    }

    // Walks root → "bands" → the knob's key → "steps". Each missing or non-object level is
    // created, or replaced by a new object.
    auto& steps = objectAt (objectAt (objectAt (*root.getDynamicObject(), "bands"), aeqKnobKey (knob)), "steps");
    const juce::Identifier stepKey (plus6 ? "+6" : "-6");
    // A void step deletes only that "+6" or "-6" key; the other step and any other keys stay.
    if (step.isVoid())
        steps.removeProperty (stepKey);
    else
        steps.setProperty (stepKey, step);

    // The whole document is written back, including every key it already held.
    return JsonFiles::replaceUserFile (file, JsonFiles::toText (root));
}

juce::var bprocCaptureStep (const juce::AudioProcessorValueTreeState& apvts)
{
    juce::Array<juce::var> eq, comp, wide, haas, rev, tran, sat, fill;
    const auto& grid = bandGridFrequencies();

    for (int b = 0; b < (int) grid.size(); ++b)
    {
        // Band frequency rounded to whole Hz, e.g. 1587.4 Hz is stored as 1587.
        const juce::var f (juce::roundToInt (grid[(size_t) b]));
        const float gain = rawValue (apvts, "directEq", b, 0.0f);
        // Q is stored as an offset from the default 1.2, e.g. a directQ of 2.0 is stored as 0.8; a
        // missing parameter gives 0.
        const float q = rawValue (apvts, "directQ", b, 1.2f) - 1.2f;
        const float compTarget = rawValue (apvts, "directComp", b, 0.0f);
        const float spread = rawValue (apvts, "directWide", b, 0.0f);
        const float haasLevel = rawValue (apvts, "directHaas", b, 0.0f);
        const float send = rawValue (apvts, "directRev", b, 0.0f);
        const float transient = rawValue (apvts, "directTran", b, 0.0f);
        const float saturation = rawValue (apvts, "directSat", b, 0.0f);
        const float fillLevel = rawValue (apvts, "directFill", b, 0.0f);

        // A band enters the eq list when its gain or Q offset reaches 0.01. A band at 0.005 dB
        // gain and Q 1.2 is left out. Compression uses the same 0.01 bound; the other effects use
        // 0.001.
        if (std::abs (gain) >= 0.01f || std::abs (q) >= 0.01f)
            eq.add (makeObject ({ { "freq", f }, { "gain", (double) gain }, { "q", (double) q } }));
        if (std::abs (compTarget) >= 0.01f)
            comp.add (makeObject ({ { "freq", f }, { "value", (double) compTarget } }));
        if (std::abs (spread) >= 0.001f)
            wide.add (makeObject ({ { "freq", f }, { "spread", (double) spread } }));
        if (std::abs (haasLevel) >= 0.001f)
            haas.add (makeObject ({ { "freq", f },
                                    { "level", (double) haasLevel },
                                    { "delayL", (double) rawValue (apvts, "directHaasL", b, 10.0f) },
                                    { "delayR", (double) rawValue (apvts, "directHaasR", b, 20.0f) } }));
        if (std::abs (send) >= 0.001f)
            rev.add (makeObject ({ { "freq", f }, { "level", (double) send } }));
        if (std::abs (transient) >= 0.001f)
            tran.add (makeObject ({ { "freq", f }, { "level", (double) transient } }));
        if (std::abs (saturation) >= 0.001f)
            sat.add (makeObject ({ { "freq", f }, { "level", (double) saturation } }));
        if (std::abs (fillLevel) >= 0.001f)
            fill.add (makeObject ({ { "freq", f }, { "level", (double) fillLevel } }));
    }

    // Here "wide" precedes "haas", unlike the VIBE save.
    return JsonFiles::objectOfNonEmptyLists ({ { "eq", eq },
                                               { "comp", comp },
                                               { "wide", wide },
                                               { "haas", haas },
                                               { "rev", rev },
                                               { "tran", tran },
                                               { "sat", sat },
                                               { "fill", fill } });
}

juce::String captureBprocToAeqKnob (juce::AudioProcessorValueTreeState& apvts, std::vector<AeqPreset>& presets,
                                    juce::CriticalSection& aeqPresetsLock, juce::String& message, int knob, bool plus6)
{
    const int index = editablePreset (apvts, presets, message, knob);
    // editablePreset has already written the reason into message.
    if (index < 0)
        return message;

    const auto step = bprocCaptureStep (apvts);
    if (step.isVoid())
        return answer (message, "Nothing to capture - BPROC is flat.\n\nTo copy a sound made with Analog EQ knobs or "
                                "VIBE, press TO BPROC first - it moves the current sound into BPROC.");

    auto& preset = presets[(size_t) index];
    // The file is written first. When that fails, memory and the band processor stay unchanged.
    if (!writeAeqKnobStep (preset.filePath, knob, plus6, step))
        return answer (message, PresetMessages::writeFailed);

    // The in-memory step is parsed from the same var that went to the file, so file and memory
    // hold the same step.
    replaceKnobStep (preset, aeqPresetsLock, knob, plus6, parseBandSet (step));

    // The sound now lives in the knob step.
    flattenBproc (apvts);
    return answer (message, {});
}

juce::String deleteAeqKnobStep (const juce::AudioProcessorValueTreeState& apvts, std::vector<AeqPreset>& presets,
                                juce::CriticalSection& aeqPresetsLock, juce::String& message, int knob, bool plus6)
{
    const int index = editablePreset (apvts, presets, message, knob);
    if (index < 0)
        return message;

    auto& preset = presets[(size_t) index];
    // A void var removes the step key from the file.
    if (!writeAeqKnobStep (preset.filePath, knob, plus6, juce::var()))
        return answer (message, PresetMessages::writeFailed);

    // An empty BandSet clears the step in memory, matching the removed key.
    replaceKnobStep (preset, aeqPresetsLock, knob, plus6, {});
    return answer (message, {});
}
