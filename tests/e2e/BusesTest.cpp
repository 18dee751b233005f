/*
 * Checks the bus arrangement the loaded plug-in shows a host: one stereo input and one stereo
 * output by default, which input/output layout pairs it accepts, that it refuses to run without an
 * input, and its program count, MIDI flags and tail. The Buses fixture loads a fresh stereo
 * instance before each test, so no test sees another's layout requests.
 */
#include "E2eSupport.h"

namespace
{
using Set = juce::AudioChannelSet;

// One layout request: label names the case in failure messages, and accepted is the answer
// expected from acceptsLayout.
struct LayoutCase
{
    const char* label;
    Set input, output;
    bool accepted;
};

class Buses : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // loadPlugin records its own failure; the ASSERT then ends SetUp so the test body never
        // runs with a null plugin.
        plugin = E2e::loadPlugin();
        ASSERT_NE (plugin, nullptr);
    }

    std::unique_ptr<OrvelHost::HostedPlugin> plugin;
};
} // namespace

TEST_F (Buses, StereoInputAndOutputByDefault)
{
    auto& instance = plugin->getInstance();
    ASSERT_EQ (instance.getBusCount (true), 1);
    ASSERT_EQ (instance.getBusCount (false), 1);
    EXPECT_EQ (instance.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (instance.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (instance.getChannelLayoutOfBus (true, 0), Set::stereo());
    EXPECT_EQ (instance.getChannelLayoutOfBus (false, 0), Set::stereo());
    EXPECT_EQ (plugin->getDescription().numInputChannels, 2);
    EXPECT_EQ (plugin->getDescription().numOutputChannels, 2);
}

TEST_F (Buses, OnlyEqualMonoOrStereoLayoutsAreAccepted)
{
    // Only mono/mono and stereo/stereo should pass; the refused cases cover a mismatch in each
    // direction, a surround layout on both sides, and a three-channel layout on both.
    const LayoutCase cases[] = {
        { "mono/mono", Set::mono(), Set::mono(), true },
        { "stereo/stereo", Set::stereo(), Set::stereo(), true },
        { "mono/stereo", Set::mono(), Set::stereo(), false },
        { "stereo/mono", Set::stereo(), Set::mono(), false },
        { "5.1/5.1", Set::create5point1(), Set::create5point1(), false },
        { "stereo/5.1", Set::stereo(), Set::create5point1(), false },
        { "LCR/LCR", Set::createLCR(), Set::createLCR(), false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (plugin->acceptsLayout (c.input, c.output), c.accepted) << c.label;

    // A refused request leaves the buses as they were.
    EXPECT_EQ (plugin->getInstance().getChannelLayoutOfBus (true, 0), Set::stereo());
    EXPECT_EQ (plugin->getInstance().getChannelLayoutOfBus (false, 0), Set::stereo());
}

TEST_F (Buses, NoInputBusIsRefused)
{
    // Output-only requests are refused whether the output is stereo or mono.
    EXPECT_FALSE (plugin->acceptsNoInput (Set::stereo()));
    EXPECT_FALSE (plugin->acceptsNoInput (Set::mono()));
}

TEST_F (Buses, OneProgramNoTailNoMidi)
{
    auto& instance = plugin->getInstance();
    EXPECT_EQ (plugin->getVst3ProgramCount(), 1);
    EXPECT_FALSE (instance.acceptsMidi());
    EXPECT_FALSE (instance.producesMidi());

    // The tail is asked of the prepared component.
    plugin->prepare (48000.0, 512);
    EXPECT_EQ (instance.getTailLengthSeconds(), 0.0);
}
