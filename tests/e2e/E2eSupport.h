#pragma once

#include "tools/host/HostedPlugin.h"
#include "tools/host/Render.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <ostream>
#include <vector>

// Readable juce::String values in failure messages.
namespace juce
{
inline void PrintTo (const String& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }
} // namespace juce

namespace E2e
{

using Change = OrvelHost::HostedPlugin::ParameterChange;

/** The built bundle ("Orvel Brask.vst3"); ORVEL_E2E_BUNDLE in the environment overrides it. */
juce::File bundle();

/** The orvel_host program of this build. */
juce::File hostProgram();

/** The plug-in's own blob inside a component state (the framework's client may add a trailer). */
inline std::unique_ptr<juce::XmlElement> pluginXml (const juce::MemoryBlock& state)
{
    return juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
}

/** "mono" or "stereo": the two main-bus layouts the plug-in takes. */
inline juce::AudioChannelSet layoutNamed (const juce::String& name)
{
    return name == "mono" ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
}

/** Loads a fresh instance with the same layout on its main input and output; on failure
    records a test failure and returns nullptr. */
std::unique_ptr<OrvelHost::HostedPlugin>
loadPlugin (const juce::AudioChannelSet& layout = juce::AudioChannelSet::stereo());

/** A parameter by its ID, the host's bypass for "host bypass"; a test failure and nullptr
    when the plug-in has no such parameter. */
OrvelHost::HostedPlugin::HostedParameter* findParameter (OrvelHost::HostedPlugin& plugin, const juce::String& id);

/** Sets parameters by ID to normalised values before the next block. Returns false (after
    recording a failure) when one is missing. */
bool setParameters (OrvelHost::HostedPlugin& plugin, const std::vector<std::pair<juce::String, float>>& values);

/** `input` through a fresh stereo instance with the given normalised settings, prepared at `rate`
    with blocks of 512, lined up with the input (empty after a recorded failure). */
juce::AudioBuffer<float> renderAligned (const std::vector<std::pair<juce::String, float>>& values,
                                        const juce::AudioBuffer<float>& input, double rate);

/** A change of a parameter by ID at an input sample (nullptr parameter when it is missing). */
Change changeAt (OrvelHost::HostedPlugin& plugin, int sample, const juce::String& id, float value);

/** Renders an impulse of the given amplitude at `offset` through the prepared plug-in,
    long enough for the reported latency plus a margin, and returns where the output
    peak lies (-1 for silence) together with the buffer's facts. */
OrvelHost::BufferStats renderImpulse (OrvelHost::HostedPlugin& plugin, int blockSize, int offset,
                                      float amplitude = 0.5f);

/** Uniform noise of the given peak with its own fixed seed on every channel, so a swap or a
    channel copied to the other shows. */
juce::AudioBuffer<float> noise (int channels, int samples, float peak, juce::int64 seed = 0x5eed);

/** The largest magnitude over all channels in samples [start, end), and where it is. */
struct Peak
{
    float magnitude = 0.0f;
    int index = -1;
};
Peak peakIn (const juce::AudioBuffer<float>& buffer, int start, int end);

/** The largest difference between two buffers of the same size over all channels and
    samples, with the first sample where the difference exceeds `tolerance` (-1 for none). */
struct Difference
{
    float largest = 0.0f;
    int firstBeyondTolerance = -1;
};
Difference compare (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, float tolerance);

/** The nine switches that decide which latency terms a block counts, with the normalised
    values of their two states. */
struct LatencySwitch
{
    const char* id;
    float off, on;
    const char* onText;
};

constexpr std::array<LatencySwitch, 9> latencySwitches{ {
    { "tgEnabled", 0.0f, 1.0f, "on" },
    { "scLimit", 0.0f, 1.0f, "on" },
    { "maxEnabled", 0.0f, 1.0f, "on" },
    { "maxMode", 0.0f, 1.0f, "CLEAN" },
    { "maxMbMode", 0.0f, 1.0f, "PUNCH" },
    { "maxMultiband", 0.0f, 0.5f, "50 %" }, // 0 .. 100 %
    { "maxDirt", 0.0f, 0.28f, "3" },        // -0.5 (off) .. 12
    { "airEnabled", 0.0f, 1.0f, "on" },
    { "airDrHd", 0.0f, 1.0f, "on" },
} };

/** Where an impulse's peak lands after the latency once AIR is on, in stereo (mono passes
    AIR by): at rest the module is an allpass, its de-exciter's bands summed through two
    first-order allpasses at the crossover parameter's default of 5 kHz and at 11 kHz, so the
    impulse spreads over a few samples from its exact delay on. From the designed response:
    2 at 44.1 and 48 kHz, 1 at 96 kHz. */
int airRestingPeakOffset (double rate);

/** While the maximizer's multiband stage runs (maxEnabled on, maxMultiband above 0), an
    impulse leaves through its five-band split, an all-pass of Linkwitz-Riley sections at 120,
    500, 2000 and 7000 Hz: the impulse response builds up over its first samples, and its
    largest sample lands up to this many samples after the latency (2 at 44.1 and 48 kHz, up
    to 5 at 96 kHz with DIRT and AIR). That the compensation itself is exact shows where band PUNCH
    and band SMOOTH are compared (MaximizerRenderTest). */
constexpr int multibandSplitSpread = 5;

/** Whether an impulse's largest sample at `delay` is on time: exactly the latency plus AIR's
    resting offset (0 when AIR is off or the block is mono), or, while a second spreading stage
    (the maximizer's multiband split, or DIRT's filter after AIR's allpass) moves the peak, no
    earlier than the latency and within the two spreads. */
inline bool arrivesOnTime (int delay, int latency, int airOffset, bool spreadsFurther)
{
    if (!spreadsFurther)
        return delay == latency + airOffset;
    return delay >= latency && delay <= latency + airOffset + multibandSplitSpread;
}

/** Every stage that adds latency on, so that the compensator adds nothing (TRANS set linear). */
bool switchOnEveryLatencyStage (OrvelHost::HostedPlugin& plugin);

/** -60 dBFS: what counts as silence where only stale audio could sound. */
constexpr float silenceLevel = 0.001f;

} // namespace E2e
