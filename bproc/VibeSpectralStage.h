#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <memory>
#include <vector>

// The short-time spectral stage after the band processor, driven by the VIBE amount. It always
// runs (with amount 0 under bypass), so its frame-size delay is always in the signal.
//
// The frames run on the input/output FIFO schedule of the spectral processing; until the spectral
// shaping is built a frame hands its oldest hop of input straight to the output, which makes the
// stage an exact delay of one frame at any amount.
class VibeSpectralStage
{
public:
    VibeSpectralStage() = default;

    // Frame size 2048, doubled while sampleRate * 2048 * 0.75 > size * 48000; hop a quarter of
    // it; FFT, analysis window and per-channel buffers for two channels; then reset. Allocates.
    void prepare (double sampleRate);

    // Zeroes the FIFOs, accumulators and the FIFO position.
    void reset() noexcept;

    // Clamped to 0..1 (NaN counts as 0).
    void setAmount (float newAmount) noexcept;

    // Stores the amount and processes the first two channels in place (a mono block uses channel 0
    // for both sides of the analysis). Nothing happens before prepare or without channels.
    void process (juce::dsp::AudioBlock<float> block, float newAmount) noexcept;

    // The stage's latency, samples.
    int getFrameSize() const noexcept { return frameSize; }
    int getHopSize() const noexcept { return hopSize; }
    double getSampleRate() const noexcept { return sampleRate; }
    float getAmount() const noexcept { return amount; }

    static int frameSizeForRate (double sampleRate) noexcept;

private:
    void runFrame() noexcept;

    struct ChannelBuffers
    {
        std::vector<float> inputFifo, accumulator, outputFifo, work;
    };

    double sampleRate = 48000.0;
    int frameSize = 2048;
    int hopSize = 512;
    int fifoPosition = 0;
    std::unique_ptr<juce::dsp::FFT> fft;
    std::vector<float> window;
    std::array<ChannelBuffers, 2> channels;
    std::vector<float> midCurveDb, sideCurveDb, midGains, sideGains;
    float amount = 0.0f;
    float lastAmount = -1.0f; // gains not yet computed
    float balanceStrength = 0.0f;
};
