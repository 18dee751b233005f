#pragma once

#include <complex>
#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>
#include <memory>
#include <vector>

// Zero-latency convolution of one or two channels with a two-channel impulse (channel c with
// impulse channel c), as a uniformly partitioned head at the block size and a tail in longer
// partitions whose own latency its place in the impulse hides.
//
// Built with its impulse (which allocates, so off the audio thread); processing never
// allocates: it runs on complex transforms only, two real channels packed into one.
class PartitionedConvolution
{
public:
    // maxBlockSize sets the head's partition; the tail's is at least tailPartition samples.
    PartitionedConvolution (const juce::AudioBuffer<float>& impulse, int maxBlockSize, int tailPartition = 2048);
    ~PartitionedConvolution();

    // Forgets all input heard so far.
    void reset() noexcept;

    // out[c] = in[c] convolved with impulse channel c, for numChannels 1 or 2. in and out may
    // be the same arrays.
    void process (const float* const* in, float* const* out, int numChannels, int numSamples) noexcept;

    int getImpulseLength() const noexcept { return impulseLength; }
    int getHeadPartition() const noexcept;
    int getTailPartition() const noexcept;

private:
    class Stage;

    int impulseLength = 0;
    std::unique_ptr<Stage> head, tail;
    std::vector<float> scratch;  // the chunk's input, left then right
    std::vector<float> stageOut; // the chunk's output, left then right
};
