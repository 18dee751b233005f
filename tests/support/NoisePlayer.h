/*
 * The constructor starts a thread that fills a stereo 512-sample block with noise from the seeded
 * random, runs it through processBlock, scans the output and counts the block, looping until stop
 * sets the flag. The counters are atomic, so the test thread can read them while playing goes on.
 */
#pragma once

#include "support/Signals.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace testing_support
{
// A host's audio thread: plays noise through a prepared processor in blocks of 512 until stopped,
// and remembers whether any output sample was not finite.
class NoisePlayer
{
public:
    NoisePlayer (juce::AudioProcessor& processor, int seed)
        : audio ([this, &processor, seed] { play (processor, seed); })
    {
    }

    ~NoisePlayer() { stop(); }

    // The thread ends after its current block; the joinable check makes a second call, such as the
    // destructor's after an explicit stop, do nothing.
    void stop()
    {
        stopping = true;
        if (audio.joinable())
            audio.join();
    }

    int blocks() const noexcept { return played.load(); }
    bool heardNonFinite() const noexcept { return nonFinite.load(); }

private:
    void play (juce::AudioProcessor& processor, int seed)
    {
        juce::AudioBuffer<float> block (2, 512);
        juce::MidiBuffer midi;
        juce::Random random (seed);
        while (!stopping)
        {
            signals::fillUniformNoise (block, 0.25f, random);
            processor.processBlock (block, midi);
            for (int ch = 0; ch < block.getNumChannels(); ++ch)
                for (int i = 0; i < block.getNumSamples(); ++i)
                    if (!std::isfinite (block.getSample (ch, i)))
                        nonFinite = true;
            ++played;
        }
    }

    std::atomic<bool> stopping{ false }, nonFinite{ false };
    std::atomic<int> played{ 0 };
    std::thread audio;
};
} // namespace testing_support
