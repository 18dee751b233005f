#include "StateTestSupport.h"
#include "support/AllocationProbe.h"
#include "support/ProcessorFixture.h"

#include <gtest/gtest.h>

#include <thread>

using namespace state_testing;
using testing_support::setParam;

namespace
{
int vibePresetNamed (const PlenwickAudioProcessor& p, const juce::String& name)
{
    const auto& presets = p.getVibePresets();
    for (size_t i = 0; i < presets.size(); ++i)
        if (presets[i].name == name)
            return (int) i;
    return -1;
}

float normalised (const PlenwickAudioProcessor& p, const juce::String& id)
{
    return p.apvts.getParameter (id)->getValue();
}

// Stacked mode on with auto mode off: each preset keeps the amount it was left with.
void stackWithoutAuto (PlenwickAudioProcessor& p)
{
    setParam (p.apvts, "autoMode", 0.0f);
    setParam (p.apvts, "stackedMode", 1.0f);
}

// Counts what the processor tells its listeners (the host's wrapper among them) per parameter.
struct ChangeCounter : juce::AudioProcessorListener
{
    std::map<int, int> changes, gestures;
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { ++changes[index]; }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { ++gestures[index]; }
};

int indexOf (const PlenwickAudioProcessor& p, const juce::String& id)
{
    return p.apvts.getParameter (id)->getParameterIndex();
}
} // namespace

TEST (ParameterListener, StackedPresetsKeepTheirOwnAmounts)
{
    PlenwickAudioProcessor p;
    stackWithoutAuto (p);
    EXPECT_EQ (raw (p, "vibeAmount"), 0.0f);

    setParam (p.apvts, "vibeAmount", 0.4f);
    setParam (p.apvts, "presetIndex", 3.0f); // A -> B: B never had an amount
    EXPECT_FLOAT_EQ (raw (p, "vibeAmount"), 0.0f);

    setParam (p.apvts, "vibeAmount", 0.7f);
    setParam (p.apvts, "presetIndex", 0.0f); // B -> A
    EXPECT_FLOAT_EQ (raw (p, "vibeAmount"), 0.4f);
    setParam (p.apvts, "presetIndex", 3.0f); // A -> B
    EXPECT_FLOAT_EQ (raw (p, "vibeAmount"), 0.7f);

    const auto amounts = p.getVibePresetAmounts();
    EXPECT_FLOAT_EQ (amounts[0], 0.4f);
    EXPECT_FLOAT_EQ (amounts[3], 0.7f);
}

TEST (ParameterListener, WithoutStackedModeAPresetChangeLeavesTheAmount)
{
    PlenwickAudioProcessor p;
    setParam (p.apvts, "vibeAmount", 0.4f);
    setParam (p.apvts, "presetIndex", 3.0f);
    EXPECT_FLOAT_EQ (raw (p, "vibeAmount"), 0.4f);
    EXPECT_EQ (p.getVibePresetAmounts(), std::vector<float> (p.getVibePresets().size(), 0.0f));

    // The amount now stands for preset 3: stacking from here stores it there.
    setParam (p.apvts, "autoMode", 0.0f);
    setParam (p.apvts, "stackedMode", 1.0f);
    setParam (p.apvts, "vibeAmount", 0.6f);
    setParam (p.apvts, "presetIndex", 1.0f);
    EXPECT_FLOAT_EQ (p.getVibePresetAmounts()[3], 0.6f);
}

TEST (ParameterListener, StackedModeWithAutoModeGivesTheTableAmounts)
{
    PlenwickAudioProcessor p;
    const int grand = vibePresetNamed (p, "Grand Spectrum");
    ASSERT_GE (grand, 0);
    ASSERT_TRUE (p.apvts.getRawParameterValue ("autoMode")->load() > 0.5f) << "auto mode is on by default";

    const auto expectTable = [&] (const char* label)
    {
        const auto amounts = p.getVibePresetAmounts();
        for (size_t i = 0; i < amounts.size(); ++i)
            EXPECT_EQ (amounts[i], (int) i == grand ? 1.0f : 0.0f) << label << ": " << p.getVibePresets()[i].name;
        EXPECT_FLOAT_EQ (raw (p, "vibeAmount"), 1.0f) << label << ": the current preset's amount is shown";
    };

    setParam (p.apvts, "presetIndex", (float) grand);
    setParam (p.apvts, "vibeAmount", 0.3f);
    setParam (p.apvts, "stackedMode", 1.0f);
    expectTable ("on");

    // Off again, from a state that left other amounts and another amount showing.
    auto xml = saveXml (p);
    xml->setAttribute ("vibePresetKnobValues", "0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.5");
    setParamInXml (*xml, "vibeAmount", 0.3);
    restoreXml (p, *xml);
    setParam (p.apvts, "stackedMode", 0.0f);
    expectTable ("off");

    // Auto mode on again refills the table after hand-made amounts.
    setParam (p.apvts, "stackedMode", 1.0f);
    setParam (p.apvts, "autoMode", 0.0f);
    setParam (p.apvts, "vibeAmount", 0.2f);
    setParam (p.apvts, "presetIndex", grand == 0 ? 1.0f : 0.0f);
    setParam (p.apvts, "autoMode", 1.0f);
    EXPECT_FLOAT_EQ (p.getVibePresetAmounts()[(size_t) grand], 1.0f);
}

TEST (ParameterListener, MovingTheAmountEndsAutoModeAndKeepsTheStoredAmounts)
{
    PlenwickAudioProcessor p;
    setParam (p.apvts, "stackedMode", 1.0f);
    const auto before = p.getVibePresetAmounts();

    setParam (p.apvts, "vibeAmount", 0.55f);
    EXPECT_EQ (raw (p, "autoMode"), 0.0f);
    EXPECT_FLOAT_EQ (raw (p, "vibeAmount"), 0.55f);
    EXPECT_EQ (p.getVibePresetAmounts(), before);

    // Auto mode off changes nothing; without stacked mode the amount leaves auto mode alone.
    setParam (p.apvts, "stackedMode", 0.0f);
    setParam (p.apvts, "autoMode", 1.0f);
    setParam (p.apvts, "vibeAmount", 0.25f);
    EXPECT_EQ (raw (p, "autoMode"), 1.0f);
}

TEST (ParameterListener, AnalogEqPresetSwitchStoresStillKnobsAndLoadsTheNewRow)
{
    PlenwickAudioProcessor p;
    auto xml = saveXml (p);
    juce::StringArray values;
    for (int i = 0; i < 24; ++i)
        values.add (i == 12 ? "-1" : i == 13 ? "1" : i == 14 ? "0.5" : "0");
    xml->setAttribute ("aeqPresetKnobValues", values.joinIntoString (","));
    restoreXml (p, *xml);

    setParam (p.apvts, "aeqKnob2", 0.6f);
    setParam (p.apvts, "aeqKnob5", 0.3f);
    p.startKnobSweep (5, 2.0, 1.0f);
    setParam (p.apvts, "aeqPresetIndex", 1.0f);

    const auto row0 = p.getAeqPresetKnobRows()[0];
    EXPECT_FLOAT_EQ (row0[2], 0.6f);
    EXPECT_EQ (row0[5], 0.0f) << "a sweeping knob's stored value is frozen";

    EXPECT_FLOAT_EQ (normalised (p, "aeqKnob0"), 0.0f) << "-1 is the bottom";
    EXPECT_FLOAT_EQ (normalised (p, "aeqKnob1"), 1.0f) << "+1 is the top";
    EXPECT_FLOAT_EQ (normalised (p, "aeqKnob2"), 0.75f);
    EXPECT_FLOAT_EQ (normalised (p, "aeqKnob5"), 0.5f);

    setParam (p.apvts, "aeqPresetIndex", 0.0f);
    EXPECT_FLOAT_EQ (raw (p, "aeqKnob2"), 0.6f);
    EXPECT_EQ (p.getAeqPresetKnobRows()[1][1], 1.0f);
}

TEST (ParameterListener, SwitchingAutoGainResetsTheVolume)
{
    PlenwickAudioProcessor p;
    for (float enabled : { 0.0f, 1.0f })
    {
        setParam (p.apvts, "postVolumeDb", 3.0f);
        setParam (p.apvts, "autoGainEnabled", enabled);
        EXPECT_EQ (raw (p, "postVolumeDb"), 0.0f) << "auto gain " << enabled;
    }
}

TEST (ParameterListener, KnobSweepStartsWhereTheKnobStands)
{
    struct Case
    {
        float knob, amplitude;
        double halfPeriod, phase;
        float storedAmplitude;
        const char* label;
    };
    const Case cases[] = {
        { 0.3f, 0.0f, 2.0, 1.0, 0.0f, "amplitude 0: half the half period" },
        { -1.0f, 1.0f, 2.0, 0.0, 1.0f, "bottom of the rise" },
        { 1.0f, 1.0f, 2.0, 2.0, 1.0f, "top of the rise" },
        { 0.25f, 0.5f, 4.0, 3.0, 0.5f, "halfway up a half-amplitude rise" },
        { -0.9f, 0.5f, 1.0, 0.0, 0.5f, "a knob beyond the amplitude starts at its end" },
        { 0.0f, 1.7f, 2.0, 1.0, 1.0f, "amplitude stored as 1" },
    };

    PlenwickAudioProcessor p;
    for (const auto& c : cases)
    {
        setParam (p.apvts, "aeqKnob7", c.knob);
        p.startKnobSweep (7, c.halfPeriod, c.amplitude);
        const auto sweeps = p.getAeqKnobSweeps();
        EXPECT_TRUE (sweeps.sweeping[7]) << c.label;
        EXPECT_NEAR (sweeps.phaseSeconds[7], c.phase, 1.0e-6) << c.label;
        EXPECT_EQ (sweeps.halfPeriodSeconds[7], c.halfPeriod) << c.label;
        EXPECT_EQ (sweeps.amplitude[7], c.storedAmplitude) << c.label;
    }
}

TEST (ParameterListener, ToggleAndSurpriseMode)
{
    PlenwickAudioProcessor p;
    const auto none = p.getAeqKnobSweeps();

    for (int knob : { -1, 12 })
    {
        p.toggleKnobSweep (knob);
        EXPECT_EQ (p.getAeqKnobSweeps().sweeping, none.sweeping) << knob;
    }

    // A still knob gets one of the two random sweeps; a sweeping one only stops.
    for (int round = 0; round < 20; ++round)
    {
        p.toggleKnobSweep (3);
        const auto started = p.getAeqKnobSweeps();
        ASSERT_TRUE (started.sweeping[3]);
        const double h = started.halfPeriodSeconds[3];
        if (started.amplitude[3] == 0.5f)
            EXPECT_TRUE (h >= 0.5 && h < 1.5) << h;
        else
            EXPECT_TRUE (started.amplitude[3] == 1.0f && h >= 1.5 && h < 3.0) << started.amplitude[3] << " " << h;

        p.toggleKnobSweep (3);
        const auto stopped = p.getAeqKnobSweeps();
        EXPECT_FALSE (stopped.sweeping[3]);
        EXPECT_EQ (stopped.halfPeriodSeconds[3], h);
        EXPECT_EQ (stopped.phaseSeconds[3], started.phaseSeconds[3]);
    }

    p.toggleKnobSweep (1);
    p.setSurpriseMode (true);
    const auto surprise = p.getAeqKnobSweeps();
    EXPECT_TRUE (p.isSurpriseModeOn());
    for (size_t k = 0; k < 12; ++k)
        EXPECT_EQ (surprise.sweeping[k], k == 5) << k;
    EXPECT_EQ (surprise.halfPeriodSeconds[5], 2.0);
    EXPECT_EQ (surprise.amplitude[5], 1.0f);

    p.setSurpriseMode (false);
    EXPECT_FALSE (p.isSurpriseModeOn());
    for (bool sweeping : p.getAeqKnobSweeps().sweeping)
        EXPECT_FALSE (sweeping);
}

// Host automation arrives on the audio thread: the memory follows at once, without an
// allocation, and the parameter writes wait for the timer on the message thread.
TEST (ParameterListener, ReactionsFromAnotherThreadWriteAtTheNextTimerTick)
{
    PlenwickAudioProcessor p;
    stackWithoutAuto (p);
    setParam (p.apvts, "vibeAmount", 0.4f);
    auto* preset = p.apvts.getParameter ("presetIndex");
    auto* aeqPreset = p.apvts.getParameter ("aeqPresetIndex");
    setParam (p.apvts, "aeqKnob4", 0.8f);
    setParam (p.apvts, "postVolumeDb", 2.0f);
    auto* autoGain = p.apvts.getParameter ("autoGainEnabled");

    long allocations = -1;
    std::thread audio (
        [&]
        {
            const allocationprobe::ScopedCount count;
            preset->setValueNotifyingHost (preset->convertTo0to1 (2.0f));
            aeqPreset->setValueNotifyingHost (aeqPreset->convertTo0to1 (1.0f));
            autoGain->setValueNotifyingHost (0.0f);
            allocations = count.count();
        });
    audio.join();

    if (allocationprobe::available())
    {
        EXPECT_EQ (allocations, 0);
    }
    EXPECT_FLOAT_EQ (p.getVibePresetAmounts()[0], 0.4f) << "stored at once";
    EXPECT_FLOAT_EQ (p.getAeqPresetKnobRows()[0][4], 0.8f);
    EXPECT_FLOAT_EQ (raw (p, "vibeAmount"), 0.4f) << "not written off the message thread";
    EXPECT_FLOAT_EQ (raw (p, "aeqKnob4"), 0.8f);
    EXPECT_FLOAT_EQ (raw (p, "postVolumeDb"), 2.0f);

    p.timerCallback();
    EXPECT_FLOAT_EQ (raw (p, "vibeAmount"), 0.0f);
    EXPECT_FLOAT_EQ (raw (p, "aeqKnob4"), 0.0f);
    EXPECT_FLOAT_EQ (raw (p, "postVolumeDb"), 0.0f);

    // The switch finished: the next one stores the amount at preset 2.
    setParam (p.apvts, "vibeAmount", 0.9f);
    setParam (p.apvts, "presetIndex", 0.0f);
    EXPECT_FLOAT_EQ (p.getVibePresetAmounts()[2], 0.9f);
    EXPECT_FLOAT_EQ (raw (p, "vibeAmount"), 0.4f);
}

TEST (ParameterListener, AnAmountFromTheHostWinsOverOneWaitingToBeShown)
{
    PlenwickAudioProcessor p;
    stackWithoutAuto (p);
    auto* preset = p.apvts.getParameter ("presetIndex");
    auto* amount = p.apvts.getParameter ("vibeAmount");

    // One automation block that switches the preset and sets the new preset's amount.
    std::thread audio (
        [&]
        {
            preset->setValueNotifyingHost (preset->convertTo0to1 (2.0f));
            amount->setValueNotifyingHost (0.3f);
        });
    audio.join();
    p.timerCallback();

    EXPECT_FLOAT_EQ (raw (p, "vibeAmount"), 0.3f);
    setParam (p.apvts, "presetIndex", 0.0f);
    EXPECT_FLOAT_EQ (p.getVibePresetAmounts()[2], 0.3f);
}

TEST (ParameterListener, WritesMadeOnTheMessageThreadAreAnnouncedOnceMore)
{
    // A host that changes a parameter on the message thread does it inside a framework
    // callback that keeps our writes from it; the next tick tells it again.
    PlenwickAudioProcessor p;
    ChangeCounter counter;
    p.addListener (&counter);

    setParam (p.apvts, "postVolumeDb", 3.0f);
    setParam (p.apvts, "autoGainEnabled", 0.0f);
    const int volume = indexOf (p, "postVolumeDb");
    const int afterReaction = counter.changes[volume];

    p.timerCallback();
    EXPECT_EQ (counter.changes[volume], afterReaction + 1);
    EXPECT_EQ (raw (p, "postVolumeDb"), 0.0f);

    p.timerCallback();
    EXPECT_EQ (counter.changes[volume], afterReaction + 1) << "once";
    p.removeListener (&counter);
}

// ctest-labels: threaded
