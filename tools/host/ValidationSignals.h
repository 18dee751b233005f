#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace OrvelHost::validation
{

constexpr float noisePeak = 0.25f;
// The automated runs play every kind a host sends in turn: noise at 0.5, a 997 Hz sine at 0.7,
// silence and impulses, each for an eighth of the run; replays held still play the same.
// The floor below which no replay is needed stays the quieter noise's peak, so a loud input
// never excuses a plug-in's gain.
constexpr float automatedNoisePeak = 0.5f, automatedSinePeak = 0.7f;
constexpr int automatedSegments = 8;

enum class Signal
{
    silence,
    noise,
    sine,
    impulses,
    hostile,
    automated // noise, sine, silence and impulses in turn
};

const char* nameOf (Signal s);

// One test signal played block after block; it keeps its phase from one block to the next.
class SignalSource
{
public:
    SignalSource (Signal kind, double sampleRate, juce::int64 seed, juce::int64 segmentSamples = 1)
        : signal (kind)
        , rate (sampleRate)
        , random (seed)
        , segment (juce::jmax ((juce::int64) 1, segmentSamples))
    {
    }

    void fill (juce::AudioBuffer<float>& block);

private:
    Signal signal;
    double rate;
    juce::Random random;
    juce::int64 segment;
    juce::int64 position = 0;
};

} // namespace OrvelHost::validation
