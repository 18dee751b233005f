#pragma once

#include "tools/host/HostedPlugin.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace OrvelHost
{

/** How a real-time factor is measured: the warm-up is played untimed, then `repeat` runs of
    `seconds` of audio each are timed one after the other. */
struct PerfSettings
{
    double seconds = 20.0;      // audio seconds timed per run
    double warmupSeconds = 2.0; // audio seconds played untimed first
    int repeat = 1;             // timed runs

    static constexpr double maximumSeconds = 3600.0;
    static constexpr int maximumRepeat = 1000;
};

/** One timed run: audio seconds played and CPU seconds the calling thread spent inside the
    plug-in's process calls. */
struct PerfRun
{
    double audioSeconds = 0.0;
    double cpuSeconds = 0.0;
    juce::int64 calls = 0;

    /** Audio seconds per CPU second; 0 when no CPU time could be seen. */
    double factor() const noexcept { return cpuSeconds > 0.0 ? audioSeconds / cpuSeconds : 0.0; }
    double microsecondsPerCall() const noexcept { return calls > 0 ? 1.0e6 * cpuSeconds / (double) calls : 0.0; }
};

/** The runs in the order they were timed, and their spread. */
struct PerfResult
{
    std::vector<PerfRun> runs;

    /** The run with the median factor (the lower middle one for an even count). */
    const PerfRun& medianRun() const;
    double minimumFactor() const;
    double maximumFactor() const;
};

/** Times the prepared plug-in's process call on `input`, played in a loop from its start in
    blocks of `blockSize` through separate left and right buffers, the way a DAW's audio
    thread calls it: flush-to-zero and denormals-are-zero set, no MIDI, no transport.
    Only the process call is timed, on the calling thread's CPU clock; copying the input
    into the buffers is not. The input must have the plug-in's channel count and at least
    one sample. */
PerfResult measurePerformance (HostedPlugin& plugin, const juce::AudioBuffer<float>& input, int blockSize,
                               const PerfSettings& settings);

/** The result as the host's JSON: the factor of the median run with the minimum and maximum
    beside it, microseconds per call, and every run. */
juce::var describePerformance (const PerfResult& result);

} // namespace OrvelHost
