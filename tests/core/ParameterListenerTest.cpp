/*
 * Tests how the processor answers a change of one parameter by writing others: the per-preset VIBE
 * amounts in stacked and auto mode, the Analog EQ preset rows of twelve knobs each, auto gain
 * resetting the volume, and knob sweeps. It also tests when those written answers reach listeners.
 * They can go at once, back to a host-write scope through beginHostWrite/endHostWrite, or on the
 * next timerCallback. Many cases repeat the same writes on a second thread, which stands in for
 * audio-thread automation. The rule throughout is that an answer never overwrites a value the host
 * wrote after it, and a state restore leaves the restored values no matter what reaction was
 * running.
 */
#include "StateTestSupport.h"
#include "support/AllocationProbe.h"
#include "support/ProcessorFixture.h"

#include <gtest/gtest.h>

#include "core/FloatLists.h"

#include <functional>
#include <limits>
#include <mutex>
#include <thread>

using namespace state_testing;
using testing_support::setParam;

namespace
{
// Scans the preset list in order and returns the index of the first preset with that name, or -1
// when none matches, so callers assert the result is at least 0 before using it.
int vibePresetNamed (const PlenwickAudioProcessor& p, const juce::String& name)
{
    const auto& presets = p.getVibePresets();
    for (size_t i = 0; i < presets.size(); ++i)
        if (presets[i].name == name)
            return (int) i;
    return -1;
}

// Gives the parameter's 0..1 value as getValue reports it to a host; getParameter returns null for
// an unknown id, so the id must exist.
float normalised (const PlenwickAudioProcessor& p, const juce::String& id)
{
    return p.apvts.getParameter (id)->getValue();
}

// Stacked mode on with auto mode off: each preset keeps the amount it was left with.
void stackWithoutAuto (PlenwickAudioProcessor& p)
{
    // Auto mode goes off before stacked mode comes on, so stacking starts without auto mode's
    // table amounts.
    setParam (p.apvts, "autoMode", 0.0f);
    setParam (p.apvts, "stackedMode", 1.0f);
}

// Counts what the processor tells its listeners (the host's wrapper among them) per parameter.
struct ChangeCounter : juce::AudioProcessorListener
{
    // Keyed by host parameter index; operator[] makes an index that was never announced read as 0.
    std::map<int, int> changes, gestures;
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { ++changes[index]; }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { ++gestures[index]; }
};

int indexOf (const PlenwickAudioProcessor& p, const juce::String& id)
{
    return p.apvts.getParameter (id)->getParameterIndex();
}

// Serialises the processor and reads the parameter's saved "value" attribute. If saving fails or
// the element is missing, it returns NaN, which makes any equality check against it fail.
float savedParam (PlenwickAudioProcessor& p, const juce::String& id)
{
    auto xml = saveXml (p);
    auto* e = xml != nullptr ? paramElement (*xml, id) : nullptr;
    return e != nullptr ? (float) e->getDoubleAttribute ("value") : std::numeric_limits<float>::quiet_NaN();
}
} // namespace

TEST (ParameterListener, StackedPresetsKeepTheirOwnAmounts)
{
    PlenwickAudioProcessor p;
    stackWithoutAuto (p);
    // Preset 0 is current and has no stored amount, so the shown amount starts at 0.
    EXPECT_EQ (raw (p, "vibeAmount"), 0.0f);

    setParam (p.apvts, "vibeAmount", 0.4f);
    // Leaving preset 0 stores 0.4 under it, and preset 3's empty slot loads 0.
    setParam (p.apvts, "presetIndex", 3.0f); // A -> B: B never had an amount
    EXPECT_FLOAT_EQ (raw (p, "vibeAmount"), 0.0f);

    setParam (p.apvts, "vibeAmount", 0.7f);
    setParam (p.apvts, "presetIndex", 0.0f); // B -> A
    EXPECT_FLOAT_EQ (raw (p, "vibeAmount"), 0.4f);
    setParam (p.apvts, "presetIndex", 3.0f); // A -> B
    EXPECT_FLOAT_EQ (raw (p, "vibeAmount"), 0.7f);

    // The table holds one amount per preset: 0.4 was stored when preset 0 was left, and 0.7 when
    // preset 3 was left.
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
    // Without stacked mode, no switch writes the table, so every slot stays 0.
    EXPECT_EQ (p.getVibePresetAmounts(), std::vector<float> (p.getVibePresets().size(), 0.0f));

    // The amount now stands for preset 3: stacking from here stores it there.
    setParam (p.apvts, "autoMode", 0.0f);
    setParam (p.apvts, "stackedMode", 1.0f);
    setParam (p.apvts, "vibeAmount", 0.6f);
    setParam (p.apvts, "presetIndex", 1.0f);
    // The switch to preset 1 stores the shown 0.6 under preset 3, the preset current when stacking
    // began.
    EXPECT_FLOAT_EQ (p.getVibePresetAmounts()[3], 0.6f);
}

TEST (ParameterListener, StackedModeWithAutoModeGivesTheTableAmounts)
{
    PlenwickAudioProcessor p;
    const int grand = vibePresetNamed (p, "Grand Spectrum");
    ASSERT_GE (grand, 0);
    // Precondition for the whole test: stacking with auto mode on loads the table rather than
    // keeping hand-set amounts.
    ASSERT_TRUE (p.apvts.getRawParameterValue ("autoMode")->load() > 0.5f) << "auto mode is on by default";

    // With auto mode the table holds 1 at the named preset and 0 everywhere else, and the shown
    // amount is that preset's 1.
    const auto expectTable = [&] (const char* label)
    {
        const auto amounts = p.getVibePresetAmounts();
        for (size_t i = 0; i < amounts.size(); ++i)
            EXPECT_EQ (amounts[i], (int) i == grand ? 1.0f : 0.0f) << label << ": " << p.getVibePresets()[i].name;
        EXPECT_FLOAT_EQ (raw (p, "vibeAmount"), 1.0f) << label << ": the current preset's amount is shown";
    };

    setParam (p.apvts, "presetIndex", (float) grand);
    setParam (p.apvts, "vibeAmount", 0.3f);
    // Turning stacking on replaces the hand-set 0.3 with the table's 1 for the current preset.
    setParam (p.apvts, "stackedMode", 1.0f);
    expectTable ("on");

    // Off again, from a state that left other amounts and another amount showing.
    auto xml = saveXml (p);
    // Nine stored amounts of 0.5, one per preset, plus a shown 0.3, so the check below can tell
    // the table apart from the restored values.
    xml->setAttribute ("vibePresetKnobValues", "0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.5");
    setParamInXml (*xml, "vibeAmount", 0.3);
    restoreXml (p, *xml);
    setParam (p.apvts, "stackedMode", 0.0f);
    expectTable ("off");

    // Auto mode on again refills the table after hand-made amounts.
    setParam (p.apvts, "stackedMode", 1.0f);
    setParam (p.apvts, "autoMode", 0.0f);
    setParam (p.apvts, "vibeAmount", 0.2f);
    // Picks any preset other than the named one, so the switch stores 0.2 in the named preset's
    // slot.
    setParam (p.apvts, "presetIndex", grand == 0 ? 1.0f : 0.0f);
    // Turning auto mode on again must put the named preset's slot back to 1.
    setParam (p.apvts, "autoMode", 1.0f);
    EXPECT_FLOAT_EQ (p.getVibePresetAmounts()[(size_t) grand], 1.0f);
}

TEST (ParameterListener, MovingTheAmountEndsAutoModeAndKeepsTheStoredAmounts)
{
    PlenwickAudioProcessor p;
    setParam (p.apvts, "stackedMode", 1.0f);
    const auto before = p.getVibePresetAmounts();

    setParam (p.apvts, "vibeAmount", 0.55f);
    // The reaction shows auto mode off at once in the host-facing value and in saved state, before
    // the next timer tick.
    EXPECT_EQ (normalised (p, "autoMode"), 0.0f) << "shown off at once";
    EXPECT_EQ (savedParam (p, "autoMode"), 0.0f) << "saved off before the tick announces it";
    p.timerCallback();
    EXPECT_EQ (raw (p, "autoMode"), 0.0f);
    EXPECT_FLOAT_EQ (raw (p, "vibeAmount"), 0.55f);
    // Turning auto mode off by moving the amount leaves the stored amounts as they were.
    EXPECT_EQ (p.getVibePresetAmounts(), before);

    // Auto mode off changes nothing; without stacked mode the amount leaves auto mode alone.
    setParam (p.apvts, "stackedMode", 0.0f);
    setParam (p.apvts, "autoMode", 1.0f);
    setParam (p.apvts, "vibeAmount", 0.25f);
    // With stacked mode off, the same amount move must leave auto mode on.
    EXPECT_EQ (raw (p, "autoMode"), 1.0f);
}

TEST (ParameterListener, AnalogEqPresetSwitchStoresStillKnobsAndLoadsTheNewRow)
{
    PlenwickAudioProcessor p;
    auto xml = saveXml (p);
    juce::StringArray values;
    // Two rows of twelve: row 0 is all 0, and row 1 has -1, +1 and 0.5 on knobs 0, 1 and 2.
    for (int i = 0; i < 24; ++i)
        values.add (i == 12 ? "-1" : i == 13 ? "1" : i == 14 ? "0.5" : "0");
    xml->setAttribute ("aeqPresetKnobValues", values.joinIntoString (","));
    restoreXml (p, *xml);

    setParam (p.apvts, "aeqKnob2", 0.6f);
    setParam (p.apvts, "aeqKnob5", 0.3f);
    // Knob 5 starts sweeping, so the preset switch must store its row value as it was (0), not the
    // 0.3 it was set to.
    p.startKnobSweep (5, 2.0, 1.0f);
    setParam (p.apvts, "aeqPresetIndex", 1.0f);

    const auto row0 = p.getAeqPresetKnobRows()[0];
    EXPECT_FLOAT_EQ (row0[2], 0.6f);
    EXPECT_EQ (row0[5], 0.0f) << "a sweeping knob's stored value is frozen";

    // The knob range is -1..+1 and maps linearly onto 0..1: -1 gives 0, +1 gives 1, 0.5 gives
    // 0.75, and row 1's 0 for knob 5 gives 0.5.
    EXPECT_FLOAT_EQ (normalised (p, "aeqKnob0"), 0.0f) << "-1 is the bottom";
    EXPECT_FLOAT_EQ (normalised (p, "aeqKnob1"), 1.0f) << "+1 is the top";
    EXPECT_FLOAT_EQ (normalised (p, "aeqKnob2"), 0.75f);
    EXPECT_FLOAT_EQ (normalised (p, "aeqKnob5"), 0.5f);

    // Switching back reloads row 0, where 0.6 was stored, and row 1 keeps the +1 it was left with.
    setParam (p.apvts, "aeqPresetIndex", 0.0f);
    EXPECT_FLOAT_EQ (raw (p, "aeqKnob2"), 0.6f);
    EXPECT_EQ (p.getAeqPresetKnobRows()[1][1], 1.0f);
}

TEST (ParameterListener, SwitchingAutoGainResetsTheVolume)
{
    PlenwickAudioProcessor p;
    for (float enabled : { 0.0f, 1.0f })
    {
        // For either direction of the switch, the volume is first set to 3 dB so the reset to 0 dB
        // can be seen.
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
    // The phase is chosen so the sweep passes through the knob's current value: phase = halfPeriod
    // × (knob / amplitude + 1) / 2. For example, 0.25 with amplitude 0.5 and half period 4 gives 4
    // × 1.5 / 2 = 3. The knob is clamped to ±amplitude (-0.9 with 0.5 gives 0). Amplitude 0 gives
    // half the half period. The stored amplitude is capped at 1, so 1.7 is stored as 1 and knob 0
    // gives 1.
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
        // Each case moves knob 7 and then starts its sweep again with that case's settings.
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

    // -1 and 12 lie outside knobs 0..11, so toggling them must start no sweep.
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

    // Knob 1 is sweeping when surprise mode comes on, yet afterwards only knob 5 sweeps, with half
    // period 2 s and amplitude 1.
    p.toggleKnobSweep (1);
    p.setSurpriseMode (true);
    const auto surprise = p.getAeqKnobSweeps();
    EXPECT_TRUE (p.isSurpriseModeOn());
    for (size_t k = 0; k < 12; ++k)
        EXPECT_EQ (surprise.sweeping[k], k == 5) << k;
    EXPECT_EQ (surprise.halfPeriodSeconds[5], 2.0);
    EXPECT_EQ (surprise.amplitude[5], 1.0f);

    // Surprise mode off leaves no knob sweeping.
    p.setSurpriseMode (false);
    EXPECT_FALSE (p.isSurpriseModeOn());
    for (bool sweeping : p.getAeqKnobSweeps().sweeping)
        EXPECT_FALSE (sweeping);
}

// Host automation arrives on the audio thread: the reactions and their writes follow at once,
// without an allocation.
TEST (ParameterListener, ReactionsFromAnotherThreadWriteAtOnceWithoutAllocating)
{
    PlenwickAudioProcessor p;
    stackWithoutAuto (p);
    setParam (p.apvts, "vibeAmount", 0.4f);
    auto* preset = p.apvts.getParameter ("presetIndex");
    auto* aeqPreset = p.apvts.getParameter ("aeqPresetIndex");
    // Row 0's knob 4 and a 2 dB volume are set up so each reaction on the other thread has
    // something to store or reset.
    setParam (p.apvts, "aeqKnob4", 0.8f);
    setParam (p.apvts, "postVolumeDb", 2.0f);
    auto* autoGain = p.apvts.getParameter ("autoGainEnabled");

    // Looked up here: a lookup by name allocates.
    auto* amount = p.apvts.getRawParameterValue ("vibeAmount");
    auto* knob = p.apvts.getRawParameterValue ("aeqKnob4");
    auto* volume = p.apvts.getRawParameterValue ("postVolumeDb");

    // The -1 sentinels show whether the thread wrote each value at all.
    long allocations = -1;
    float amountAfterSwitch = -1.0f, knobAfterSwitch = -1.0f, volumeAfterSwitch = -1.0f;
    std::thread audio (
        [&]
        {
            // Only allocations made inside this thread's scope are counted.
            const allocationprobe::ScopedCount count;
            // A switch from preset 0 to preset 2 stores 0.4 under preset 0 and loads preset 2's 0;
            // the load right after must already see it.
            preset->setValueNotifyingHost (preset->convertTo0to1 (2.0f));
            amountAfterSwitch = amount->load();
            // The switch from row 0 to row 1 stores knob 4's 0.8 in row 0 and loads row 1's 0.
            aeqPreset->setValueNotifyingHost (aeqPreset->convertTo0to1 (1.0f));
            knobAfterSwitch = knob->load();
            autoGain->setValueNotifyingHost (0.0f);
            volumeAfterSwitch = volume->load();
            allocations = count.count();
        });
    audio.join();

    // The count is checked only where the probe can count allocations; the value checks run either
    // way.
    if (allocationprobe::available())
    {
        EXPECT_EQ (allocations, 0);
    }
    EXPECT_FLOAT_EQ (p.getVibePresetAmounts()[0], 0.4f);
    EXPECT_FLOAT_EQ (p.getAeqPresetKnobRows()[0][4], 0.8f);
    EXPECT_FLOAT_EQ (amountAfterSwitch, 0.0f) << "preset 2 never had an amount";
    EXPECT_FLOAT_EQ (knobAfterSwitch, 0.0f);
    EXPECT_FLOAT_EQ (volumeAfterSwitch, 0.0f);

    // The switch finished: the next one stores the amount at preset 2.
    setParam (p.apvts, "vibeAmount", 0.9f);
    setParam (p.apvts, "presetIndex", 0.0f);
    EXPECT_FLOAT_EQ (p.getVibePresetAmounts()[2], 0.9f);
    EXPECT_FLOAT_EQ (raw (p, "vibeAmount"), 0.4f);
}

namespace
{
struct HostWrite
{
    const char* id;
    // The value is converted by setParam, as a host's plain value would be.
    float value; // in the parameter's own units
};

enum class HostThread
{
    message,
    audio
};

// Sets the parameters one after another, as a host does, on the message thread or on another
// thread; then one timer tick.
void hostWrites (PlenwickAudioProcessor& p, const std::vector<HostWrite>& writes, HostThread thread)
{
    const auto run = [&]
    {
        for (const auto& w : writes)
            setParam (p.apvts, w.id, w.value);
    };
    if (thread == HostThread::message)
        run();
    else
        std::thread (run).join();
    p.timerCallback();
}

} // namespace

// A coupled write answers its own change and never overwrites what the host wrote after it.
TEST (ParameterListener, HostWritesKeepTheirOrderOnEitherThread)
{
    struct Case
    {
        const char* label;
        std::vector<HostWrite> writes;
        std::function<void (PlenwickAudioProcessor&)> check;
    };

    // Each case writes a coupled parameter and then the values its reaction touches. The host's
    // later writes must survive both in the live values and in saved state.
    const Case cases[] = {
        { "auto gain off, then volume",
          { { "autoGainEnabled", 0.0f }, { "postVolumeDb", -6.0f } },
          [] (PlenwickAudioProcessor& p)
          {
              EXPECT_FLOAT_EQ (raw (p, "postVolumeDb"), -6.0f);
              EXPECT_FLOAT_EQ (savedParam (p, "postVolumeDb"), -6.0f);
          } },
        { "auto gain off, tilt, volume",
          { { "autoGainEnabled", 0.0f }, { "postTiltDb", -4.5f }, { "postVolumeDb", 2.5f } },
          [] (PlenwickAudioProcessor& p)
          {
              EXPECT_FLOAT_EQ (savedParam (p, "postTiltDb"), -4.5f);
              EXPECT_FLOAT_EQ (savedParam (p, "postVolumeDb"), 2.5f);
          } },
        { "Analog EQ presets and knobs",
          { { "aeqKnob0", 0.5f },
            { "aeqKnob5", -0.25f },
            { "aeqPresetIndex", 3.0f },
            { "aeqKnob0", -0.75f },
            { "aeqKnob11", 1.0f },
            { "aeqPresetIndex", 0.0f } },
          [] (PlenwickAudioProcessor& p)
          {
              const auto rows = p.getAeqPresetKnobRows();
              EXPECT_FLOAT_EQ (rows[3][0], -0.75f);
              EXPECT_FLOAT_EQ (rows[3][11], 1.0f);
              EXPECT_FLOAT_EQ (rows[0][0], 0.5f);
              EXPECT_FLOAT_EQ (rows[0][5], -0.25f);
              EXPECT_FLOAT_EQ (raw (p, "aeqKnob0"), 0.5f);
              EXPECT_FLOAT_EQ (raw (p, "aeqKnob5"), -0.25f);
              EXPECT_FLOAT_EQ (raw (p, "aeqKnob11"), 0.0f);
              auto xml = saveXml (p);
              ASSERT_NE (xml, nullptr);
              // The saved list is flat: row r, knob k sits at r × 12 + k.
              std::vector<float> saved (rows.size() * 12, 0.0f);
              parseFloatList (xml->getStringAttribute ("aeqPresetKnobValues"), saved);
              EXPECT_FLOAT_EQ (saved[3 * 12 + 0], -0.75f);
              EXPECT_FLOAT_EQ (saved[3 * 12 + 11], 1.0f);
          } },
        { "stacked VIBE amounts",
          { { "autoMode", 0.0f },
            { "stackedMode", 1.0f },
            { "vibeAmount", 0.25f },
            { "presetIndex", 2.0f },
            { "vibeAmount", 0.75f },
            { "presetIndex", 0.0f } },
          [] (PlenwickAudioProcessor& p)
          {
              EXPECT_FLOAT_EQ (p.getVibePresetAmounts()[2], 0.75f);
              EXPECT_FLOAT_EQ (p.getVibePresetAmounts()[0], 0.25f);
              EXPECT_FLOAT_EQ (raw (p, "vibeAmount"), 0.25f);
              auto xml = saveXml (p);
              ASSERT_NE (xml, nullptr);
              std::vector<float> saved (p.getVibePresets().size(), -1.0f);
              parseFloatList (xml->getStringAttribute ("vibePresetKnobValues"), saved);
              EXPECT_FLOAT_EQ (saved[2], 0.75f);
              EXPECT_FLOAT_EQ (saved[0], 0.25f);
          } },
        { "auto mode back on after the amount moved",
          { { "stackedMode", 1.0f }, { "vibeAmount", 0.4f }, { "autoMode", 1.0f } },
          [] (PlenwickAudioProcessor& p)
          {
              EXPECT_EQ (raw (p, "autoMode"), 1.0f);
              EXPECT_EQ (savedParam (p, "autoMode"), 1.0f);
          } },
    };

    // Every case runs on both threads, each with a fresh processor.
    for (const auto thread : { HostThread::message, HostThread::audio })
        for (const auto& c : cases)
        {
            SCOPED_TRACE (std::string (c.label)
                          + (thread == HostThread::message ? " (message thread)" : " (audio thread)"));
            PlenwickAudioProcessor p;
            hostWrites (p, c.writes, thread);
            c.check (p);
        }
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
            // The switch to preset 2 has preset 2's 0 to show, and the host's 0.3 that follows in
            // the same block must win after the tick.
            preset->setValueNotifyingHost (preset->convertTo0to1 (2.0f));
            amount->setValueNotifyingHost (0.3f);
        });
    audio.join();
    p.timerCallback();

    EXPECT_FLOAT_EQ (raw (p, "vibeAmount"), 0.3f);
    setParam (p.apvts, "presetIndex", 0.0f);
    // Leaving preset 2 stores the 0.3, which shows it really was preset 2's amount.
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
    // Counts what has been announced for the volume after the reaction's own write, so the tick's
    // extra announcement can be isolated.
    const int afterReaction = counter.changes[volume];

    p.timerCallback();
    EXPECT_EQ (counter.changes[volume], afterReaction + 1);
    EXPECT_EQ (raw (p, "postVolumeDb"), 0.0f);

    // A second tick must not announce it again.
    p.timerCallback();
    EXPECT_EQ (counter.changes[volume], afterReaction + 1) << "once";
    p.removeListener (&counter);
}

// A host's write through the VST3 wrapper: what the listener writes in answer is handed back to
// the wrapper, which tells the host before its next write, and nothing of it waits for the timer,
// which could tell the host an answer after a value the host wrote since.
TEST (ParameterListener, AnswersToAHostWriteGoBackToTheWrapperNotToTheTimer)
{
    struct Case
    {
        const char* id;
        float value;
        juce::StringArray answered;
    };
    juce::StringArray knobs;
    for (int k = 0; k < 12; ++k)
        knobs.add ("aeqKnob" + juce::String (k));

    // The parameters each write must hand back, in order. An Analog EQ preset switch answers with
    // all twelve knobs, and a tilt change answers with nothing.
    const Case cases[] = {
        { "autoGainEnabled", 0.0f, { "postVolumeDb" } },
        { "aeqPresetIndex", 2.0f, knobs },
        { "stackedMode", 1.0f, { "vibeAmount" } },
        { "postTiltDb", 2.0f, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        PlenwickAudioProcessor p;
        ChangeCounter counter;
        p.addListener (&counter);

        p.beginHostWrite();
        // The inner endHostWrite must return 0, and only the outer one fills the array.
        p.beginHostWrite(); // the wrapper's scopes nest: only the outermost hands anything back
        setParam (p.apvts, c.id, c.value);
        // Thirty-two slots are enough for the twelve knobs, so nothing overflows to the timer.
        juce::AudioProcessorParameter* answered[32] = {};
        EXPECT_EQ (p.endHostWrite (answered, 32), 0);
        const int count = p.endHostWrite (answered, 32);

        EXPECT_EQ (count, c.answered.size());
        for (int i = 0; i < std::min (count, c.answered.size()); ++i)
            EXPECT_EQ (answered[i], p.apvts.getParameter (c.answered[i]));

        const auto before = counter.changes;
        p.timerCallback();
        // Everything was handed back, so the tick must announce nothing more.
        EXPECT_EQ (counter.changes, before) << "the timer has nothing left to tell";
        p.removeListener (&counter);
    }
}

// Outside a wrapper's scope, or on another thread than the scope's, answers wait for the timer as
// before; past the room the wrapper gives, the timer tells them all.
TEST (ParameterListener, AnswersOutsideTheWrappersScopeOrPastItsRoomGoToTheTimer)
{
    PlenwickAudioProcessor p;
    ChangeCounter counter;
    p.addListener (&counter);
    const int volume = indexOf (p, "postVolumeDb");
    const int lastKnob = indexOf (p, "aeqKnob11");

    p.beginHostWrite();
    // The scope belongs to this thread; this write runs on another thread, so its volume answer
    // waits for the timer.
    std::thread ([&] { setParam (p.apvts, "autoGainEnabled", 0.0f); }).join();
    setParam (p.apvts, "aeqPresetIndex", 1.0f);
    juce::AudioProcessorParameter* answered[4] = {};
    // The preset switch answers with twelve knobs but there are only four slots, so endHostWrite
    // reports 4.
    EXPECT_EQ (p.endHostWrite (answered, 4), 4);

    const auto before = counter.changes;
    p.timerCallback();
    EXPECT_EQ (counter.changes[volume], before.at (volume) + 1) << "written on another thread";
    EXPECT_EQ (counter.changes[lastKnob], before.at (lastKnob) + 1) << "no room left for it";
    p.removeListener (&counter);
}

namespace
{
// Restores on the first change of the watched parameter, inside whatever reaction wrote it.
struct RestoreInsideAReaction : juce::AudioProcessorValueTreeState::Listener
{
    RestoreInsideAReaction (PlenwickAudioProcessor& processor, const juce::MemoryBlock& blob)
        : p (processor)
        , state (blob)
    {
    }
    void parameterChanged (const juce::String&, float) override
    {
        // std::exchange returns the old flag, so only the first change restores, and changes the
        // restore itself causes return early.
        if (std::exchange (fired, true))
            return;
        // The restore runs inside the parameter callback, in the middle of whatever reaction made
        // the change.
        p.setStateInformation (state.getData(), (int) state.getSize());
    }
    PlenwickAudioProcessor& p;
    juce::MemoryBlock state;
    bool fired = false;
};
} // namespace

// Whatever the listener had going when the state arrives, the restored values stand.
TEST (ParameterListener, ARestoreLeavesEveryParameterAtItsRestoredValue)
{
    // The state: other presets, amounts and knobs than the writes below leave.
    juce::MemoryBlock blob;
    {
        PlenwickAudioProcessor source;
        // Builds a state unlike the writes below: amount 1 stored under preset 0, 0.6 shown on
        // preset 1, Analog EQ preset 2 with knobs from -0.6 to 0.5 in steps of 0.1, auto mode on,
        // auto gain off and 3.5 dB.
        stackWithoutAuto (source);
        setParam (source.apvts, "vibeAmount", 1.0f);
        setParam (source.apvts, "presetIndex", 1.0f);
        setParam (source.apvts, "vibeAmount", 0.6f);
        setParam (source.apvts, "aeqPresetIndex", 2.0f);
        for (int k = 0; k < 12; ++k)
            setParam (source.apvts, "aeqKnob" + juce::String (k), 0.1f * (float) (k - 6));
        setParam (source.apvts, "autoMode", 1.0f);
        setParam (source.apvts, "autoGainEnabled", 0.0f);
        setParam (source.apvts, "postVolumeDb", 3.5f);
        source.getStateInformation (blob);
    }
    // Restoring into a fresh processor gives the reference values each case must end with.
    PlenwickAudioProcessor expected;
    expected.setStateInformation (blob.getData(), (int) blob.getSize());

    // Each write sets off a reaction whose writes could land after the restore.
    const std::vector<HostWrite> coupled = { { "stackedMode", 1.0f },     { "autoMode", 1.0f },
                                             { "presetIndex", 3.0f },     { "aeqPresetIndex", 4.0f },
                                             { "autoGainEnabled", 1.0f }, { "vibeAmount", 0.3f } };
    struct Case
    {
        const char* label;
        std::function<void (PlenwickAudioProcessor&)> before;
    };
    const Case cases[] = {
        { "writes on the message thread",
          [&] (PlenwickAudioProcessor& p)
          {
              for (const auto& w : coupled)
                  setParam (p.apvts, w.id, w.value);
              p.setStateInformation (blob.getData(), (int) blob.getSize());
          } },
        { "writes on the audio thread",
          [&] (PlenwickAudioProcessor& p)
          {
              std::thread (
                  [&]
                  {
                      for (const auto& w : coupled)
                          setParam (p.apvts, w.id, w.value);
                  })
                  .join();
              p.setStateInformation (blob.getData(), (int) blob.getSize());
          } },
        { "restore inside an Analog EQ preset switch",
          [&] (PlenwickAudioProcessor& p)
          {
              RestoreInsideAReaction restorer (p, blob);
              p.apvts.addParameterListener ("aeqKnob3", &restorer);
              setParam (p.apvts, "aeqKnob3", 0.9f);
              // The direct write above already fired a restore. Clearing the flag arms the
              // restorer again, so the knob 3 write of the following preset switch restores inside
              // that switch's reaction.
              restorer.fired = false;
              setParam (p.apvts, "aeqPresetIndex", 4.0f);
              p.apvts.removeParameterListener ("aeqKnob3", &restorer);
              EXPECT_TRUE (restorer.fired);
          } },
        { "restore inside a VIBE preset switch",
          [&] (PlenwickAudioProcessor& p)
          {
              stackWithoutAuto (p);
              setParam (p.apvts, "vibeAmount", 0.8f);
              RestoreInsideAReaction restorer (p, blob);
              p.apvts.addParameterListener ("vibeAmount", &restorer);
              // Leaving preset 0 stores 0.8 and loads preset 5's 0, and that amount write fires
              // the restore mid-switch.
              setParam (p.apvts, "presetIndex", 5.0f);
              p.apvts.removeParameterListener ("vibeAmount", &restorer);
              EXPECT_TRUE (restorer.fired);
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        PlenwickAudioProcessor p;
        c.before (p);
        // One tick lets any waiting announcements or writes run before the comparison.
        p.timerCallback();

        for (auto* parameter : p.getParameters())
        {
            // Every parameter here is expected to be ranged with an id to look it up by.
            auto* withId = dynamic_cast<juce::RangedAudioParameter*> (parameter);
            ASSERT_NE (withId, nullptr);
            EXPECT_EQ (parameter->getValue(), expected.apvts.getParameter (withId->paramID)->getValue())
                << withId->paramID;
            EXPECT_EQ (raw (p, withId->paramID), raw (expected, withId->paramID)) << withId->paramID;
        }
        EXPECT_EQ (p.getVibePresetAmounts(), expected.getVibePresetAmounts());
        EXPECT_EQ (p.getAeqPresetKnobRows(), expected.getAeqPresetKnobRows());

        // The macros stand for the restored presets: the next switch stores under them.
        setParam (p.apvts, "aeqKnob1", 0.25f);
        setParam (p.apvts, "aeqPresetIndex", 0.0f);
        EXPECT_FLOAT_EQ (p.getAeqPresetKnobRows()[2][1], 0.25f);
    }
}

namespace
{
// A host that is told of parameter changes under a lock of its own, and restores a state while it
// holds that lock: a host that keeps its parameter view and its project loading apart that way.
struct LockingHost : juce::AudioProcessorListener
{
    LockingHost (PlenwickAudioProcessor& p, const juce::String& watchedId)
        : watched (p.apvts.getParameter (watchedId)->getParameterIndex())
    {
    }
    // Marks that the watched parameter is being announced, then blocks on the host lock while
    // another thread holds it. The mutex is recursive, so announcements made while the holding
    // thread itself restores do not block that thread.
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override
    {
        if (index == watched)
            telling = true;
        const std::lock_guard<std::recursive_mutex> hold (lock);
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    const int watched;
    std::recursive_mutex lock;
    // Written by the announcing thread and read by the restoring thread.
    std::atomic<bool> telling{ false };
};

// Polls every millisecond for up to 60 s and returns the flag's final state, which is false on
// timeout.
bool waitFor (const std::atomic<bool>& flag)
{
    const auto deadline = juce::Time::getMillisecondCounter() + 60000;
    while (!flag.load() && juce::Time::getMillisecondCounter() < deadline)
        juce::Thread::sleep (1);
    return flag.load();
}
} // namespace

// An answer on one thread is being told to the host, which waits for its own lock; the host
// restores a state on another thread while it holds that lock. The restore must not wait for
// the answer, or neither ever ends; the answer, landing late, leaves the restored values.
TEST (ParameterListener, ARestoreDoesNotWaitForAnAnswerTheHostIsHolding)
{
    // The restored state holds what the answer writes, so the restore itself needs none of the
    // parameters the answering thread holds; something else tells whether it ran.
    juce::MemoryBlock blob;
    {
        PlenwickAudioProcessor source;
        // Turning auto gain off resets the volume, so the blob's volume equals what the answer
        // thread writes, and the tilt of 2 dB shows whether the restore ran.
        setParam (source.apvts, "autoGainEnabled", 0.0f);
        setParam (source.apvts, "postTiltDb", 2.0f);
        source.getStateInformation (blob);
    }
    PlenwickAudioProcessor expected;
    expected.setStateInformation (blob.getData(), (int) blob.getSize());

    PlenwickAudioProcessor p;
    LockingHost host (p, "postVolumeDb");
    p.addListener (&host);
    std::atomic<bool> hostHolding{ false }, restored{ false }, answered{ false };

    std::thread restore (
        [&]
        {
            // The restore thread takes the host lock first, then waits until the answer is stuck
            // announcing the volume, and only then restores.
            const std::lock_guard<std::recursive_mutex> loading (host.lock);
            hostHolding = true;
            // If the announcement never comes, the restore is skipped, and the telling check below
            // fails.
            if (waitFor (host.telling))
                p.setStateInformation (blob.getData(), (int) blob.getSize());
            restored = true;
        });
    // The answer must start only once the lock is held, or it would not be caught holding an
    // announcement.
    ASSERT_TRUE (waitFor (hostHolding));
    std::thread answer (
        [&]
        {
            // The volume reset is announced to the host, which blocks on its lock until the
            // restore thread releases it.
            setParam (p.apvts, "autoGainEnabled", 0.0f); // answered with the volume at 0 dB
            answered = true;
        });

    // If either thread is still waiting after the timeout, the two wait on each other; joining
    // would hang, so the process aborts.
    if (!waitFor (restored) || !waitFor (answered))
    {
        ADD_FAILURE() << "the restore and the answer wait for each other";
        std::abort(); // the stuck threads cannot be joined
    }
    restore.join();
    answer.join();
    p.removeListener (&host);
    EXPECT_TRUE (host.telling);

    for (auto* parameter : p.getParameters())
    {
        const auto& id = dynamic_cast<juce::RangedAudioParameter&> (*parameter).paramID;
        EXPECT_EQ (parameter->getValue(), expected.apvts.getParameter (id)->getValue()) << id;
    }
    EXPECT_FLOAT_EQ (raw (p, "postTiltDb"), 2.0f) << "the restore ran";
}
// ctest-labels: threaded
