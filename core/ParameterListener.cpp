// The parameter listener: the VIBE and Analog EQ macro modes that keep their parameters
// consistent, and the Analog EQ knob sweeps of surprise mode.

#include "core/PlenwickAudioProcessor.h"
#include "shared/ParameterIds.h"

namespace
{
// Amounts that auto mode gives the VIBE presets of these names (points out of 6).
struct AutoAmount
{
    const char* presetName;
    float amount;
};

constexpr AutoAmount autoAmounts[] = {
    { "Grand Spectrum", 6.0f / 6.0f }, { "Bass Surge", 5.0f / 6.0f },  { "Tight Control", 4.0f / 6.0f },
    { "Silk Air", 2.0f / 6.0f },       { "Gentle Glow", 4.0f / 6.0f }, { "Air Fix", 4.0f / 6.0f },
};

// Marks the processor's own parameter writes; restores what it found, so scopes may nest.
class EchoScope
{
public:
    explicit EchoScope (std::atomic<bool>& flagToSet)
        : flag (flagToSet)
        , previous (flagToSet.exchange (true))
    {
    }
    ~EchoScope() { flag.store (previous); }

private:
    std::atomic<bool>& flag;
    bool previous;
};

constexpr int numKnobs = 12;
} // namespace

//==============================================================================
void PlenwickAudioProcessor::applyMacroStartup()
{
    // Looked up once: the listener's reactions may run on the audio thread.
    auto& p = macroParamPointers;
    p.presetIndex = rawParameter ("presetIndex");
    p.stackedMode = rawParameter ("stackedMode");
    p.autoMode = rawParameter ("autoMode");
    p.vibeAmount = rawParameter ("vibeAmount");
    for (int k = 0; k < numKnobs; ++k)
        p.aeqKnob[(size_t) k] = rawParameter (numbered ("aeqKnob", k));

    // The listener is not attached yet, so none of these writes comes back to it.
    if (isOn (p.stackedMode))
    {
        if (isOn (p.autoMode))
            applyAutoAmounts();
        applyVibePresetAmount();
    }

    applyAeqPresetKnobs();
}

void PlenwickAudioProcessor::parameterChanged (const juce::String& parameterID, float)
{
    if (loadingState.load())
        return;

    MacroReaction reaction;
    if (parameterID == "presetIndex")
        reaction = MacroReaction::presetIndex;
    else if (parameterID == "stackedMode")
        reaction = MacroReaction::stackedMode;
    else if (parameterID == "autoMode")
        reaction = MacroReaction::autoMode;
    else if (parameterID == "vibeAmount")
        reaction = MacroReaction::vibeAmount;
    else if (parameterID == "aeqPresetIndex")
        reaction = MacroReaction::aeqPresetIndex;
    else if (parameterID == "autoGainEnabled")
        reaction = MacroReaction::autoGainEnabled;
    else
        return;

    // Host automation arrives on the audio thread. The processor writes parameters only on the
    // message thread, so a notification from elsewhere is never one of its own echoes.
    const bool onMessageThread = juce::MessageManager::existsAndIsCurrentThread();
    if (onMessageThread && echoingParameter.load())
        return;

    react (reaction, onMessageThread);
}

void PlenwickAudioProcessor::react (MacroReaction reaction, bool onMessageThread)
{
    // Off the message thread the framework would not pass our writes on to the host, and a
    // write would look its parameter up by name: the timer makes them instead. The memory
    // below is updated here and now, under the short locks the block loop takes as well.
    std::uint32_t writes = 0;
    auto& p = macroParamPointers;

    switch (reaction)
    {
        case MacroReaction::presetIndex:
        {
            if (!isOn (p.stackedMode))
            {
                currentVibePreset.store (juce::roundToInt (rawValue (p.presetIndex, -1.0f)));
                return;
            }

            // -1 until the new amount is shown: the block loop then stores no amount at all.
            const int previous = currentVibePreset.exchange (-1);
            const float amount = rawValue (p.vibeAmount, 0.0f);
            {
                const juce::ScopedLock lock (vibeAmountsLock);
                if (juce::isPositiveAndBelow (previous, (int) vibePresetAmounts.size()))
                    vibePresetAmounts[(size_t) previous] = amount;
            }
            writes = writeVibeAmount | finishVibePresetSwitch;
            break;
        }

        case MacroReaction::stackedMode:
        {
            const juce::ScopedLock lock (vibeAmountsLock);
            std::fill (vibePresetAmounts.begin(), vibePresetAmounts.end(), 0.0f);
            if (isOn (p.autoMode))
                fillAutoAmounts();
            writes = writeVibeAmount;
            break;
        }

        case MacroReaction::autoMode:
            if (!isOn (p.autoMode))
                return;
            applyAutoAmounts();
            writes = writeVibeAmount;
            break;

        case MacroReaction::vibeAmount:
            // A newer amount from the host or the user wins over one still waiting to be shown.
            deferredMacroWrites.fetch_and (~(std::uint32_t) writeVibeAmount);
            // Moving the amount by hand ends the automatic amounts; the stored ones stay.
            if (!(isOn (p.stackedMode) && isOn (p.autoMode)))
                return;
            writes = switchAutoModeOff;
            break;

        case MacroReaction::aeqPresetIndex:
        {
            std::array<float, numKnobs> knobs{};
            for (size_t k = 0; k < knobs.size(); ++k)
                knobs[k] = rawValue (p.aeqKnob[k], 0.0f);

            const int previous = currentAeqPreset.exchange (-1);
            {
                // The block loop's order: presets before sweeps.
                const juce::ScopedLock presetsLock (aeqPresetsLock);
                const juce::ScopedLock sweepLock (aeqSweepLock);
                if (juce::isPositiveAndBelow (previous, (int) aeqPresetKnobRows.size()))
                    for (size_t k = 0; k < knobs.size(); ++k)
                        if (!aeqKnobSweeps.sweeping[k])
                            aeqPresetKnobRows[(size_t) previous][k] = knobs[k];
            }
            writes = writeAeqKnobs | finishAeqPresetSwitch;
            break;
        }

        case MacroReaction::autoGainEnabled: writes = resetPostVolume; break;
    }

    if (!onMessageThread)
    {
        deferredMacroWrites.fetch_or (writes);
        return;
    }

    performMacroWrites (writes);

    // A host that sets a parameter on the message thread does so inside the framework callback
    // that hides our writes from it; the timer announces them once more.
    macroWritesToAnnounce.fetch_or (writes);
}

void PlenwickAudioProcessor::performMacroWrites (std::uint32_t writes)
{
    if ((writes & writeVibeAmount) != 0)
        applyVibePresetAmount();
    if ((writes & finishVibePresetSwitch) != 0)
        currentVibePreset.store (juce::roundToInt (rawValue ("presetIndex", -1.0f)));

    // Checked again when written: stacked mode may have gone off since the amount moved.
    if ((writes & switchAutoModeOff) != 0 && isOn ("stackedMode") && isOn ("autoMode"))
        setParameterFromProcessor ("autoMode", 0.0f);

    if ((writes & writeAeqKnobs) != 0)
        applyAeqPresetKnobs();
    if ((writes & finishAeqPresetSwitch) != 0)
        currentAeqPreset.store (choiceIndex ("aeqPresetIndex"));

    if ((writes & resetPostVolume) != 0)
        setParameterFromProcessor ("postVolumeDb", 0.0f);
}

void PlenwickAudioProcessor::announceMacroWrites()
{
    const auto written = macroWritesToAnnounce.exchange (0);
    juce::StringArray ids;
    if ((written & writeVibeAmount) != 0)
        ids.add ("vibeAmount");
    if ((written & switchAutoModeOff) != 0)
        ids.add ("autoMode");
    if ((written & writeAeqKnobs) != 0)
        for (int k = 0; k < numKnobs; ++k)
            ids.add (numbered ("aeqKnob", k));
    if ((written & resetPostVolume) != 0)
        ids.add ("postVolumeDb");

    // The values are unchanged, so the parameter tree ignores this; only the host hears it.
    const EchoScope echo (echoingParameter);
    for (const auto& id : ids)
        if (auto* parameter = apvts.getParameter (id))
            parameter->sendValueChangedMessageToListeners (parameter->getValue());
}

void PlenwickAudioProcessor::applyAutoAmounts()
{
    const juce::ScopedLock lock (vibeAmountsLock);
    fillAutoAmounts();
}

void PlenwickAudioProcessor::fillAutoAmounts() noexcept
{
    // Names compare without allocating; the caller holds vibeAmountsLock.
    std::fill (vibePresetAmounts.begin(), vibePresetAmounts.end(), 0.0f);
    for (const auto& row : autoAmounts)
        for (size_t i = 0; i < vibePresets.size() && i < vibePresetAmounts.size(); ++i)
            if (vibePresets[i].name == row.presetName)
                vibePresetAmounts[i] = row.amount;
}

void PlenwickAudioProcessor::applyVibePresetAmount()
{
    const int preset = juce::roundToInt (rawValue ("presetIndex", -1.0f));
    float amount = 0.0f;
    {
        const juce::ScopedLock lock (vibeAmountsLock);
        if (juce::isPositiveAndBelow (preset, (int) vibePresetAmounts.size()))
            amount = vibePresetAmounts[(size_t) preset];
    }

    const EchoScope echo (echoingParameter);
    setParameterFromProcessor ("vibeAmount", amount);
}

void PlenwickAudioProcessor::applyAeqPresetKnobs()
{
    const int preset = choiceIndex ("aeqPresetIndex");
    std::array<float, numKnobs> row{}; // a preset without a row centres every knob
    {
        const juce::ScopedLock lock (aeqPresetsLock);
        if (juce::isPositiveAndBelow (preset, (int) aeqPresetKnobRows.size()))
            row = aeqPresetKnobRows[(size_t) preset];
    }

    const EchoScope echo (echoingParameter);
    for (int k = 0; k < numKnobs; ++k)
        setParameterFromProcessor (numbered ("aeqKnob", k), row[(size_t) k]);
}

int PlenwickAudioProcessor::choiceIndex (const juce::String& parameterID) const
{
    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (apvts.getParameter (parameterID)))
        return choice->getIndex();
    return -1;
}

std::vector<float> PlenwickAudioProcessor::getVibePresetAmounts() const
{
    const juce::ScopedLock lock (vibeAmountsLock);
    return vibePresetAmounts;
}

std::vector<std::array<float, 12>> PlenwickAudioProcessor::getAeqPresetKnobRows() const
{
    const juce::ScopedLock lock (aeqPresetsLock);
    return aeqPresetKnobRows;
}

//==============================================================================
PlenwickAudioProcessor::AeqKnobSweeps PlenwickAudioProcessor::getAeqKnobSweeps() const
{
    const juce::ScopedLock lock (aeqSweepLock);
    return aeqKnobSweeps;
}

void PlenwickAudioProcessor::setSurpriseMode (bool on)
{
    const juce::ScopedLock lock (aeqSweepLock);
    aeqKnobSweeps.sweeping.fill (false);
    surpriseMode.store (on);

    if (on)
        startKnobSweep (5, 2.0, 1.0f); // the 1 kHz knob
}

void PlenwickAudioProcessor::startKnobSweep (int knob, double halfPeriodSeconds, float amplitude)
{
    if (!juce::isPositiveAndBelow (knob, numKnobs))
        return;

    const double a = std::isfinite (amplitude) ? juce::jlimit (0.0, 1.0, (double) amplitude) : 0.0;
    const double value = rawValue (numbered ("aeqKnob", knob), 0.0f);
    const auto k = (size_t) knob;

    // The phase places the knob on a rise from -a (phase 0) to +a (one half period).
    const juce::ScopedLock lock (aeqSweepLock);
    aeqKnobSweeps.amplitude[k] = (float) a;
    aeqKnobSweeps.halfPeriodSeconds[k] = halfPeriodSeconds;
    aeqKnobSweeps.phaseSeconds[k] =
        (juce::jlimit (-a, a, value) / std::max (a, 0.0001) + 1.0) * halfPeriodSeconds * 0.5;
    aeqKnobSweeps.sweeping[k] = true;
}

void PlenwickAudioProcessor::toggleKnobSweep (int knob)
{
    if (!juce::isPositiveAndBelow (knob, numKnobs))
        return;

    const juce::ScopedLock lock (aeqSweepLock);
    if (aeqKnobSweeps.sweeping[(size_t) knob])
    {
        aeqKnobSweeps.sweeping[(size_t) knob] = false;
        return;
    }

    const float r1 = surpriseRandom.nextFloat();
    const double r2 = surpriseRandom.nextDouble();
    if (r1 < 0.5f)
        startKnobSweep (knob, 0.5 + r2, 0.5f);
    else
        startKnobSweep (knob, 1.5 + 1.5 * r2, 1.0f);
}
