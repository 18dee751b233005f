#include "E2eSupport.h"
#include "support/Signals.h"

#include <cmath>
#include <functional>

// A host sets parameters one after another: on its message thread (the edit controller, then the
// processor's process data) or on its audio thread inside the process call. Whatever the listener
// writes in answer to one change must never undo a value the host wrote after it.

namespace
{
using Param = OrvelHost::HostedPlugin::HostedParameter;

struct Write
{
    const char* id;
    float value; // in the parameter's own units
};

// The plain value as the host's normalised one: the ranges below are linear, choices are indices.
float normalisedFor (Param& p, const juce::String& id, float value)
{
    if (id.startsWith ("aeqKnob"))
        return (value + 1.0f) / 2.0f;
    if (id == "postVolumeDb" || id == "postTiltDb")
        return (value + 6.0f) / 12.0f;
    if (id.endsWith ("Index"))
    {
        const int count = p.getNumSteps();
        return count > 1 ? value / (float) (count - 1) : 0.0f;
    }
    return value; // switches and the 0..1 amount
}

enum class Delivery
{
    messageThread, // edit controller at once, then the process data of the next block
    audioThread,   // process data only, on the audio thread, transport playing
    // On the message thread, each write after one the plug-in answers is made only once the host
    // has heard the answer: an answer the host heard from another thread in between would come
    // back to the processor over the host's next write.
    messageThreadAfterTheAnswer
};

// The state's root and PARAM values as the host would store them.
std::unique_ptr<juce::XmlElement> savedState (OrvelHost::HostedPlugin& plugin)
{
    const auto state = plugin.getComponentState();
    return juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
}

float savedParam (const juce::XmlElement& xml, const juce::String& id)
{
    auto* e = xml.getChildByAttribute ("id", id);
    return e != nullptr ? (float) e->getDoubleAttribute ("value") : std::numeric_limits<float>::quiet_NaN();
}

std::vector<float> savedList (const juce::XmlElement& xml, const juce::String& attribute, size_t size)
{
    // Read as a host would see the text: numbers joined by ",".
    std::vector<float> values (size, std::numeric_limits<float>::quiet_NaN());
    const auto pieces = juce::StringArray::fromTokens (xml.getStringAttribute (attribute), ",", "");
    for (int i = 0; i < pieces.size() && (size_t) i < size; ++i)
        values[(size_t) i] = pieces[i].getFloatValue();
    return values;
}

float levelDb (const juce::AudioBuffer<float>& b, int start, int end)
{
    double sum = 0.0;
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        for (int i = start; i < end; ++i)
            sum += (double) b.getSample (ch, i) * b.getSample (ch, i);
    return (float) (10.0 * std::log10 (sum / (double) (b.getNumChannels() * (end - start)) + 1.0e-30));
}

// Counts the plug-in's own edits as the host hears them (from the plug-in's message thread).
struct HeardEdits : juce::AudioProcessorParameter::Listener
{
    explicit HeardEdits (juce::AudioPluginInstance& instance)
        : parameters (instance.getParameters())
    {
        for (auto* p : parameters)
            p->addListener (this);
    }
    ~HeardEdits() override
    {
        for (auto* p : parameters)
            p->removeListener (this);
    }
    void parameterValueChanged (int, float) override { ++count; }
    void parameterGestureChanged (int, bool) override {}

    const juce::Array<juce::AudioProcessorParameter*> parameters;
    std::atomic<int> count{ 0 };
};

// The writes the listener answers with writes of its own, which the host hears.
bool isAnswered (const char* id)
{
    const juce::String name (id);
    return name.endsWithIgnoreCase ("presetIndex") || name == "autoGainEnabled" || name == "stackedMode";
}

// Waits until the host has heard more of the plug-in's own edits than `before`.
void waitUntilHeard (const HeardEdits& heard, int before)
{
    const auto deadline = juce::Time::getMillisecondCounter() + 30000;
    while (heard.count.load() <= before && juce::Time::getMillisecondCounter() < deadline)
        juce::Thread::sleep (1);
    EXPECT_GT (heard.count.load(), before) << "the plug-in never announced its answer";
}

// Plays the writes, then a second of a 1 kHz sine at -20 dBFS with the plug-in's timer ticking;
// gives the output's level change in dB over the second half. On the audio thread the plug-in's
// answers go out with the block they answer, in the order of the host's own writes.
float playWrites (OrvelHost::HostedPlugin& plugin, const std::vector<Write>& writes, Delivery delivery)
{
    const double rate = plugin.getInstance().getSampleRate();
    const int channels = plugin.getNumChannels();
    juce::AudioBuffer<float> silence (channels, 512);
    silence.clear();
    HeardEdits heard (plugin.getInstance());

    if (delivery != Delivery::audioThread)
    {
        for (const auto& w : writes)
        {
            const int before = heard.count.load();
            if (auto* p = E2e::findParameter (plugin, w.id))
                OrvelHost::HostedPlugin::setNormalisedValue (*p, normalisedFor (*p, w.id, w.value));
            if (delivery == Delivery::messageThreadAfterTheAnswer && isAnswered (w.id))
                waitUntilHeard (heard, before);
        }
        plugin.process (silence, 512);
    }
    else
    {
        plugin.setTransport (0);
        plugin.setProcessOnAudioThread (true);
        // One write per block, as automation lanes play them.
        for (const auto& w : writes)
        {
            std::vector<E2e::Change> change;
            if (auto* p = E2e::findParameter (plugin, w.id))
                change.push_back ({ 0, p, normalisedFor (*p, w.id, w.value) });
            plugin.process (silence, 512, change);
        }
    }

    const int total = (int) rate;
    auto sine = signals::sine (channels, total, rate, 1000.0, 0.1);
    const float inputDb = levelDb (sine, total / 2, total);

    for (int start = 0; start < total; start += 4096)
    {
        juce::AudioBuffer<float> piece (sine.getArrayOfWritePointers(), channels, start,
                                        std::min (4096, total - start));
        plugin.process (piece, 512);
        OrvelHost::HostedPlugin::pumpMessages (10); // a few of the plug-in's timer ticks
    }
    plugin.setProcessOnAudioThread (false);
    return levelDb (sine, total / 2, total) - inputDb;
}
} // namespace

TEST (HostWriteOrder, LaterHostWritesSurviveTheListenersAnswers)
{
    struct Case
    {
        const char* label;
        double rate;
        std::vector<Write> writes;
        std::function<void (const juce::XmlElement& state, float gainDb)> check;
    };

    const Case cases[] = {
        { "auto gain off, then volume -6 dB",
          48000.0,
          { { "autoGainEnabled", 0.0f }, { "postVolumeDb", -6.0f } },
          [] (const juce::XmlElement& state, float gainDb)
          {
              EXPECT_NEAR (savedParam (state, "postVolumeDb"), -6.0f, 1.0e-4f);
              EXPECT_NEAR (gainDb, -6.0f, 0.1f) << "what sounds";
          } },
        { "auto gain off, tilt -4.5, volume +2.5 at 44.1 kHz",
          44100.0,
          { { "autoGainEnabled", 0.0f }, { "postTiltDb", -4.5f }, { "postVolumeDb", 2.5f } },
          [] (const juce::XmlElement& state, float)
          {
              EXPECT_NEAR (savedParam (state, "postTiltDb"), -4.5f, 1.0e-4f);
              EXPECT_NEAR (savedParam (state, "postVolumeDb"), 2.5f, 1.0e-4f);
          } },
        { "Analog EQ knobs around two preset switches",
          48000.0,
          { { "aeqKnob0", 0.5f },
            { "aeqKnob5", -0.25f },
            { "aeqPresetIndex", 3.0f },
            { "aeqKnob0", -0.75f },
            { "aeqKnob11", 1.0f },
            { "aeqPresetIndex", 0.0f } },
          [] (const juce::XmlElement& state, float)
          {
              const auto rows = savedList (state, "aeqPresetKnobValues", 4 * 12);
              EXPECT_NEAR (rows[3 * 12 + 0], -0.75f, 1.0e-5f);
              EXPECT_NEAR (rows[3 * 12 + 11], 1.0f, 1.0e-5f);
              EXPECT_NEAR (rows[0], 0.5f, 1.0e-5f);
              EXPECT_NEAR (rows[5], -0.25f, 1.0e-5f);
              EXPECT_NEAR (savedParam (state, "aeqKnob0"), 0.5f, 1.0e-4f) << "preset 0's knob back";
          } },
        { "stacked VIBE amounts around two preset switches",
          48000.0,
          { { "autoMode", 0.0f },
            { "stackedMode", 1.0f },
            { "vibeAmount", 0.25f },
            { "presetIndex", 2.0f },
            { "vibeAmount", 0.75f },
            { "presetIndex", 0.0f } },
          [] (const juce::XmlElement& state, float)
          {
              const auto amounts = savedList (state, "vibePresetKnobValues", 3);
              EXPECT_NEAR (amounts[2], 0.75f, 1.0e-5f);
              EXPECT_NEAR (amounts[0], 0.25f, 1.0e-5f);
              EXPECT_NEAR (savedParam (state, "vibeAmount"), 0.25f, 1.0e-4f);
          } },
    };

    // On the message thread each write also comes again in the next block's parameter changes,
    // where the host's last value of a knob must not replay over the preset switch's answer.
    const std::pair<Delivery, const char*> deliveries[] = {
        { Delivery::messageThread, " (message thread)" },
        { Delivery::audioThread, " (audio thread)" },
        { Delivery::messageThreadAfterTheAnswer, " (message thread, each write after the answer was heard)" },
    };
    for (const auto& [delivery, name] : deliveries)
        for (const auto& c : cases)
        {
            SCOPED_TRACE (std::string (c.label) + name);
            auto plugin = E2e::loadPlugin();
            ASSERT_NE (plugin, nullptr);
            plugin->prepare (c.rate, 512);
            const float gainDb = playWrites (*plugin, c.writes, delivery);
            const auto state = savedState (*plugin);
            ASSERT_NE (state, nullptr);
            c.check (*state, gainDb);
        }
}

// The host's bypass switch is the plug-in's own: switched through VST3, the bypass path runs and
// the input comes out unchanged, delayed by the reported latency.
TEST (HostWriteOrder, HostBypassGivesTheInputDelayedByTheLatency)
{
    auto plugin = E2e::loadPlugin();
    ASSERT_NE (plugin, nullptr);
    auto* bypass = plugin->getHostBypass();
    ASSERT_NE (bypass, nullptr);
    ASSERT_EQ (bypass, plugin->findParameter ("bypass"));
    // Stages that colour the sound when running: the bypass path must skip them.
    ASSERT_TRUE (E2e::setParameters (*plugin, { { "autoGainEnabled", 0.0f }, { "postVolumeDb", 1.0f } }));
    plugin->prepare (48000.0, 512);
    const int latency = plugin->getLatencySamples();

    const int total = latency + 48000;
    auto input = E2e::noise (plugin->getNumChannels(), total, 0.25f);
    for (int ch = 0; ch < input.getNumChannels(); ++ch)
        input.clear (ch, total - latency, latency);
    auto output = input;
    plugin->process (output, 512, { { 0, bypass, 1.0f } });

    float largest = 0.0f;
    for (int ch = 0; ch < output.getNumChannels(); ++ch)
        for (int i = latency; i < total; ++i)
            largest = std::max (largest, std::abs (output.getSample (ch, i) - input.getSample (ch, i - latency)));
    EXPECT_LT (largest, 1.0e-5f) << "latency " << latency;
    EXPECT_EQ (plugin->getLatencySamples(), latency) << "bypassing keeps the reported latency";
}
