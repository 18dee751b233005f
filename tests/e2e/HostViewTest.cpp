#include "E2eSupport.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <tuple>

// A host write the plug-in answers with a write of its own (the VIBE amount it remembers per
// preset, or gives in auto mode): however the host writes and whether its transport plays, the
// host's own value of every parameter ends up the plug-in's. A host saves, shows and records
// automation from its own values. The framework's host used here hands the plug-in's output
// changes to the edit controller but does not take them into its own values.

namespace
{
using HostParam = OrvelHost::HostedPlugin::HostedParameter;

enum class AnsweredWrite
{
    presetWhileStacked, // the amount becomes the new preset's remembered one
    stackedOn,          // the remembered amounts start again from 0
    autoOn              // the amount becomes the preset's automatic one
};

enum class WriteRoute
{
    messageThread,       // set between blocks: the edit controller at once, the processor in the next block
    inBlockOnAudioThread // set on the audio thread just before the block that carries it
};

// Counts turns of a 10 ms timer on the message loop. Timers are called in the order they fall
// due, so once 12 turns have run, every timer of the host and the plug-in with a period up to
// 100 ms (the host's 60 Hz hand-over of values to the edit controller, the plug-in's own timer)
// has fired since the count began.
struct TimerTurns : juce::Timer
{
    TimerTurns() { startTimer (10); }
    ~TimerTurns() override { stopTimer(); }
    void timerCallback() override { ++turns; }
    int turns = 0;
};

std::vector<float> hostValues (OrvelHost::HostedPlugin& plugin)
{
    std::vector<float> values;
    for (auto* p : plugin.getInstance().getParameters())
        values.push_back (p->getValue());
    return values;
}

// The plug-in's own values, as a host learns them from the state it saves: restored into a second
// instance, so that the one under test keeps the values its host holds.
std::vector<float> pluginValues (OrvelHost::HostedPlugin& plugin, OrvelHost::HostedPlugin& reader)
{
    reader.setComponentState (plugin.getComponentState());
    return hostValues (reader);
}

bool sameValues (const std::vector<float>& a, const std::vector<float>& b)
{
    return std::equal (a.begin(), a.end(), b.begin(), b.end(),
                       [] (float x, float y) { return std::abs (x - y) <= 1.0e-5f; });
}

// Runs the message loop, delivering blocks meanwhile as a host does, until both sides' timers
// and posted messages have run and the host holds the plug-in's values. The limit (500 turns)
// is only there so that a host that never learns them fails instead of waiting for ever.
void runBothSidesQueues (OrvelHost::HostedPlugin& plugin, OrvelHost::HostedPlugin& reader)
{
    const TimerTurns timer;
    juce::AudioBuffer<float> block (plugin.getNumChannels(), 256);
    for (;;)
    {
        OrvelHost::HostedPlugin::pumpMessages (5);
        block.clear();
        plugin.process (block, 256);
        if (timer.turns >= 12
            && (timer.turns >= 500 || sameValues (hostValues (plugin), pluginValues (plugin, reader))))
            return;
    }
}

struct AnsweredCase
{
    std::vector<std::pair<juce::String, float>> setup; // normalised, in order
    juce::String id;
};

AnsweredCase answeredCase (AnsweredWrite write)
{
    switch (write)
    {
        case AnsweredWrite::presetWhileStacked:
            return { { { "autoMode", 0.0f }, { "stackedMode", 1.0f }, { "vibeAmount", 0.3f } }, "presetIndex" };
        case AnsweredWrite::stackedOn:
            return { { { "autoMode", 0.0f }, { "stackedMode", 0.0f }, { "vibeAmount", 0.3f } }, "stackedMode" };
        case AnsweredWrite::autoOn: break;
    }
    return { { { "stackedMode", 0.0f }, { "autoMode", 0.0f }, { "vibeAmount", 0.3f } }, "autoMode" };
}

// The normalised value the answered write sets: preset 1, or the switch on.
float writtenValue (const HostParam& p, const juce::String& id)
{
    const int steps = p.getNumSteps();
    return id == "presetIndex" && steps > 1 ? 1.0f / (float) (steps - 1) : 1.0f;
}

using HostViewCase = std::tuple<AnsweredWrite, WriteRoute, bool>;

std::string hostViewCaseName (const testing::TestParamInfo<HostViewCase>& param)
{
    static const char* const writes[] = { "PresetWhileStacked", "StackedOn", "AutoOn" };
    static const char* const routes[] = { "OnMessageThread", "InBlockOnAudioThread" };
    const auto [write, route, playing] = param.param;
    return std::string (writes[(int) write]) + routes[(int) route] + (playing ? "Playing" : "Stopped");
}
} // namespace

class HostView : public testing::TestWithParam<HostViewCase>
{
};

TEST_P (HostView, HostHoldsThePluginsValueOfEveryParameter)
{
    const auto [write, route, playing] = GetParam();
    const auto c = answeredCase (write);
    auto plugin = E2e::loadPlugin();
    auto reader = E2e::loadPlugin();
    ASSERT_TRUE (plugin != nullptr && reader != nullptr);
    auto* amount = E2e::findParameter (*plugin, "vibeAmount");
    auto* written = E2e::findParameter (*plugin, c.id);
    ASSERT_TRUE (amount != nullptr && written != nullptr);
    plugin->prepare (48000.0, 256);

    // Set up while stopped, on the message thread, where the plug-in tells the host at once.
    ASSERT_TRUE (E2e::setParameters (*plugin, c.setup));
    runBothSidesQueues (*plugin, *reader);
    ASSERT_NEAR (amount->getValue(), 0.3f, 1.0e-6f);

    // The plug-in learns whether the transport plays from the blocks.
    if (playing)
        plugin->setTransport (0);
    juce::AudioBuffer<float> block (plugin->getNumChannels(), 256);
    block.clear();
    plugin->process (block, 256);
    if (route == WriteRoute::messageThread)
    {
        OrvelHost::HostedPlugin::setNormalisedValue (*written, writtenValue (*written, c.id));
        plugin->process (block, 256);
    }
    else
    {
        plugin->setProcessOnAudioThread (true);
        plugin->process (block, 256, { { 0, written, writtenValue (*written, c.id) } });
    }
    runBothSidesQueues (*plugin, *reader);
    plugin->setProcessOnAudioThread (false);

    const auto host = hostValues (*plugin);
    const auto own = pluginValues (*plugin, *reader);
    const auto& parameters = plugin->getInstance().getParameters();
    ASSERT_EQ (host.size(), own.size());
    ASSERT_GT (std::abs (own[(size_t) amount->getParameterIndex()] - 0.3f), 0.01f) << "the plug-in did not answer";
    for (size_t i = 0; i < host.size(); ++i)
        EXPECT_NEAR (host[i], own[i], 1.0e-5f) << parameters[(int) i]->getName (100) << ": the host's value";
}

INSTANTIATE_TEST_SUITE_P (MacroWrites, HostView,
                          testing::Combine (testing::Values (AnsweredWrite::presetWhileStacked,
                                                             AnsweredWrite::stackedOn, AnsweredWrite::autoOn),
                                            testing::Values (WriteRoute::messageThread,
                                                             WriteRoute::inBlockOnAudioThread),
                                            testing::Values (false, true)),
                          hostViewCaseName);

// The host writes the amount on its message thread right after a block whose answer to its write
// of stacked mode it has not handed to the edit controller yet (its hand-over runs on the message
// loop, which has not turned since): that newer write is what both sides keep, and the answer
// handed on after it must not come back over it.
class HostWriteAfterAnswer : public testing::TestWithParam<bool>
{
};

TEST_P (HostWriteAfterAnswer, TheNewerHostWriteStays)
{
    const bool playing = GetParam();
    auto plugin = E2e::loadPlugin();
    auto reader = E2e::loadPlugin();
    ASSERT_TRUE (plugin != nullptr && reader != nullptr);
    auto* amount = E2e::findParameter (*plugin, "vibeAmount");
    auto* stacked = E2e::findParameter (*plugin, "stackedMode");
    ASSERT_TRUE (amount != nullptr && stacked != nullptr);
    plugin->prepare (48000.0, 256);
    ASSERT_TRUE (E2e::setParameters (*plugin, answeredCase (AnsweredWrite::stackedOn).setup));
    runBothSidesQueues (*plugin, *reader);

    if (playing)
        plugin->setTransport (0);
    juce::AudioBuffer<float> block (plugin->getNumChannels(), 256);
    block.clear();
    plugin->process (block, 256);
    plugin->setProcessOnAudioThread (true);
    plugin->process (block, 256, { { 0, stacked, 1.0f } });
    plugin->setProcessOnAudioThread (false);
    OrvelHost::HostedPlugin::setNormalisedValue (*amount, 0.7f);
    runBothSidesQueues (*plugin, *reader);

    const auto host = hostValues (*plugin);
    const auto own = pluginValues (*plugin, *reader);
    const auto& parameters = plugin->getInstance().getParameters();
    ASSERT_EQ (host.size(), own.size());
    EXPECT_NEAR (own[(size_t) amount->getParameterIndex()], 0.7f, 1.0e-5f) << "the plug-in's amount";
    for (size_t i = 0; i < host.size(); ++i)
        EXPECT_NEAR (host[i], own[i], 1.0e-5f) << parameters[(int) i]->getName (100) << ": the host's value";
}

INSTANTIATE_TEST_SUITE_P (MacroWrites, HostWriteAfterAnswer, testing::Bool(),
                          [] (const testing::TestParamInfo<bool>& transport)
                          { return std::string (transport.param ? "Playing" : "Stopped"); });
