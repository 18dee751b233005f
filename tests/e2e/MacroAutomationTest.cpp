#include "E2eSupport.h"

// Host automation of the macro choices arrives on the host's processing thread; the values the
// plug-in writes in reply (the VIBE amount, the twelve Analog EQ knobs) must reach the host too,
// or its view of them goes stale.

namespace
{
using Param = OrvelHost::HostedPlugin::HostedParameter;

// The normalised value of choice `index` of a choice parameter.
float choiceValue (const Param& choice, int index)
{
    const int count = choice.getNumSteps();
    return count > 1 ? (float) index / (float) (count - 1) : 0.0f;
}

// Plays a short block with the changes at its first sample, keeps playing for a few of the
// plug-in's timer ticks, then waits (up to 30 s) until the host's value of `watched` is near
// `expected`. Returns the last value seen.
float automateAndWait (OrvelHost::HostedPlugin& plugin, const std::vector<E2e::Change>& changes, Param& watched,
                       float expected)
{
    juce::AudioBuffer<float> block (plugin.getNumChannels(), 256);
    block.clear();
    plugin.process (block, 256, changes);

    const auto start = juce::Time::getMillisecondCounter();
    const auto elapsed = [start] { return juce::Time::getMillisecondCounter() - start; };
    while (elapsed() < 150 || (std::abs (watched.getValue() - expected) > 1.0e-4f && elapsed() < 30000))
    {
        OrvelHost::HostedPlugin::pumpMessages (5);
        juce::Thread::sleep (5);
        block.clear();
        plugin.process (block, 256); // delivers what the host queued
    }
    return watched.getValue();
}

// A plug-in with its VIBE preset and amount, the automatic amounts off; all null when it fails.
struct VibeMacros
{
    std::unique_ptr<OrvelHost::HostedPlugin> plugin;
    Param* preset = nullptr;
    Param* amount = nullptr;
};

VibeMacros loadWithAutoAmountsOff()
{
    auto plugin = E2e::loadPlugin();
    if (plugin == nullptr || !E2e::setParameters (*plugin, { { "autoMode", 0.0f } }))
        return {};
    auto* preset = E2e::findParameter (*plugin, "presetIndex");
    auto* amount = E2e::findParameter (*plugin, "vibeAmount");
    return { std::move (plugin), preset, amount };
}
} // namespace

TEST (MacroAutomation, HostSeesTheVibeAmountFollowAnAutomatedPresetChange)
{
    auto [plugin, preset, amount] = loadWithAutoAmountsOff();
    ASSERT_TRUE (plugin != nullptr && preset != nullptr && amount != nullptr);
    plugin->prepare (48000.0, 256);

    // Stacked mode on: each preset keeps its own amount, all 0 at first.
    EXPECT_NEAR (automateAndWait (*plugin, { E2e::changeAt (*plugin, 0, "stackedMode", 1.0f) }, *amount, 0.0f), 0.0f,
                 1.0e-4f);
    EXPECT_NEAR (automateAndWait (*plugin, { E2e::changeAt (*plugin, 0, "vibeAmount", 0.6f) }, *amount, 0.6f), 0.6f,
                 1.0e-4f);

    // To preset 1 (never given an amount) and back: the host's amount follows both ways.
    EXPECT_NEAR (automateAndWait (*plugin, { { 0, preset, choiceValue (*preset, 1) } }, *amount, 0.0f), 0.0f, 1.0e-4f)
        << "the host still shows preset 0's amount";
    EXPECT_NEAR (automateAndWait (*plugin, { { 0, preset, choiceValue (*preset, 0) } }, *amount, 0.6f), 0.6f, 1.0e-4f);
}

TEST (MacroAutomation, HostSeesTheKnobsFollowAnAutomatedAnalogEqPresetChange)
{
    auto plugin = E2e::loadPlugin();
    ASSERT_NE (plugin, nullptr);
    auto* preset = E2e::findParameter (*plugin, "aeqPresetIndex");
    auto* knob = E2e::findParameter (*plugin, "aeqKnob5");
    auto* otherKnob = E2e::findParameter (*plugin, "aeqKnob0");
    ASSERT_TRUE (preset != nullptr && knob != nullptr && otherKnob != nullptr);
    ASSERT_GT (preset->getNumSteps(), 1) << "needs two Analog EQ presets";
    plugin->prepare (48000.0, 256);

    ASSERT_NEAR (automateAndWait (*plugin, { E2e::changeAt (*plugin, 0, "aeqKnob5", 0.9f) }, *knob, 0.9f), 0.9f,
                 1.0e-4f);

    // The new preset's row was never set: every knob centres; back again, knob 5 returns.
    EXPECT_NEAR (automateAndWait (*plugin, { { 0, preset, choiceValue (*preset, 1) } }, *knob, 0.5f), 0.5f, 1.0e-4f)
        << "the host still shows the old knob";
    EXPECT_NEAR (otherKnob->getValue(), 0.5f, 1.0e-4f);
    EXPECT_NEAR (automateAndWait (*plugin, { { 0, preset, choiceValue (*preset, 0) } }, *knob, 0.9f), 0.9f, 1.0e-4f);
}

namespace
{
float pluginsOwnValue (OrvelHost::HostedPlugin& plugin, const juce::String& id)
{
    const auto state = plugin.getComponentState();
    const auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    auto* element = xml != nullptr ? xml->getChildByAttribute ("id", id) : nullptr;
    return element != nullptr ? (float) element->getDoubleAttribute ("value") : -1.0f;
}

enum class PresetChange
{
    inTheBlockBeforeTheRestore, // on the host's processing thread, its answer still on its way
    writtenJustBeforeTheRestore // on the message thread, never played in a block
};
} // namespace

// A preset change whose answer (the new preset's amount) is still on its way when the host
// restores a state: after the restore, host and plug-in hold the restored amount, and the same.
class PresetChangeThenRestore : public testing::TestWithParam<std::tuple<PresetChange, bool>>
{
};

TEST_P (PresetChangeThenRestore, HostAndPluginHoldTheRestoredAmount)
{
    const auto [change, playing] = GetParam();
    auto [plugin, preset, amount] = loadWithAutoAmountsOff();
    ASSERT_TRUE (plugin != nullptr && preset != nullptr && amount != nullptr);
    if (playing)
        plugin->setTransport (0);
    plugin->prepare (48000.0, 256);

    automateAndWait (*plugin, { E2e::changeAt (*plugin, 0, "stackedMode", 1.0f) }, *amount, 0.0f);
    ASSERT_NEAR (automateAndWait (*plugin, { E2e::changeAt (*plugin, 0, "vibeAmount", 0.3f) }, *amount, 0.3f), 0.3f,
                 1.0e-4f);
    juce::MemoryBlock saved;
    plugin->getInstance().getStateInformation (saved);
    const float savedAmount = amount->getValue();

    juce::AudioBuffer<float> block (plugin->getNumChannels(), 256);
    block.clear();
    if (change == PresetChange::inTheBlockBeforeTheRestore)
        plugin->process (block, 256, { { 0, preset, choiceValue (*preset, 1) } });
    else
        OrvelHost::HostedPlugin::setNormalisedValue (*preset, choiceValue (*preset, 1));
    plugin->getInstance().setStateInformation (saved.getData(), (int) saved.getSize());

    // Long enough for every timer and queue on both sides to have run.
    for (int i = 0; i < 60; ++i)
    {
        OrvelHost::HostedPlugin::pumpMessages (5);
        block.clear();
        plugin->process (block, 256);
    }
    EXPECT_NEAR (E2e::findParameter (*plugin, "presetIndex")->getValue(), 0.0f, 1.0e-6f);
    EXPECT_NEAR (pluginsOwnValue (*plugin, "vibeAmount"), savedAmount, 1.0e-4f) << "the plug-in's amount";
    EXPECT_NEAR (amount->getValue(), savedAmount, 1.0e-4f) << "the host's amount";
}

INSTANTIATE_TEST_SUITE_P (MacroAutomation, PresetChangeThenRestore,
                          testing::Combine (testing::Values (PresetChange::inTheBlockBeforeTheRestore,
                                                             PresetChange::writtenJustBeforeTheRestore),
                                            testing::Bool()));
