// The parameter listener: the VIBE and Analog EQ macro modes that keep their parameters
// consistent, and the Analog EQ knob sweeps of surprise mode.

#include "core/PlenwickAudioProcessor.h"
#include "shared/ParameterIds.h"

#include <cmath>
#include <utility>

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

// The host write the calling thread is inside, if any, and what answered it so far. Per thread,
// since hosts write on several at once; the owner tells instances apart on a shared thread.
struct HostWriteOnThread
{
    const void* owner = nullptr;
    int depth = 0;
    std::uint32_t answers = 0;
};
thread_local HostWriteOnThread hostWriteOnThread;

// The parameters behind the listener's kinds of write: the VIBE amount, the twelve Analog EQ
// knobs, the volume.
template <typename Pointers, typename Fn>
void forEachWritten (const Pointers& p, bool vibeAmount, bool aeqKnobs, bool postVolume, Fn&& fn)
{
    if (vibeAmount)
        fn (p.vibeAmountParameter);
    if (aeqKnobs)
        for (auto* knob : p.aeqKnobParameter)
            fn (knob);
    if (postVolume)
        fn (p.postVolumeParameter);
}

// A choice read as its index without a lookup; -1 when missing.
int roundedChoice (const std::atomic<float>* p) noexcept { return p != nullptr ? juce::roundToInt (p->load()) : -1; }
} // namespace

//==============================================================================
// Counts the calling thread in for as long as a reaction runs; nests.
class PlenwickAudioProcessor::ReactionScope
{
public:
    explicit ReactionScope (PlenwickAudioProcessor& p)
        : owner (p)
        , slot (p.enterReaction())
        , generation (p.restoreGeneration.load())
    {
    }
    ~ReactionScope() { owner.leaveReaction (slot); }

    // The processor's own amount writes, told apart from the user's by the writing thread.
    void beginEcho() noexcept
    {
        if (slot != nullptr)
            slot->echoDepth.fetch_add (1);
    }
    void endEcho() noexcept
    {
        if (slot != nullptr)
            slot->echoDepth.fetch_sub (1);
    }

    PlenwickAudioProcessor& owner;
    ReactingThread* const slot;
    const std::uint32_t generation;

    JUCE_DECLARE_NON_COPYABLE (ReactionScope)
};

PlenwickAudioProcessor::ReactingThread* PlenwickAudioProcessor::enterReaction() noexcept
{
    const auto self = juce::Thread::getCurrentThreadId();
    for (auto& slot : reactingThreads)
        if (slot.id.load() == self)
        {
            slot.depth.fetch_add (1);
            return &slot;
        }

    for (auto& slot : reactingThreads)
    {
        juce::Thread::ThreadID expected = nullptr;
        if (slot.id.compare_exchange_strong (expected, self))
        {
            slot.depth.fetch_add (1);
            return &slot;
        }
    }
    return nullptr; // more threads at once than slots: this one is neither waited for nor echoing
}

void PlenwickAudioProcessor::leaveReaction (ReactingThread* slot) noexcept
{
    if (slot != nullptr && slot->depth.fetch_sub (1) == 1 && slot->echoDepth.load() == 0
        && slot->steppedOut.load() == 0)
        slot->id.store (nullptr);
}

PlenwickAudioProcessor::ReactingThread* PlenwickAudioProcessor::slotOfThisThread() noexcept
{
    const auto self = juce::Thread::getCurrentThreadId();
    for (auto& slot : reactingThreads)
        if (slot.id.load() == self)
            return &slot;
    return nullptr;
}

//==============================================================================
// Takes the calling thread out of the restore's wait while it hands a write to the framework,
// which notifies under the parameter's lock and passes the write on to the host: a restore that
// starts meanwhile, on a thread holding that lock or one of the host's, must not wait for it.
class PlenwickAudioProcessor::StepOut
{
public:
    explicit StepOut (PlenwickAudioProcessor& p) noexcept
        : slot (p.slotOfThisThread())
    {
        if (slot == nullptr)
            return;
        slot->steppedOut.fetch_add (1);
        heldDepth = slot->depth.exchange (0);
    }
    ~StepOut()
    {
        if (slot == nullptr)
            return;
        slot->depth.fetch_add (heldDepth);
        slot->steppedOut.fetch_sub (1);
    }

private:
    ReactingThread* const slot;
    int heldDepth = 0;

    JUCE_DECLARE_NON_COPYABLE (StepOut)
};

bool PlenwickAudioProcessor::isEchoOnThisThread() const noexcept
{
    const auto self = juce::Thread::getCurrentThreadId();
    for (const auto& slot : reactingThreads)
        if (slot.id.load() == self)
            return slot.echoDepth.load() > 0;
    return false;
}

bool PlenwickAudioProcessor::reactionStillCurrent (std::uint32_t generation) const noexcept
{
    return !loadingState.load() && restoreGeneration.load() == generation;
}

void PlenwickAudioProcessor::writeCoupled (juce::RangedAudioParameter* parameter, float value, std::uint32_t generation)
{
    // A restore that started since the reaction began has the last word.
    if (parameter == nullptr || !reactionStillCurrent (generation))
        return;
    const auto& range = parameter->getNormalisableRange();
    const float normalised = range.convertTo0to1 (range.snapToLegalValue (value));
    {
        const StepOut out (*this);
        parameter->setValueNotifyingHost (normalised);
    }
    if (restoreGeneration.load() != generation)
        undoLateWrite (*parameter, normalised);
}

void PlenwickAudioProcessor::undoLateWrite (juce::RangedAudioParameter& parameter, float written)
{
    // The restore may have set this parameter before the write landed. Unless someone wrote it
    // since, it goes back to the restored value, marked as the processor's own.
    const int index = parameter.getParameterIndex();
    if (!juce::isPositiveAndBelow (index, restoredNormalisedCount)
        || std::abs (parameter.getValue() - written) > 1.0e-6f)
        return;

    ReactionScope scope (*this);
    scope.beginEcho();
    {
        const StepOut out (*this);
        parameter.setValueNotifyingHost (restoredNormalised[(size_t) index].load());
    }
    scope.endEcho();
}

void PlenwickAudioProcessor::noteRestoredParameterValues (const juce::XmlElement& xml)
{
    // Before the restore is announced, so a write that sees it finds the values it gives.
    for (auto* element : xml.getChildIterator())
        if (auto* p = apvts.getParameter (element->getStringAttribute ("id")))
        {
            const int index = p->getParameterIndex();
            const float fallback = p->convertFrom0to1 (p->getDefaultValue());
            if (juce::isPositiveAndBelow (index, restoredNormalisedCount))
                restoredNormalised[(size_t) index].store (
                    p->convertTo0to1 ((float) element->getDoubleAttribute ("value", fallback)));
        }
}

// The tree skips a value its parameter already holds as a plain value, and a switch keeps the
// raw fraction a host wrote: one left at 0.54 reads as on, so a restore to on kept 0.54. After
// the tree, every parameter is set to exactly the fraction its saved value gives, announced as
// the tree announces the values it changes.
void PlenwickAudioProcessor::settleRestoredParameterValues()
{
    for (auto* parameter : getParameters())
    {
        const int index = parameter->getParameterIndex();
        if (!juce::isPositiveAndBelow (index, restoredNormalisedCount))
            continue;
        const float saved = restoredNormalised[(size_t) index].load();
        if (parameter->getValue() != saved)
            parameter->setValueNotifyingHost (saved);
    }
}

void PlenwickAudioProcessor::beginStateRestore()
{
    loadingState.store (true);
    restoreGeneration.fetch_add (1);

    // The memory steps of reactions on other threads finish before the tree is replaced, or they
    // would land on the restored memory; any that starts from now on sees the mute and does
    // nothing. None of those steps waits for anything this thread may hold.
    const auto self = juce::Thread::getCurrentThreadId();
    for (;;)
    {
        bool othersReacting = false;
        for (const auto& slot : reactingThreads)
            othersReacting = othersReacting || (slot.depth.load() > 0 && slot.id.load() != self);
        if (!othersReacting)
            break;
        juce::Thread::yield();
    }

    // A waiting auto-mode switch is written now, so the parameter and the tree agree before the
    // state replaces both.
    writePendingAutoModeOff();
}

//==============================================================================
void PlenwickAudioProcessor::applyMacroStartup()
{
    auto& p = macroParamPointers;
    p.presetIndex = rawParameter ("presetIndex");
    p.stackedMode = rawParameter ("stackedMode");
    p.autoMode = rawParameter ("autoMode");
    p.vibeAmount = rawParameter ("vibeAmount");
    p.aeqPresetIndex = rawParameter ("aeqPresetIndex");
    p.vibeAmountParameter = apvts.getParameter ("vibeAmount");
    p.autoModeParameter = apvts.getParameter ("autoMode");
    p.postVolumeParameter = apvts.getParameter ("postVolumeDb");
    for (int k = 0; k < aeqKnobCount; ++k)
    {
        p.aeqKnob[(size_t) k] = rawParameter (numbered ("aeqKnob", k));
        p.aeqKnobParameter[(size_t) k] = apvts.getParameter (numbered ("aeqKnob", k));
    }
    bypassParameter = apvts.getParameter ("bypass");

    restoredNormalisedCount = getParameters().size();
    restoredNormalised = std::make_unique<std::atomic<float>[]> ((size_t) restoredNormalisedCount);
    for (auto* parameter : getParameters())
        restoredNormalised[(size_t) parameter->getParameterIndex()].store (parameter->getValue());

    // The listener is not attached yet, so none of these writes comes back to it.
    const auto generation = restoreGeneration.load();
    if (isOn (p.stackedMode))
    {
        if (isOn (p.autoMode))
            applyAutoAmounts();
        applyVibePresetAmount (generation);
    }

    applyAeqPresetKnobs (generation);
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

    react (reaction);
}

bool PlenwickAudioProcessor::autoModeCounts() const noexcept
{
    return isOn (macroParamPointers.autoMode) && !autoModeOffPending.load();
}

void PlenwickAudioProcessor::react (MacroReaction reaction)
{
    ReactionScope scope (*this);
    // Counted in first, then checked: a restore either waits for this reaction or mutes it.
    if (!reactionStillCurrent (scope.generation))
        return;

    auto& p = macroParamPointers;
    std::uint32_t writes = 0;

    switch (reaction)
    {
        case MacroReaction::presetIndex:
        {
            if (!isOn (p.stackedMode))
            {
                currentVibePreset.store (roundedChoice (p.presetIndex));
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
            scope.beginEcho();
            applyVibePresetAmount (scope.generation);
            scope.endEcho();
            if (reactionStillCurrent (scope.generation))
                currentVibePreset.store (roundedChoice (p.presetIndex));
            writes = writeVibeAmount;
            break;
        }

        case MacroReaction::stackedMode:
        {
            {
                const juce::ScopedLock lock (vibeAmountsLock);
                std::fill (vibePresetAmounts.begin(), vibePresetAmounts.end(), 0.0f);
                if (autoModeCounts())
                    fillAutoAmounts();
            }
            scope.beginEcho();
            applyVibePresetAmount (scope.generation);
            scope.endEcho();
            writes = writeVibeAmount;
            break;
        }

        case MacroReaction::autoMode:
            // The host's or the user's own value wins over a switch-off still waiting.
            autoModeOffPending.store (false);
            if (!isOn (p.autoMode))
                return;
            applyAutoAmounts();
            scope.beginEcho();
            applyVibePresetAmount (scope.generation);
            scope.endEcho();
            writes = writeVibeAmount;
            break;

        case MacroReaction::vibeAmount:
            // Moving the amount by hand ends the automatic amounts; the stored ones stay. The
            // parameter shows off at once, so that a host writing it on again is heard.
            if (isEchoOnThisThread() || !(isOn (p.stackedMode) && autoModeCounts()))
                return;
            autoModeOffPending.store (true);
            if (p.autoModeParameter != nullptr && p.autoMode != nullptr)
            {
                p.autoModeParameter->setValue (0.0f);
                p.autoMode->store (0.0f);
            }
            return;

        case MacroReaction::aeqPresetIndex:
        {
            std::array<float, aeqKnobCount> knobs{};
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
            applyAeqPresetKnobs (scope.generation);
            if (reactionStillCurrent (scope.generation))
                currentAeqPreset.store (roundedChoice (p.aeqPresetIndex));
            writes = writeAeqKnobs;
            break;
        }

        case MacroReaction::autoGainEnabled:
            writeCoupled (p.postVolumeParameter, 0.0f, scope.generation);
            writes = resetPostVolume;
            break;
    }

    noteAnswers (writes);
}

void PlenwickAudioProcessor::noteAnswers (std::uint32_t writes) noexcept
{
    // Inside a host's own parameter change the framework keeps these writes from the host. The
    // wrapper tells the host when the change returns; outside one the timer announces them.
    auto& scope = hostWriteOnThread;
    if (scope.depth > 0 && scope.owner == this)
        scope.answers |= writes;
    else
        macroWritesToAnnounce.fetch_or (writes);
}

void PlenwickAudioProcessor::beginHostWrite() noexcept
{
    auto& scope = hostWriteOnThread;
    if (scope.depth == 0)
    {
        scope.owner = this;
        scope.answers = 0;
    }
    if (scope.owner == this)
        ++scope.depth;
}

int PlenwickAudioProcessor::endHostWrite (juce::AudioProcessorParameter** answered, int capacity) noexcept
{
    auto& scope = hostWriteOnThread;
    if (scope.owner != this || scope.depth == 0 || --scope.depth > 0)
        return 0;

    const auto written = std::exchange (scope.answers, 0u);
    scope.owner = nullptr;

    int count = 0;
    const auto add = [&] (juce::AudioProcessorParameter* parameter)
    {
        if (parameter == nullptr)
            return;
        if (count < capacity)
            answered[count++] = parameter;
        else
            macroWritesToAnnounce.fetch_or (written); // no room: the timer tells them all
    };
    forEachWritten (macroParamPointers, (written & writeVibeAmount) != 0, (written & writeAeqKnobs) != 0,
                    (written & resetPostVolume) != 0, add);
    return count;
}

void PlenwickAudioProcessor::writePendingAutoModeOff()
{
    auto& p = macroParamPointers;
    if (!autoModeOffPending.load() || p.autoModeParameter == nullptr || p.autoMode == nullptr)
        return;

    // The value is off already; the tree and the host learn it from a notification, which the
    // parameter tree passes on only for a value it does not hold yet. While the flag is up the
    // mode counts as off, so the brief "on" is never read as on.
    if (p.autoModeParameter->getValue() < 0.5f && p.autoMode->load() < 0.5f)
    {
        p.autoMode->store (1.0f);
        p.autoModeParameter->setValueNotifyingHost (0.0f);
    }
    autoModeOffPending.store (false);
}

void PlenwickAudioProcessor::announceMacroWrites()
{
    const auto written = macroWritesToAnnounce.exchange (0);

    // The values are unchanged, so the parameter tree ignores this; only the host hears it.
    const auto announce = [] (juce::RangedAudioParameter* parameter)
    {
        if (parameter != nullptr)
            parameter->sendValueChangedMessageToListeners (parameter->getValue());
    };

    ReactionScope scope (*this);
    scope.beginEcho();
    // Nothing changes here: a restore need not wait while the host hears it.
    const StepOut out (*this);
    forEachWritten (macroParamPointers, (written & writeVibeAmount) != 0, (written & writeAeqKnobs) != 0,
                    (written & resetPostVolume) != 0, announce);
    scope.endEcho();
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

void PlenwickAudioProcessor::applyVibePresetAmount (std::uint32_t generation)
{
    const int preset = roundedChoice (macroParamPointers.presetIndex);
    float amount = 0.0f;
    {
        const juce::ScopedLock lock (vibeAmountsLock);
        if (juce::isPositiveAndBelow (preset, (int) vibePresetAmounts.size()))
            amount = vibePresetAmounts[(size_t) preset];
    }
    writeCoupled (macroParamPointers.vibeAmountParameter, amount, generation);
}

void PlenwickAudioProcessor::applyAeqPresetKnobs (std::uint32_t generation)
{
    const int preset = roundedChoice (macroParamPointers.aeqPresetIndex);
    std::array<float, aeqKnobCount> row{}; // a preset without a row centres every knob
    {
        const juce::ScopedLock lock (aeqPresetsLock);
        if (juce::isPositiveAndBelow (preset, (int) aeqPresetKnobRows.size()))
            row = aeqPresetKnobRows[(size_t) preset];
    }

    for (size_t k = 0; k < row.size(); ++k)
        writeCoupled (macroParamPointers.aeqKnobParameter[k], row[k], generation);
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

std::vector<std::array<float, aeqKnobCount>> PlenwickAudioProcessor::getAeqPresetKnobRows() const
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
    if (!juce::isPositiveAndBelow (knob, aeqKnobCount))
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
    if (!juce::isPositiveAndBelow (knob, aeqKnobCount))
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
