#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <vector>

// Keeps the host-visible latency constant: delays the output by the reported latency minus
// the latency of the stages active in this block, crossfading between delay taps when that
// difference changes.
class LatencyCompensator
{
public:
    // Sizes the rings for reportedLatency and forgets any chosen delay. Allocates.
    void prepare (double sampleRate, int reportedLatency);

    // Forgets the audio it holds and the chosen delay (the next block adopts its delay without a
    // crossfade); the ring size stays.
    void reset() noexcept;

    // Delays the first two channels in place by reportedLatency - activeLatency.
    void process (juce::AudioBuffer<float>& buffer, int activeLatency) noexcept;

    int getReportedLatency() const noexcept { return reportedLatency; }
    int getRingSize() const noexcept { return ringSize; }
    int getCurrentDelay() const noexcept { return currentDelay; }
    int getPreviousDelay() const noexcept { return previousDelay; }
    int getFadeRemaining() const noexcept { return fadeRemaining; }
    int getFadeLength() const noexcept { return fadeLength; }

private:
    std::vector<float> ring[2];
    int ringSize = 1;
    int writePosition = 0;
    int currentDelay = -1;
    int previousDelay = 0;
    int fadeRemaining = 0;
    int fadeLength = 480;
    int reportedLatency = 0;
};
