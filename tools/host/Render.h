#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include "tools/host/HostedPlugin.h"

#include <optional>
#include <vector>

namespace OrvelHost
{

/** A test signal from a short description:
      "sine:<Hz>:<dBFS>"  (default 1000 Hz, -6 dBFS)
      "noise[:<dBFS>]"    white noise with a fixed seed (default -12 dBFS)
      "impulse[:<offset>[:<amplitude>]]"  one sample at the offset (default 0, 1.0)
      "silence"
    Every channel gets the same signal. Returns nothing and sets error for an unknown
    or malformed description. */
std::optional<juce::AudioBuffer<float>> makeSignal (const juce::String& description, double sampleRate, int numSamples,
                                                    int numChannels, juce::String& error);

/** Reads a whole audio file. Mono files are copied to every channel; files with more
    channels than asked keep the first ones. Sets the file's rate in fileSampleRate. */
std::optional<juce::AudioBuffer<float>> readAudioFile (const juce::File& file, int numChannels, double& fileSampleRate,
                                                       juce::String& error);

/** Writes 32-bit float WAV, replacing the file. */
bool writeWavFile (const juce::File& file, const juce::AudioBuffer<float>& buffer, double sampleRate,
                   juce::String& error);

/** Runs the input through the prepared plug-in in blocks of blockSize, with the
    parameter changes landing on their samples (HostedPlugin::process). With
    compensateLatency the reported latency is rendered on past the end and cut from
    the start, so the output lines up with the input; otherwise the output has the
    input's length and is delayed by the latency. */
juce::AudioBuffer<float> render (HostedPlugin& plugin, const juce::AudioBuffer<float>& input, int blockSize,
                                 bool compensateLatency = false,
                                 const std::vector<HostedPlugin::ParameterChange>& changes = {});

/** Facts about a rendered buffer. */
struct BufferStats
{
    int numChannels = 0, numSamples = 0;
    bool allFinite = true;
    float peak = 0.0f;  // largest magnitude over all channels
    int peakIndex = -1; // sample index of the first occurrence of the peak
    int peakChannel = -1;
    double rms = 0.0; // over all channels
};

BufferStats analyse (const juce::AudioBuffer<float>& buffer);

} // namespace OrvelHost
