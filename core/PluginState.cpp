// The saved state: the parameter tree plus root attributes for everything that is not a
// parameter (macro memory, learn snapshots, chain order, song file, learned values, MATCH
// reference, resonance spectra, knob sweeps).

#include "core/FloatLists.h"
#include "core/PlenwickAudioProcessor.h"
#include "core/StateAttributes.h"
#include "modules/learn/LearnSnapshotRules.h"

#include <cmath>
#include <map>

namespace
{
constexpr const char* stateType = "PARAMETERS";
constexpr const char* learnSnapshotPrefix = "learnSnap_";

// Only these prefixes are restored; snapshots of other modules are carried as text.
constexpr const char* restoredSnapshotPrefixes[] = { "mb", "ms" };

// JUCE's XML reader recurses once per level, and reads a byte past text that ends inside a
// UTF-8 sequence: a blob is parsed only when its text is valid UTF-8 nested no deeper than this.
constexpr int deepestStateNesting = 32;

int xmlNestingDepth (const char* text, size_t length) noexcept
{
    int depth = 0, deepest = 0;
    for (size_t i = 0; i + 1 < length; ++i)
    {
        if (text[i] != '<')
            continue;
        const char next = text[i + 1];
        if (next == '/')
            --depth;
        else if (next != '?' && next != '!')
            deepest = std::max (deepest, ++depth);
        else
            continue;

        // An element closed in its own tag ("<a/>") does not stay open.
        size_t end = i + 1;
        while (end < length && text[end] != '>')
            ++end;
        if (end < length && text[end - 1] == '/' && next != '/')
            --depth;
    }
    return deepest;
}

// The framework's binary form ("VC2!", length, text), parsed only when it is safe to.
std::unique_ptr<juce::XmlElement> readStateXml (const void* data, int sizeInBytes)
{
    constexpr juce::uint32 magic = 0x21324356;
    if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != magic)
        return nullptr;

    const auto declared = (size_t) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
    const auto available = (size_t) sizeInBytes - 8;
    if (declared > available)
        return nullptr;

    const auto* text = static_cast<const char*> (data) + 8;
    size_t length = declared;
    while (length > 0 && text[length - 1] == 0)
        --length;

    if (!juce::CharPointer_UTF8::isValidString (text, (int) length)
        || xmlNestingDepth (text, length) > deepestStateNesting)
        return nullptr;

    return juce::parseXML (juce::String::fromUTF8 (text, (int) length));
}

template <size_t N>
std::vector<float> toVector (const std::array<float, N>& values)
{
    return { values.begin(), values.end() };
}

template <size_t N>
std::vector<float> toVector (const std::array<double, N>& values)
{
    std::vector<float> out;
    for (double v : values)
        out.push_back ((float) v);
    return out;
}

template <size_t N>
std::vector<float> toVector (const std::array<bool, N>& flags)
{
    std::vector<float> out;
    for (bool on : flags)
        out.push_back (on ? 1.0f : 0.0f);
    return out;
}

// A value read from a blob that the processor keeps: not finite gives the fallback, and it is
// held to its range.
float sanitised (float value, float fallback, float low, float high) noexcept
{
    return std::isfinite (value) ? juce::jlimit (low, high, value) : fallback;
}

std::map<juce::String, juce::RangedAudioParameter*> parametersById (juce::AudioProcessorValueTreeState& apvts)
{
    std::map<juce::String, juce::RangedAudioParameter*> parameters;
    for (auto* p : apvts.processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
            parameters[ranged->paramID] = ranged;
    return parameters;
}

// The text the tree keeps for a parameter value, as the framework writes it.
juce::String parameterValueText (float value) { return juce::var ((double) value).toString(); }

// What the parameter holds for a stored number: within its range, on its steps.
float heldValue (const juce::RangedAudioParameter& p, double value) noexcept
{
    const auto& range = p.getNormalisableRange();
    return p.convertFrom0to1 (p.convertTo0to1 ((float) juce::jlimit ((double) range.start, (double) range.end, value)));
}

// Leaves every parameter exactly one element whose value it holds as written: the last element
// with a readable number wins (held to the parameter's range and steps), a parameter without one
// takes its default. The framework saves what its tree holds: a parameter restored from an
// element without a value, or from none at all (which keeps whatever it held before), would be
// saved without a value until it next changed.
void repairParameterElements (juce::XmlElement& xml,
                              const std::map<juce::String, juce::RangedAudioParameter*>& parameters)
{
    std::map<juce::String, juce::XmlElement*> kept;
    std::vector<juce::XmlElement*> duplicates;

    for (auto* element : xml.getChildIterator())
    {
        const auto id = element->getStringAttribute ("id");
        const auto found = parameters.find (id);
        if (found == parameters.end())
            continue;

        const auto& p = *found->second;
        auto value = parameterValueFromText (element->getStringAttribute ("value"));
        if (value.has_value())
        {
            const float held = heldValue (p, *value);
            const auto& range = p.getNormalisableRange();
            if (std::abs (held - *value) > 1.0e-6 * (double) (range.end - range.start))
                element->setAttribute ("value", parameterValueText (held));
        }

        auto [place, first] = kept.try_emplace (id, element);
        if (first)
        {
            element->setTagName ("PARAM");
            if (!value.has_value())
                element->setAttribute ("value", parameterValueText (p.convertFrom0to1 (p.getDefaultValue())));
            continue;
        }

        duplicates.push_back (element);
        if (value.has_value())
            place->second->setAttribute ("value", element->getStringAttribute ("value"));
    }

    for (auto* element : duplicates)
        xml.removeChildElement (element, true);

    for (const auto& [id, p] : parameters)
        if (kept.count (id) == 0)
        {
            auto* element = xml.createNewChildElement ("PARAM");
            element->setAttribute ("id", id);
            element->setAttribute ("value", parameterValueText (p->convertFrom0to1 (p->getDefaultValue())));
        }
}

// Every parameter leaves with a value, whatever the tree held.
void completeParameterElements (juce::XmlElement& xml,
                                const std::map<juce::String, juce::RangedAudioParameter*>& parameters)
{
    std::map<juce::String, juce::XmlElement*> elements;
    for (auto* element : xml.getChildIterator())
        elements.try_emplace (element->getStringAttribute ("id"), element);

    for (const auto& [id, p] : parameters)
    {
        auto* element = elements.count (id) != 0 ? elements[id] : nullptr;
        if (element == nullptr)
        {
            element = xml.createNewChildElement ("PARAM");
            element->setAttribute ("id", id);
        }
        if (!parameterValueFromText (element->getStringAttribute ("value")).has_value())
            element->setAttribute ("value", parameterValueText (p->convertFrom0to1 (p->getValue())));
    }
}

void setOrRemove (juce::XmlElement& xml, const char* name, bool present, const juce::String& value)
{
    if (present)
        xml.setAttribute (name, value);
    else
        xml.removeAttribute (name);
}

// Runs on every exit from the restore, a refused block included.
struct RestoreCounter
{
    BprocPendingEdits& edits;
    ~RestoreCounter() { edits.noteStateRestored(); }
};
} // namespace

void PlenwickAudioProcessor::setLearnSnapshot (const juce::String& prefix, const LearnSnapshot& snapshot)
{
    const juce::ScopedLock lock (learnSnapshotsLock);
    learnSnapshots[prefix] = snapshot;
}

std::map<juce::String, LearnSnapshot> PlenwickAudioProcessor::getLearnSnapshots() const
{
    const juce::ScopedLock lock (learnSnapshotsLock);
    return learnSnapshots;
}

//==============================================================================
void PlenwickAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    auto xml = apvts.copyState().createXml();
    if (xml == nullptr)
        return;

    writeRestoredValues (*xml);
    // A switch-off waiting for the timer to announce it is already the value: the tree does
    // not hold it until then.
    if (autoModeOffPending.load())
        if (auto* autoMode = xml->getChildByAttribute ("id", "autoMode"))
            autoMode->setAttribute ("value", 0.0);
    completeParameterElements (*xml, parametersById (apvts));
    addStateAttributes (*xml);
    copyXmlToBinary (*xml, destData);
}

void PlenwickAudioProcessor::addStateAttributes (juce::XmlElement& xml)
{
    // Attributes restored earlier stay on the tree's root and keep their places; each one is
    // written again from the data it stands for, or removed when that data is gone.
    xml.setAttribute ("vibePresetKnobValues", joinFloatList (getVibePresetAmounts()));

    const auto snapshots = getLearnSnapshots();
    for (const auto& [prefix, snapshot] : snapshots)
        xml.setAttribute (learnSnapshotPrefix + prefix, learnSnapshotToText (snapshot));
    for (auto* prefix : restoredSnapshotPrefixes)
        if (snapshots.count (prefix) == 0)
            xml.removeAttribute (learnSnapshotPrefix + juce::String (prefix));

    xml.setAttribute ("chainOrder", chainOrderToText (getChainOrder()));
    xml.setAttribute ("airFramesFile", airFrames.getSongPath());

    if (autoGain.hasLearnedGain())
        xml.setAttribute ("autoGainLearnedDb", (double) autoGain.getGainDb());
    else
        xml.removeAttribute ("autoGainLearnedDb");

    const auto maxLearned = maximizer.getLearned();
    setOrRemove (xml, "maxLearned", maximizer.hasLearned(), joinFloatList ({ maxLearned.begin(), maxLearned.end() }));

    juce::String referenceJson;
    {
        // A restored reference waits for the timer; a save before its tick keeps it.
        const juce::ScopedLock lock (matchReferenceLock);
        referenceJson =
            incomingMatchReference.restoredToAdopt.load() ? incomingMatchReference.json : matchReference.json;
    }
    setOrRemove (xml, "matchRefJson", referenceJson.isNotEmpty(), referenceJson);

    ResonanceSpectra spectra;
    {
        const juce::ScopedLock lock (resonanceSpectraLock);
        spectra = resonanceSpectra;
    }
    const bool learned = !spectra.resSpectrumDb.empty();
    setOrRemove (xml, "resSpectrumDb", learned, joinFloatList (spectra.resSpectrumDb));
    setOrRemove (xml, "resTrendDb", learned, joinFloatList (spectra.resTrendDb));
    setOrRemove (xml, "resSideTrendDb", learned && !spectra.resSideTrendDb.empty(),
                 joinFloatList (spectra.resSideTrendDb));

    std::vector<float> knobValues;
    for (const auto& row : getAeqPresetKnobRows())
        knobValues.insert (knobValues.end(), row.begin(), row.end());
    xml.setAttribute ("aeqPresetKnobValues", joinFloatList (knobValues));

    bool surprise = false;
    AeqKnobSweeps sweeps;
    {
        const juce::ScopedLock lock (aeqSweepLock);
        surprise = surpriseMode.load();
        sweeps = aeqKnobSweeps;
    }
    xml.setAttribute ("surpriseModeOn", surprise ? 1 : 0);
    xml.setAttribute ("aeqKnobSweeping", joinFloatList (toVector (sweeps.sweeping)));
    xml.setAttribute ("aeqKnobHalfPeriodSeconds", joinFloatList (toVector (sweeps.halfPeriodSeconds)));
    xml.setAttribute ("aeqKnobAmplitude", joinFloatList (toVector (sweeps.amplitude)));
    xml.setAttribute ("aeqKnobPhaseSeconds", joinFloatList (toVector (sweeps.phaseSeconds)));
}

//==============================================================================
void PlenwickAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const RestoreCounter counter{ bprocPendingEdits };

    auto xml = readStateXml (data, sizeInBytes);
    if (xml == nullptr || !xml->getTagName().equalsIgnoreCase (stateType))
        return;

    // The tree keeps the one spelling of its type whatever case the blob used.
    xml->setTagName (stateType);

    repairParameterElements (*xml, parametersById (apvts));

    noteRestoredParameterValues (*xml);
    beginStateRestore();
    apvts.replaceState (juce::ValueTree::fromXml (*xml));
    settleRestoredParameterValues();
    rememberRestoredValues (*xml);
    restoreAttributes (*xml);
    loadingState.store (false);
}

// A parameter keeps its value as a 0..1 fraction, so a restored value comes back out a float
// step or two away: the text each parameter was restored from is kept with the fraction it
// became, and saved again as long as the parameter still holds that fraction.
void PlenwickAudioProcessor::rememberRestoredValues (const juce::XmlElement& xml)
{
    std::map<juce::String, RestoredValue> values;
    for (auto* param : xml.getChildIterator())
    {
        const auto id = param->getStringAttribute ("id");
        if (auto* p = apvts.getParameter (id); p != nullptr && param->hasAttribute ("value"))
            values[id] = { param->getStringAttribute ("value"), p->getValue() };
    }

    const juce::ScopedLock lock (restoredValuesLock);
    restoredValues = std::move (values);
}

void PlenwickAudioProcessor::writeRestoredValues (juce::XmlElement& xml) const
{
    const juce::ScopedLock lock (restoredValuesLock);
    for (auto* param : xml.getChildIterator())
    {
        const auto found = restoredValues.find (param->getStringAttribute ("id"));
        if (found == restoredValues.end())
            continue;
        if (auto* p = apvts.getParameter (found->first); p != nullptr && p->getValue() == found->second.normalised)
            param->setAttribute ("value", found->second.text);
    }
}

void PlenwickAudioProcessor::restoreAttributes (const juce::XmlElement& xml)
{
    restoreMacroMemory (xml);

    {
        std::map<juce::String, LearnSnapshot> snapshots;
        for (auto* prefix : restoredSnapshotPrefixes)
        {
            const auto name = learnSnapshotPrefix + juce::String (prefix);
            if (xml.hasAttribute (name))
                snapshots[prefix] = readLearnSnapshotText (xml.getStringAttribute (name));
        }

        const juce::ScopedLock lock (learnSnapshotsLock);
        learnSnapshots = std::move (snapshots);
    }

    restoreAirFramesSong (xml);
    restoreLearnedData (xml);

    chainOrderSlots.store (xml.hasAttribute ("chainOrder") ? chainOrderFromText (xml.getStringAttribute ("chainOrder"))
                                                           : defaultChainOrder());

    restoreMatchReference (xml);

    // The choices already hold their restored values; the macros stand for them from now on.
    currentVibePreset.store (choiceIndex ("presetIndex"));
    currentAeqPreset.store (choiceIndex ("aeqPresetIndex"));

    restoreKnobSweeps (xml);
}

void PlenwickAudioProcessor::restoreMacroMemory (const juce::XmlElement& xml)
{
    if (xml.hasAttribute ("vibePresetKnobValues"))
    {
        auto amounts = getVibePresetAmounts();
        parseFloatList (xml.getStringAttribute ("vibePresetKnobValues"), amounts);

        const juce::ScopedLock lock (vibeAmountsLock);
        for (size_t i = 0; i < amounts.size() && i < vibePresetAmounts.size(); ++i)
            vibePresetAmounts[i] = sanitised (amounts[i], 0.0f, 0.0f, 1.0f);
    }

    if (xml.hasAttribute ("aeqPresetKnobValues"))
    {
        std::vector<float> values (aeqPresetKnobRows.size() * aeqKnobCount, 0.0f);
        parseFloatList (xml.getStringAttribute ("aeqPresetKnobValues"), values);

        const juce::ScopedLock lock (aeqPresetsLock);
        for (size_t i = 0; i < values.size(); ++i)
            aeqPresetKnobRows[i / aeqKnobCount][i % aeqKnobCount] = sanitised (values[i], 0.0f, -1.0f, 1.0f);
    }
}

void PlenwickAudioProcessor::restoreAirFramesSong (const juce::XmlElement& xml)
{
    // A path saved on another machine may be relative or in another system's form: it names
    // nothing here, and the framework would assert on it.
    // No file system takes a path longer than 4096 bytes, and the framework's path clean-up is
    // quadratic in the length of a damaged one.
    const auto text = xml.getStringAttribute ("airFramesFile");
    if (text.isEmpty() || text.getNumBytesAsUTF8() > 4096 || !juce::File::isAbsolutePath (text))
        return;

    const juce::File song (text);
    if (song.existsAsFile() && !song.getFullPathName().equalsIgnoreCase (airFrames.getSongPath()))
        airFrames.startLoad (song.getFullPathName());
}

void PlenwickAudioProcessor::restoreLearnedData (const juce::XmlElement& xml)
{
    if (xml.hasAttribute ("autoGainLearnedDb"))
    {
        const auto gainDb = (float) xml.getDoubleAttribute ("autoGainLearnedDb");
        if (std::isfinite (gainDb))
        {
            const auto held = juce::jlimit (-AutoGain::maxGainDb, AutoGain::maxGainDb, gainDb);
            autoGain.setPendingLearnedDb (held);
        }
    }

    if (xml.hasAttribute ("maxLearned"))
        if (const auto learned = maximizerLearnedFromText (xml.getStringAttribute ("maxLearned")))
            maximizer.setPendingLearned (*learned);

    if (xml.hasAttribute ("resSpectrumDb"))
    {
        const auto readCurve = [&xml] (const char* name)
        {
            std::vector<float> curve ((size_t) MatchProfile::curvePoints, 0.0f);
            parseFloatList (xml.getStringAttribute (name), curve);
            for (auto& v : curve)
                v = std::isfinite (v) ? v : 0.0f;
            return curve;
        };

        ResonanceSpectra spectra;
        spectra.resSpectrumDb = readCurve ("resSpectrumDb");
        spectra.resTrendDb = readCurve ("resTrendDb");
        if (xml.hasAttribute ("resSideTrendDb"))
            spectra.resSideTrendDb = readCurve ("resSideTrendDb");

        {
            const juce::ScopedLock lock (resonanceSpectraLock);
            resonanceSpectra = std::move (spectra);
        }
        resonanceLearnRevision.fetch_add (1);
    }
}

void PlenwickAudioProcessor::restoreMatchReference (const juce::XmlElement& xml)
{
    // Without a reference in the state the active one is cleared at the timer's next tick.
    const auto json = xml.getStringAttribute ("matchRefJson");
    auto profile = json.isNotEmpty() ? readMatchProfile (json) : MatchProfile{};
    const bool valid = profile.isValid();

    {
        // An unusable reference is handed over empty, so adopting it leaves no stray curves.
        const juce::ScopedLock lock (matchReferenceLock);
        incomingMatchReference.profile = valid ? std::move (profile) : MatchProfile{};
        incomingMatchReference.json = valid ? json : juce::String();
        incomingMatchReference.jobMessage.clear();
        incomingMatchReference.restoredToAdopt.store (1);
    }
    incomingMatchReference.newReference.store (1);
}

void PlenwickAudioProcessor::restoreKnobSweeps (const juce::XmlElement& xml)
{
    // Without the flag the sweeps of this instance go on as they were.
    if (!xml.hasAttribute ("surpriseModeOn"))
        return;

    const auto readList = [&xml] (const char* name, float fallback)
    {
        std::vector<float> values (aeqKnobCount, fallback);
        parseFloatList (xml.getStringAttribute (name), values);
        for (auto& v : values)
            v = std::isfinite (v) ? v : fallback;
        return values;
    };

    const auto sweeping = readList ("aeqKnobSweeping", 0.0f);
    const auto halfPeriods = readList ("aeqKnobHalfPeriodSeconds", 2.0f);
    const auto amplitudes = readList ("aeqKnobAmplitude", 1.0f);
    const auto phases = readList ("aeqKnobPhaseSeconds", 0.0f);

    const juce::ScopedLock lock (aeqSweepLock);
    surpriseMode.store (stateBooleanFromText (xml.getStringAttribute ("surpriseModeOn")));
    for (size_t k = 0; k < aeqKnobCount; ++k)
    {
        aeqKnobSweeps.sweeping[k] = sweeping[k] > 0.5f;
        aeqKnobSweeps.halfPeriodSeconds[k] = halfPeriods[k];
        aeqKnobSweeps.amplitude[k] = amplitudes[k];
        aeqKnobSweeps.phaseSeconds[k] = phases[k];
    }
}
